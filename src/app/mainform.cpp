/*
 * Builds the main window: menus, dock panels, status bar and connecting panel. It connects each
 * menu item, toolbar button and menu opening to a handler slot. Most handlers pass the command to
 * one subsystem through route(), which does nothing while that subsystem pointer is unset, so a
 * bare frame stays usable. The shared FrameState m_state is filled by outside writers and by the
 * optional connection-facts callback. Refresh() reads it in a fixed order: status bar and caption,
 * then command enabling, then View check marks. Focus, clipboard, active-panel and line-edit
 * selection changes each re-run the command enabling on their own.
 */
#include "app/mainform.h"

#include "app/browserpanel.h"
#include "app/connectingpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/imagelist.h"
#include "app/mainmenus.h"
#include "app/mainstatusbar.h"
#include "app/windowcommands.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/recentfiles.h"
#include "documents/teamlocks.h"
#include "documents/textsearch.h"
#include "editoroptions/editoroptions.h"
#include "ftp/connectioncontroller.h"
#include "ftp/logview.h"
#include "remote/remotebrowser.h"
#include "remote/remoteoperations.h"
#include "tools/about.h"
#include "tools/rsfileversion.h"
#include "tools/webupdate.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

namespace {

// The plain edit commands go to whatever text control has the focus (line edits, the log,
// editors): they all offer these slots.
void invokeOnFocus(const char *slot)
{
    // QMetaObject::invokeMethod looks the slot up by name at run time; a focused widget without
    // that slot just fails the call and nothing happens, and with no focus nothing is tried.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

// Only the three standard text controls are recognised; any other widget, and a null pointer,
// count as having no selection.
bool hasSelectedText(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->hasSelectedText();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return text->textCursor().hasSelection();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->textCursor().hasSelection();
    return false;
}

// True when w is the container itself or one of its descendants; a null pointer on either side
// gives false.
bool isInside(const QWidget *w, const QWidget *container)
{
    return w && container && (w == container || container->isAncestorOf(w));
}

} // namespace

// The order matters: menus, panels and status bar must exist before the wire* calls. Those look
// actions up through m_menus and reach the browser through m_panels.
TMainForm::TMainForm(const TrsFileVersion &version, QWidget *parent)
    : QMainWindow(parent)
    , m_version(version)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(applicationTitle());
    ImageList::chooseIconTheme();
    setMinimumSize(600, 400);
    resize(1022, 736);

    m_menus = new MainMenus(this);
    m_panels = new DockPanels(this);
    m_statusBar = new MainStatusBar(this);
    setStatusBar(m_statusBar);
    m_connecting = new ConnectingPanel(this);

    // Menus and panels are fully built before any handler is connected, so the lookups by name
    // below can assume every action exists.
    wireActions();
    wireMenus();
    wireBoxes();
    connect(m_panels, &DockPanels::panelsChanged, this, &TMainForm::syncViewChecks);
    connect(m_panels, &DockPanels::activePanelChanged, this, &TMainForm::EnableCommands);
    // now is null when focus leaves the application; watchFocus copes with that.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { watchFocus(now); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TMainForm::clipboardChanged);
    // dataChanged only reports later changes, so the flags are seeded once from the current
    // clipboard here.
    clipboardChanged();
    FormResize();
    Refresh();
}

TMainForm::~TMainForm()
{
    // Closing the window in ~QWidget hides the panels; nobody here may hear of it any more.
    disconnect(m_panels, nullptr, this, nullptr);
    // The focus and clipboard signals are cut for the same reason: child widgets torn down in
    // ~QWidget can move focus after this object's own part is already gone.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
}

QString TMainForm::applicationTitle() const
{
    // The fixed name, one space, then VersionText as given, e.g. a VersionText of "2.1" gives
    // "Quarnetix 2.1".
    return QStringLiteral("Quarnetix") + u' ' + m_version.VersionText;
}

BrowserPanel *TMainForm::browser() const
{
    return m_panels->browser();
}

HostBox *TMainForm::hostBox() const
{
    return m_menus->hostBox();
}

QLineEdit *TMainForm::userBox() const
{
    return m_menus->userBox();
}

QAction *TMainForm::action(const QString &name) const
{
    // The result is used here without a null check, so every name in the tables below must be
    // known to MainMenus.
    return m_menus->action(name);
}

