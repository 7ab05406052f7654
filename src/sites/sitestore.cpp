/*
 * Reads and writes site records in the registry, one subkey per site under the sites key, and
 * keeps their passwords in a secret store. When the store refuses a write, the password is kept in
 * the registry as a scrambled value instead. LoadAllSites walks the subkeys through LoadSite, and
 * SaveSite writes every field and then the bookmarks, which flushes the registry. Site keys,
 * bookmark keys and secret-store keys are all derived from the site's Name. The last used site
 * name is a value on the sites key itself.
 */
#include "sites/sitestore.h"

#include "common/registry.h"
#include "sites/passwordstore.h"

namespace {

// LoadSite and SaveSite read and write by these names, so renaming one would leave values already
// stored under the old name unread.
const QString vName = QStringLiteral("Name");
const QString vHost = QStringLiteral("Host");
const QString vUser = QStringLiteral("User");
const QString vPassword = QStringLiteral("Password");
const QString vSavePw = QStringLiteral("SavePw");
const QString vLocalDir = QStringLiteral("LocalDir");
const QString vRemoteDir = QStringLiteral("RemoteDir");
const QString vLocalBackup = QStringLiteral("LocalBackup");
const QString vFTPType = QStringLiteral("FTPType");
const QString vPort = QStringLiteral("Port");
const QString vPassiveMode = QStringLiteral("PassiveMode");
const QString vServerPreview = QStringLiteral("ServerPreview");
const QString vSafeUpload = QStringLiteral("SafeUpload");
const QString vServerURL = QStringLiteral("ServerURL");
const QString vServerRoot = QStringLiteral("ServerRoot");
const QString vKeyFile = QStringLiteral("KeyFile");
// A value of the Sites key itself, beside the site subkeys.
const QString vLastSite = QStringLiteral("LastSite");

} // namespace

SiteStore::SiteStore(Registry &registry, PasswordStore &passwords, SiteLogFunction log)
    : m_registry(registry)
    , m_passwords(passwords)
    , m_log(std::move(log))
    , m_key(PasswordKey(registry))
{}

QString SiteStore::fallbackNote()
{
    return tr("No secret store is available: stored passwords are only obfuscated on this "
              "system, not encrypted.");
}

void SiteStore::noteFallback()
{
    // takeFallbackNote is called first and runs even when no log function was given; the note is
    // logged only when it returns true and m_log is set.
    if (m_passwords.takeFallbackNote() && m_log)
        m_log(fallbackNote(), 999);
}

std::vector<SitePtr> SiteStore::LoadAllSites()
{
    std::vector<SitePtr> sites;
    for (const QString &keyName : m_registry.subkeys(SitesKey())) {
        // A subkey that is gone by the time it is read yields nullptr and is skipped, so the
        // result can have fewer entries than subkeys were listed.
        if (SitePtr site = LoadSite(keyName))
            sites.push_back(std::move(site));
    }
    return sites;
}

SitePtr SiteStore::LoadSite(const QString &keyName)
{
    const RegistryKey key = SiteKey(keyName);
    if (!m_registry.keyExists(key))
        return nullptr;
    auto site = std::make_shared<TSite>();
    site->Name = m_registry.readString(key, vName);
    site->Host = m_registry.readString(key, vHost);
    // An empty Name falls back to the Host: Name "" with Host "files" gives the name "files".
    if (site->Name.isEmpty())
        site->Name = site->Host;
    // True only when the key name equals the Host: key "files" with Host "files" gives true, while
    // key "Work" with Host "files" gives false.
    site->OldAccount = site->Host == keyName;
    site->User = m_registry.readString(key, vUser);
    site->LocalDir = m_registry.readString(key, vLocalDir);
    site->RemoteDir = m_registry.readString(key, vRemoteDir);
    site->SavePw = m_registry.readBool(key, vSavePw, false);
    // Without SavePw, Password stays empty and neither the store nor the registry value is read.
    if (site->SavePw)
        site->Password = loadPassword(key, site->Name);
    // A stored true counts only with a LocalDir; an empty LocalDir forces false.
    site->LocalBackup = m_registry.readBool(key, vLocalBackup, false) && !site->LocalDir.isEmpty();
    const int type = m_registry.readInteger(key, vFTPType, ftStandard);
    // Any value outside ftStandard to ftFtps is replaced by ftStandard.
    site->FTPType = type >= ftStandard && type <= ftFtps ? quint8(type) : quint8(ftStandard);
    site->Port = m_registry.readString(key, vPort);
    site->PassiveMode = m_registry.readBool(key, vPassiveMode, false);
    site->ServerPreview = m_registry.readBool(key, vServerPreview, false);
    site->ServerURL = m_registry.readString(key, vServerURL);
    site->ServerRoot = m_registry.readString(key, vServerRoot);
    site->KeyFile = m_registry.readString(key, vKeyFile);
    // SafeUpload defaults to true when the value is missing; every other flag here defaults to
    // false.
    site->SafeUpload = m_registry.readBool(key, vSafeUpload, true);

    // Bookmarks are read from a key named after the resolved Name, not after keyName, in the order
    // valueNames returns them.
    const RegistryKey bookmarks = BookmarksKey(site->Name);
    for (const QString &value : m_registry.valueNames(bookmarks))
        site->Bookmarks.append(m_registry.readString(bookmarks, value));
    return site;
}

