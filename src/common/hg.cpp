/*
 * Small helpers used across the program: path and text slicing, splitting of extension lists and
 * command lines, octal parsing, file-size texts, whole-file reading and writing, read-only checks,
 * line-break conversion and the per-user data folders. The functions stand alone and keep no
 * state; failures come back as an empty optional, -1, false or an empty string, with a translated
 * message in the optional error argument where one is taken.
 */
#include "common/hg.h"

#include <limits>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// --- Paths and texts ------------------------------------------------------------------------

QString AddBackslash(const QString &path)
{
    return AddSlash(path); // the local separator is "/" as well
}

QString AddSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString RemoveTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

// A negative start counts from the end and a count below 1 is taken relative to the length:
// SubStr("abcdef", -2, 0) gives start 4 and count 6, clipped to 2, so "ef". A start past the end,
// or a count still below 1, gives an empty string.
QString SubStr(const QString &text, qsizetype start, qsizetype count)
{
    const qsizetype length = text.size();
    // Both additions stay in range: one side is negative, the other a non-negative length.
    if (start < 0)
        start += length;
    if (count < 1)
        count += length;
    if (start < 0)
        start = 0;
    if (start >= length || count < 1)
        return QString();
    return text.mid(start, qMin(count, length - start));
}

QString UnderscoreSpaces(const QString &path)
{
    // Only the last path part has its spaces replaced, after either separator: "my dir/a b.txt"
    // becomes "my dir/a_b.txt".
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    QString name = path.mid(cut);
    name.replace(u' ', u'_');
    return path.left(cut) + name;
}

void SplitExtensionList(const QString &text, QStringList *list, QChar separator)
{
    // An empty text returns before the clear, leaving the list as it was.
    if (!list || text.isEmpty())
        return;
    list->clear();
    // Closing the text with the separator makes the last run end like every other one.
    const QString work = text.trimmed() + separator;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (work.at(i) != separator)
            continue;
        // Each run is lower-cased, trimmed and given a leading dot: "TXT; Htm" with ';' gives
        // ".txt" and ".htm".
        list->append(u'.' + work.mid(runStart, i - runStart).toLower().trimmed());
        runStart = i + 1;
    }
}

QStringList SplitCommandLine(const QString &text)
{
    // Without a space the whole text is one name with its quotes removed.
    if (!text.contains(u' '))
        return {QString(text).remove(u'"')};

    QStringList names;
    QString current;
    bool quoted = false;
    const auto flush = [&] {
        current.remove(u'"');
        if (!current.isEmpty())
            names.append(current);
        current.clear();
    };
    for (const QChar ch : text) {
        // Quotes only toggle whether spaces split, and are dropped: "a b" c yields a b and c;
        // empty runs from doubled spaces are skipped.
        if (ch == u'"')
            quoted = !quoted;
        else if (ch == u' ' && !quoted)
            flush();
        else
            current.append(ch);
    }
    flush();
    return names;
}

std::optional<int> OctalToInt(const QString &digits)
{
    int value = 0;
    for (const QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        const int digit = ch.unicode() - u'0';
        // Checked before the multiply so value * 8 + digit cannot pass the int maximum; an
        // overflow gives nullopt.
        if (value > (std::numeric_limits<int>::max() - digit) / 8)
            return std::nullopt;
        value = value * 8 + digit;
    }
    return value;
}

// --- Sizes ----------------------------------------------------------------------------------

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

// n / 1024 rounded to the nearest whole number, a half going to the even neighbour.
qint64 roundedKiB(qint64 n)
{
    qint64 quotient = n / KiB;
    const qint64 rest = n % KiB;
    // Example: 1536 is 1 rest 512, an exact half with an odd quotient, so 2; 2560 is 2 rest 512
    // and stays 2.
    if (rest > KiB / 2 || (rest == KiB / 2 && quotient % 2 == 1))
        ++quotient;
    return quotient;
}

// n / unit with three significant digits (half away from zero), computed on integers so the
// result is exact for every 64-bit count. Gives the digits 100..999 and the decimal exponent of
// the first one: 1.5 MiB in MiB -> {150, 0}, 999.6 MiB in GiB -> {976, -1}. Rounding that carries
// into a new digit takes the higher exponent: 999.5 -> {100, 3}.
std::pair<qint64, int> significant(qint64 n, qint64 unit)
{
    using Wide = __int128;
    // Each exponent e scales n / unit by ten to the power 2 - e, multiplying one side by tens, and
    // the first e that leaves at least three whole digits is used; 128-bit arithmetic keeps the
    // scaled values from overflowing.
    for (int exponent = 18; exponent >= -3; --exponent) {
        Wide numerator = n;
        Wide denominator = unit;
        for (int i = exponent; i > 2; --i)
            denominator *= 10;
        for (int i = exponent; i < 2; ++i)
            numerator *= 10;
        Wide digits = numerator / denominator;
        if (digits < 100)
            continue;
        // The remainder is compared at double size to round a half up without fractions.
        if (2 * (numerator % denominator) >= denominator)
            ++digits;
        if (digits == 1000)
            return {100, exponent + 1};
        return {qint64(digits), exponent};
    }
    return {0, 0};
}

QString stripFraction(QString number, const QString &point)
{
    if (!number.contains(point))
        return number;
    while (number.endsWith(u'0'))
        number.chop(1);
    if (number.endsWith(point))
        number.chop(point.size());
    return number;
}

