/*
 * Keeps the open documents as pages of a QTabWidget, each a TMyTab that holds either a
 * QsciScintilla editor or a TImageZoom view. Opening runs from OpenDocument through the optional
 * team-lock path to OpenDirect. From there a local file goes straight to ShowDocument, while a
 * server file is fetched into a working copy by DownloadForEditing. The download records
 * m_pending, so a later ShowDocument of that working copy takes the remote folder, name and
 * account from it instead of the remote directory box. Loading decodes the text or picture and
 * stores the file's time and size, and closing goes through m_saving when one is set.
 */
#include "documents/documentmanager.h"

#include "common/dialogrunner.h"
#include "common/enopendialog.h"
#include "common/prompter.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "documents/highlighters.h"
#include "documents/imageview.h"
#include "documents/teamlocks.h"
#include "documents/workingcopy.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/remotepath.h"
#include "remote/ftpfile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

// Takes everything from the last dot and lowercases it, so "Page.HTML" gives ".html", "a.tar.gz"
// gives ".gz", and a name with no dot gives an empty string.
QString lowerExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Decides between image and text loading, and whether team locks apply. Because the extension is
// lowercased first, "LOGO.PNG" counts as an image.
bool isImageName(const QString &name)
{
    static const QStringList images = {QStringLiteral(".jpg"), QStringLiteral(".png"),
                                       QStringLiteral(".bmp"), QStringLiteral(".ico"),
                                       QStringLiteral(".gif")};
    return images.contains(lowerExtension(name));
}

} // namespace

// The collaborators are held by reference, so each of them must outlive the manager. The manager
// also becomes the tab bar's event filter, so its eventFilter sees the bar's events.
DocumentManager::DocumentManager(QTabWidget *pageControl, IDocumentFrame &frame, FtpClient &client,
                                 ConnectionState &state, FtpLog &log, Prompter &prompter,
                                 DialogRunner &dialogs, const QString &tempFolder, QObject *parent)
    : QObject(parent)
    , m_pages(pageControl)
    , m_frame(frame)
    , m_client(client)
    , m_state(state)
    , m_log(log)
    , m_prompter(prompter)
    , m_dialogs(dialogs)
    , m_tempFolder(tempFolder)
{
    m_pages->setDocumentMode(true);
    m_pages->tabBar()->setMovable(true);
    m_pages->tabBar()->installEventFilter(this);
    connect(m_pages, &QTabWidget::currentChanged, this, &DocumentManager::currentTabChanged);
    // Each time the application becomes active again, the active document goes through
    // CheckExternalChange.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            CheckExternalChange(ActiveDocument());
    });
}

DocumentManager::~DocumentManager() = default;

QString DocumentManager::applicationTitle() const
{
    return m_prompter.applicationTitle();
}

// --- Opening --------------------------------------------------------------------------------

void DocumentManager::OpenDocument(const QString &folder, const QString &name, bool fromServer)
{
    // Busy is cleared at once when the document is already open, and otherwise by the load that
    // follows.
    m_state.SetBusy(true);
    // A server file is the connected account's: another server's file of the same path is
    // another document.
    const Endpoint origin = fromServer ? ConnectedAccount() : Endpoint();
    // An open match is brought to the front instead of getting a second tab on the same file.
    if (TMyTab *open = FindDocument(folder, name, fromServer, origin)) {
        activate(open);
        m_frame.ShowEditorPanel();
        m_state.SetBusy(false);
        refresh();
        return;
    }
    const QString ext = lowerExtension(name);
    const bool binary = m_frame.BinaryExtensions().contains(ext);
    // With team development, a server text file goes through LockAndOpen instead of opening
    // directly. Lock files, binary extensions and images skip this path, and so does everything
    // while m_saving is unset.
    if (fromServer && m_saving && m_frame.TeamDevelopment() && ext != QLatin1String(".lck") &&
        !binary && !isImageName(name)) {
        m_saving->locks().LockAndOpen(folder, name);
        return;
    }
    OpenDirect(folder, name, fromServer);
}

// A local path is the folder with a trailing separator from AddBackslash, followed by the name.
void DocumentManager::OpenDirect(const QString &folder, const QString &name, bool fromServer)
{
    if (fromServer)
        DownloadForEditing(folder, name);
    else
        ShowDocument(AddBackslash(folder) + name, false);
}

