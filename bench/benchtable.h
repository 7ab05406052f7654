#pragma once
// Results of the FtpClient benchmark: one row per case with our best figure beside each peer's,
// the ratio against the faster peer and whether it meets the case's target; printed as a table.

#include <QList>
#include <QString>

#include <optional>

struct PeerFigure
{
    QString name;
    std::optional<double> seconds; // best run; nothing when every run failed
    bool counts = true;            // false: shown for information, not part of the target
};

struct BenchRow
{
    QString name;
    qint64 bytes = 0; // > 0: figures are MB/s (ratio ours / faster peer, higher is better);
                      // 0: figures are seconds (ratio ours / faster peer, lower is better)
    std::optional<double> ours;
    QList<PeerFigure> peers;
    double target = 1.0; // <= 0: no target, figures for information
    QString note;        // failures, odd facts

    std::optional<double> ratio() const;
    bool hasTarget() const { return target > 0; }
    bool met() const;
};

class BenchTable
{
public:
    void add(const BenchRow &row);
    void print() const;

private:
    QList<BenchRow> m_rows;
};

// Prints a line at once (progress while the benchmark runs).
void say(const QString &text);