// Each row binds a menu item and its toolbar button to one handler, so both run the same command.
// A null name skips that side: "mSaveAll" has only a menu item, and "dxWordWrap" only a button.
void TMainForm::wireActions()
{
    using Slot = void (TMainForm::*)();
    struct Wire
    {
        const char *item;
        const char *button;
        Slot slot;
    };
    // Static, so the table is built once; the slots take no argument, so the triggered(bool) flag
    // is dropped by the connection.
    static const Wire wires[] = {
        {"mNew", "dxNew", &TMainForm::mNewClick},
        {"mOpen", "dxOpen", &TMainForm::mOpenClick},
        {"mSave", "dxSave", &TMainForm::mSaveClick},
        {"mSaveAs", "dxSaveAs", &TMainForm::mSaveAsClick},
        {"mSaveAll", nullptr, &TMainForm::mSaveAllClick},
        {"mClose", "dxClose", &TMainForm::mCloseClick},
        {"mCloseAll", "dxCloseAll", &TMainForm::mCloseAllClick},
        {"mDownload", "dxDownload", &TMainForm::mDownloadClick},
        {"mUpload", "dxUpload", &TMainForm::mUploadClick},
        {"mPrint", "dxPrint", &TMainForm::mPrintClick},
        {"mPreview", "dxPreview", &TMainForm::mHTMLPreviewClick},
        {"mExit", nullptr, &TMainForm::mExitClick},
        {"mUndo", "dxUndo", &TMainForm::mUndoClick},
        {"mRedo", "dxRedo", &TMainForm::mRedoClick},
        {"mCut", "dxCut", &TMainForm::mCutClick},
        {"mCopy", "dxCopy", &TMainForm::mCopyClick},
        {"mPaste", "dxPaste", &TMainForm::mPasteClick},
        {"mDelete", nullptr, &TMainForm::mDeleteClick},
        {"mFind", nullptr, &TMainForm::mFindClick},
        {"mSearchAgain", "dxSearchAgain", &TMainForm::mSearchAgainClick},
        {"mReplace", "dxReplace", &TMainForm::mReplaceClick},
        {"mGotoLine", "dxGotoLine", &TMainForm::mGotoLineClick},
        {"mMatchBracket", nullptr, &TMainForm::mMatchBracketClick},
        {"mSyntaxNone", nullptr, &TMainForm::mSyntaxSelClick},
        {"mLBWindows", nullptr, &TMainForm::mLBWindowsClick},
        {"mLBUNIX", nullptr, &TMainForm::mLBUNIXClick},
        {"mLBMac", nullptr, &TMainForm::mLBMacClick},
        {"mSelectAll", nullptr, &TMainForm::mSelectAllClick},
        {nullptr, "dxWordWrap", &TMainForm::dxWordWrapClick},
        {"mToolbarGeneral", nullptr, &TMainForm::mToolbarGeneralClick},
        {"mToolbarFTP", nullptr, &TMainForm::mToolbarFTPClick},
        {"mToolbarSearch", nullptr, &TMainForm::mToolbarSearchClick},
        {"mFTPDir", nullptr, &TMainForm::mFTPDirClick},
        {"mFTPLog", nullptr, &TMainForm::mFTPLogClick},
        {"mExplorer", "dxExplorer", &TMainForm::mExplorerClick},
        {"mTransferQueue", nullptr, &TMainForm::mTransferQueueClick},
        {"mBrowser", nullptr, &TMainForm::mBrowserClick},
        {"mExternalBrowser", nullptr, &TMainForm::mExternalBrowserClick},
        {"mGoEditor", nullptr, &TMainForm::mGoEditorClick},
        {"mGoRemote", nullptr, &TMainForm::mGoRemoteClick},
        {"mGoExplorer", nullptr, &TMainForm::mGoExplorerClick},
        {"mGoLog", nullptr, &TMainForm::mGoLogClick},
        {"mGoQueue", nullptr, &TMainForm::mGoQueueClick},
        {"mGoBrowser", nullptr, &TMainForm::mGoBrowserClick},
        {"mConnect", "dxConnect", &TMainForm::mConnectClick},
        {"mDisconnect", "dxDisconnect", &TMainForm::mDisconnectClick},
        {"mAbort", "dxAbort", &TMainForm::mAbortClick},
        {"mFTPDelete", nullptr, &TMainForm::mFTPDeleteClick},
        {"mMove", nullptr, &TMainForm::mMoveClick},
        {"mRename", nullptr, &TMainForm::mRenameClick},
        {"mChangeDir", nullptr, &TMainForm::mChangeDirClick},
        {"mMakeDir", nullptr, &TMainForm::mMakeDirClick},
        {"mBookmarkDir", nullptr, &TMainForm::mBookmarkDirClick},
        {"mTransferAuto", nullptr, &TMainForm::mTransferAutoClick},
        {"mTransferASCII", nullptr, &TMainForm::mTransferASCIIClick},
        {"mTransferBinary", nullptr, &TMainForm::mTransferBinaryClick},
        {"mAddToSiteManager", nullptr, &TMainForm::mAddToSiteManagerClick},
        {"mProperties", nullptr, &TMainForm::mPropertiesClick},
        {nullptr, "dxCdUp", &TMainForm::dxCdUpClick},
        {"mEditorProperties", "dxEditorProperties", &TMainForm::mPopEditOptionsClick},
        {"mSiteManager", "dxSiteManager", &TMainForm::mSiteManagerClick},
        {"mOptions", "dxOptions", &TMainForm::mOptionsClick},
        {"mConvertTabs", nullptr, &TMainForm::mTabs2SpacesClick},
        {"mDocumentation", "dxDocumentation", &TMainForm::mDocumentationClick},
        {"mCheckUpdate", nullptr, &TMainForm::mCheckUpdateClick},
        {"mReportProblem", nullptr, &TMainForm::mReportProblemClick},
        {"mAbout", nullptr, &TMainForm::mAboutClick},
    };
    for (const Wire &wire : wires) {
        for (const char *name : {wire.item, wire.button})
            if (name)
                connect(action(QLatin1String(name)), &QAction::triggered, this, wire.slot);
    }
    // The browser panel's own bar gets the external-browser action that was just wired, so
    // pressing it there runs the same handler.
    browser()->addBarAction(action(QStringLiteral("mExternalBrowser")));
}

