/*
 * Turns a remote entry's size, date and path into display text, picks a file row's icon from the
 * extension of its name, and makes names visible by escaping characters that would break or
 * reorder a row. Only the icon rules take outside input: the user's list of binary extensions.
 */
#include "remote/ftpfile.h"

#include "common/hg.h"
#include "ftp/ftplog.h"
#include "ftp/remotepath.h"

#include <QLocale>

QString TFTPFile::SizeText() const
{
    // value_or makes an absent result an empty text, which the header gives for a negative count
    // such as the -1 of an entry the server listed without a size.
    return FormatFileSize(Size, false, QLocale::system()).value_or(QString());
}

QString TFTPFile::DateText() const
{
    if (!Modified.isValid())
        return QString();
    const QString date = QLocale::system().toString(Modified.date(), QLocale::ShortFormat);
    const QTime time = Modified.time();
    // Only a time of exactly 00:00:00.000 drops the clock part; one millisecond later the full
    // date and time are shown.
    if (time == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + FtpLog::TimeText(time);
}

QString TFTPFile::FullPath() const
{
    return AddSlash(Directory) + ItemName;
}

QString ExtractFileExt(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The search runs from the end, so "archive.tar.gz" gives ".gz", ".profile" gives the whole
    // name and "notes." gives ".".
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsBinaryExtension(QStringView extension, const QStringList &binaryExtensions)
{
    if (extension.isEmpty())
        return false;
    for (const QString &entry : binaryExtensions) {
        // The length test first: it settles almost every entry of a long list at once.
        if (entry.size() == extension.size() && extension.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsImageExtension(QStringView extension)
{
    // Every extension in the list below is four characters with its dot, so any other length fails
    // here without comparing.
    if (extension.size() != 4)
        return false;
    for (const char *image : {".jpg", ".png", ".bmp", ".ico", ".gif"}) {
        if (extension.compare(QLatin1String(image), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int FileIcon(QStringView name, const QStringList &binaryExtensions)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // With no dot the view is empty: the image test fails it on length and the binary test on
    // emptiness, giving TextFile. Images are tested first, so ".png" in the binary list still gets
    // ImageFile.
    const QStringView extension = dot < 0 ? QStringView() : name.sliced(dot);
    if (IsImageExtension(extension))
        return RemoteIcon::ImageFile;
    if (IsBinaryExtension(extension, binaryExtensions))
        return RemoteIcon::BinaryFile;
    return RemoteIcon::TextFile;
}

namespace {

bool breaksDisplay(char16_t c)
{
    // C0 controls, DEL and the C1 block, the line and paragraph separators, the bidirectional
    // embeddings and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069).
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(char16_t c, int digits)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString VisibleName(const QString &text)
{
    const QString name = RemotePath::displayText(text);
    qsizetype i = 0;
    // Most names have none of these, and they come back as they are without building a copy.
    while (i < name.size() && !breaksDisplay(name.at(i).unicode()))
        ++i;
    if (i == name.size())
        return name;
    QString shown = name.left(i);
    for (; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!breaksDisplay(c))
            shown += QChar(c);
        else if (c < 0x100)
            shown += QLatin1String("\\x") + hex(c, 2);
        else
            shown += QLatin1String("\\u") + hex(c, 4);
    }
    return shown;
}
