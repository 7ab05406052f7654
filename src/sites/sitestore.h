#pragma once
// SiteStore: sites in the registry under SOFTWARE\Quarnetix\Sites, their passwords in the
// secret store, and the obfuscated registry fallback where no secret store answers.

#include "sites/site.h"

#include <functional>
#include <memory>
#include <QCoreApplication>
#include <vector>

class PasswordStore;
class Registry;

using SiteLogFunction = std::function<void(const QString &text, int code)>;
using SitePtr = std::shared_ptr<TSite>;

class SiteStore
{
    Q_DECLARE_TR_FUNCTIONS(SiteStore)
public:
    // `log` receives the one-time note about obfuscated passwords (code 999); may be empty.
    SiteStore(Registry &registry, PasswordStore &passwords, SiteLogFunction log = {});

    Registry &registry() const { return m_registry; }
    PasswordStore &passwords() const { return m_passwords; }
    // The scrambling key in force (read once, when the store is made).
    QByteArray passwordKey() const { return m_key; }
    // False when no secret store answers: saved passwords would only be obfuscated.
    bool hasSecretStore();

    // Every site key under Sites, in enumeration order, with the read defaults of the
    // layout. A scrambled password found in the registry moves to the secret store.
    std::vector<SitePtr> LoadAllSites();
    SitePtr LoadSite(const QString &keyName);

    // Writes every value of the record under Sites\<Name>, then its bookmarks.
    void SaveSite(TSite &site);
    // Removes Sites\<Name> with its bookmarks, and the password stored for that name.
    void DeleteSiteKey(const TSite &site);
    void SaveBookmarks(TSite &site);

    bool siteKeyExists(const QString &name) const;

    // The name of the site the user worked with last, which the dialog shows first in the
    // next run; empty when none was remembered.
    QString LastSiteName() const;
    void SetLastSiteName(const QString &name);

    // The note logged once when passwords have to stay in the registry.
    static QString fallbackNote();

private:
    QString loadPassword(const RegistryKey &key, const QString &name);
    // The registry's Password value for a record that should keep its password.
    QString storePassword(const TSite &site);
    void noteFallback();

    Registry &m_registry;
    PasswordStore &m_passwords;
    SiteLogFunction m_log;
    QByteArray m_key;
};