// Names compare exactly, case included. A server tab must also have the same origin, because the
// same path on another account is a different document.
TMyTab *DocumentManager::FindDocument(const QString &folder, const QString &name, bool fromServer,
                                      const Endpoint &origin) const
{
    // Folders compare with their trailing separator, so "/var/www" and "/var/www/" are one
    // folder: two tabs on one working copy would overwrite each other.
    for (TMyTab *tab : Documents()) {
        if (tab->FileName != name || tab->FromServer != fromServer)
            continue;
        if (fromServer ? AddSlash(tab->RemoteFolder) == AddSlash(folder) && tab->Origin == origin
                       : QDir::cleanPath(tab->LocalFolder) == QDir::cleanPath(folder))
            return tab;
    }
    return nullptr;
}

// Gives an empty Endpoint when not connected, which is also the origin that local tabs carry.
Endpoint DocumentManager::ConnectedAccount() const
{
    // The client's settings change only for a new connect, so while connected they are the
    // connection's.
    return m_state.Connected ? Endpoint::OfClient(m_client) : Endpoint();
}

// Prefers the site's own backup folder, but only when LocalBackup is on, LocalDir is set and the
// site's account is this origin. Any other case falls back to a per-account folder under the
// temporary folder.
QString DocumentManager::WorkingCopyPath(const Endpoint &origin, const QString &folder,
                                         const QString &name) const
{
    const DocumentSite site = m_frame.CurrentSite();
    if (site.LocalBackup && !site.LocalDir.isEmpty() && site.Account == origin) {
        const QString path = WorkingCopy::PathFor(m_tempFolder, site.LocalDir, {}, folder, name);
        // Two sites may share a backup folder: a path another account's document holds stays
        // that document's alone.
        const QList<TMyTab *> open = Documents();
        // Compares through QFileInfo, so two spellings of the same file still count as taken.
        const bool taken = std::any_of(open.cbegin(), open.cend(), [&](const TMyTab *tab) {
            return tab->FromServer && tab->Origin != origin &&
                   QFileInfo(tab->LocalPath()) == QFileInfo(path);
        });
        if (!taken)
            return path;
    }
    return WorkingCopy::PathFor(m_tempFolder, {}, WorkingCopy::AccountName(origin), folder, name);
}

// The working copy's folder is created first. If that fails, an error is shown, busy is cleared
// and no transfer starts.
void DocumentManager::DownloadForEditing(const QString &folder, const QString &name)
{
    m_state.SetBusy(true);
    const QString remote = AddSlash(folder) + name;
    const Endpoint origin = ConnectedAccount();
    const QString local = WorkingCopyPath(origin, folder, name);
    const QString localFolder = QFileInfo(local).absolutePath();
    if (!QDir().mkpath(localFolder)) {
        m_prompter.error(applicationTitle(), tr("Cannot create the folder %1.").arg(localFolder));
        m_state.SetBusy(false);
        return;
    }
    // Set before GetFile, so that ShowDocument can match the finished working copy back to this
    // remote file.
    m_pending = {local, folder, name, origin};
    m_frame.StartTransferDisplay();
    m_state.FtpOperation = opDownload;
    m_log.Log(QStringLiteral("RETR ") + remote);
    m_client.GetFile(local, remote);
}

void DocumentManager::ShowDocument(const QString &localPath, bool fromServer)
{
    // A path that is not an existing file only clears busy and returns, with no tab and no
    // message.
    if (!QFileInfo(localPath).isFile()) {
        m_state.SetBusy(false);
        return;
    }
    m_frame.ShowEditorPanel();
    TMyTab *tab = createTab();
    const QFileInfo info(localPath);
    tab->LocalFolder = AddBackslash(info.absolutePath());
    tab->FromServer = fromServer;
    tab->HasFile = true;
    QString name = info.fileName();
    // The remote directory box is only the default, and a matching pending download overrides it
    // below.
    tab->RemoteFolder = m_frame.RemoteDirText();
    if (fromServer) {
        tab->Origin = ConnectedAccount();
        // The working copy of the download in flight stands for this remote file.
        if (QFileInfo(m_pending.localPath) == info) {
            tab->RemoteFolder = m_pending.remoteFolder;
            tab->Origin = m_pending.origin;
            name = m_pending.name;
            tab->WorkingCopy = info.absoluteFilePath();
        }
    } else {
        m_pages->setTabIcon(m_pages->indexOf(tab), m_frame.LocalTabIcon());
    }
    SetDocumentName(tab, name);
    const QString ext = lowerExtension(name);
    // Mirrors the test in OpenDocument. A team-developed server text file is marked Locked, with
    // its lock at "<remote folder>/<name>.lck".
    if (fromServer && m_frame.TeamDevelopment() && ext != QLatin1String(".lck") &&
        !m_frame.BinaryExtensions().contains(ext) && !isImageName(name)) {
        tab->Locked = true;
        tab->LockFilePath = AddSlash(tab->RemoteFolder) + tab->FileName + QStringLiteral(".lck");
    }
    activate(tab);
    // Local files go into the recent list under "local@" followed by the full path, which keeps
    // them apart from server document keys.
    m_frame.AddRecent(fromServer ? tab->DocumentKey() : QStringLiteral("local@") + localPath);
    // A local document opened while no connection exists hides the server panels.
    if (!fromServer && !m_state.Connected)
        m_frame.HideServerPanels();
    // When loading fails, loadImage or loadText has already removed the tab, so nothing is marked
    // or announced.
    if (LoadDocumentFile(tab)) {
        SetModifiedMark(tab, false);
        emit documentOpened(tab);
        refresh();
    }
    m_state.SetBusy(false);
}

