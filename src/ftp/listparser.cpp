#include "ftp/listparser.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringDecoder>

#include <cstring>

// The parsers walk each line with a small hand-written tokenizer: listings can hold 100,000
// entries, and a regular expression per line costs several times more.

namespace {

using Bytes = QByteArrayView;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// `b` in lower case. A view, so literals carry their length and need no strlen per call.
bool equalsNoCase(Bytes a, Bytes b)
{
    const qsizetype n = b.size();
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (lower(a[i]) != b[i])
            return false;
    }
    return true;
}

bool startsWithNoCase(Bytes a, Bytes prefix)
{
    return a.size() >= prefix.size() && equalsNoCase(a.first(prefix.size()), prefix);
}

// Calls f(line) for every line of raw, without its "\r\n" or "\n".
template<typename F> void forEachLine(const QByteArray &raw, F f)
{
    const char *p = raw.constData();
    const char *const end = p + raw.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        const char *e = lineEnd;
        if (e > p && e[-1] == '\r')
            --e;
        f(Bytes(p, e - p));
        p = nl ? nl + 1 : end;
    }
}

qsizetype countLines(const QByteArray &raw)
{
    qsizetype lines = 1;
    const char *p = raw.constData();
    const char *const end = p + raw.size();
    while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// Decimal digits only, at most 18 of them so the value always fits.
bool parseNumber(Bytes s, qint64 &out)
{
    if (s.isEmpty() || s.size() > 18)
        return false;
    qint64 v = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

int parseSmall(Bytes s, int maxDigits)
{
    qint64 v = -1;
    if (s.size() > maxDigits || !parseNumber(s, v))
        return -1;
    return int(v);
}

// "Mar", "mar", "Mar." or "March": 1-12, else 0.
int monthFromName(Bytes s)
{
    static const char *const names[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
    if (s.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const char *n = names[m];
        if (lower(s[0]) != n[0] || lower(s[1]) != n[1] || lower(s[2]) != n[2])
            continue;
        if (s.size() == 3 || (s.size() == 4 && s[3] == '.') || equalsNoCase(s, n))
            return m + 1;
        return 0;
    }
    return 0;
}

// Digits after a decimal point, as milliseconds ("5" is 500, "123456789" is 123).
bool parseFraction(Bytes digits, int &ms)
{
    if (digits.isEmpty())
        return false;
    ms = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (!isDigit(digits[i]))
            return false;
        if (i < 3)
            ms = ms * 10 + (digits[i] - '0');
    }
    for (qsizetype i = digits.size(); i < 3; ++i)
        ms *= 10;
    return true;
}

// "14:05", "4:05", "14:05:33", "14:05:33.123456789".
bool parseClock(Bytes s, QTime &t)
{
    const qsizetype c1 = s.indexOf(':');
    if (c1 < 1 || c1 > 2)
        return false;
    const int h = parseSmall(s.first(c1), 2);
    Bytes rest = s.sliced(c1 + 1);
    int m = -1;
    int sec = 0;
    int ms = 0;
    if (rest.size() == 2) {
        m = parseSmall(rest, 2);
    } else if (rest.size() >= 5 && rest[2] == ':') {
        m = parseSmall(rest.first(2), 2);
        sec = parseSmall(rest.sliced(3, 2), 2);
        if (rest.size() > 5) {
            if (rest[5] != '.' || !parseFraction(rest.sliced(6), ms))
                return false;
        }
    } else {
        return false;
    }
    t = QTime(h, m, sec, ms);
    return h >= 0 && m >= 0 && sec >= 0 && t.isValid();
}

} // namespace

int PermissionBits(const QString &permissions)
{
    if (permissions.size() != 10)
        return -1;
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = permissions.at(1 + i);
        if (c == QLatin1Char('-'))
            continue;
        if (c != QLatin1Char("rwx"[i % 3]))
            return -1;
        mode |= 1 << (8 - i);
    }
    return mode;
}

QString DecodeRemoteName(QByteArrayView raw)
{
    bool ascii = true;
    for (char c : raw) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(raw);
    // A leading byte order mark is part of the name, so keep it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString s = utf8.decode(raw);
    if (utf8.hasError())
        return QString::fromLatin1(raw);
    return s;
}

