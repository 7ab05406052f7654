/*
 * Holds benchmark rows and prints them as an aligned table on standard output, one line per row
 * plus an optional note line. A row's ratio compares our best figure with the fastest peer that
 * counts toward the target. met() then checks that ratio against the row's target, and whether the
 * row moved bytes decides which direction passes. say() writes a progress line straight through C
 * stdio and flushes it, apart from the table's QTextStream.
 */
#include "benchtable.h"

#include <QTextStream>

#include <cstdio>

namespace {

// A missing time prints "failed". A transfer prints MB/s and a listing prints seconds: 50,000,000
// bytes in 2.0 s gives "25.0", and 1.234 s with no bytes gives "1.23 s".
QString figure(const BenchRow &row, std::optional<double> seconds)
{
    if (!seconds)
        return QStringLiteral("failed");
    if (row.bytes > 0)
        return QString::number(double(row.bytes) / *seconds / 1e6, 'f', 1);
    return QString::number(*seconds, 'f', 2) + QStringLiteral(" s");
}

// Smallest time among the peers that count and have a figure. Peers shown only for information, or
// that failed every run, are skipped. With no such peer the result is empty, and the row then has
// no ratio.
std::optional<double> fastestPeer(const BenchRow &row)
{
    std::optional<double> best;
    for (const PeerFigure &peer : row.peers) {
        if (peer.counts && peer.seconds && (!best || *peer.seconds < *best))
            best = peer.seconds;
    }
    return best;
}

} // namespace

std::optional<double> BenchRow::ratio() const
{
    const std::optional<double> peer = fastestPeer(*this);
    // A missing or non-positive time on either side gives no ratio, which also keeps both
    // divisions away from zero. A transfer where the peer took 4 s and ours 2 s gives 2.0. A
    // listing where ours took 3 s and the peer 2 s gives 1.5.
    if (!ours || !peer || *ours <= 0 || *peer <= 0)
        return std::nullopt;
    // Throughput ratio for transfers, time ratio for listings.
    return bytes > 0 ? *peer / *ours : *ours / *peer;
}

bool BenchRow::met() const
{
    const std::optional<double> value = ratio();
    if (!value)
        return false;
    // A transfer passes at or above the target, a listing at or below it. A row with no ratio
    // never passes.
    return bytes > 0 ? *value >= target : *value <= target;
}

void BenchTable::add(const BenchRow &row)
{
    m_rows.append(row);
}

void BenchTable::print() const
{
    QTextStream out(stdout);
    out << "\nMB/s = 10^6 bytes per second over the whole session (connect, log in, transfer, "
           "log out); best of the runs.\n"
        << "ratio = ours / faster peer in MB/s; for listings ours / faster peer in seconds. "
           "Peers in parentheses are for information.\n\n";
    // Every column is padded to a fixed width, with names and peers left-aligned and numbers
    // right-aligned. The width is set back to 0 before the literal gap and the newline so those
    // are not padded too.
    auto line = [&out](const QString &name, const QString &ours, const QString &peers,
                       const QString &ratio, const QString &target, const QString &met) {
        out << qSetFieldWidth(34) << Qt::left << name << qSetFieldWidth(12) << Qt::right << ours
            << qSetFieldWidth(0) << "   " << qSetFieldWidth(40) << Qt::left << peers
            << qSetFieldWidth(7) << Qt::right << ratio << qSetFieldWidth(9) << target
            << qSetFieldWidth(5) << met << qSetFieldWidth(0) << "\n";
    };
    line(QStringLiteral("case"), QStringLiteral("ours"), QStringLiteral("peers"),
         QStringLiteral("ratio"), QStringLiteral("target"), QStringLiteral("met"));
    for (const BenchRow &row : m_rows) {
        QStringList peers;
        for (const PeerFigure &peer : row.peers) {
            const QString text = peer.name + QLatin1Char(' ') + figure(row, peer.seconds);
            // Peers that do not count toward the target are wrapped in parentheses, matching the
            // legend printed above.
            peers << (peer.counts ? text : QLatin1Char('(') + text + QLatin1Char(')'));
        }
        const std::optional<double> ratio = row.ratio();
        QString target = QStringLiteral("-");
        QString met = QStringLiteral("-");
        // Rows without a target show "-" in both columns. The ">=" or "<=" sign tells which way
        // the ratio has to go.
        if (row.hasTarget()) {
            target = (row.bytes > 0 ? QStringLiteral(">=") : QStringLiteral("<=")) +
                     QString::number(row.target, 'f', 2);
            met = row.met() ? QStringLiteral("yes") : QStringLiteral("NO");
        }
        line(row.name, figure(row, row.ours), peers.join(QStringLiteral(", ")),
             ratio ? QString::number(*ratio, 'f', 2) : QStringLiteral("-"), target, met);
        if (!row.note.isEmpty())
            out << "    " << row.note << "\n";
    }
    // Flushing here puts the buffered table on stdout before any later say() line, which bypasses
    // this stream.
    out.flush();
}

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}
