/*
 * Formats each transcript line and hands it to the attached LogView, if there is one. Log checks
 * for a "421 " reply before the QuietLog test, so the time-out handler runs even when nothing is
 * shown. m_colour persists between calls: a shown text shorter than two characters keeps the
 * colour of the line before it.
 */
#include "ftp/ftplog.h"

#include "ftp/ftperrors.h"
#include "ftp/remotepath.h"

#include "ftp/connectionstate.h"
#include "ftp/logview.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

const QColor FtpLog::Navy(0, 0, 128);
const QColor FtpLog::Green(0, 128, 0);
const QColor FtpLog::Red(255, 0, 0);
const QColor FtpLog::Gray(128, 128, 128);
const QColor FtpLog::Black(0, 0, 0);

namespace {

// Trims blanks and control characters at both ends.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Cuts every character at or below U+0020, so control characters such as U+0001 go too, which
    // QString::trimmed would keep.
    while (start < end && text.at(start) <= u' ')
        ++start;
    while (end > start && text.at(end - 1) <= u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace

FtpLog::FtpLog(ConnectionState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_clock([] { return QTime::currentTime(); })
{}

void FtpLog::Log(const QString &text, int code)
{
    // Paths in the lossless form show their raw bytes as Latin-1 characters.
    const QString line = QLatin1String("> ") + (code == 0 ? QString() : QString::number(code)) +
                         QLatin1Char(' ') + RemotePath::displayText(CutServerText(text));
    // Dropping the '>' and the blanks after it gives "226 text" for code 226; with code 0, the
    // text's own first character decides the colour and the 421 check.
    const QString shown = trimmed(line.mid(1));
    // The reaction's own lines come before the "421 " line.
    if (shown.startsWith(QLatin1String("421 ")) && m_state.Activity != actReconnect &&
        m_serverTimeout)
        m_serverTimeout();
    if (m_state.QuietLog)
        return;
    const QString final = finishLine(shown, line.size());
    if (!final.isEmpty() && m_view)
        m_view->appendLine(final, m_colour);
}

QString FtpLog::finishLine(QString shown, qsizetype fullLength)
{
    // Any line that contains PASS anywhere is masked after its first five characters, with the
    // count of 'x' taken from the full line's length.
    if (shown.contains(QLatin1String("PASS")))
        shown = shown.left(5) + QString(qMax<qsizetype>(0, fullLength - 7), u'x');
    // The search starts at index 1, so a line that begins with NOOP is not stamped, but a reply
    // such as "200 NOOP ok" is.
    if (shown.toUpper().indexOf(QLatin1String("NOOP"), 1) > 0)
        shown += QLatin1Char(' ') + TimeText(m_clock());
    if (shown.size() > 1) {
        switch (shown.at(0).unicode()) {
        case '1':
        case '3':
            m_colour = Navy;
            break;
        case '2':
            m_colour = Green;
            break;
        case '4':
        case '5':
            m_colour = Red;
            break;
        // Code 999 gives "999 note", and mid(3) plus the trim leave "note"; any other shown text
        // beginning with '9' also loses its first three characters.
        case '9':
            m_colour = Gray;
            shown = trimmed(shown.mid(3));
            break;
        default:
            m_colour = Black;
        }
    }
    return shown;
}

void FtpLog::WriteStartLine(const QDateTime &now)
{
    if (!m_view)
        return;
    const QLocale locale = QLocale::system();
    // Written straight to the view, so neither QuietLog nor the 421 check applies.
    m_view->appendLine(QStringLiteral("Quarnetix") + tr(" Log - ") +
                           locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                           TimeText(now.time()),
                       Black);
}

void FtpLog::CopyLog()
{
    if (m_view)
        m_view->copyLog();
}

void FtpLog::ClearLog()
{
    if (m_view)
        m_view->clearLog();
}

void FtpLog::LoopItem(const QString &, const QString &remoteFile, int itemType)
{
    // Only the actDeleteList and actQueue activities log anything here; itemType 0 is a folder,
    // removed by RMD, and any other type by DELE.
    if (m_state.Activity == actDeleteList)
        Log((itemType == 0 ? QStringLiteral("RMD ") : QStringLiteral("DELE ")) + remoteFile);
    else if (m_state.Activity == actQueue)
        Log(tr("Transfering: ") + remoteFile);
}

void FtpLog::LoopError(const QString &, const QString &, int, int, const QString &errorText)
{
    Log(tr("LoopError: ") + errorText);
}

QString FtpLog::TimeText(const QTime &time)
{
    // Qt's long format carries a time-zone field that a transcript does not need.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    // Each word made only of 't' letters is removed with its blanks, so "HH:mm:ss t" becomes
    // "HH:mm:ss".
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.replace(zone, QStringLiteral(" "));
    return QLocale::system().toString(time, format.trimmed());
}