// Each menu re-checks its items just before it appears, so a change that did not call Refresh()
// still shows correctly in the menu.
void TMainForm::wireMenus()
{
    using Slot = void (TMainForm::*)();
    const std::pair<const char *, Slot> menus[] = {
        {"mFile", &TMainForm::mFileClick},
        {"mEdit", &TMainForm::mEditClick},
        {"mView", &TMainForm::mViewClick},
        {"mFTP", &TMainForm::mFTPClick},
        {"mLinebreaks", &TMainForm::mLinebreaksClick},
        {"mSyntaxHighlighting", &TMainForm::mSyntaxHighlightingClick},
    };
    for (const auto &[name, slot] : menus)
        connect(m_menus->menu(QLatin1String(name)), &QMenu::aboutToShow, this, slot);
}

void TMainForm::wireBoxes()
{
    // Enter in either the host box or the user box starts the same connect command as File >
    // Connect.
    connect(hostBox(), &HostBox::enterPressed, this, &TMainForm::mConnectClick);
    connect(userBox(), &QLineEdit::returnPressed, this, &TMainForm::mConnectClick);
    // Enter in the remote directory box is the remote browser's own.
}

// --- Refresh --------------------------------------------------------------------------------

void TMainForm::Refresh()
{
    // StatusRefresh and EnableCommands each pull the connection facts themselves, so the callback
    // runs twice per Refresh.
    StatusRefresh();
    EnableCommands();
    syncViewChecks();
}

bool TMainForm::remoteListFocused() const
{
    // With a remote subsystem it decides; without one, focus on the panel's own list widget is
    // used.
    if (m_subsystems.remote)
        return m_subsystems.remote->FocusedRemoteList() != nullptr;
    return m_panels->remoteList()->hasFocus();
}

void TMainForm::pullConnectionFacts()
{
    // Without a callback, Connected, Busy and the other connection fields keep whatever a writer
    // last stored.
    if (m_connectionFacts)
        m_connectionFacts(m_state);
}