// m_pending is set only for this one ShowDocument call. The result is found again by FindDocument,
// and is null when no matching tab remains.
TMyTab *DocumentManager::ShowServerCopy(const QString &localPath, const Endpoint &origin,
                                        const QString &folder, const QString &name)
{
    m_pending = {localPath, folder, name, origin};
    ShowDocument(localPath, true);
    m_pending = {};
    return FindDocument(folder, name, true, origin);
}

void DocumentManager::NewDocument()
{
    m_frame.ShowEditorPanel();
    // The counter only grows, so new documents are named untitled1, untitled2 and so on, and no
    // name repeats while the manager lives.
    ++m_newCount;
    TMyTab *tab = createTab();
    SetDocumentName(tab, QStringLiteral("untitled%1").arg(m_newCount));
    tab->LocalFolder = AddBackslash(m_tempFolder);
    activate(tab);
    CreateEditor(tab);
    // A new document starts empty and UTF-8, with the tab's current line break style.
    DocumentText::setEditorBytes(*tab->Editor, {}, DocumentEncoding::Utf8, tab->LineBreaks);
    tab->Editor->setFocus();
    SetModifiedMark(tab, false);
    emit documentOpened(tab);
    refresh();
}

void DocumentManager::OpenFiles(const QStringList &paths, bool skipBinary)
{
    const QStringList binary = m_frame.BinaryExtensions();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Skips paths that are not files and, when skipBinary is set, files with a binary
        // extension.
        if (!info.isFile() || (skipBinary && binary.contains(lowerExtension(info.fileName()))))
            continue;
        OpenDocument(AddBackslash(info.absolutePath()), info.fileName(), false);
    }
}

void DocumentManager::OpenCommand()
{
    // When connected and the remote list has a selection, menu Open acts like a double-click on
    // that list instead of showing the file dialog.
    if (m_state.Connected && m_frame.RemoteHasSelection()) {
        m_frame.OpenRemoteSelection();
        return;
    }
    const DocumentSite site = m_frame.CurrentSite();
    // The dialog starts in the current site's LocalDir.
    TEnOpenDialog dialog(m_pages->window(), site.LocalDir);
    if (m_dialogs.exec(dialog) != QDialog::Accepted)
        return;
    OpenFiles(dialog.selectedFiles(), true);
}

// --- Loading ---------------------------------------------------------------------------------

bool DocumentManager::LoadDocumentFile(TMyTab *tab)
{
    // Chooses by the tab's FileName, which for a server copy is the remote name rather than the
    // working copy's.
    return isImageName(tab->FileName) ? loadImage(tab) : loadText(tab);
}

bool DocumentManager::loadImage(TMyTab *tab)
{
    tab->IsImage = true;
    // A reload reuses the existing view, so the zoom connection is made only once per tab.
    if (!tab->ImageView) {
        tab->ImageView = new TImageZoom(tab);
        tab->layout()->addWidget(tab->ImageView);
        connect(tab->ImageView, &TImageZoom::zoomChanged, this, [this] { refresh(); });
    }
    if (!tab->ImageView->load(tab->LocalPath())) {
        // A picture that cannot be decoded: the tab goes without a word.
        const int index = m_pages->indexOf(tab);
        m_pages->removeTab(index);
        tab->deleteLater();
        // Selects the page before the removed one, or the first: removing index 3 selects 2, and
        // removing index 0 selects 0.
        m_pages->setCurrentIndex(qMax(0, index - 1));
        return false;
    }
    tab->setProperty("helpContext", 2100);
    RenewFileStamp(tab);
    tab->ImageView->setFocus();
    return true;
}