// From 1 MiB on: the first of MB, GB, TB, PB, EB in which the count shows with three
// significant digits below 1000 ("1000 MB" and more read as GB).
QString largeSizeText(qint64 n, const QLocale &locale)
{
    static const char *const units[] = {" MB", " GB", " TB", " PB", " EB"};
    const QString point = locale.decimalPoint();
    qint64 unit = MiB;
    for (const char *name : units) {
        const auto [digits, exponent] = significant(n, unit);
        // Exponent 3 or more means 1000 or above in this unit, so the next unit is tried; EB is
        // taken whatever the count.
        if (exponent < 3 || unit == MiB << 40) {
            const QString text = QString::number(digits);
            // The point goes after exponent + 1 digits: {150, 0} gives "1.50", stripped to "1.5
            // MB"; a negative exponent puts "0." in front, as "0.976 GB".
            const QString number = exponent < 0
                                       ? QStringLiteral("0") + point + text
                                       : text.left(exponent + 1) + point + text.mid(exponent + 1);
            return stripFraction(number, point) + QLatin1String(name);
        }
        unit *= 1024;
    }
    return QString();
}

} // namespace

std::optional<QString> FormatFileSize(qint64 bytes, bool withUnit, const QLocale &locale)
{
    if (bytes < 0)
        return std::nullopt;
    // Below 1 KiB the byte count is exact and only here does withUnit matter; larger sizes always
    // carry a unit, so 1536 gives "2 KB".
    if (bytes < KiB)
        return withUnit ? QString::number(bytes) + QStringLiteral(" bytes")
                        : QString::number(bytes);
    if (bytes < MiB)
        return QString::number(roundedKiB(bytes)) + QStringLiteral(" KB");
    return largeSizeText(bytes, locale);
}

std::optional<QString> FormatFileSize(const QString &sizeText, bool withUnit, const QLocale &locale)
{
    bool ok = false;
    const qint64 bytes = sizeText.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return FormatFileSize(bytes, withUnit, locale);
}

qint64 LocalFileSize(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    if (!info.exists())
        return -1;
    // Empty or missing paths give -1 and folders 0, so callers can tell absence from an empty
    // file.
    return info.isDir() ? 0 : info.size();
}

// --- Files ----------------------------------------------------------------------------------

namespace {

QString noFileName()
{
    return QCoreApplication::translate("hg", "No file name given.");
}

} // namespace

std::optional<QByteArray> LoadFileText(const QString &path, QString *error)
{
    QFile file(path);
    // Both an empty path and a failed open end here, with the reason taken from noFileName() or
    // from the file.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = path.isEmpty() ? noFileName() : file.errorString();
        if (error)
            *error =
                QCoreApplication::translate("hg", "Cannot open file \"%1\". %2").arg(path, reason);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QCoreApplication::translate("hg", "Cannot read file \"%1\". %2")
                         .arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

namespace {

bool reportWriteError(const QString &path, const QString &reason, QString *error)
{
    if (error)
        *error =
            QCoreApplication::translate("hg", "Cannot write file \"%1\". %2").arg(path, reason);
    return false;
}

// Devices and pipes cannot be replaced by a renamed temporary file; they are written in place.
bool writeInPlace(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return reportWriteError(path, file.errorString(), error);
    return true;
}

} // namespace

bool SaveFileText(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path.isEmpty())
        return reportWriteError(path, noFileName(), error);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        return writeInPlace(path, bytes, error);

    QSaveFile file(path);
    // A writable document in a folder we may not create files in is still saved, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Cancelled before returning so the partial write is not committed.
        file.cancelWriting();
        return reportWriteError(path, reason, error);
    }
    // commit() puts the new content in place of the old file; its failure is reported like any
    // other write error.
    if (!file.commit())
        return reportWriteError(path, file.errorString(), error);
    return true;
}

bool IsReadOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    // A missing file or empty path counts as read-only; otherwise both general writability and the
    // owner's write bit must hold.
    if (path.isEmpty() || !info.exists())
        return true;
    return !info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner);
}

namespace {

template<typename Text, typename Char>
void convertLineBreaks(Text &text, LineBreakStyle style, Char cr, Char lf)
{
    if (style != lbWindows && style != lbUnix && style != lbMac)
        return;
    Text out;
    // Windows output can grow, so an eighth more room is reserved for added CRs.
    out.reserve(style == lbWindows ? text.size() + text.size() / 8 : text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const Char ch = text.at(i);
        const bool pairFollows =
            i + 1 < size && (ch == cr || ch == lf) && text.at(i + 1) == (ch == cr ? lf : cr);
        if (style == lbWindows && (ch == cr || ch == lf)) {
            out.append(cr).append(lf);
            i += pairFollows ? 1 : 0; // CR LF and LF CR are one break each
        } else if (style != lbWindows && ch == cr && pairFollows) {
            out.append(style == lbUnix ? lf : cr);
            ++i;
        } else {
            out.append(ch);
        }
    }
    text = out;
}

} // namespace

void ConvertLineBreaks(QByteArray &text, LineBreakStyle style)
{
    convertLineBreaks(text, style, '\r', '\n');
}

void ConvertLineBreaks(QString &text, LineBreakStyle style)
{
    convertLineBreaks(text, style, QChar(u'\r'), QChar(u'\n'));
}

// --- Folders --------------------------------------------------------------------------------

QString SpecialFolderPath(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // Creates the folder if needed; an empty string means there is no such location or it could
    // not be made.
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    return QDir::cleanPath(path);
}

QString AppDataFolder()
{
    // The generic location gives the same folder whatever the application's name is set to.
    const QString base = SpecialFolderPath(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    // The returned path ends with a slash so callers can append file names directly.
    const QString folder = base + QStringLiteral("/Quarnetix/");
    QDir().mkpath(folder);
    return folder;
}