void TMainForm::StatusRefresh()
{
    pullConnectionFacts();
    const bool remoteFocused = remoteListFocused();
    m_statusBar->Refresh(m_state, remoteFocused);
    setWindowTitle(MainStatusBar::Caption(m_state, applicationTitle()));
}

void TMainForm::EnableCommands()
{
    pullConnectionFacts();
    const CommandContext context = commandContext();
    // Enabled and checked states come from the same context snapshot, so they cannot disagree
    // about focus or state.
    m_menus->applyStates(CommandEnabling::enabledStates(context),
                         CommandEnabling::checkedStates(context));
}

// The context combines the frame state with live facts: focus, the active panel and the clipboard
// flags.
CommandContext TMainForm::commandContext() const
{
    CommandContext c;
    c.connected = m_state.Connected;
    c.busy = m_state.Busy;
    c.remoteListFocused = remoteListFocused();
    c.remoteHasSelection = m_state.remoteSelectedCount > 0;
    c.editorPanelShown = m_panels->isShown(DockPanels::Editor);
    c.editorPanelActive = m_panels->activePanel() == DockPanels::Editor;
    c.explorerActive = m_panels->activePanel() == DockPanels::Explorer;
    const QWidget *focus = QApplication::focusWidget();
    // With no active document, all document fields keep CommandContext's defaults.
    if (const auto &doc = m_state.activeDocument) {
        c.documentTab = true;
        c.isImage = doc->IsImage;
        c.readOnly = doc->ReadOnlyFile;
        c.htmlHighlighter = doc->htmlHighlighter;
        c.canUndo = doc->canUndo;
        c.canRedo = doc->canRedo;
        c.wordWrap = doc->wordWrap;
        // A document's selection counts only while focus is in the editor's page control: text
        // selected in the editor with focus in the host box does not enable Cut/Copy.
        c.textSelected = doc->hasSelection && isInside(focus, m_panels->pageControl());
    }
    c.tabCount = m_state.tabCount;
    c.anyModified = m_state.anyModified;
    c.searchTextExists = m_state.searchTextExists;
    // A selection in a focused line edit or text control also counts, so e.g. text selected in the
    // host box enables Cut/Copy.
    c.textSelected = c.textSelected || hasSelectedText(focus);
    // Copy is also offered when focus is in the remote directory box or the log view, whether or
    // not text is selected there.
    c.copyFocus = isInside(focus, m_panels->remoteDirBox()) || isInside(focus, m_panels->logView());
    c.clipboardHasText = m_clipboardHasText;
    c.clipboardHasFiles = m_clipboardHasFiles;
    return c;
}

void TMainForm::syncViewChecks()
{
    // Explorer has both a menu item and a toolbar button, so both get the same check mark.
    const std::pair<const char *, DockPanels::Panel> items[] = {
        {"mFTPDir", DockPanels::RemoteServer},         {"mFTPLog", DockPanels::Log},
        {"mExplorer", DockPanels::Explorer},           {"dxExplorer", DockPanels::Explorer},
        {"mTransferQueue", DockPanels::TransferQueue}, {"mBrowser", DockPanels::Browser},
    };
    for (const auto &[name, panel] : items)
        action(QLatin1String(name))->setChecked(m_panels->isShown(panel));
    m_menus->syncToolBarToggles();
}

void TMainForm::watchFocus(QWidget *now)
{
    // Cut and Copy follow the selection of the focused one-line box.
    if (m_watchedEdit)
        disconnect(m_watchedEdit, &QLineEdit::selectionChanged, this, &TMainForm::EnableCommands);
    // qobject_cast of a null or non-line-edit widget gives null, so nothing is followed then.
    // m_watchedEdit is a QPointer, so a destroyed edit reads as null and is not disconnected
    // above.
    m_watchedEdit = qobject_cast<QLineEdit *>(now);
    if (m_watchedEdit)
        connect(m_watchedEdit, &QLineEdit::selectionChanged, this, &TMainForm::EnableCommands);
    EnableCommands();
}

void TMainForm::clipboardChanged()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Empty clipboard text counts as no text, so Paste is not offered for it; mimeData() may be
    // null.
    m_clipboardHasText = data && data->hasText() && !data->text().isEmpty();
    m_clipboardHasFiles = data && data->hasUrls();
    EnableCommands();
}