// A scrambled value in the registry comes from an older installation or from a run without
// a secret store: it moves into the store and leaves the registry once the store took it.
QString SiteStore::loadPassword(const RegistryKey &key, const QString &name)
{
    const QString stored = m_registry.readString(key, vPassword);
    const QString secretKey = PasswordStore::siteKey(name);
    if (stored.isEmpty()) {
        QString password;
        // The result of the read is ignored, so a failed read returns an empty password.
        m_passwords.read(secretKey, &password);
        return password;
    }
    const QString password =
        PasswordFromBytes(ScramblePassword(ScrambledFromText(stored), m_key, false));
    // The registry copy is cleared only after the store accepted the password, so a failed write
    // never loses the only copy; on failure the scrambled value stays in the registry.
    if (m_passwords.write(secretKey, password) == PasswordStore::Result::Ok) {
        m_registry.writeString(key, vPassword, QString());
        m_registry.flush();
    } else {
        noteFallback();
    }
    return password;
}

QString SiteStore::storePassword(const TSite &site)
{
    // The return value becomes the registry's Password value: empty when the store took the
    // password, otherwise the scrambled text.
    if (m_passwords.write(PasswordStore::siteKey(site.Name), site.Password) ==
        PasswordStore::Result::Ok)
        return QString();
    noteFallback();
    return ScrambledToText(ScramblePassword(PasswordBytes(site.Password), m_key, true));
}

void SiteStore::SaveSite(TSite &site)
{
    QString registryPassword;
    // When SavePw is off, registryPassword stays empty, so the write below also clears any
    // scrambled copy left in the registry.
    if (site.SavePw)
        registryPassword = storePassword(site);
    else
        m_passwords.remove(PasswordStore::siteKey(site.Name)); // a password not to keep goes

    const RegistryKey key = SiteKey(site.Name);
    m_registry.writeString(key, vName, site.Name);
    m_registry.writeString(key, vHost, site.Host);
    m_registry.writeString(key, vUser, site.User);
    m_registry.writeString(key, vPassword, registryPassword);
    m_registry.writeBool(key, vSavePw, site.SavePw);
    m_registry.writeString(key, vLocalDir, site.LocalDir);
    m_registry.writeString(key, vRemoteDir, site.RemoteDir);
    m_registry.writeBool(key, vLocalBackup, site.LocalBackup);
    m_registry.writeInteger(key, vFTPType, site.FTPType);
    m_registry.writeString(key, vPort, site.Port);
    m_registry.writeBool(key, vPassiveMode, site.PassiveMode);
    m_registry.writeBool(key, vServerPreview, site.ServerPreview);
    m_registry.writeString(key, vServerURL, site.ServerURL);
    m_registry.writeString(key, vServerRoot, site.ServerRoot);
    m_registry.writeString(key, vKeyFile, site.KeyFile);
    m_registry.writeBool(key, vSafeUpload, site.SafeUpload);
    // SaveBookmarks flushes the registry, and that is the only flush covering the field writes
    // above.
    SaveBookmarks(site);
}

void SiteStore::SaveBookmarks(TSite &site)
{
    site.SaveBookmarks(m_registry);
    m_registry.flush();
}

void SiteStore::DeleteSiteKey(const TSite &site)
{
    // The registry key is deleted and flushed before the secret-store entry is removed.
    m_registry.deleteKey(SiteKey(site.Name));
    m_registry.flush();
    m_passwords.remove(PasswordStore::siteKey(site.Name));
}

bool SiteStore::siteKeyExists(const QString &name) const
{
    return m_registry.keyExists(SiteKey(name));
}

QString SiteStore::LastSiteName() const
{
    return m_registry.readString(SitesKey(), vLastSite);
}

void SiteStore::SetLastSiteName(const QString &name)
{
    // An unchanged name skips both the write and the flush.
    if (LastSiteName() == name)
        return;
    m_registry.writeString(SitesKey(), vLastSite, name);
    m_registry.flush();
}

bool SiteStore::hasSecretStore()
{
    return m_passwords.hasStore();
}
