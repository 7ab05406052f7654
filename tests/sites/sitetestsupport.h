#pragma once
// Helpers shared by the sites tests: settings files in a temporary folder, reopening them
// as the next run would, and the secret-store service the tests use (never the program's).

#include "common/registry.h"
#include "sites/passwordstore.h"
#include "sites/site.h"

#include <memory>
#include <QFile>
#include <QTemporaryDir>

inline const QString testService = QStringLiteral("QuarnetixTest");

// The secret-store tests need the session bus that scripts/run-tests provides.
inline bool hasSessionBus()
{
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

class SettingsFiles
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString newFile() { return path(QStringLiteral("settings%1.conf").arg(++m_count)); }

    // A store on a copy of `registry`'s file: what the next run of the program reads
    // (QSettings would otherwise share its in-memory cache of the same file).
    std::unique_ptr<Registry> reopen(Registry &registry)
    {
        if (!registry.flush())
            return nullptr;
        const QString copy = newFile();
        if (!QFile::copy(registry.fileName(), copy))
            return nullptr;
        return std::make_unique<Registry>(copy);
    }

    static QByteArray contents(Registry &registry)
    {
        registry.flush();
        QFile file(registry.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Removes whatever the tests may have stored for these site names.
inline void removeSecrets(PasswordStore &store, const QStringList &siteNames)
{
    for (const QString &name : siteNames)
        store.remove(PasswordStore::siteKey(name));
}

// A printable password whose scrambled form holds both CR and LF, so a store that cannot
// carry line breaks is caught. Empty when the key allows none.
inline QString passwordWithLineBreaks(const QByteArray &key)
{
    QByteArray text(16, 'x'); // 'x' never scrambles to CR or LF (rotation keeps the bit count)
    const char targets[2] = {'\n', '\r'};
    QList<bool> used(text.size(), false);
    int placed = 0;
    for (const char target : targets) {
        for (qsizetype p = 0; p < text.size() && placed < 2; ++p) {
            if (used[p])
                continue;
            QByteArray trial = text;
            for (char c = '!'; c <= '~'; ++c) {
                trial[p] = c;
                if (ScramblePassword(trial, key, true).at(p) == target) {
                    text = trial;
                    used[p] = true;
                    ++placed;
                    break;
                }
            }
            if (used[p])
                break;
        }
    }
    return placed == 2 ? QString::fromLatin1(text) : QString();
}
