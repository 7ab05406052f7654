#pragma once
// PasswordStore: passwords in the desktop's secret store (QtKeychain), one entry per key
// under one service, for site passwords and any other password the program keeps.

#include <QString>

class PasswordStore
{
public:
    enum class Result {
        Ok,
        NotFound,   // the store answered: no entry of that key
        Unavailable // no store answered, or it refused; nothing was read or changed
    };

    // `timeoutMs` bounds each wait for the store (a locked keyring may ask the user first).
    explicit PasswordStore(const QString &service = QStringLiteral("Quarnetix"),
                           int timeoutMs = 30000);

    Result read(const QString &key, QString *password);
    Result write(const QString &key, const QString &password);
    // Removing an entry that is not there is Ok.
    Result remove(const QString &key);

    // False once the store failed to answer: later calls return Unavailable at once, so a
    // missing store costs one wait per run, not one per password.
    bool isAvailable() const { return m_available; }
    // Asks the store once per run whether it answers at all (a read of an entry nobody
    // writes); false when there is no store to keep passwords in.
    bool hasStore();

    // True exactly once per store: the caller that falls back to obfuscated storage tells
    // the user, and nobody after it repeats the note.
    bool takeFallbackNote();

    QString service() const { return m_service; }

    // The entry key of a site's password.
    static QString siteKey(const QString &siteName);

private:
    Result failure(int keychainError);

    QString m_service;
    int m_timeoutMs;
    bool m_available = true;
    bool m_noted = false;
    bool m_probed = false;
};
