#include "documents/documentsaving.h"

#include "common/dialogrunner.h"
#include "common/hg.h"
#include "common/prompter.h"
#include "documents/documentmanager.h"
#include "documents/documenttext.h"
#include "documents/recoveryjournal.h"
#include "documents/savediff.h"
#include "documents/savingcontext.h"
#include "documents/workingcopy.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "remote/ftpfile.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>

namespace {

QString folderOf(const QString &path)
{
    return AddBackslash(QFileInfo(path).absolutePath());
}

} // namespace

DocumentSaving::DocumentSaving(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_documents(parts.documents)
    , m_context(parts.context)
    , m_client(parts.client)
    , m_state(parts.state)
    , m_log(parts.log)
    , m_prompter(parts.prompter)
    , m_dialogs(parts.dialogs)
    , m_browser(parts.browser)
    , m_tempFolder(parts.tempFolder)
    , m_recovery(parts.recoveryFolder)
    , m_locks({parts.documents, parts.client, parts.state, parts.log, parts.prompter, parts.browser,
               parts.operations, parts.tempFolder})
{
    connect(&m_documents, &DocumentManager::documentOpened, this, &DocumentSaving::documentOpened);
    connect(&m_documents, &DocumentManager::documentClosing, this, [this](TMyTab *tab) {
        m_baselines.erase(tab);
        m_notOnServer.erase(tab);
        m_needBaseline.removeAll(tab);
    });
}

DocumentSaving::~DocumentSaving() = default;

bool DocumentSaving::savesWaiting() const
{
    return m_running || !m_uploads.isEmpty();
}

bool DocumentSaving::ready() const
{
    return m_state.Connected && ConnectionReady(m_client) &&
           (m_state.Activity == actIdle || m_state.Activity == actDisconnected);
}

bool DocumentSaving::Idle() const
{
    return m_uploads.isEmpty() && !m_running && m_needBaseline.isEmpty() && !m_locks.Busy();
}

QString DocumentSaving::remotePath(const Upload &upload) const
{
    return AddSlash(upload.remoteFolder) + upload.fileName;
}

// --- Commands ---------------------------------------------------------------------------------

void DocumentSaving::Save()
{
    if (TMyTab *tab = m_documents.ActiveDocument())
        SaveDocument(tab);
}

void DocumentSaving::SaveAll()
{
    QTabWidget *pages = m_documents.pageControl();
    const int active = pages->currentIndex();
    for (TMyTab *tab : m_documents.Documents()) {
        if (!m_documents.IsModified(tab))
            continue;
        pages->setCurrentWidget(tab);
        SaveDocument(tab);
    }
    pages->setCurrentIndex(active);
}

void DocumentSaving::Close()
{
    if (TMyTab *tab = m_documents.ActiveDocument())
        CloseDocument(tab, true);
}

void DocumentSaving::CloseAll()
{
    CloseDocuments(false);
}

// --- Save -------------------------------------------------------------------------------------

bool DocumentSaving::SaveDocument(TMyTab *tab)
{
    if (!tab || tab->IsImage)
        return false;
    if (tab->FromServer && m_state.Connected && tab->Origin != m_documents.ConnectedAccount())
        return saveForOtherServer(tab);
    if (!tab->HasFile)
        return SaveDocumentAs(tab);
    const QString path = tab->LocalPath();
    m_log.Log(tr("Saving: ") + path, 999);
    QString error;
    if (!WriteDocumentFile(tab, path, &error)) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("%1 could not be saved:\n%2").arg(tab->FileName, error));
        return false;
    }
    m_documents.SetModifiedMark(tab, m_documents.IsModified(tab));
    m_context.Refresh();
    if (!tab->FromServer)
        return true;
    if (tab->RemoteFolder.isEmpty())
        tab->RemoteFolder = m_context.RemoteDirText();
    UploadDocument(tab);
    return true;
}