void TMainForm::SaveMessage()
{
    m_statusBar->saveMessage();
}

void TMainForm::RestoreMessage()
{
    m_statusBar->restoreMessage();
}

QRect TMainForm::clientArea() const
{
    // The top edge lies below the menu bar and below every visible top-area toolbar; side and
    // bottom toolbars are not subtracted.
    int top = menuBar()->isVisible() ? menuBar()->geometry().bottom() + 1 : 0;
    for (const QToolBar *bar : m_menus->toolBars())
        if (bar->isVisible() && toolBarArea(const_cast<QToolBar *>(bar)) == Qt::TopToolBarArea)
            top = qMax(top, bar->geometry().bottom() + 1);
    // Example: menu bar ending at 21 and a toolbar ending at 49 give top 50; a status bar at 716
    // in a 736-high window gives a height of 666.
    const int bottom = m_statusBar->isVisible() ? m_statusBar->geometry().top() : height();
    // qMax keeps the height at zero rather than negative when the window is squeezed smaller than
    // its bars.
    return QRect(0, top, width(), qMax(bottom - top, 0));
}

void TMainForm::FormResize()
{
    m_connecting->centreIn(clientArea());
    m_statusBar->fitToWidth(width());
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

// --- Handlers -------------------------------------------------------------------------------

void TMainForm::OpenFiles(const QStringList &files)
{
    // The names are recorded even while no documents subsystem is set, and repeats are kept.
    m_openedFiles += files;
    route(m_subsystems.documents, &DocumentManager::OpenLocalFiles, files);
}

void TMainForm::mNewClick()
{
    // Like the other one-line handlers, this does nothing while its subsystem is unset.
    route(m_subsystems.documents, &DocumentManager::NewDocument);
}
void TMainForm::mOpenClick()
{
    route(m_subsystems.documents, &DocumentManager::OpenCommand);
}
void TMainForm::mSaveClick()
{
    route(m_subsystems.saving, &DocumentSaving::Save);
}
void TMainForm::mSaveAsClick()
{
    route(m_subsystems.saving, &DocumentSaving::SaveAs);
}
void TMainForm::mSaveAllClick()
{
    route(m_subsystems.saving, &DocumentSaving::SaveAll);
}
void TMainForm::mCloseClick()
{
    route(m_subsystems.saving, &DocumentSaving::Close);
}
void TMainForm::mCloseAllClick()
{
    route(m_subsystems.saving, &DocumentSaving::CloseAll);
}
void TMainForm::mDownloadClick()
{
    route(m_subsystems.transfers, &Transfers::Download);
}
void TMainForm::mUploadClick()
{
    route(m_subsystems.transfers, &Transfers::Upload);
}
void TMainForm::mPrintClick()
{
    route(m_subsystems.documents, &DocumentManager::Print);
}
void TMainForm::mHTMLPreviewClick()
{
    route(m_subsystems.documents, &DocumentManager::PreviewHTML);
}
void TMainForm::mExitClick()
{
    close();
}

void TMainForm::mUndoClick()
{
    route(m_subsystems.documents, &DocumentManager::Undo);
}
void TMainForm::mRedoClick()
{
    route(m_subsystems.documents, &DocumentManager::Redo);
}
// Copy, Cut and Paste go to the Explorer's files or the remote list when they have the focus,
// otherwise to the focused control.
void TMainForm::mCutClick()
{
    // Cut() returning false means no file list had the focus, so the focused text control handles
    // it. With no transfers subsystem the text control always handles it.
    if (!m_subsystems.transfers || !m_subsystems.transfers->Cut())
        invokeOnFocus("cut");
}
void TMainForm::mCopyClick()
{
    if (!m_subsystems.transfers || !m_subsystems.transfers->Copy())
        invokeOnFocus("copy");
}
void TMainForm::mPasteClick()
{
    if (!m_subsystems.transfers || !m_subsystems.transfers->Paste())
        invokeOnFocus("paste");
}
void TMainForm::mDeleteClick()
{
    // The Scintilla editor is recognised by class name. A line edit deletes its selection, or the
    // character right of the cursor. Any other widget ignores the command.
    if (QApplication::focusWidget() && QApplication::focusWidget()->inherits("QsciScintilla"))
        route(m_subsystems.documents, &DocumentManager::Delete);
    else if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        edit->del();
}
void TMainForm::mFindClick()
{
    route(m_subsystems.search, &TextSearch::Find);
}

void TMainForm::mSearchAgainClick()
{
    route(m_subsystems.search, &TextSearch::SearchAgain);
}

void TMainForm::mReplaceClick()
{
    route(m_subsystems.search, &TextSearch::Replace);
}
void TMainForm::mGotoLineClick()
{
    route(m_subsystems.documents, &DocumentManager::GotoLine);
}
void TMainForm::mMatchBracketClick()
{
    route(m_subsystems.documents, &DocumentManager::MatchBracket);
}
void TMainForm::mSyntaxSelClick()
{
    // sender() is null when this is called directly rather than by a signal; an empty syntax name
    // is then passed.
    const auto *item = qobject_cast<QAction *>(sender());
    route(m_subsystems.documents, &DocumentManager::SyntaxSelect, item ? item->text() : QString());
}
void TMainForm::mLBWindowsClick()
{
    route(m_subsystems.documents, &DocumentManager::LineBreaksWindows);
}
void TMainForm::mLBUNIXClick()
{
    route(m_subsystems.documents, &DocumentManager::LineBreaksUnix);
}
void TMainForm::mLBMacClick()
{
    route(m_subsystems.documents, &DocumentManager::LineBreaksMac);
}
void TMainForm::mSelectAllClick()
{
    // The remote list takes Select All only when it has the focus; otherwise the focused control
    // gets selectAll.
    if (m_subsystems.remote && m_subsystems.remote->FocusedRemoteList())
        m_subsystems.remote->SelectAll();
    else
        invokeOnFocus("selectAll");
}
void TMainForm::dxWordWrapClick()
{
    route(m_subsystems.documents, &DocumentManager::ToggleWordWrap);
}

void TMainForm::mToolbarGeneralClick()
{
    // Toolbars are toggled by their bar name, not by the action that was clicked.
    m_menus->toggleToolBar(QStringLiteral("Default"));
}
void TMainForm::mToolbarFTPClick()
{
    m_menus->toggleToolBar(QStringLiteral("FTP"));
}
void TMainForm::mToolbarSearchClick()
{
    m_menus->toggleToolBar(QStringLiteral("Search"));
}
void TMainForm::mFTPDirClick()
{
    m_panels->toggle(DockPanels::RemoteServer);
}
void TMainForm::mFTPLogClick()
{
    m_panels->toggle(DockPanels::Log);
}
void TMainForm::mExplorerClick()
{
    m_panels->toggle(DockPanels::Explorer);
}
void TMainForm::mTransferQueueClick()
{
    m_panels->toggle(DockPanels::TransferQueue);
}
void TMainForm::mBrowserClick()
{
    m_panels->toggle(DockPanels::Browser);
}
void TMainForm::mGoEditorClick()
{
    m_panels->focusPanel(DockPanels::Editor);
}
void TMainForm::mGoRemoteClick()
{
    m_panels->focusPanel(DockPanels::RemoteServer);
}
void TMainForm::mGoExplorerClick()
{
    m_panels->focusPanel(DockPanels::Explorer);
}
void TMainForm::mGoLogClick()
{
    m_panels->focusPanel(DockPanels::Log);
}
void TMainForm::mGoQueueClick()
{
    m_panels->focusPanel(DockPanels::TransferQueue);
}
void TMainForm::mGoBrowserClick()
{
    m_panels->focusPanel(DockPanels::Browser);
}
void TMainForm::mExternalBrowserClick()
{
    route(m_subsystems.window, &WindowCommands::OpenInExternalBrowser);
}

void TMainForm::mConnectClick()
{
    route(m_subsystems.connection, &ConnectionController::ConnectCommand);
}
void TMainForm::mDisconnectClick()
{
    route(m_subsystems.connection, &ConnectionController::DisconnectCommand);
}
void TMainForm::mAbortClick()
{
    route(m_subsystems.connection, &ConnectionController::AbortCommand);
}
void TMainForm::mFTPDeleteClick()
{
    route(m_subsystems.remoteOperations, &RemoteOperations::Delete);
}
void TMainForm::mMoveClick()
{
    route(m_subsystems.remoteOperations, &RemoteOperations::Move);
}
void TMainForm::mRenameClick()
{
    route(m_subsystems.remoteOperations, &RemoteOperations::Rename);
}
void TMainForm::mChangeDirClick()
{
    route(m_subsystems.remote, &RemoteBrowser::ChangeDirectory);
}
void TMainForm::mMakeDirClick()
{
    route(m_subsystems.remoteOperations, &RemoteOperations::MakeDirectory);
}
void TMainForm::mBookmarkDirClick()
{
    route(m_subsystems.window, &WindowCommands::BookmarkDirectory);
}
void TMainForm::mTransferAutoClick()
{
    route(m_subsystems.transfers, &Transfers::mTransferAutoClick);
}
void TMainForm::mTransferASCIIClick()
{
    route(m_subsystems.transfers, &Transfers::mTransferASCIIClick);
}
void TMainForm::mTransferBinaryClick()
{
    route(m_subsystems.transfers, &Transfers::mTransferBinaryClick);
}
void TMainForm::mAddToSiteManagerClick()
{
    route(m_subsystems.window, &WindowCommands::AddToSiteManager);
}
void TMainForm::popUnlockClick()
{
    route(m_subsystems.locks, &TeamLocks::UnlockEntry);
}
void TMainForm::mPropertiesClick()
{
    route(m_subsystems.remoteOperations, &RemoteOperations::Properties);
}
void TMainForm::dxCdUpClick()
{
    route(m_subsystems.remote, &RemoteBrowser::CdUp);
}

void TMainForm::mPopEditOptionsClick()
{
    route(m_subsystems.editorOptions, &TEditorOptions::EditorProperties);
}

void TMainForm::MRUClick(const QString &entry)
{
    // The template arguments are given explicitly because Args would otherwise deduce as const
    // QString & from the method and as QString from entry, and the two clash.
    route<RecentFiles, const QString &>(m_subsystems.recentFiles, &RecentFiles::MRUClick, entry);
}
void TMainForm::mSiteManagerClick()
{
    route(m_subsystems.window, &WindowCommands::SiteManager);
}
void TMainForm::mOptionsClick()
{
    route(m_subsystems.window, &WindowCommands::Options);
}
void TMainForm::mTabs2SpacesClick()
{
    route(m_subsystems.documents, &DocumentManager::ConvertTabsToSpaces);
}

void TMainForm::mDocumentationClick()
{
    route(m_subsystems.window, &WindowCommands::Documentation);
}
void TMainForm::mCheckUpdateClick()
{
    route(m_subsystems.update, &WebUpdate::CheckForUpdate, false);
}
void TMainForm::mReportProblemClick()
{
    route(m_subsystems.window, &WindowCommands::ReportProblem);
}
void TMainForm::mAboutClick()
{
    // The About box needs no subsystem, so it works in a bare frame too.
    TAboutDlg::Execute(m_version, this);
}

// --- Menus on opening -----------------------------------------------------------------------

void TMainForm::mFileClick()
{
    // The File, Edit and FTP menus re-judge their items on opening; View only needs its check
    // marks.
    EnableCommands();
}
void TMainForm::mEditClick()
{
    EnableCommands();
}
void TMainForm::mViewClick()
{
    syncViewChecks();
}
void TMainForm::mFTPClick()
{
    EnableCommands();
}

void TMainForm::mLinebreaksClick()
{
    // No active document gives lbUnknown, which leaves all three items unchecked; a Unix document
    // checks only mLBUNIX.
    const LineBreakStyle style =
        m_state.activeDocument ? m_state.activeDocument->LineBreaks : lbUnknown;
    action(QStringLiteral("mLBWindows"))->setChecked(style == lbWindows);
    action(QStringLiteral("mLBUNIX"))->setChecked(style == lbUnix);
    action(QStringLiteral("mLBMac"))->setChecked(style == lbMac);
}

void TMainForm::mSyntaxHighlightingClick()
{
    const QMenu *menu = m_menus->menu(QStringLiteral("mSyntaxHighlighting"));
    // A missing menu yields an empty action list rather than a null dereference.
    route(m_subsystems.documents, &DocumentManager::SyntaxMenuOpening,
          menu ? menu->actions() : QList<QAction *>());
}
