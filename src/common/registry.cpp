/*
 * Stores settings under registry-style keys on top of QSettings. A RegistryKey holds
 * backslash-separated segments. Registry escapes each segment and each value name and joins them
 * with "/" into a QSettings path, so names that contain "/", "\" or "%" stay one element. Reads
 * accept integers stored either as numbers or as decimal text, and listings unescape names and
 * sort them naturally. Deleting works around QSettings removing everything below a path, and on
 * Unix the settings file and its folder are kept owner-only.
 */
#include "common/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isAsciiDigit(QChar c)
{
    // Only "0" to "9", so a run of digits can be compared by its length and then digit by digit.
    return c >= u'0' && c <= u'9';
}

// Case-insensitive order in which digit runs compare by value, so "Bookmark2" comes before
// "Bookmark10" as it was written; the exact text breaks ties, which keeps the order total.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            QStringView runA = QStringView(a).sliced(startA, i - startA);
            QStringView runB = QStringView(b).sliced(startB, j - startB);
            // Leading zeros are dropped but one digit is kept, so "000" becomes "0". Example:
            // "a007" against "a10" compares "7" with "10", and the shorter run comes first.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.sliced(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.sliced(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int c = runA.compare(runB))
                return c < 0;
            // Runs of equal value, such as "07" and "7", do not decide the order; the comparison
            // goes on after them.
            continue;
        }
        const char32_t ca = QChar::toCaseFolded(a[i].unicode());
        const char32_t cb = QChar::toCaseFolded(b[j].unicode());
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // When one text runs out first, its shorter remainder puts it first, so "Bookmark" comes
    // before "Bookmark2". A full tie falls back to the exact text: "a07" comes before "a7".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

bool isIntegerType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A stored number: an integer value, or decimal text (the file store keeps every number as
// text). Anything else is unreadable as a number.
std::optional<qint64> integerOf(const QVariant &v)
{
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::QString) {
        n = v.toString().toLongLong(&ok, 10);
    } else if (v.typeId() == QMetaType::ULongLong) {
        // An unsigned value above the qint64 range is rejected rather than wrapped into a negative
        // number.
        ok = v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        n = qint64(v.toULongLong());
    } else if (isIntegerType(v)) {
        n = v.toLongLong(&ok);
    }
    // Booleans, doubles, byte arrays and non-numeric text all give nothing.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// --- RegistryKey -----------------------------------------------------------------------------

RegistryKey::RegistryKey(const QString &path)
    : m_segments(path.split(u'\\', Qt::SkipEmptyParts))
{}

RegistryKey RegistryKey::child(const QString &name) const
{
    RegistryKey key = *this;
    // The name is added as one segment, even if it holds "\": child("a\\b") is stored under
    // "a%5Cb".
    key.m_segments.append(name);
    return key;
}

RegistryKey RegistryKey::parent() const
{
    RegistryKey key = *this;
    // The parent of the root is the root.
    if (!key.m_segments.isEmpty())
        key.m_segments.removeLast();
    return key;
}

// --- Registry --------------------------------------------------------------------------------

Registry::Registry()
{
#ifdef Q_OS_WIN
    // The real HKEY_CURRENT_USER, so SOFTWARE\Quarnetix lands where the key paths say.
    m_settings =
        std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER"), QSettings::NativeFormat);
#else
    m_settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Quarnetix"), QStringLiteral("Quarnetix"));
#endif
    // The user's own settings only: no organisation-wide or system-wide files mixed in.
    m_settings->setFallbacksEnabled(false);
#ifndef Q_OS_WIN
    // `true` lets a folder of ours with looser bits be tightened. The file-name constructor passes
    // false, so the bits of a folder the caller chose are left alone, though a missing one is
    // still made 0700.
    keepPrivate(m_settings->fileName(), true);
#endif
}

Registry::Registry(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::NativeFormat))
{
    m_settings->setFallbacksEnabled(false);
    keepPrivate(fileName, false);
}

