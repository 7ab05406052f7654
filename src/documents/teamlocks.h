#pragma once
// TeamLocks: the team-development lock files. Opening a server file first uploads
// "<name>.lck" beside it (created exclusively, so of two users opening it at once only one gets
// it) and the remote list shows the file locked; closing the document, Close All, disconnect
// and exit remove the lock again. Removals go through the remote operations' work list, which
// this class alone fills for locks, one after the other once the connection is idle and no
// save waits for it (the saving says when: a document's upload goes before its lock's removal).

#include <QObject>
#include <QString>

class ConnectionState;
class DocumentManager;
class FtpClient;
class FtpLog;
class Prompter;
class RemoteBrowser;
class RemoteOperations;
class TMyTab;

class TeamLocks : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        DocumentManager &documents;
        FtpClient &client;
        ConnectionState &state;
        FtpLog &log;
        Prompter &prompter;
        RemoteBrowser &browser;
        RemoteOperations &operations;
        QString tempFolder;
    };

    explicit TeamLocks(const Parts &parts, QObject *parent = nullptr);
    ~TeamLocks() override;

    // The local lock template ("quarnetix.tmp" in the private temporary folder).
    QString LockTemplate() const;
    void CreateLockFile(const QString &path);

    // Opens a server file after uploading its lock; a file the list shows locked by someone
    // else stays closed.
    void LockAndOpen(const QString &folder, const QString &name);
    // The lock upload ended: the document opens unless someone took the lock meanwhile.
    void LockDone();
    // The remote list popup's "&Unlock": removes the lock of the current entry.
    void UnlockEntry();

    // The closing document's lock goes on the work list; with `startNow` its removal starts
    // (at once when the connection is idle and `savesWaiting` is false, else later).
    void ReleaseLock(TMyTab *tab, bool startNow, bool savesWaiting);
    // The locks listed so far go now (Close All and the like), unless a removal runs already.
    void ReleaseListed(bool savesWaiting);
    // The connection is idle and no save waits: a removal that was put off starts.
    void RemoveWhenIdle();
    // A lock removal runs or waits for the connection.
    bool Busy() const;

private:
    bool ready() const;
    void startRemoval(quint8 activity, bool savesWaiting);

    DocumentManager &m_documents;
    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    RemoteBrowser &m_browser;
    RemoteOperations &m_operations;
    QString m_tempFolder;
    quint8 m_pending = 0; // an Activity code whose removal waits for the connection
    QString m_lockFolder; // LockAndOpen: the file whose lock is being created
    QString m_lockName;
};
