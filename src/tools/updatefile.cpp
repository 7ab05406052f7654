/*
 * Reads the update file and provides small helpers around it. Read decodes the bytes as UTF-8 and
 * splits them with SplitLines. It then checks the header, build, version and installer address in
 * that order and stops at the first line that settles the verdict. The other functions derive the
 * installer's checksum, a safe file name and a progress value from their arguments alone.
 */
#include "tools/updatefile.h"

#include <QRegularExpression>

namespace UpdateFile {

// A CR LF pair counts as one break and a lone CR or LF as one each, so "a\r\nb\n\nc" gives "a",
// "b", "", "c". A trailing break adds no line, because start then equals the text size.
QStringList SplitLines(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

namespace {

// A decimal whole number, blanks around it allowed; nothing else converts.
bool readBuild(const QString &line, qint64 *build)
{
    // The pattern allows only an optional sign, digits and surrounding blanks, so "12abc" and
    // "1e3" are refused. toLongLong's ok flag still rejects values too large for 64 bits.
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!decimal.match(line).hasMatch())
        return false;
    bool ok = false;
    *build = line.trimmed().toLongLong(&ok, 10);
    return ok;
}

} // namespace

Reading Read(const QByteArray &bytes, qint64 ownBuild)
{
    const QStringList lines = SplitLines(bytes);
    Reading reading;
    // An empty file keeps the default Unreadable verdict.
    if (lines.isEmpty())
        return reading;
    // The header must match exactly, including case and trailing blanks.
    if (lines.first() != QLatin1String(Header)) {
        reading.verdict = Verdict::Invalid;
        return reading;
    }
    qint64 build = 0;
    if (lines.size() < 2 || !readBuild(lines.at(1), &build))
        return reading;
    // Up to date is decided before the version and address lines are read, so a file for an equal
    // or older build needs only two lines.
    if (!IsNewerBuild(ownBuild, build)) {
        reading.verdict = Verdict::UpToDate;
        return reading;
    }
    if (lines.size() < 4)
        return reading;
    // StrictMode refuses addresses that tolerant parsing would repair; the resulting invalid URL
    // then fails IsHttpsAddress.
    const QUrl installer(lines.at(3).trimmed(), QUrl::StrictMode);
    if (!IsHttpsAddress(installer)) {
        reading.verdict = Verdict::Invalid;
        return reading;
    }
    reading.verdict = Verdict::Offer;
    reading.offer.build = build;
    reading.offer.version = lines.at(2);
    reading.offer.installer = installer;
    for (qsizetype i = 4; i < lines.size(); ++i)
        reading.offer.notes += lines.at(i) + u'\n';
    return reading;
}

bool IsHttpsAddress(const QUrl &url)
{
    // The non-empty host rules out an address such as "https:foo", which has a scheme but no
    // authority.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QByteArray InstallerChecksum(const QUrl &installer)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString fragment = installer.fragment(QUrl::FullyDecoded);
    // The fragment's items are separated by '&'. The first item with 64 hex digits wins, and
    // malformed sha256 items are skipped.
    for (const QString &item : fragment.split(u'&')) {
        if (!item.startsWith(QLatin1String("sha256=")))
            continue;
        const QString digits = item.mid(7);
        if (hex.match(digits).hasMatch())
            return QByteArray::fromHex(digits.toLatin1());
    }
    return {};
}

QString DownloadName(const QUrl &installer)
{
    QString name = installer.fileName(QUrl::FullyDecoded);
    // For example, "Setup v2 (x64).exe" becomes "Setup_v2__x64_.exe".
    for (QChar &c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'+' ||
                           c == u'-';
        if (!plain)
            c = u'_';
    }
    // Leading dots and hyphens are stripped after replacement, for example "..-a.exe" becomes
    // "a.exe".
    while (name.startsWith(u'.') || name.startsWith(u'-'))
        name.remove(0, 1);
    name.truncate(100);
    return name.isEmpty() ? QStringLiteral("quarnetix_setup") : name;
}

int ProgressPercent(qint64 received, qint64 total)
{
    if (total <= 0 || received < 0)
        return -1;
    if (received >= total)
        return 100;
    // Integer rounding half up without floating point: 1 of 3 gives (200+3)/6 = 33, and 2 of 3
    // gives (400+3)/6 = 67.
    return int((received * 200 + total) / (2 * total));
}

} // namespace UpdateFile
