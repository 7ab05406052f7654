#pragma once
// RecoveryFolder: text that has not reached its server, kept where neither an exit nor the
// next start removes it. One folder per user, $XDG_STATE_HOME/Quarnetix/recovery (by default
// ~/.local/state/Quarnetix/recovery), mode 0700; each document is two files of mode 0600: its
// bytes, named after the document, and "<that name>.origin" saying which server file they are
// and what the server held when the document last read or wrote it. One entry per server file:
// a later keep replaces it; it goes once the text is on the server or the user put it elsewhere.
//
// The same folder holds the journal of unsaved text (RecoveryJournal): entries marked `unsaved`
// hold an editor's text that was not yet written to its file, for a server document, a local
// file (`localPath`) or a new document without a file (neither); they have names of their own,
// so a journal entry never replaces the saved text a failed upload kept.

#include "ftp/ftptypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct KeptDocument
{
    QString host; // the server account the document belongs to, as Endpoint::Url()
    QString remoteFolder;
    QString fileName;
    RemoteFileInfo baseline; // the server's copy as last read or written, for the conflict check
    QString localPath;       // a local document's file (host empty)
    bool unsaved = false;    // an editor's text not yet written to its file (the journal)
    QString textPath;        // the kept bytes (filled by RecoveryFolder)
    QDateTime kept;          // when they were written (filled by RecoveryFolder)
};

class RecoveryFolder
{
public:
    explicit RecoveryFolder(const QString &folder = DefaultFolder());

    static QString DefaultFolder();
    QString folder() const { return m_folder; }

    // Where the text of this server file is kept (whether or not it is there now).
    QString TextPathFor(const QString &host, const QString &remoteFolder,
                        const QString &fileName) const;
    // Where the text of `document` is kept: the above for saved server text, else a name of
    // the journal's own.
    QString TextPathFor(const KeptDocument &document) const;
    // Writes `prefix` and `bytes` as the text, and the origin, each atomically; false with the
    // reason.
    bool Keep(const KeptDocument &document, const QByteArray &bytes, QString *error = nullptr,
              const QByteArray &prefix = {});
    bool Holds(const QString &host, const QString &remoteFolder, const QString &fileName) const;
    void Remove(const QString &host, const QString &remoteFolder, const QString &fileName);
    void Remove(const KeptDocument &document);
    // Everything kept, oldest first.
    QList<KeptDocument> List() const;

private:
    QString m_folder;
};