namespace {

// Owner, group and permission texts mostly repeat from line to line: share one string while
// they do instead of building the same one again.
class RepeatedText
{
public:
    QString get(Bytes raw)
    {
        if (raw.isEmpty())
            return {};
        if (raw.size() != m_raw.size() || std::memcmp(raw.data(), m_raw.constData(), raw.size())) {
            m_raw = raw.toByteArray();
            m_text = DecodeRemoteName(raw);
        }
        return m_text;
    }

private:
    QByteArray m_raw;
    QString m_text;
};

// ---- Dates shared by the LIST forms ----

// Per-listing state of the LIST parser.
struct ListContext
{
    // "Now plus a day": a date without a year never lies beyond this point.
    QDate limitDate;
    QTime limitTime;
    // Building a local date-time asks the C library for the zone each time, a few microseconds;
    // listings repeat the same stamps a lot (every old file shows its day only), so keep them.
    QHash<qint64, QDateTime> wallClocks;
    RepeatedText owner, group, permissions;

    explicit ListContext(const QDateTime &now)
    {
        const QDateTime local = now.toLocalTime();
        limitDate = local.date().addDays(1);
        limitTime = local.time();
    }

    // The server's wall-clock time. It carries no zone, so it is kept as a local value that
    // shows the digits the server listed.
    QDateTime wallClock(QDate d, QTime t)
    {
        if (!d.isValid())
            return {};
        if (!t.isValid())
            t = QTime(0, 0);
        const qint64 key = d.toJulianDay() * 86400000 + t.msecsSinceStartOfDay();
        auto it = wallClocks.constFind(key);
        if (it != wallClocks.constEnd())
            return *it;
        QDateTime dt(d, t, Qt::LocalTime);
        // A time the local clock skips at a daylight-saving change (the server need not share
        // our zone): count on from midnight, which lands just past the gap.
        if (!dt.isValid())
            dt = QDateTime(d, QTime(0, 0), Qt::LocalTime).addMSecs(t.msecsSinceStartOfDay());
        wallClocks.insert(key, dt);
        return dt;
    }
};

// Month and day without a year: the latest year that keeps the date within the limit. Loops a
// few years back so that 29 February finds its leap year.
QDate resolveYear(int month, int day, QTime t, const ListContext &ctx)
{
    const int first = ctx.limitDate.year();
    for (int y = first; y >= first - 8; --y) {
        const QDate d(y, month, day);
        if (!d.isValid())
            continue;
        if (d < ctx.limitDate || (d == ctx.limitDate && t <= ctx.limitTime))
            return d;
    }
    return {};
}

// ---- Unix "ls -l" form ----

struct Token
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// Enough for type+links+owner+group+size+date with a few blanks in owner or group names.
constexpr int MaxTokens = 16;

int tokenize(Bytes line, Token *tok, int max)
{
    int n = 0;
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (n < max) {
        while (i < size && isBlank(line[i]))
            ++i;
        if (i >= size)
            break;
        tok[n].begin = i;
        while (i < size && !isBlank(line[i]))
            ++i;
        tok[n++].end = i;
    }
    return n;
}

bool oneOf(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// "drwxr-xr-x", with an ACL or extended-attribute marker allowed after it ("+", "@", ".").
bool isUnixPermissions(Bytes t)
{
    if (t.size() < 10 || t.size() > 11 || !oneOf(t[0], "-dlbcpsDn"))
        return false;
    for (int i = 1; i < 10; ++i) {
        if (!oneOf(t[i], "rwxsStTlL-"))
            return false;
    }
    return true;
}

// A device's "major, minor" in place of the size: "4," followed by "64", or "4,64".
bool isDeviceNumbers(Bytes t)
{
    const qsizetype comma = t.indexOf(',');
    if (comma < 1)
        return false;
    qint64 v = 0;
    return parseNumber(t.first(comma), v) &&
           (comma == t.size() - 1 || parseNumber(t.sliced(comma + 1), v));
}

struct UnixDate
{
    QDateTime when;
    qsizetype end = 0; // offset just past the date
};

// Time of day, or a year in place of it ("Mar 3 14:05" or "Mar 3 2021").
bool matchTimeOrYear(Bytes s, int month, int day, ListContext &ctx, QDateTime &when)
{
    QTime t;
    if (parseClock(s, t)) {
        when = ctx.wallClock(resolveYear(month, day, t, ctx), t);
        return true;
    }
    const int year = s.size() == 4 ? parseSmall(s, 4) : -1;
    if (year < 1000)
        return false;
    when = ctx.wallClock(QDate(year, month, day), QTime(0, 0));
    return true;
}

// "2021-03-04" as ls prints with --time-style=long-iso.
QDate parseIsoDate(Bytes s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return {};
    const int y = parseSmall(s.first(4), 4);
    const int m = parseSmall(s.sliced(5, 2), 2);
    const int d = parseSmall(s.sliced(8, 2), 2);
    return (y < 0 || m < 0 || d < 0) ? QDate() : QDate(y, m, d);
}

// "+0100" after an ISO time: the offset from UTC in seconds.
bool parseZone(Bytes s, int &seconds)
{
    if (s.size() != 5 || (s[0] != '+' && s[0] != '-'))
        return false;
    const int h = parseSmall(s.sliced(1, 2), 2);
    const int m = parseSmall(s.sliced(3, 2), 2);
    if (h < 0 || h > 14 || m < 0 || m > 59)
        return false;
    seconds = (s[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    return true;
}

// The date columns starting at token i: "Mar 3 14:05", "3 Mar 2021" or "2021-03-04 14:05".
bool matchUnixDate(Bytes line, const Token *tok, int n, int i, ListContext &ctx, UnixDate &out)
{
    auto text = [&](int k) { return line.sliced(tok[k].begin, tok[k].end - tok[k].begin); };
    if (i + 1 >= n)
        return false;
    if (const QDate iso = parseIsoDate(text(i)); iso.isValid()) {
        QTime t;
        if (!parseClock(text(i + 1), t))
            return false;
        out.when = ctx.wallClock(iso, t);
        out.end = tok[i + 1].end;
        int offset = 0;
        if (i + 2 < n && parseZone(text(i + 2), offset)) {
            out.when = QDateTime(iso, t, Qt::OffsetFromUTC, offset);
            out.end = tok[i + 2].end;
        }
        return true;
    }
    if (i + 2 >= n)
        return false;
    int month = monthFromName(text(i));
    int day = parseSmall(text(i + 1), 2);
    if (month == 0) {
        day = parseSmall(text(i), 2);
        month = monthFromName(text(i + 1));
    }
    if (month == 0 || day < 1 || day > 31)
        return false;
    out.end = tok[i + 2].end;
    return matchTimeOrYear(text(i + 2), month, day, ctx, out.when);
}

void setOwnerGroup(Bytes line, const Token *tok, int sizeIndex, ListContext &ctx, DirItem &item)
{
    auto text = [&](int k) { return line.sliced(tok[k].begin, tok[k].end - tok[k].begin); };
    const int k = sizeIndex - 1; // columns between the permissions and the size
    qint64 links = 0;
    if (k == 1) {
        item.owner = ctx.owner.get(text(1));
    } else if (k == 2 && parseNumber(text(1), links)) {
        item.owner = ctx.owner.get(text(2)); // links and owner, no group column
    } else if (k == 2) {
        item.owner = ctx.owner.get(text(1));
        item.group = ctx.group.get(text(2));
    } else if (k >= 3) {
        item.owner = ctx.owner.get(text(2));
        const Token &last = tok[sizeIndex - 1];
        item.group = ctx.group.get(line.sliced(tok[3].begin, last.end - tok[3].begin));
    }
}

// The size column just before the date at token i; devices give "major, minor" instead.
bool matchSize(Bytes line, const Token *tok, int i, char type, qint64 &size, int &sizeIndex)
{
    auto text = [&](int k) { return line.sliced(tok[k].begin, tok[k].end - tok[k].begin); };
    const bool device = type == 'b' || type == 'c';
    if (parseNumber(text(i - 1), size)) {
        sizeIndex = i - 1;
        if (device && i >= 3 && text(i - 2).endsWith(',') && isDeviceNumbers(text(i - 2))) {
            sizeIndex = i - 2;
            size = 0;
        }
        return true;
    }
    if (device && isDeviceNumbers(text(i - 1))) {
        sizeIndex = i - 1;
        size = 0;
        return true;
    }
    return false;
}

void setName(Bytes name, DirItem &item)
{
    if (item.type == DirItem::Link) {
        const qsizetype arrow = name.indexOf(" -> ");
        if (arrow >= 0) {
            item.linkTarget = DecodeRemoteName(name.sliced(arrow + 4));
            name = name.first(arrow);
        }
    }
    item.rawName = name.toByteArray();
    item.name = DecodeRemoteName(name);
}

bool parseUnixLine(Bytes line, ListContext &ctx, DirItem &item)
{
    Token tok[MaxTokens];
    const int n = tokenize(line, tok, MaxTokens);
    if (n < 5)
        return false;
    const Bytes perms = line.sliced(tok[0].begin, tok[0].end - tok[0].begin);
    if (!isUnixPermissions(perms))
        return false;
    UnixDate date;
    qint64 size = 0;
    int sizeIndex = 0;
    int i = 2;
    for (; i + 1 < n; ++i) {
        if (matchSize(line, tok, i, perms[0], size, sizeIndex) &&
            matchUnixDate(line, tok, n, i, ctx, date))
            break;
    }
    // The name follows the date after exactly one blank, so leading blanks stay in the name.
    if (i + 1 >= n || date.end + 1 >= line.size())
        return false;
    item.type =
        perms[0] == 'd' ? DirItem::Folder : (perms[0] == 'l' ? DirItem::Link : DirItem::File);
    setName(line.sliced(date.end + 1), item);
    if (item.rawName.isEmpty())
        return false;
    item.permissions = ctx.permissions.get(perms.first(10));
    item.size = size;
    item.modified = date.when;
    setOwnerGroup(line, tok, sizeIndex, ctx, item);
    return true;
}

// ---- DOS / IIS form ----

// "03-04-21", "03-04-2021" (month first, or day first when the month cannot be), "2021-03-04".
QDate parseDosDate(Bytes s)
{
    if (s.size() < 6 || s.size() > 10)
        return {};
    qsizetype s1 = 0;
    while (s1 < s.size() && isDigit(s[s1]))
        ++s1;
    if (s1 < 1 || s1 >= s.size() || !oneOf(s[s1], "-/."))
        return {};
    const char sep = s[s1];
    const qsizetype s2 = s.indexOf(sep, s1 + 1);
    if (s2 < 0)
        return {};
    const Bytes a = s.first(s1), b = s.sliced(s1 + 1, s2 - s1 - 1), c = s.sliced(s2 + 1);
    if (a.size() == 4)
        return QDate(parseSmall(a, 4), parseSmall(b, 2), parseSmall(c, 2));
    int month = parseSmall(a, 2), day = parseSmall(b, 2), year = parseSmall(c, 4);
    if (year < 0 || (c.size() != 2 && c.size() != 4))
        return {};
    if (c.size() == 2)
        year += year < 70 ? 2000 : 1900;
    if (month > 12 && day <= 12)
        std::swap(month, day);
    return QDate(year, month, day);
}

bool isHalfDay(Bytes s)
{
    return equalsNoCase(s, "am") || equalsNoCase(s, "pm");
}

// "02:05PM", "02:05 PM" (two tokens) or "14:05"; returns the tokens used, 0 when none.
int parseDosTime(Bytes first, Bytes second, QTime &t)
{
    int used = 1;
    Bytes clock = first;
    Bytes half;
    if (clock.size() > 2 && isHalfDay(clock.last(2))) {
        half = clock.last(2);
        clock.chop(2);
    } else if (isHalfDay(second)) {
        half = second;
        used = 2;
    }
    if (!parseClock(clock, t))
        return 0;
    if (!half.isEmpty()) {
        if (t.hour() < 1 || t.hour() > 12)
            return 0;
        const int h = t.hour() % 12 + (lower(half[0]) == 'p' ? 12 : 0);
        t = QTime(h, t.minute(), t.second());
    }
    return used;
}

// "1234" or "1,234".
bool parseDosSize(Bytes s, qint64 &size)
{
    qint64 v = 0;
    int digits = 0;
    for (char c : s) {
        if (c == ',')
            continue;
        if (!isDigit(c) || ++digits > 18)
            return false;
        v = v * 10 + (c - '0');
    }
    size = v;
    return digits > 0;
}

bool parseDosLine(Bytes line, ListContext &ctx, DirItem &item)
{
    Token tok[4];
    const int n = tokenize(line, tok, 4);
    if (n < 3)
        return false;
    auto text = [&](int k) { return line.sliced(tok[k].begin, tok[k].end - tok[k].begin); };
    const QDate date = parseDosDate(text(0));
    QTime time;
    const int used = date.isValid() ? parseDosTime(text(1), text(2), time) : 0;
    const int sizeIndex = 1 + used;
    if (used == 0 || sizeIndex >= n)
        return false;
    const Bytes sizeText = text(sizeIndex);
    qint64 size = 0;
    if (equalsNoCase(sizeText, "<dir>"))
        item.type = DirItem::Folder;
    else if (parseDosSize(sizeText, size))
        item.type = DirItem::File;
    else
        return false;
    // The name column is padded differently for folders and files: it starts at its first
    // non-blank, so names with leading blanks cannot be told apart here.
    qsizetype start = tok[sizeIndex].end;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    if (start >= line.size())
        return false;
    setName(line.sliced(start), item);
    item.size = size;
    item.modified = ctx.wallClock(date, time);
    return true;
}

// ---- MLSD ----

struct MlsdFacts
{
    Bytes type, size, sizd, modify, perm, mode;
    Bytes owner, ownerName, uid, group, groupName, gid;
};

void storeFact(Bytes name, Bytes value, MlsdFacts &f)
{
    struct Slot
    {
        Bytes name;
        Bytes MlsdFacts::*field;
    };
    static const Slot table[] = {
        {"type", &MlsdFacts::type},
        {"size", &MlsdFacts::size},
        {"sizd", &MlsdFacts::sizd},
        {"modify", &MlsdFacts::modify},
        {"perm", &MlsdFacts::perm},
        {"unix.mode", &MlsdFacts::mode},
        {"unix.owner", &MlsdFacts::owner},
        {"unix.ownername", &MlsdFacts::ownerName},
        {"unix.uid", &MlsdFacts::uid},
        {"unix.group", &MlsdFacts::group},
        {"unix.groupname", &MlsdFacts::groupName},
        {"unix.gid", &MlsdFacts::gid},
    };
    for (const Slot &s : table) {
        if (equalsNoCase(name, s.name)) {
            f.*s.field = value;
            return;
        }
    }
}

struct MlsdContext
{
    RepeatedText owner, group, permissions;
};

// "20210304140500" or "20210304140500.123", UTC.
QDateTime parseMlsdTime(Bytes s)
{
    if (s.size() < 14)
        return {};
    const int y = parseSmall(s.first(4), 4), mo = parseSmall(s.sliced(4, 2), 2),
              d = parseSmall(s.sliced(6, 2), 2), h = parseSmall(s.sliced(8, 2), 2),
              mi = parseSmall(s.sliced(10, 2), 2), sec = parseSmall(s.sliced(12, 2), 2);
    int ms = 0;
    if (s.size() > 14 && (s[14] != '.' || !parseFraction(s.sliced(15), ms)))
        return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0 || !date.isValid() ||
        !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// "0755" → "rwxr-xr-x", with set-id and sticky bits as ls shows them.
bool modeText(Bytes octal, char *out)
{
    // Some servers write the mode as a Python literal ("0o755").
    if (octal.size() > 2 && octal[0] == '0' && (octal[1] == 'o' || octal[1] == 'O'))
        octal = octal.sliced(2);
    if (octal.isEmpty() || octal.size() > 7)
        return false;
    unsigned mode = 0;
    for (char c : octal) {
        if (c < '0' || c > '7')
            return false;
        mode = mode * 8 + unsigned(c - '0');
    }
    for (int i = 0; i < 9; ++i)
        out[i] = (mode & (0400u >> i)) ? "rwx"[i % 3] : '-';
    if (mode & 04000)
        out[2] = out[2] == 'x' ? 's' : 'S';
    if (mode & 02000)
        out[5] = out[5] == 'x' ? 's' : 'S';
    if (mode & 01000)
        out[8] = out[8] == 'x' ? 't' : 'T';
    return true;
}

// Without a mode, the "perm" fact (what the logged-in user may do) stands for the owner bits.
// With neither, the usual defaults of a new folder or file.
QString mlsdPermissions(const MlsdFacts &f, int type, MlsdContext &ctx)
{
    char text[11] = "----------";
    text[0] = type == DirItem::Folder ? 'd' : (type == DirItem::Link ? 'l' : '-');
    if (modeText(f.mode, text + 1))
        return ctx.permissions.get(Bytes(text, 10));
    if (f.perm.isEmpty()) {
        const char *def = type == DirItem::Folder
                              ? "rwxr-xr-x"
                              : (type == DirItem::Link ? "rwxrwxrwx" : "rw-r--r--");
        std::memcpy(text + 1, def, 9);
        return ctx.permissions.get(Bytes(text, 10));
    }
    auto has = [&](const char *letters) {
        for (char c : f.perm) {
            if (oneOf(lower(c), letters))
                return true;
        }
        return false;
    };
    const bool folder = type == DirItem::Folder;
    text[1] = has(folder ? "l" : "r") ? 'r' : '-';
    text[2] = has(folder ? "cmp" : "wa") ? 'w' : '-';
    text[3] = folder && has("e") ? 'x' : '-';
    return ctx.permissions.get(Bytes(text, 10));
}

// Kind from the "type" fact; false for the listed directory or its parent under another name
// than "." and "..".
bool applyMlsdType(Bytes type, Bytes name, DirItem &item)
{
    item.type = DirItem::File;
    if (equalsNoCase(type, "dir")) {
        item.type = DirItem::Folder;
    } else if (equalsNoCase(type, "cdir") || equalsNoCase(type, "pdir")) {
        item.type = DirItem::Folder;
        return name == (equalsNoCase(type, "cdir") ? Bytes(".") : Bytes(".."));
    } else if (startsWithNoCase(type, "os.unix=slink") || equalsNoCase(type, "os.unix=symlink")) {
        item.type = DirItem::Link;
        const qsizetype colon = type.indexOf(':');
        if (colon >= 0)
            item.linkTarget = DecodeRemoteName(type.sliced(colon + 1));
    }
    return true;
}

bool parseMlsdLine(Bytes line, MlsdContext &ctx, DirItem &item)
{
    MlsdFacts f;
    qsizetype pos = 0;
    // Facts each end with ";"; one blank then starts the name, which may hold ";" and blanks.
    while (pos < line.size() && line[pos] != ' ') {
        const qsizetype semi = line.indexOf(';', pos);
        if (semi < 0)
            return false;
        const Bytes fact = line.sliced(pos, semi - pos);
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            return false;
        storeFact(fact.first(eq), fact.sliced(eq + 1), f);
        pos = semi + 1;
    }
    if (pos + 1 >= line.size())
        return false;
    const Bytes name = line.sliced(pos + 1);
    if (!applyMlsdType(f.type, name, item))
        return false;
    item.rawName = name.toByteArray();
    item.name = DecodeRemoteName(name);
    if (!parseNumber(f.size, item.size) && !parseNumber(f.sizd, item.size))
        item.size = 0;
    item.modified = parseMlsdTime(f.modify);
    item.permissions = mlsdPermissions(f, item.type, ctx);
    const Bytes owner =
        !f.ownerName.isEmpty() ? f.ownerName : (!f.owner.isEmpty() ? f.owner : f.uid);
    const Bytes group =
        !f.groupName.isEmpty() ? f.groupName : (!f.group.isEmpty() ? f.group : f.gid);
    item.owner = ctx.owner.get(owner);
    item.group = ctx.group.get(group);
    return true;
}

} // namespace

DirItems ParseMlsdListing(const QByteArray &raw)
{
    MlsdContext ctx;
    DirItems items;
    items.reserve(countLines(raw));
    forEachLine(raw, [&](Bytes line) {
        DirItem item;
        if (parseMlsdLine(line, ctx, item))
            items.append(std::move(item));
    });
    return items;
}

DirItems ParseListListing(const QByteArray &raw, const QDateTime &now)
{
    ListContext ctx(now);
    DirItems items;
    items.reserve(countLines(raw));
    forEachLine(raw, [&](Bytes line) {
        qsizetype first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (first >= line.size())
            return;
        DirItem item;
        const bool ok =
            isDigit(line[first]) ? parseDosLine(line, ctx, item) : parseUnixLine(line, ctx, item);
        if (ok)
            items.append(std::move(item));
    });
    return items;
}

DirItems ParseListListing(const QByteArray &raw)
{
    return ParseListListing(raw, QDateTime::currentDateTime());
}

namespace {

QString mebibytes(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                  : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString ListingProblem(const DirItems &items, const QString &dir)
{
    const qsizetype limit = ListingLimits::maxNameBytes.load();
    for (const DirItem &item : items) {
        if (item.rawName.size() > limit)
            return QCoreApplication::translate("FtpClient",
                                               "The listing of %1 holds a name longer than %2 "
                                               "bytes; the listing was refused.")
                .arg(dir)
                .arg(limit);
    }
    return QString();
}

QString ListingTooLargeText(const QString &dir)
{
    return QCoreApplication::translate("FtpClient",
                                       "The listing of %1 is larger than %2; it was not read to "
                                       "the end.")
        .arg(dir, mebibytes(ListingLimits::maxReplyBytes.load()));
}

QString ListingTooManyText(const QString &dir)
{
    return QCoreApplication::translate("FtpClient",
                                       "The listing of %1 holds more than %2 entries; it was not "
                                       "read to the end.")
        .arg(dir)
        .arg(ListingLimits::maxEntries.load());
}
