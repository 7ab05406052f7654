/*
 * Turns a server account, a remote folder and a file name into a local working-copy path, and
 * checks whether a path lies below a folder. PathFor splits the remote folder into segments and
 * passes each one, plus the account and the name, through SafeSegment. SafeSegment percent-escapes
 * the characters that could change a path, then hands the result to shortened, which caps its
 * UTF-8 length with a hash suffix. IsInside compares absolute, cleaned paths.
 */
#include "documents/workingcopy.h"

#include "ftp/endpoint.h"
#include "ftp/remotepath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace WorkingCopy {

namespace {

// The start of `text` that takes at most `bytes` bytes in UTF-8, cut between characters.
QString utf8Prefix(const QString &text, int bytes)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate that has a following unit is taken as a pair, so a character outside
        // the BMP is never split; a lone high surrogate at the end counts as one unit.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString one = text.mid(i, pair ? 2 : 1);
        used += int(one.toUtf8().size());
        // Stops at the first character that would go over the budget; e.g. bytes 3 and text "aé€"
        // (1, 2 and 3 bytes) keeps "aé" and stops at "€".
        if (used > bytes)
            break;
        out += one;
        i += pair ? 1 : 0;
    }
    return out;
}

QString shortened(const QString &safe)
{
    const QByteArray whole = safe.toUtf8();
    if (whole.size() <= MaxSegmentBytes)
        return safe;
    // The first 16 hex digits of the SHA-256 of the whole escaped name stand in for the cut tail,
    // which keeps long names with a common start apart.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(16));
    // The extension stays, so the desktop and the previews still know the kind of file.
    const qsizetype dot = safe.lastIndexOf(u'.');
    // A tail counts as an extension only if the dot is not the first character, it is at most 16
    // characters including the dot, and it holds no escape.
    const QString extension = dot > 0 && safe.size() - dot <= 16 && !safe.mid(dot).contains(u'%')
                                  ? safe.mid(dot)
                                  : QString();
    // E.g. a 16-digit hash and ".txt" (4 bytes) leave 200 - 1 - 16 - 4 = 179 bytes for the start;
    // the 1 is the '~'.
    const int room = MaxSegmentBytes - 1 - int(hash.size()) - int(extension.toUtf8().size());
    return utf8Prefix(safe.left(safe.size() - extension.size()), room) + u'~' + hash + extension;
}

} // namespace

QString SafeSegment(const QString &name)
{
    // No escaped real name can equal these forms, because a real '%' is itself escaped.
    if (name.isEmpty())
        return QStringLiteral("%00");
    if (name == u'.')
        return QStringLiteral("%2E");
    if (name == QLatin1String(".."))
        return QStringLiteral("%2E%2E");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Upper-case hex padded to two digits, e.g. '/' gives "%2F", tab gives "%09" and '%' gives
        // "%25", so every '%' in the output starts an escape.
        if (u == u'%' || u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F)
            out += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else if (RemotePath::isEscape(c)) // a byte that is not UTF-8: its own %XX, never merged
            out += u'%' + QString::number(0x80 + (u - RemotePath::EscapeFirst), 16).toUpper();
        else
            out += c;
    }
    return shortened(out);
}

QString AccountName(const Endpoint &account)
{
    // The user part of Url() holds no "@", so the name stays one-to-one.
    return account.Url().replace(QStringLiteral("://"), QStringLiteral("-"));
}

QString PathFor(const QString &tempFolder, const QString &backupFolder, const QString &account,
                const QString &remoteFolder, const QString &name)
{
    // A set backup folder replaces the temporary folder, and then no account level is added.
    QString path = QDir::cleanPath(backupFolder.isEmpty() ? tempFolder : backupFolder);
    if (backupFolder.isEmpty())
        path += u'/' + SafeSegment(account);
    // Empty segments from leading, trailing or doubled slashes are dropped, e.g. "/a//b/" gives
    // "a" and "b".
    for (const QString &segment : remoteFolder.split(u'/', Qt::SkipEmptyParts))
        path += u'/' + SafeSegment(segment);
    return path + u'/' + SafeSegment(name);
}

bool IsInside(const QString &folder, const QString &path)
{
    // The trailing '/' stops "/tmp/ab" from matching the folder "/tmp/a", and the size test leaves
    // out the folder itself.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return full.startsWith(base) && full.size() > base.size();
}

} // namespace WorkingCopy