// Connected to another account than the document's: nothing is uploaded here. The text goes
// to the working copy, and the user may let the program connect to the document's own site
// and save there.
bool DocumentSaving::saveForOtherServer(TMyTab *tab)
{
    const QString title = m_prompter.applicationTitle();
    const QString path = tab->LocalPath();
    m_log.Log(tr("Saving: ") + path, 999);
    QString error;
    if (!WriteDocumentFile(tab, path, &error)) {
        m_prompter.error(title, tr("%1 could not be saved:\n%2").arg(tab->FileName, error));
        return false;
    }
    m_documents.SetModifiedMark(tab, m_documents.IsModified(tab));
    const QString other = tr("This files was opened from another FTP server. Please reconnect to "
                             "the original server first.");
    setNotOnServer(tab, true, other);
    m_context.Refresh();
    const QString where = QDir::toNativeSeparators(path);
    const QString site = m_context.SiteFor(tab->Origin);
    if (site.isEmpty()) {
        m_prompter.error(title, other + QStringLiteral("\n\n") +
                                    tr("It came from %1, which no site of the Site Manager "
                                       "connects to. Your text is kept in %2 without uploading it.")
                                        .arg(tab->Origin.Url(), where));
        return true;
    }
    const int answer = m_prompter.choice(
        Prompter::Icon::Question, title,
        other + QStringLiteral("\n\n") +
            tr("It came from %1. Connect to the site \"%2\" now and save it there, or keep your "
               "text in %3 without uploading it?")
                .arg(tab->Origin.Url(), site, where),
        {tr("Connect and save"), tr("Keep locally")}, 1);
    if (answer != 0 || !m_context.SelectSite(tab->Origin)) {
        m_log.Log(tr("Kept: ") + path, 999);
        return true;
    }
    // The connect replaces the present connection; the upload waits for the new one and
    // checks again that it is the document's account.
    m_log.Log(tr("Reconnecting to save ") + AddSlash(tab->RemoteFolder) + tab->FileName +
              QStringLiteral("..."));
    m_context.ConnectToSite();
    m_reconnecting = true;
    UploadDocument(tab);
    return true;
}

bool DocumentSaving::WriteDocumentFile(TMyTab *tab, const QString &path, QString *error)
{
    if (!tab->Editor)
        return false;
    const QByteArray bytes = DocumentText::bytesToWrite(*tab);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside and renamed into place: a full disk leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    tab->Editor->setModified(false);
    m_documents.RenewFileStamp(tab);
    return true;
}

// Queues the working copy's upload; it starts at once when the connection is idle.
void DocumentSaving::UploadDocument(TMyTab *tab)
{
    for (Upload &queued : m_uploads) {
        if (queued.tab == tab && !(m_running && &queued == &m_uploads.first())) {
            startNextUpload(); // already waiting: it will take the file as it is then
            return;
        }
    }
    Upload upload;
    upload.tab = tab;
    upload.local = tab->LocalPath();
    upload.remoteFolder = tab->RemoteFolder;
    upload.fileName = tab->FileName;
    upload.origin = tab->Origin;
    const auto known = m_baselines.find(tab);
    if (known != m_baselines.end())
        upload.baseline = known->second;
    m_uploads.append(upload);
    setNotOnServer(tab, true, tr("The upload has not run yet."));
    if (!ready() && m_state.Connected)
        m_log.Log(tr("File transfer in progress..."));
    startNextUpload();
}

// Every outcome's follow-ups have run: the connection may be idle for what waits.
void DocumentSaving::Settled()
{
    whenIdle();
}

void DocumentSaving::whenIdle()
{
    if (m_running || !ready())
        return;
    // The facts of a copy we just wrote come first: the next save of it compares with them.
    // Another server's file of that path says nothing about it.
    while (!m_needBaseline.isEmpty() &&
           (!m_needBaseline.first() ||
            m_needBaseline.first()->Origin != m_documents.ConnectedAccount()))
        m_needBaseline.removeFirst();
    if (m_needBaseline.isEmpty()) {
        if (!m_uploads.isEmpty())
            startNextUpload();
        else
            m_locks.RemoveWhenIdle();
        return;
    }
    // The server's copy after our own upload: what the next save compares with.
    m_baselineTab = m_needBaseline.takeFirst();
    m_running = true;
    m_check = Check::Baseline;
    m_state.FtpOperation = opSaveCheck;
    m_client.GetFileInfo(AddSlash(m_baselineTab->RemoteFolder) + m_baselineTab->FileName);
}

void DocumentSaving::startNextUpload()
{
    // Uploads of another account than the connected one are given up in turn.
    while (!m_running && !m_uploads.isEmpty() && m_state.Connected && ready() &&
           m_uploads.first().origin != m_documents.ConnectedAccount()) {
        const Upload other = m_uploads.first();
        giveUp(other, tr("This files was opened from another FTP server. Please reconnect to "
                         "the original server first."));
    }
    if (m_running || m_uploads.isEmpty())
        return;
    Upload &upload = m_uploads.first();
    if (!m_state.Connected) {
        if (!m_reconnecting && m_state.Activity != actConnecting &&
            m_state.Activity != actReconnect) {
            m_reconnecting = true;
            m_log.Log(tr("Reconnecting to save ") + remotePath(upload) + QStringLiteral("..."));
            m_context.Reconnect();
        }
        return;
    }
    if (!ready())
        return; // Settled starts it when the running operation is over
    // The server's copy first: has someone changed it since we read or wrote it?
    m_running = true;
    m_check = Check::Facts;
    m_state.SetBusy(true);
    m_state.FtpOperation = opSaveCheck;
    m_client.GetFileInfo(remotePath(upload));
}