// The file may hold scrambled passwords (where no secret store answers): it is the user's
// alone (0600), and so is a folder we make for it or own as the program's (0700). Saving
// replaces the file with one of the same permissions, so this holds for its whole life.
void Registry::keepPrivate(const QString &fileName, bool ownFolder)
{
#ifdef Q_OS_UNIX
    const QString folder = QFileInfo(fileName).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat st
    {};
    if (::lstat(folderName.constData(), &st) != 0) {
        // A missing folder is made 0700 while its parents get default permissions. An existing
        // folder that is a link or belongs to someone else is left untouched.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(folderName.constData(), 0700);
    } else if (ownFolder && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 077) != 0) {
        ::chmod(folderName.constData(), st.st_mode & 0700);
    }
    const QByteArray name = QFile::encodeName(fileName);
    // O_EXCL and O_NOFOLLOW create an empty 0600 file only when nothing exists at the path yet, so
    // the file has owner-only bits before anything is written to it. If the path already exists,
    // the open fails and the branch below handles an existing regular file of ours.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        ::chmod(name.constData(), st.st_mode & 0700);
    }
#else
    Q_UNUSED(fileName)
    Q_UNUSED(ownFolder)
#endif
}

Registry::~Registry() = default;

QString Registry::escapeName(const QString &name)
{
    // Every "%" in a name becomes "%25", so a lone "%" can never come from a real name and is free
    // to stand for the empty name.
    if (name.isEmpty())
        return QStringLiteral("%");
    // Only "%", "/" and "\" are escaped: "a/b%" becomes "a%2Fb%25".
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'/')
            out += QLatin1String("%2F");
        else if (c == u'\\')
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString Registry::unescapeName(const QString &stored)
{
    if (stored == QLatin1String("%"))
        return QString();
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Near the end the view is shorter than three characters and matches none of the codes.
        // Codes are matched case-insensitively, so "%2f" decodes too.
        const QStringView code = QStringView(stored).mid(i, 3);
        if (code.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0)
            out += u'%';
        else if (code.compare(QLatin1String("%2F"), Qt::CaseInsensitive) == 0)
            out += u'/';
        else if (code.compare(QLatin1String("%5C"), Qt::CaseInsensitive) == 0)
            out += u'\\';
        else {
            out += stored[i]; // not one of ours: a name written by hand keeps its "%"
            continue;
        }
        // Skips the other two characters of the code just decoded.
        i += 2;
    }
    return out;
}

QString Registry::groupPath(const RegistryKey &key) const
{
    QStringList parts;
    parts.reserve(key.segments().size());
    for (const QString &segment : key.segments())
        parts.append(escapeName(segment));
    // The root key has no segments and gives an empty group.
    return parts.join(u'/');
}

QString Registry::valuePath(const RegistryKey &key, const QString &name) const
{
    const QString group = groupPath(key);
    // Values directly under the root get no leading "/".
    return group.isEmpty() ? escapeName(name) : group + u'/' + escapeName(name);
}

QVariant Registry::value(const RegistryKey &key, const QString &name) const
{
    return m_settings->value(valuePath(key, name));
}

bool Registry::keyExists(const RegistryKey &key) const
{
    // A key exists only when some value or subkey lies below it; the root always exists.
    if (key.isRoot())
        return true;
    // beginGroup and endGroup must stay paired, because the QSettings group prefix applies to
    // every later call.
    m_settings->beginGroup(groupPath(key));
    const bool exists = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return exists;
}

bool Registry::valueExists(const RegistryKey &key, const QString &name) const
{
    return m_settings->contains(valuePath(key, name));
}

QString Registry::readString(const RegistryKey &key, const QString &name,
                             const QString &defaultValue) const
{
    const QVariant v = value(key, name);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // Integers are returned as their decimal text; booleans, byte arrays and missing values give
    // the default.
    if (isIntegerType(v))
        return v.toString();
    return defaultValue;
}

int Registry::readInteger(const RegistryKey &key, const QString &name, int defaultValue) const
{
    const std::optional<qint64> n = integerOf(value(key, name));
    // Out of int range gives the default rather than a truncated number: "3000000000" gives
    // defaultValue.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return defaultValue;
    return int(*n);
}

