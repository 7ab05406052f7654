#pragma once
// Export of all sites to an ini file ("sitemanager.ini", one section per site) and import
// from such a file, in the Windows profile format.

#include "sites/sitestore.h"

#include <QByteArray>
#include <QString>

// Writes one section per site, in the given order, into `fileName`; an existing file keeps
// its other sections and keys. Nothing is written for an empty list, and an existing file
// that cannot be read is left alone. False when the file could not be written.
//
// A password is exported only for a site with SavePw set, scrambled with `key` and then
// base64-encoded under "PasswordB64", since the scrambled bytes may hold line breaks that
// a profile line cannot carry. The plain "Password" key of older files is removed from
// every section written, so no stale password survives beside the new one.
// The file is created readable by its user only (0600).
bool ExportSites(const std::vector<SitePtr> &sites, const QString &fileName, const QByteArray &key);

// True when an export of `sites` writes at least one password.
bool ExportHoldsPasswords(const std::vector<SitePtr> &sites);

// One record per section, in file order, named after its section. Reads "PasswordB64" when
// present, otherwise the plain scrambled "Password" that older installations wrote. Key
// names match without regard to case. PassiveMode is off and there are no bookmarks. An
// unreadable file, or one without sections, gives nothing.
std::vector<SitePtr> ImportSites(const QString &fileName, const QByteArray &key);