void DocumentSaving::SaveCheckDone(bool ok, const QString &errorText)
{
    const Check check = std::exchange(m_check, Check::None);
    if (check == Check::Baseline) {
        m_running = false;
        if (ok && m_baselineTab)
            m_baselines[m_baselineTab] = m_client.FileInfo();
        return;
    }
    if (m_uploads.isEmpty()) {
        m_running = false;
        return;
    }
    Upload &upload = m_uploads.first();
    if (!ok) {
        m_running = false;
        if (!awaitReconnection(errorText))
            giveUp(upload, errorText);
        return;
    }
    if (check == Check::Fetch) {
        m_running = false;
        showDifferences(upload, m_client.LastLocalFile());
        conflict(upload, upload.baseline);
        return;
    }
    const RemoteFileInfo now = m_client.FileInfo();
    if (upload.tab && m_baselines.count(upload.tab))
        upload.baseline = m_baselines[upload.tab];
    const RemoteFileInfo &was = upload.baseline;
    const bool changed =
        was.exists && now.exists &&
        ((was.size >= 0 && now.size >= 0 && was.size != now.size) ||
         (was.modified.isValid() && now.modified.isValid() && was.modified != now.modified));
    if (changed) {
        m_running = false;
        conflict(upload, now);
        return;
    }
    startUpload(upload);
}

// Someone changed the server's copy: Overwrite, Compare or Cancel.
void DocumentSaving::conflict(Upload &upload, const RemoteFileInfo &now)
{
    m_state.SetBusy(false);
    const QString text =
        tr("%1 was changed on the server since you opened it.").arg(upload.fileName);
    const int answer = m_prompter.choice(Prompter::Icon::Warning, m_prompter.applicationTitle(),
                                         text, {tr("Overwrite"), tr("Compare"), tr("Cancel")}, 2);
    if (answer == 0) {
        upload.baseline = now;
        if (upload.tab)
            m_baselines[upload.tab] = now;
        m_running = true;
        m_state.SetBusy(true);
        startUpload(upload);
    } else if (answer == 1) {
        upload.baseline = now;
        compare(upload);
    } else {
        m_log.Log(tr("Not uploaded: ") + remotePath(upload), 999);
        Upload dropped = m_uploads.takeFirst();
        keepUnsent(dropped.origin.Url(), dropped.remoteFolder, dropped.fileName, dropped.local,
                   dropped.baseline);
        setNotOnServer(dropped.tab, true, text);
    }
}

