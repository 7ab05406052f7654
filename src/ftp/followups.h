#pragma once
// The follow-up routines that the operation dispatch and the connection controller call when
// an operation ends, one small interface per subsystem, each implemented by the subsystem
// itself. `FollowUps` holds one of each; a subsystem that is not present is a null object
// whose routines do nothing (and answer "nothing there": no work list, nothing cancelled).
//
// Adding a follow-up: one method on its subsystem's interface (and on the null object), one
// row in OperationDispatcher::OnDone, the body in the subsystem. Nothing else listens to the
// client's OnDone or OnConnected: a subsystem that waits for an idle connection hears
// Settled, raised once after each outcome's follow-ups.

#include <QString>

// Remote browser: the listing, the directory box and opening entries.
class IRemoteBrowsingFollowUps
{
public:
    virtual ~IRemoteBrowsingFollowUps() = default;
    virtual void ListRemoteDir() = 0; // the current directory
    virtual void ChangeRemoteDir(const QString &dir, bool absolute) = 0;
    virtual void AddToHistory(const QString &dir) = 0;
    virtual void ParseDirItems(bool show) = 0;
    virtual void EmptyRemoteList() = 0;
    virtual void OpenRemotePath(const QString &path, bool remote) = 0;
};

// Remote file operations and their work list.
class IRemoteOperationsFollowUps
{
public:
    virtual ~IRemoteOperationsFollowUps() = default;
    virtual bool WorkListExists() const = 0;
    virtual void DeleteStep() = 0;
    virtual void DeleteCompletion() = 0;
    virtual void MoveStep() = 0;
    virtual void PermissionDone() = 0;
    virtual void PermissionListed() = 0;
    // The listing of a folder the permission walk went into failed.
    virtual void PermissionListFailed() = 0;
};

// The transfer queue and the transfer display.
class ITransferFollowUps
{
public:
    virtual ~ITransferFollowUps() = default;
    virtual void QueueListedFolder() = 0;
    // The current row's transfer ended; `ok` false with the client's error text.
    virtual void FinishCurrentRow(bool ok, const QString &errorText) = 0;
    virtual void EndTransferDisplay() = 0;
    // The connection's events, each once the controller has handled it: a connect ended, the
    // connection went, an operation's follow-ups have all run (the connection may be idle).
    virtual void Connected(int errorCode) = 0;
    virtual void Disconnected() = 0;
    virtual void Settled() = 0;
};

// Documents: showing a downloaded working copy, the live preview, closing.
class IDocumentFollowUps
{
public:
    virtual ~IDocumentFollowUps() = default;
    virtual void ShowDocument(const QString &localPath, bool fromServer) = 0;
    virtual void PreviewAddress() = 0;
    virtual void RefreshLivePreview() = 0;
    // Closes the documents (server documents only, or all); false when the user cancelled,
    // which ends the command that asked.
    virtual bool CloseDocuments(bool serverOnly) = 0;
};

// Saving documents: the outcomes of its own operations and the connection's events. It hears
// them here and nowhere else, so no other operation's end can pass for one of its own.
class ISavingFollowUps
{
public:
    virtual ~ISavingFollowUps() = default;
    // A look at the server's copy before or after a save ended (opSaveCheck).
    virtual void SaveCheckDone(bool ok, const QString &errorText) = 0;
    // A save's upload ended (opUpload under actSaveUpload), after the transfer's own follow-ups.
    virtual void SaveUploadDone(bool ok, const QString &errorText) = 0;
    // The lock file of a document being opened was uploaded, or refused.
    virtual void LockDone() = 0;
    // As for the transfers; the transfers hear each event first.
    virtual void Connected(int errorCode) = 0;
    virtual void Disconnected() = 0;
    virtual void Settled() = 0;
    // The controller is about to close or replace the connection: a save's check or upload on
    // the wire ends first. With `finishQueued` (the user's disconnect) the saves waiting for
    // the connection run too, or are given up, each with its message.
    virtual void BeforeConnectionEnds(bool finishQueued) = 0;
};

// Sites: the current site and its bookmarks.
class ISiteFollowUps
{
public:
    virtual ~ISiteFollowUps() = default;
    // Selects and loads every site whose Host equals `host`; true when there was one.
    virtual bool SelectSiteByHost(const QString &host) = 0;
    virtual void StoreBookmarks() = 0;
};

