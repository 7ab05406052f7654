#pragma once
// Registry: the per-user settings store, a tree of keys holding named values, on QSettings.

#include <memory>
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

// A key path such as SOFTWARE\Quarnetix\Sites\<site>. Each segment is kept verbatim, so a
// site named "a/b" or "a\b" stays one key; the store escapes segments itself.
class RegistryKey
{
public:
    RegistryKey() = default; // the root of the store

    // Splits a fixed path at "\"; empty segments (leading, trailing or doubled "\") drop out.
    explicit RegistryKey(const QString &path);

    // The subkey `name`: exactly one segment, "/" and "\" included.
    RegistryKey child(const QString &name) const;
    RegistryKey parent() const;

    const QStringList &segments() const { return m_segments; }
    QString name() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    bool isRoot() const { return m_segments.isEmpty(); }
    QString toString() const { return m_segments.join(u'\\'); } // for logs and messages

    friend bool operator==(const RegistryKey &, const RegistryKey &) = default;

private:
    QStringList m_segments;
};

// Reads never fail: a missing value, or one that does not convert to the type asked for,
// gives the caller's default. Writes are best-effort; status() and flush() tell whether they
// reached the disk. Booleans are stored as integers 0 and 1.
//
// Unlike the Windows registry, a key exists only while it holds a value or a subkey (there is
// no empty key), and names are case-sensitive except where the platform store is the Windows
// registry itself.
class Registry
{
public:
    // The current user's settings ("Quarnetix" for organisation and application).
    Registry();
    // The settings kept in `fileName` (tests, never the user's own settings).
    explicit Registry(const QString &fileName);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    bool keyExists(const RegistryKey &key) const;
    bool valueExists(const RegistryKey &key, const QString &name) const;

    QString readString(const RegistryKey &key, const QString &name,
                       const QString &defaultValue = QString()) const;
    int readInteger(const RegistryKey &key, const QString &name, int defaultValue = 0) const;
    qint64 readInt64(const RegistryKey &key, const QString &name, qint64 defaultValue = 0) const;
    bool readBool(const RegistryKey &key, const QString &name, bool defaultValue = false) const;
    QByteArray readBinary(const RegistryKey &key, const QString &name,
                          const QByteArray &defaultValue = QByteArray()) const;

    void writeString(const RegistryKey &key, const QString &name, const QString &value);
    void writeInteger(const RegistryKey &key, const QString &name, int value);
    void writeInt64(const RegistryKey &key, const QString &name, qint64 value);
    void writeBool(const RegistryKey &key, const QString &name, bool value);
    void writeBinary(const RegistryKey &key, const QString &name, const QByteArray &value);

    // Names of the direct subkeys and of the values of `key`, unescaped, in natural order
    // (case-insensitive, digit runs by number: Bookmark2 before Bookmark10).
    QStringList subkeys(const RegistryKey &key) const;
    QStringList valueNames(const RegistryKey &key) const;

    // Removes one value; a subkey of the same name stays.
    void deleteValue(const RegistryKey &key, const QString &name);
    // Removes the key with all its values and subkeys; a value of the same name in the parent
    // key stays. Deleting the root empties the store.
    void deleteKey(const RegistryKey &key);

    // Writes pending changes to storage; false when that failed (see status()).
    bool flush();
    // NoError, or why the last write to storage or the reading of the file failed.
    QSettings::Status status() const;
    QString fileName() const;

    // How a key or value name is stored: "%", "/" and "\" become %25, %2F and %5C (QSettings
    // would take "/" and "\" as separators), the empty name a lone "%". Unescaping leaves any
    // other "%" as it is.
    static QString escapeName(const QString &name);
    static QString unescapeName(const QString &stored);

private:
    static void keepPrivate(const QString &fileName, bool ownFolder);
    QString groupPath(const RegistryKey &key) const;
    QString valuePath(const RegistryKey &key, const QString &name) const;
    QVariant value(const RegistryKey &key, const QString &name) const;
    QStringList children(const RegistryKey &key, bool groups) const;

    std::unique_ptr<QSettings> m_settings;
};