void DocumentSaving::compare(Upload &upload)
{
    // A private file of its own: the server's name never becomes part of a local path.
    QTemporaryFile file(AddBackslash(m_tempFolder) + QStringLiteral("compare-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_running = false;
        const Upload failed = upload; // giveUp takes it off the queue
        giveUp(failed, file.errorString());
        return;
    }
    const QString copy = file.fileName();
    file.close();
    m_running = true;
    m_check = Check::Fetch;
    m_state.SetBusy(true);
    m_state.FtpOperation = opSaveCheck;
    m_client.GetFile(copy, remotePath(upload));
}

void DocumentSaving::showDifferences(const Upload &upload, const QString &serverCopy)
{
    QFile server(serverCopy);
    QFile ours(upload.local);
    const QByteArray theirs = server.open(QIODevice::ReadOnly) ? server.readAll() : QByteArray();
    const QByteArray mine = ours.open(QIODevice::ReadOnly) ? ours.readAll() : QByteArray();
    server.close();
    QFile::remove(serverCopy);
    SaveDiffDialog dialog(upload.fileName, theirs, mine, m_documents.pageControl()->window());
    m_dialogs.exec(dialog);
}

void DocumentSaving::startUpload(Upload &upload)
{
    const DocumentSite site = m_context.CurrentSite();
    m_context.RememberMessage();
    m_context.StartTransferDisplay();
    m_running = true;
    m_check = Check::None;
    m_state.SetBusy(true);
    m_state.Activity = actSaveUpload;
    m_state.FtpOperation = opUpload;
    m_log.Log(QStringLiteral("STOR ") + remotePath(upload));
    m_client.setSafeUpload(site.SafeUpload);
    m_client.PutFile(upload.local, remotePath(upload));
}

// The dispatch's follow-up of the upload's own outcome: no other operation's end can pass for it,
// however fast the server answers.
void DocumentSaving::SaveUploadDone(bool ok, const QString &errorText)
{
    uploadFinished(ok ? 0 : 1, errorText);
}

void DocumentSaving::uploadFinished(int errorCode, const QString &errorText)
{
    if (!m_running || m_check != Check::None)
        return; // the upload was already settled (given up with the connection, say)
    m_running = false;
    if (m_state.Activity == actSaveUpload)
        m_state.Activity = actIdle;
    if (m_uploads.isEmpty())
        return;
    if (errorCode != 0 && awaitReconnection(errorText))
        return;
    const Upload upload = m_uploads.takeFirst();
    if (errorCode != 0) {
        giveUp(upload, errorText);
        return;
    }
    // The save went up, but not the way the site asks (its permissions, through a link,
    // without a temporary file): the user is told, not only the log.
    if (const QString note = m_client.UploadNote(); !note.isEmpty()) {
        m_log.Log(note, 999);
        m_prompter.message(Prompter::Icon::Warning, m_prompter.applicationTitle(), note,
                           Prompter::Ok, Prompter::Ok);
    }
    const bool stillQueued = std::any_of(m_uploads.begin(), m_uploads.end(),
                                         [&](const Upload &u) { return u.tab == upload.tab; });
    if (!stillQueued)
        m_recovery.Remove(upload.origin.Url(), upload.remoteFolder, upload.fileName);
    if (upload.tab && !stillQueued) {
        setNotOnServer(upload.tab, false);
        // A closed document needs nothing to compare its next save with.
        if (m_documents.pageControl()->indexOf(upload.tab) >= 0)
            m_needBaseline.append(upload.tab);
    }
    if (upload.removeWhenDone && !stillQueued)
        removeWorkingCopy(upload.local);
    emit uploadEnded(upload.tab, true, QString());
}

// The upload did not happen: the text stays in the working copy, and the user hears why.
void DocumentSaving::giveUp(const Upload &upload, const QString &reason)
{
    m_state.SetBusy(false);
    if (m_state.Activity == actSaveUpload)
        m_state.Activity = actIdle;
    if (!m_uploads.isEmpty() && m_uploads.first().tab == upload.tab &&
        m_uploads.first().local == upload.local)
        m_uploads.removeFirst();
    const QString kept = keepUnsent(upload.origin.Url(), upload.remoteFolder, upload.fileName,
                                    upload.local, upload.baseline);
    const QString text = tr("%1 could not be saved on the server:\n%2\n\nYour text is kept in %3. "
                            "Save tries the upload again.")
                             .arg(remotePath(upload), reason, QDir::toNativeSeparators(kept));
    m_log.Log(tr("Not uploaded: ") + remotePath(upload), 999);
    setNotOnServer(upload.tab, true, reason);
    m_prompter.error(m_prompter.applicationTitle(), text);
    emit uploadEnded(upload.tab, false, reason);
}

void DocumentSaving::Connected(int errorCode)
{
    if (errorCode == 0) {
        // Settled uploads once the first listing is in.
        m_reconnecting = false;
        m_lostReason.clear();
        return;
    }
    if (!m_lostReason.isEmpty()) {
        // An attempt failed (ours or the controller's); the controller may try again, and
        // Disconnected says when it stopped.
        m_reconnecting = false;
        reconnectionOver();
        return;
    }
    if (!m_reconnecting)
        return;
    m_reconnecting = false;
    giveUpAll(tr("Connection to server lost - please reconnect before saving this file."));
}

void DocumentSaving::giveUpAll(const QString &reason)
{
    const QList<Upload> failed = std::exchange(m_uploads, {});
    for (const Upload &upload : failed) {
        m_uploads = {upload};
        giveUp(upload, reason);
    }
    m_uploads.clear();
}

// The connection broke under a save: the upload stays queued while the controller connects
// again (a bounded number of attempts), and runs once it is back. False when the connection
// is still there (the failure was the server's answer).
bool DocumentSaving::awaitReconnection(const QString &reason)
{
    if (m_client.ConnectionState() != FtpClient::StateDisconnected)
        return false;
    m_running = false;
    m_check = Check::None;
    m_state.SetBusy(false);
    if (m_state.Activity == actSaveUpload)
        m_state.Activity = actIdle;
    m_lostReason = reason;
    m_log.Log(tr("Waiting for the connection to save ") + remotePath(m_uploads.first()) +
                  QStringLiteral("..."),
              999);
    // A connection the controller gave up before gives the upload up now; else Disconnected
    // does, once the controller has handled the loss.
    reconnectionOver();
    return true;
}

void DocumentSaving::Disconnected()
{
    reconnectionOver();
}

// A save's check or upload on the wire ends before the connection goes, since its outcome
// belongs to it. The user's disconnect also runs the saves waiting for the connection, unless
// the transfer queue holds it (they would wait for all its rows): those are given up, each with
// its message, their text kept. Every operation ends within the connection's time-outs.
void DocumentSaving::BeforeConnectionEnds(bool finishQueued)
{
    const auto connected = [&] {
        return m_state.Connected && m_client.ConnectionState() != FtpClient::StateDisconnected;
    };
    const auto waiting = [&] {
        if (!connected())
            return false;
        if (m_running)
            return m_client.ConnectionState() == FtpClient::StateBusy;
        if (!finishQueued || m_uploads.isEmpty() || m_state.Activity == actQueue)
            return false;
        if (ready())
            whenIdle(); // nothing else is in flight: the next save starts here
        return m_running || m_client.ConnectionState() == FtpClient::StateBusy;
    };
    while (waiting())
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
    if (finishQueued && !m_running && !m_uploads.isEmpty() && connected())
        giveUpAll(tr("The connection was closed before the upload started."));
}

// Gives the waiting uploads up once the controller has stopped trying to connect.
void DocumentSaving::reconnectionOver()
{
    if (m_lostReason.isEmpty() || m_state.Connected || m_state.Activity != actDisconnected)
        return;
    giveUpAll(std::exchange(m_lostReason, QString()));
}

bool DocumentSaving::NotOnServer(const TMyTab *tab) const
{
    return m_notOnServer.count(tab) > 0;
}

RemoteFileInfo DocumentSaving::Baseline(const TMyTab *tab) const
{
    const auto known = m_baselines.find(tab);
    return known == m_baselines.end() ? RemoteFileInfo() : known->second;
}

void DocumentSaving::setNotOnServer(TMyTab *tab, bool on, const QString &reason)
{
    if (!tab)
        return;
    QTabWidget *pages = m_documents.pageControl();
    const int index = pages->indexOf(tab);
    if (on)
        m_notOnServer[tab] = reason;
    else
        m_notOnServer.erase(tab);
    if (index < 0)
        return;
    // A red caption and a hint: the server does not hold what the editor shows.
    pages->tabBar()->setTabTextColor(index, on ? QColor(Qt::red) : QColor());
    pages->setTabToolTip(index, on ? tab->Hint() + u'\n' + tr("Not on the server: ") + reason
                                   : tab->Hint());
}

void DocumentSaving::documentOpened(TMyTab *tab)
{
    // The server's copy as it was downloaded, for the conflict check of the first save.
    if (tab && tab->FromServer && m_client.LastLocalFile() == tab->LocalPath())
        m_baselines[tab] = m_client.FileInfo();
}

void DocumentSaving::removeWorkingCopy(const QString &path)
{
    // A copy below a site's backup folder is the user's backup, kept on purpose.
    if (!WorkingCopy::IsInside(m_tempFolder, path) || !QFileInfo::exists(path))
        return;
    m_log.Log(tr("Delete: ") + path, 999);
    QFile::remove(path);
}

// --- Save As ----------------------------------------------------------------------------------

bool DocumentSaving::CheckRemoteName(const QString &name)
{
    if (m_browser.model().findCaption(name, Qt::CaseInsensitive) < 0)
        return true;
    return m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(),
                              name + tr(" does already exists. Override ?"),
                              Prompter::Buttons(Prompter::Yes) | Prompter::No,
                              Prompter::No) == Prompter::Yes;
}