bool DocumentManager::loadText(TMyTab *tab)
{
    tab->IsImage = false;
    if (!tab->Editor)
        CreateEditor(tab);
    QString error;
    const std::optional<QByteArray> bytes = LoadFileText(tab->LocalPath(), &error);
    if (!bytes) {
        // On a read failure the error is shown, the tab is closed and false is returned.
        m_prompter.error(applicationTitle(), error);
        CloseDocument(tab);
        return false;
    }
    DocumentText::Decoded decoded = DocumentText::decode(*bytes);
    tab->Encoding = decoded.encoding;
    tab->LineBreaks = DocumentText::DetectLineBreaks(decoded.body);
    // A freshly loaded text keeps its detected line breaks, so conversion on write starts switched
    // off.
    tab->ConvertLineBreaksOnWrite = false;
    DocumentText::setEditorBytes(*tab->Editor, decoded.body, decoded.encoding, tab->LineBreaks);
    // The stamp is taken after each load, so later comparisons start from the version now in the
    // editor.
    RenewFileStamp(tab);
    tab->ReadOnlyFile = IsReadOnlyFile(tab->LocalPath());
    m_pages->setTabToolTip(m_pages->indexOf(tab), tab->Hint());
    tab->Editor->setFocus();
    return true;
}

void DocumentManager::RenewFileStamp(TMyTab *tab)
{
    std::error_code ec;
    const std::filesystem::path path = tab->LocalPath().toStdString();
    const auto time = std::filesystem::last_write_time(path, ec);
    // Each value becomes -1 when its filesystem call fails. The time is counted in nanoseconds
    // since the file clock's epoch.
    tab->FileStampNs =
        ec ? -1
           : std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const auto size = std::filesystem::file_size(path, ec);
    tab->FileSize = ec ? -1 : static_cast<qint64>(size);
}

LineBreakStyle DocumentManager::DetectLineBreaks(const QByteArray &text)
{
    return DocumentText::DetectLineBreaks(text);
}

// --- The editor ------------------------------------------------------------------------------

void DocumentManager::CreateEditor(TMyTab *tab)
{
    // The editor is parented to the tab and added to its layout, so it goes when the tab is
    // deleted.
    auto *editor = new QsciScintilla(tab);
    tab->Editor = editor;
    tab->layout()->addWidget(editor);
    editor->setUtf8(true);
    editor->setTabIndents(true);
    editor->setIndentationsUseTabs(false);
    editor->setEdgeColor(Qt::white);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setMarginLineNumbers(0, true);
    // The margin is sized to fit six digits.
    editor->setMarginWidth(0, QStringLiteral("000000"));
    editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor->setMatchedBraceForegroundColor(Qt::white);
    editor->setMatchedBraceBackgroundColor(Qt::darkGreen);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    bindEditor(tab);
    ChooseHighlighter(tab);
    // The setup hook runs last, so it can override any of the defaults above.
    if (m_editorSetup)
        m_editorSetup(editor);
}

void DocumentManager::ChooseHighlighter(TMyTab *tab)
{
    const HighlighterInfo *info = Highlighters::ChooseFor(tab->FileName);
    SetHighlighter(tab, info ? info->name : QString());
}

void DocumentManager::SetHighlighter(TMyTab *tab, const QString &name)
{
    if (!tab->Editor)
        return;
    // The old lexer is deleted only after the new one is set, so the editor never holds a freed
    // lexer. An unknown name leaves no lexer and an empty Highlighter.
    QsciLexer *old = tab->Editor->lexer();
    const HighlighterInfo *info = Highlighters::byName(name);
    tab->Highlighter = info ? info->name : QString();
    tab->Editor->setLexer(info ? info->create(tab->Editor) : nullptr);
    delete old;
}

QString DocumentManager::HighlighterLanguage(const TMyTab *tab) const
{
    const HighlighterInfo *info = tab ? Highlighters::byName(tab->Highlighter) : nullptr;
    return info ? info->languageName : QString();
}

