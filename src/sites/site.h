#pragma once
// TSite, the stored connection profile, and the password scrambling used wherever a
// password has to be kept outside the secret store.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class Registry;
class RegistryKey;

// Protocol numbers as stored in the registry and the export file.
enum SiteFtpType : quint8 { ftStandard = 0, ftSftp = 1, ftFtps = 2 };

struct TSite
{
    QString Name;
    QString Host;
    QString User;
    QString Password; // plain text in memory only
    QString LocalDir;
    QString RemoteDir; // empty: the login directory
    bool SavePw = false;
    bool Anonymous = false; // kept in memory and in export files, never in the registry
    bool LocalBackup = false;
    bool OldAccount = false; // set at loading: Host equals the registry key's name
    bool PassiveMode = false;
    quint8 FTPType = ftStandard;
    QStringList Bookmarks;
    QString Port; // decimal digits; empty: the protocol's default
    QString ServerURL;
    QString ServerRoot;
    bool ServerPreview = false;
    QString KeyFile; // SFTP private key file; empty: password or agent login
    // Saves upload to a temporary name and rename it over the file (never a part on the server).
    bool SafeUpload = true;

    // Set when the bookmark list was changed by the user in this run, so that emptying it
    // reaches the registry (a list that is merely empty leaves stored bookmarks alone).
    bool BookmarksEdited = false;

    // Rewrites SOFTWARE\Quarnetix\Sites\<Name>\Bookmarks as Bookmark0, Bookmark1, ... in
    // list order. An empty list leaves the stored subkey untouched, unless the user emptied
    // it (BookmarksEdited), in which case the subkey goes.
    void SaveBookmarks(Registry &registry);
};

// SOFTWARE\Quarnetix, and the key of every site beneath it.
RegistryKey QuarnetixKey();
RegistryKey SitesKey();
RegistryKey SiteKey(const QString &name);
RegistryKey BookmarksKey(const QString &siteName);

// Rotates an 8-bit value: count modulo 8 (keeping its sign); count >= 0 rotates right,
// a negative count rotates left.
quint8 RotateByte(quint8 value, int count);

// Byte-wise bit rotation keyed by `key` (repeated along the text; an empty key uses the
// position instead). Odd positions rotate right and even ones left when scrambling, the
// opposite when unscrambling. The result has the input's length and no zero byte unless the
// input had one.
QByteArray ScramblePassword(const QByteArray &text, const QByteArray &key, bool scramble);

// The fixed 13-character default key, and the key in force: the `PasswordKey` value under
// SOFTWARE\Quarnetix\Options, else the default.
QByteArray DefaultPasswordKey();
QByteArray PasswordKey(const Registry &registry);

// A password's bytes for scrambling (UTF-8), and back: unscrambled bytes that are not
// UTF-8 came from an older installation's 8-bit code page and are read as Latin-1.
QByteArray PasswordBytes(const QString &password);
QString PasswordFromBytes(const QByteArray &bytes);

// Scrambled bytes held in a text value (registry), one character per byte, and back.
QString ScrambledToText(const QByteArray &scrambled);
QByteArray ScrambledFromText(const QString &text);