qint64 Registry::readInt64(const RegistryKey &key, const QString &name, qint64 defaultValue) const
{
    return integerOf(value(key, name)).value_or(defaultValue);
}

bool Registry::readBool(const RegistryKey &key, const QString &name, bool defaultValue) const
{
    const QVariant v = value(key, name);
    // Numbers and numeric text come first, which covers the 1 and 0 that writeBool stores.
    if (const std::optional<qint64> n = integerOf(v))
        return *n != 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Qt writes Booleans as words; accept them should anything have stored one that way.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return defaultValue;
}

QByteArray Registry::readBinary(const RegistryKey &key, const QString &name,
                                const QByteArray &defaultValue) const
{
    const QVariant v = value(key, name);
    // Only a value held as a byte array counts; text, even text of the same bytes, gives the
    // default.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : defaultValue;
}

void Registry::writeString(const RegistryKey &key, const QString &name, const QString &value)
{
    m_settings->setValue(valuePath(key, name), value);
}

void Registry::writeInteger(const RegistryKey &key, const QString &name, int value)
{
    m_settings->setValue(valuePath(key, name), value);
}

void Registry::writeInt64(const RegistryKey &key, const QString &name, qint64 value)
{
    m_settings->setValue(valuePath(key, name), value);
}

void Registry::writeBool(const RegistryKey &key, const QString &name, bool value)
{
    // Stored as the number 1 or 0, which readBool and readInteger both read back.
    writeInteger(key, name, value ? 1 : 0);
}

void Registry::writeBinary(const RegistryKey &key, const QString &name, const QByteArray &value)
{
    m_settings->setValue(valuePath(key, name), value);
}

QStringList Registry::children(const RegistryKey &key, bool groups) const
{
    const bool root = key.isRoot();
    // At the root, the group stays unset, because groupPath would be empty.
    if (!root)
        m_settings->beginGroup(groupPath(key));
    const QStringList stored = groups ? m_settings->childGroups() : m_settings->childKeys();
    if (!root)
        m_settings->endGroup();
    QStringList names;
    names.reserve(stored.size());
    for (const QString &s : stored)
        names.append(unescapeName(s));
    // Sorted after unescaping, so the order follows the names as written and not their escaped
    // form.
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

QStringList Registry::subkeys(const RegistryKey &key) const
{
    return children(key, true);
}

QStringList Registry::valueNames(const RegistryKey &key) const
{
    return children(key, false);
}

void Registry::deleteValue(const RegistryKey &key, const QString &name)
{
    const QString path = valuePath(key, name);
    // A missing value returns early, so a subkey of the same name is never removed and rewritten
    // for nothing.
    if (!m_settings->contains(path))
        return;
    // QSettings also drops everything below the path, which for us is a subkey of the same
    // name: keep it and put it back.
    QList<std::pair<QString, QVariant>> below;
    m_settings->beginGroup(path);
    // allKeys inside the group gives relative names, hence the path prefix when they are saved.
    for (const QString &k : m_settings->allKeys())
        below.append({path + u'/' + k, m_settings->value(k)});
    m_settings->endGroup();
    // Removes the value together with everything below it; the loop after this puts the entries
    // below back.
    m_settings->remove(path);
    for (const auto &[k, v] : below)
        m_settings->setValue(k, v);
}

void Registry::deleteKey(const RegistryKey &key)
{
    if (key.isRoot()) {
        // Deleting the root removes every value and key in the store.
        m_settings->clear();
        return;
    }
    // Removing the group path itself would take a value of the same name in the parent with
    // it; removing each entry below it leaves that value alone.
    const QString group = groupPath(key);
    m_settings->beginGroup(group);
    const QStringList all = m_settings->allKeys();
    m_settings->endGroup();
    for (const QString &k : all)
        m_settings->remove(group + u'/' + k);
}

bool Registry::flush()
{
    // sync writes pending changes and reads changes from the file; an access or format error makes
    // this return false.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QSettings::Status Registry::status() const
{
    return m_settings->status();
}

QString Registry::fileName() const
{
    return m_settings->fileName();
}