void DocumentManager::SetDocumentName(TMyTab *tab, const QString &name)
{
    tab->FileName = name;
    const int index = m_pages->indexOf(tab);
    m_pages->setTabText(index, RemotePath::displayText(name));
    m_pages->setTabToolTip(index, tab->Hint());
}

// The modified state lives in the caption's trailing "*". The signal fires only when that state
// actually flips, and a tab that is not in the widget is ignored.
void DocumentManager::SetModifiedMark(TMyTab *tab, bool on)
{
    const int index = m_pages->indexOf(tab);
    if (index < 0)
        return;
    const QString caption = m_pages->tabText(index);
    const bool marked = caption.endsWith(u'*');
    if (on && !marked)
        m_pages->setTabText(index, caption + u'*');
    else if (!on && marked)
        m_pages->setTabText(index, caption.chopped(1));
    if (on != marked)
        emit modifiedChanged(tab);
}

bool DocumentManager::IsModified(const TMyTab *tab) const
{
    // Images, and tabs with no editor, never count as modified.
    return tab && !tab->IsImage && tab->Editor && tab->Editor->isModified();
}

// --- The tabs ---------------------------------------------------------------------------------

TMyTab *DocumentManager::tabAt(int index) const
{
    // Gives null for an index out of range and for a page that is not a TMyTab, and Documents
    // skips such pages.
    return qobject_cast<TMyTab *>(m_pages->widget(index));
}

TMyTab *DocumentManager::ActiveDocument() const
{
    return tabAt(m_pages->currentIndex());
}

QList<TMyTab *> DocumentManager::Documents() const
{
    QList<TMyTab *> list;
    for (int i = 0; i < m_pages->count(); ++i)
        if (TMyTab *tab = tabAt(i))
            list << tab;
    return list;
}

QsciScintilla *DocumentManager::ActiveEditor() const
{
    TMyTab *tab = ActiveDocument();
    return tab && !tab->IsImage ? tab->Editor : nullptr;
}

TMyTab *DocumentManager::createTab()
{
    auto *tab = new TMyTab;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tab is added with an empty caption, and SetDocumentName fills it in.
    m_pages->addTab(tab, QString());
    return tab;
}

void DocumentManager::activate(TMyTab *tab)
{
    m_pages->setCurrentWidget(tab);
}

void DocumentManager::currentTabChanged()
{
    TMyTab *tab = ActiveDocument();
    // Repeated signals for the same tab are ignored, so CheckExternalChange runs once each time a
    // document becomes active.
    if (tab == m_lastActive)
        return;
    m_lastActive = tab;
    CheckExternalChange(tab);
    applyPreviewOfActive();
    emit activeDocumentChanged();
    refresh();
}

void DocumentManager::applyPreviewOfActive()
{
    TMyTab *tab = ActiveDocument();
    const DocumentSite site = m_frame.CurrentSite();
    // Loads the tab's preview address only when the site uses server preview and the tab has a
    // PreviewURL.
    if (!tab || !site.ServerPreview || tab->PreviewURL.isEmpty())
        return;
    m_frame.SetBrowserAddress(tab->PreviewURL);
    m_frame.LoadBrowser();
}

void DocumentManager::refresh()
{
    m_frame.Refresh();
}

TMyTab *DocumentManager::tabOf(QObject *child) const
{
    // Walks up the parent chain, so any widget inside a page finds its TMyTab.
    for (QObject *o = child; o; o = o->parent())
        if (auto *tab = qobject_cast<TMyTab *>(o))
            return tab;
    return nullptr;
}

bool DocumentManager::CloseDocument(TMyTab *tab)
{
    // When m_saving is set it handles the close, which may include asking about unsaved changes.
    // Without it the tab is freed outright.
    if (m_saving)
        return m_saving->CloseDocument(tab, true);
    return FreeDocument(tab);
}

bool DocumentManager::FreeDocument(TMyTab *tab)
{
    const int index = m_pages->indexOf(tab);
    if (!tab || index < 0)
        return false;
    // The signal is sent while the tab is still in the widget. Deletion is deferred, so the tab
    // outlives the current event.
    emit documentClosing(tab);
    m_pages->removeTab(index);
    tab->hide();
    tab->deleteLater();
    refresh();
    return true;
}

bool DocumentManager::CloseDocuments(bool serverOnly)
{
    if (m_saving)
        return m_saving->CloseDocuments(serverOnly);
    for (TMyTab *tab : Documents())
        if (!serverOnly || tab->FromServer)
            if (!CloseDocument(tab))
                return false;
    return true;
}