void DocumentSaving::SaveAs()
{
    SaveDocumentAs(m_documents.ActiveDocument());
}

bool DocumentSaving::SaveDocumentAs(TMyTab *tab)
{
    if (!tab || tab->IsImage)
        return false;
    bool toServer = tab->FromServer;
    if (!tab->FromServer && m_state.Connected)
        toServer = m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(),
                                      tr("Do you want to save this file on the FTP server you are "
                                         "currently connected to ?"),
                                      Prompter::Buttons(Prompter::Yes) | Prompter::No,
                                      Prompter::Yes) == Prompter::Yes;
    if (toServer && m_state.Connected) {
        QString caption =
            m_documents.pageControl()->tabText(m_documents.pageControl()->indexOf(tab));
        if (caption.endsWith(u'*'))
            caption.chop(1);
        const std::optional<QString> text =
            m_prompter.input(tr("Save as..."), tr("File name"), caption);
        if (!text || text->isEmpty() || !CheckRemoteName(*text))
            return false;
        tab->Locked = false; // the old name's lock file stays where it is
        if (tab->FromServer && QFileInfo::exists(tab->LocalPath()) &&
            WorkingCopy::IsInside(m_tempFolder, tab->LocalPath())) {
            m_log.Log(tr("Delete: ") + tab->LocalPath(), 999);
            QFile::remove(tab->LocalPath());
        }
        const QString folder = m_context.RemoteDirText();
        tab->FromServer = true;
        m_documents.SetDocumentName(tab, *text);
        tab->RemoteFolder = folder;
        tab->Origin = m_documents.ConnectedAccount();
        tab->WorkingCopy = m_documents.WorkingCopyPath(tab->Origin, folder, *text);
        tab->LocalFolder = folderOf(tab->WorkingCopy);
        m_baselines.erase(tab); // a new name: nothing of the server's to compare with
        m_documents.ChooseHighlighter(tab);
        tab->HasFile = true;
        m_documents.pageControl()->setTabIcon(m_documents.pageControl()->indexOf(tab), QIcon());
        return SaveDocument(tab);
    }
    Prompter::FileRequest request;
    request.caption = tr("Save As");
    request.directory = tab->LocalFolder;
    request.fileName = tab->FileName;
    const QString chosen = m_prompter.saveFile(request);
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    if (info.exists() && m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(),
                                            info.fileName() + tr(" already exists. Overwrite it ?"),
                                            Prompter::Buttons(Prompter::Yes) | Prompter::No,
                                            Prompter::No) != Prompter::Yes)
        return false;
    const bool wasServer = tab->FromServer;
    const QString oldName = tab->FileName;
    const QString oldFolder = tab->LocalFolder;
    const QString oldCopy = tab->WorkingCopy;
    m_documents.SetDocumentName(tab, info.fileName());
    tab->LocalFolder = folderOf(chosen);
    tab->WorkingCopy.clear();
    QString error;
    if (!WriteDocumentFile(tab, info.absoluteFilePath(), &error)) {
        // The document stays what it was; the user learns why.
        m_documents.SetDocumentName(tab, oldName);
        tab->LocalFolder = oldFolder;
        tab->WorkingCopy = oldCopy;
        m_documents.SetModifiedMark(tab, m_documents.IsModified(tab));
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("%1 could not be saved:\n%2").arg(chosen, error));
        return false;
    }
    m_documents.SetModifiedMark(tab, m_documents.IsModified(tab));
    tab->HasFile = true;
    tab->FromServer = false;
    tab->ReadOnlyFile = false;
    m_notOnServer.erase(tab);
    m_baselines.erase(tab);
    Q_UNUSED(wasServer)
    m_documents.pageControl()->setTabIcon(m_documents.pageControl()->indexOf(tab),
                                          m_context.LocalTabIcon());
    setNotOnServer(tab, false);
    m_documents.ChooseHighlighter(tab);
    m_context.Refresh();
    return true;
}

