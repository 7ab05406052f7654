#pragma once
// FtpLog: the log writer. Every line of the FTP transcript goes through Log(text, code): it
// builds the "> code text" line, runs the server time-out check, honours QuietLog, masks
// passwords, stamps NOOP lines, picks the colour by the first character and appends the
// line to the LogView. It also writes the start line and the tree operations' item lines.

#include <QColor>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>

class ConnectionState;
class LogView;
class QDateTime;

class FtpLog : public QObject
{
    Q_OBJECT
public:
    // `state` (QuietLog, Activity) must outlive the log.
    explicit FtpLog(ConnectionState &state, QObject *parent = nullptr);

    // The view the lines go to; without one nothing is written.
    void setView(LogView *view) { m_view = view; }
    LogView *view() const { return m_view; }
    // The server time-out reaction, run before a line whose shown text begins with "421 ".
    void setServerTimeoutHandler(std::function<void()> handler)
    {
        m_serverTimeout = std::move(handler);
    }
    // The clock of the NOOP stamp (tests pin it).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

    // The log writer. `code` 0 writes the text without a number; 999 marks a program note,
    // shown in gray without its code.
    void Log(const QString &text, int code = 0);

    // "Quarnetix Log - " + date and time, written as it is (no filtering, default colour).
    void WriteStartLine(const QDateTime &now);

    void CopyLog();
    void ClearLog();

    // The client's tree operation events, as log lines.
    void LoopItem(const QString &localFile, const QString &remoteFile, int itemType);
    void LoopError(const QString &localFile, const QString &remoteFile, int itemType, int errorCode,
                   const QString &errorText);

    static const QColor Navy;
    static const QColor Green;
    static const QColor Red;
    static const QColor Gray;
    static const QColor Black;

    // The system's long time format without a time-zone field ("13:05:07").
    static QString TimeText(const QTime &time);

private:
    // Steps after the QuietLog check: masking, NOOP stamp, colour; returns the text to show.
    QString finishLine(QString shown, qsizetype fullLength);

    ConnectionState &m_state;
    LogView *m_view = nullptr;
    std::function<void()> m_serverTimeout;
    std::function<QTime()> m_clock;
    QColor m_colour = Black; // the colour of the last line written
};