namespace NullFollowUps {

class RemoteBrowsing final : public IRemoteBrowsingFollowUps
{
public:
    void ListRemoteDir() override {}
    void ChangeRemoteDir(const QString &, bool) override {}
    void AddToHistory(const QString &) override {}
    void ParseDirItems(bool) override {}
    void EmptyRemoteList() override {}
    void OpenRemotePath(const QString &, bool) override {}
};

class RemoteOperations final : public IRemoteOperationsFollowUps
{
public:
    bool WorkListExists() const override { return false; }
    void DeleteStep() override {}
    void DeleteCompletion() override {}
    void MoveStep() override {}
    void PermissionDone() override {}
    void PermissionListed() override {}
    void PermissionListFailed() override {}
};

class Transfers final : public ITransferFollowUps
{
public:
    void QueueListedFolder() override {}
    void FinishCurrentRow(bool, const QString &) override {}
    void EndTransferDisplay() override {}
    void Connected(int) override {}
    void Disconnected() override {}
    void Settled() override {}
};

class Documents final : public IDocumentFollowUps
{
public:
    void ShowDocument(const QString &, bool) override {}
    void PreviewAddress() override {}
    void RefreshLivePreview() override {}
    bool CloseDocuments(bool) override { return true; } // nothing open, nothing cancelled
};

class Saving final : public ISavingFollowUps
{
public:
    void SaveCheckDone(bool, const QString &) override {}
    void SaveUploadDone(bool, const QString &) override {}
    void LockDone() override {}
    void Connected(int) override {}
    void Disconnected() override {}
    void Settled() override {}
    void BeforeConnectionEnds(bool) override {}
};

class Sites final : public ISiteFollowUps
{
public:
    bool SelectSiteByHost(const QString &) override { return false; }
    void StoreBookmarks() override {}
};

} // namespace NullFollowUps

// One follow-up object per subsystem. Each starts as the null object; a subsystem registers
// itself when it is created and unregisters (nullptr) before it goes. The objects must
// outlive their registration.
class FollowUps
{
public:
    FollowUps() = default;
    FollowUps(const FollowUps &) = delete; // the pointers may name our own null objects
    FollowUps &operator=(const FollowUps &) = delete;

    IRemoteBrowsingFollowUps &remoteBrowsing() const { return *m_remoteBrowsing; }
    IRemoteOperationsFollowUps &remoteOperations() const { return *m_remoteOperations; }
    ITransferFollowUps &transfers() const { return *m_transfers; }
    IDocumentFollowUps &documents() const { return *m_documents; }
    ISavingFollowUps &saving() const { return *m_saving; }
    ISiteFollowUps &sites() const { return *m_sites; }

    void setRemoteBrowsing(IRemoteBrowsingFollowUps *f)
    {
        m_remoteBrowsing = pick(f, m_nullRemoteBrowsing);
    }
    void setRemoteOperations(IRemoteOperationsFollowUps *f)
    {
        m_remoteOperations = pick(f, m_nullRemoteOperations);
    }
    void setTransfers(ITransferFollowUps *f) { m_transfers = pick(f, m_nullTransfers); }
    void setDocuments(IDocumentFollowUps *f) { m_documents = pick(f, m_nullDocuments); }
    void setSaving(ISavingFollowUps *f) { m_saving = pick(f, m_nullSaving); }
    void setSites(ISiteFollowUps *f) { m_sites = pick(f, m_nullSites); }

private:
    template<class I, class N> static I *pick(I *given, N &null) { return given ? given : &null; }

    NullFollowUps::RemoteBrowsing m_nullRemoteBrowsing;
    NullFollowUps::RemoteOperations m_nullRemoteOperations;
    NullFollowUps::Transfers m_nullTransfers;
    NullFollowUps::Documents m_nullDocuments;
    NullFollowUps::Saving m_nullSaving;
    NullFollowUps::Sites m_nullSites;
    IRemoteBrowsingFollowUps *m_remoteBrowsing = &m_nullRemoteBrowsing;
    IRemoteOperationsFollowUps *m_remoteOperations = &m_nullRemoteOperations;
    ITransferFollowUps *m_transfers = &m_nullTransfers;
    IDocumentFollowUps *m_documents = &m_nullDocuments;
    ISavingFollowUps *m_saving = &m_nullSaving;
    ISiteFollowUps *m_sites = &m_nullSites;
};