// --- Closing ----------------------------------------------------------------------------------

bool DocumentSaving::AskSaveChanges(TMyTab *tab)
{
    const Prompter::Button answer = m_prompter.message(
        Prompter::Icon::Question, m_prompter.applicationTitle(),
        tr("Save changes to %1 ?").arg(tab->FileName),
        Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel, Prompter::Yes);
    if (answer == Prompter::Cancel)
        return false;
    // Yes goes on only once the text is where it belongs: a failed or cancelled save stops the
    // close (the user has already heard why, or chose to cancel).
    if (answer == Prompter::Yes)
        return SaveDocument(tab) && waitForUpload(tab);
    return true;
}

// The documents about to close whose text the server lacks (an upload failed, was refused or
// waits for a connection that is gone) are listed once, with the ways out; false stops the
// closing command. Their text is in the recovery folder before the question is asked.
bool DocumentSaving::settleUnsent(const QList<TMyTab *> &tabs)
{
    QList<QPointer<TMyTab>> unsent;
    QStringList lines;
    for (TMyTab *tab : tabs) {
        const bool uploading =
            m_state.Connected && std::any_of(m_uploads.begin(), m_uploads.end(),
                                             [&](const Upload &u) { return u.tab == tab; });
        if (!tab || !tab->FromServer || !NotOnServer(tab) || uploading)
            continue;
        const auto known = m_baselines.find(tab);
        keepUnsent(tab->Origin.Url(), tab->RemoteFolder, tab->FileName, tab->LocalPath(),
                   known == m_baselines.end() ? RemoteFileInfo() : known->second);
        unsent << tab;
        lines << tr("%1 on %2").arg(AddSlash(tab->RemoteFolder) + tab->FileName, tab->Origin.host);
    }
    if (unsent.isEmpty())
        return true;
    const int answer = m_prompter.choice(
        Prompter::Icon::Warning, m_prompter.applicationTitle(),
        tr("The server does not hold the last saved text of:\n%1\n\nIt is kept in %2.")
            .arg(lines.join(u'\n'), QDir::toNativeSeparators(m_recovery.folder())),
        {tr("Try the upload again"), tr("Save a local copy"), tr("Keep for the next start"),
         tr("Cancel")},
        3);
    switch (answer) {
    case 0:
        for (const QPointer<TMyTab> &tab : unsent)
            if (tab)
                UploadDocument(tab);
        for (const QPointer<TMyTab> &tab : unsent)
            if (tab && !waitForUpload(tab))
                return false;
        return true;
    case 1:
        for (const QPointer<TMyTab> &tab : unsent) {
            if (!tab || !saveCopyElsewhere(tab))
                return false;
            dropQueued(tab);
            m_recovery.Remove(tab->Origin.Url(), tab->RemoteFolder, tab->FileName);
        }
        return true;
    case 2:
        // Kept: an upload still waiting for its connection would only report it once more.
        for (const QPointer<TMyTab> &tab : unsent)
            dropQueued(tab);
        return true;
    default:
        return false;
    }
}

void DocumentSaving::dropQueued(const TMyTab *tab)
{
    for (qsizetype i = m_uploads.size() - 1; i >= 0; --i)
        if (m_uploads.at(i).tab == tab && !(i == 0 && m_running))
            m_uploads.removeAt(i);
}

// The text the server lacks, copied into the recovery folder; the path it is kept in (the
// working copy itself when the copy could not be made, which the log says).
QString DocumentSaving::keepUnsent(const QString &host, const QString &folder, const QString &name,
                                   const QString &local, const RemoteFileInfo &baseline)
{
    QFile file(local);
    QString error;
    KeptDocument document;
    document.host = host;
    document.remoteFolder = folder;
    document.fileName = name;
    document.baseline = baseline;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (m_recovery.Keep(document, file.readAll(), &error)) {
        return m_recovery.TextPathFor(host, folder, name);
    }
    m_log.Log(tr("Could not keep a copy in %1: %2").arg(m_recovery.folder(), error), 999);
    return local;
}

void DocumentSaving::OfferKeptText()
{
    // One entry per document, the newest: the journal's unsaved text is newer than the saved
    // text a failed upload kept.
    QList<KeptDocument> kept;
    const QList<KeptDocument> all = m_recovery.List();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const KeptDocument &document = all.at(i);
        const auto same = [&](const KeptDocument &later) {
            return !document.host.isEmpty() && later.host == document.host &&
                   later.remoteFolder == document.remoteFolder &&
                   later.fileName == document.fileName;
        };
        if (std::none_of(all.begin() + i + 1, all.end(), same))
            kept << document;
    }
    if (kept.isEmpty())
        return;
    QStringList lines;
    for (const KeptDocument &document : kept) {
        const QString when = QFileInfo(document.textPath)
                                 .lastModified()
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        if (!document.host.isEmpty())
            lines << tr("%1 on %2, kept %3")
                         .arg(AddSlash(document.remoteFolder) + document.fileName, document.host,
                              when);
        else if (!document.localPath.isEmpty())
            lines << tr("%1, kept %2").arg(QDir::toNativeSeparators(document.localPath), when);
        else
            lines << tr("%1 (new document), kept %2").arg(document.fileName, when);
    }
    if (m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(),
                           tr("Text that was not saved or had not reached its server was kept "
                              "from an earlier run:\n%1\n\nOpen it again? No keeps it for the "
                              "next start.")
                               .arg(lines.join(u'\n')),
                           Prompter::Buttons(Prompter::Yes) | Prompter::No,
                           Prompter::Yes) != Prompter::Yes)
        return;
    for (const KeptDocument &document : kept) {
        QString error;
        if (!document.host.isEmpty())
            restoreKept(document);
        else if (!RecoveryJournal::Restore(m_documents, document, &error))
            m_prompter.error(
                m_prompter.applicationTitle(),
                tr("%1 could not be opened again:\n%2\n\nIts text stays in %3.")
                    .arg(document.fileName, error, QDir::toNativeSeparators(document.textPath)));
    }
}

// A changed tab of the server file, its working copy holding the kept text; the entry stays in
// the recovery folder until the text is on the server.
void DocumentSaving::restoreKept(const KeptDocument &document)
{
    // Kept under its account's Url(); a bare host name stands for an account not known.
    Endpoint origin;
    origin.host = document.host;
    if (const std::optional<Endpoint> account = Endpoint::FromUrl(document.host))
        origin = *account;
    if (m_documents.FindDocument(document.remoteFolder, document.fileName, true, origin))
        return;
    QFile kept(document.textPath);
    const QString copy =
        m_documents.WorkingCopyPath(origin, document.remoteFolder, document.fileName);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QSaveFile file(copy);
    const QByteArray bytes = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    if (!kept.isOpen() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("%1 could not be opened again:\n%2\n\nIts text stays in %3.")
                             .arg(document.fileName,
                                  kept.isOpen() ? file.errorString() : kept.errorString(),
                                  QDir::toNativeSeparators(document.textPath)));
        return;
    }
    TMyTab *tab =
        m_documents.ShowServerCopy(copy, origin, document.remoteFolder, document.fileName);
    if (!tab || !tab->Editor)
        return;
    if (document.baseline.exists)
        m_baselines[tab] = document.baseline;
    // The server does not hold this text: the tab counts as changed (an undoable step that
    // leaves the bytes as they are), so Save uploads it and closing asks.
    QsciScintilla *editor = tab->Editor;
    editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, " ");
    editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0UL, 1L);
    editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    m_documents.SetModifiedMark(tab, true);
    setNotOnServer(tab, true, tr("Kept from an earlier run."));
}

// A server document's upload has run: true when the server now holds the text. False as well
// when the upload waits for a connection that is gone (it stays queued and says so itself).
bool DocumentSaving::waitForUpload(TMyTab *tab)
{
    const QPointer<TMyTab> guard(tab);
    const auto queued = [&] {
        return std::any_of(m_uploads.begin(), m_uploads.end(),
                           [&](const Upload &upload) { return upload.tab == guard; });
    };
    while (guard && queued()) {
        const bool parked =
            !m_running && (!m_lostReason.isEmpty() || (!m_state.Connected && !m_reconnecting));
        if (parked)
            return false;
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return guard && !NotOnServer(guard);
}

bool DocumentSaving::CloseDocument(TMyTab *tab, bool single)
{
    QTabWidget *pages = m_documents.pageControl();
    const int index = pages->indexOf(tab);
    if (!tab || index < 0)
        return false;
    // Text the server lacks first: the user decides where it goes before anything closes.
    if (single && !settleUnsent({tab}))
        return false;
    const bool modified = m_documents.IsModified(tab);
    if (m_state.Connected && modified) {
        if (!AskSaveChanges(tab))
            return false;
    } else if (modified) {
        const Prompter::Button answer = m_prompter.message(
            Prompter::Icon::Question, m_prompter.applicationTitle(),
            tr("This file has been modified, but can't be saved to the server - no "
               "connection.\nDo you want to save it locally instead ?"),
            Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::Yes);
        if (answer == Prompter::Yes)
            saveCopyElsewhere(tab);
    }
    // The working copy goes once nothing of it is missing on the server: after its upload,
    // never while the server lacks what it holds.
    if (tab->FromServer && !tab->WorkingCopy.isEmpty()) {
        bool uploading = false;
        for (Upload &upload : m_uploads) {
            if (upload.tab == tab) {
                upload.removeWhenDone = true;
                uploading = true;
            }
        }
        if (!uploading && NotOnServer(tab))
            m_log.Log(tr("Kept: ") + tab->LocalPath(), 999);
        else if (!uploading)
            removeWorkingCopy(tab->LocalPath());
    }
    if (tab->Locked)
        m_locks.ReleaseLock(tab, single, savesWaiting());
    const bool wasActive = pages->currentWidget() == tab;
    m_documents.FreeDocument(tab);
    if (single) {
        // Closing another tab (a middle click) leaves the one the user works in active.
        if (wasActive)
            pages->setCurrentIndex(qMax(0, index - 1));
        m_context.Refresh();
    }
    return true;
}

bool DocumentSaving::CloseDocuments(bool serverOnly)
{
    QTabWidget *pages = m_documents.pageControl();
    QList<TMyTab *> closing;
    for (TMyTab *tab : m_documents.Documents())
        if (!serverOnly || tab->FromServer)
            closing << tab;
    if (!settleUnsent(closing)) {
        m_context.Refresh();
        return false;
    }
    bool cancelled = false;
    int index = 0;
    while (index < pages->count()) {
        auto *tab = qobject_cast<TMyTab *>(pages->widget(index));
        if (!tab || (serverOnly && !tab->FromServer)) {
            ++index;
            continue;
        }
        pages->setCurrentIndex(index);
        if (!CloseDocument(tab, false)) {
            cancelled = true;
            break;
        }
    }
    pages->setCurrentIndex(qMax(0, qMin(index, pages->count()) - 1));
    // Locks of the documents closed so far go now, also when the user cancelled the rest.
    m_locks.ReleaseListed(savesWaiting());
    m_context.Refresh();
    return !cancelled;
}

// --- Locks ------------------------------------------------------------------------------------

void DocumentSaving::LockDone()
{
    m_locks.LockDone();
}

bool DocumentSaving::WaitForLockRemovals(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Idle() && m_state.Connected && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
    // Uploads still waiting for a connection that is gone end here: the user hears where the
    // text is before the program goes.
    if (!m_state.Connected && !m_uploads.isEmpty() && !m_running)
        giveUpAll(m_lostReason.isEmpty() ? tr("Connection to server lost - please reconnect "
                                              "before saving this file.")
                                         : std::exchange(m_lostReason, QString()));
    return Idle();
}

// The editor's text into a file the user picks, the document unchanged; false when nothing was
// written.
bool DocumentSaving::saveCopyElsewhere(TMyTab *tab)
{
    const DocumentSite site = m_context.CurrentSite();
    Prompter::FileRequest request;
    request.caption = tr("Save As");
    request.directory = site.LocalDir;
    request.fileName = tab->FileName;
    const QString chosen = m_prompter.saveFile(request);
    if (chosen.isEmpty())
        return false;
    QSaveFile file(chosen);
    const QByteArray bytes = DocumentText::bytesToWrite(*tab);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("%1 could not be saved:\n%2").arg(chosen, file.errorString()));
        return false;
    }
    return true;
}
