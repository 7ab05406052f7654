/*
 * Builds the window's view of the documents and gives the documents their frame. fillFrameState
 * copies the active tab's record into the frame state, plus the caret, undo, redo, selection and
 * wrap for a text tab, or the size and zoom for an image. Frame forwards each query or command to
 * the form, its dock panels, the remote browser, the site manager or the options. Its documents,
 * transfer display and recent list are set after construction and skipped while null.
 * SavingContext hands the frame's share to Frame and the rest to the form, the connection
 * controller and the site commands, while wire() keeps the frame state current as documents
 * change.
 */
#include "app/documentwiring.h"

#include "app/appsettings.h"
#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/imagelist.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "app/optiondlg.h"
#include "documents/documentmanager.h"
#include "documents/highlighters.h"
#include "documents/imageview.h"
#include "documents/mru.h"
#include "ftp/connectioncontroller.h"
#include "remote/remotebrowser.h"
#include "sites/sitecommands.h"
#include "sites/sitemanager.h"
#include "transfers/transfers.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <Qsci/qsciscintilla.h>
#include <QTabWidget>

namespace DocumentWiring {

void fillFrameState(FrameState &state, const DocumentManager &documents)
{
    state.tabCount = documents.pageControl()->count();
    state.anyModified = false;
    // One modified document is enough; the loop keeps checking the rest but cannot turn the flag
    // back off.
    for (const TMyTab *tab : documents.Documents())
        state.anyModified = state.anyModified || documents.IsModified(tab);
    const TMyTab *tab = documents.ActiveDocument();
    if (!tab) {
        // Cleared rather than left alone, so a closed or non-document tab does not keep showing
        // the previous document's caret or file.
        state.activeDocument.reset();
        return;
    }
    DocumentState doc;
    doc.FileName = tab->FileName;
    doc.RemoteFolder = tab->RemoteFolder;
    doc.LocalFolder = tab->LocalFolder;
    doc.HasFile = tab->HasFile;
    doc.FromServer = tab->FromServer;
    doc.ReadOnlyFile = tab->ReadOnlyFile;
    doc.Modified = documents.IsModified(tab);
    doc.IsImage = tab->IsImage;
    doc.LineBreaks = tab->LineBreaks;
    // An image tab never reads the editor, even if one is set, so the text fields keep their
    // defaults (1:1, nothing to undo).
    if (const QsciScintilla *editor = tab->IsImage ? nullptr : tab->Editor) {
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        doc.caretLine = line + 1;
        doc.caretColumn = index + 1;
        doc.canUndo = editor->isUndoAvailable();
        doc.canRedo = editor->isRedoAvailable();
        doc.hasSelection = editor->hasSelectedText();
        doc.wordWrap = editor->wrapMode() != QsciScintilla::WrapNone;
        // Only a highlighter named exactly "SynHTML" counts as the HTML one.
        doc.htmlHighlighter = tab->Highlighter == QLatin1String("SynHTML");
    }
    // Tested on its own: size and zoom come from any tab that has an image view, whatever IsImage
    // says.
    if (tab->ImageView) {
        doc.imageSize = tab->ImageView->pictureSize();
        doc.zoomPercent = tab->ImageView->zoom();
    }
    state.activeDocument = doc;
}

Frame::Frame(const FrameParts &parts)
    : m_parts(parts)
{
    // The pop-up's Close All is an action of its own: the File menu's needs two tabs, this
    // one closes whatever is open, a single tab too.
    TMainForm *form = &parts.form;
    // The form owns the action, so it lives as long as the window.
    m_popCloseAll = new QAction(QObject::tr("Close &All"), form);
    m_popCloseAll->setObjectName(QStringLiteral("mPopCloseAll"));
    QObject::connect(m_popCloseAll, &QAction::triggered, form, &TMainForm::mCloseAllClick);
}

QString Frame::RemoteDirText() const
{
    return m_parts.remote.RemoteDirText();
}

DocumentSite Frame::CurrentSite() const
{
    const TSite site = m_parts.sites.currentSite();
    return DocumentSite{
        site.LocalDir,
        site.LocalBackup && !site.LocalDir.isEmpty(),
        site.ServerURL,
        site.ServerRoot,
        site.ServerPreview,
        site.SafeUpload,
        Endpoint::OfSite(site.FTPType, site.Host, site.Port, site.User, m_parts.settings.FtpPort)};
}

bool Frame::TeamDevelopment() const
{
    return m_parts.options.TeamDev();
}

QStringList Frame::BinaryExtensions() const
{
    return m_parts.settings.BinaryExtensions;
}

bool Frame::RemoteHasSelection() const
{
    return m_parts.remote.selectedCount() > 0;
}

void Frame::OpenRemoteSelection()
{
    m_parts.remote.Open();
}

void Frame::ShowEditorPanel()
{
    DockPanels *panels = m_parts.form.panels();
    panels->setShown(DockPanels::Editor, true);
    panels->activate(DockPanels::Editor);
}

void Frame::HideServerPanels()
{
    // Only the server-side panels; the Editor, Explorer and Browser keep their state.
    for (auto panel : {DockPanels::RemoteServer, DockPanels::TransferQueue, DockPanels::Log})
        m_parts.form.panels()->setShown(panel, false);
}

bool Frame::BrowserVisible() const
{
    return m_parts.form.panels()->isShown(DockPanels::Browser);
}

QString Frame::BrowserAddress() const
{
    return m_parts.form.browser()->addressBox()->text();
}

void Frame::SetBrowserAddress(const QString &address)
{
    m_parts.form.browser()->addressBox()->setText(address);
}

void Frame::LoadBrowser()
{
    m_parts.form.browser()->loadAddress();
}

void Frame::StartTransferDisplay()
{
    // Does nothing until setTransfers() has joined the transfer display.
    if (m_transfers)
        m_transfers->StartTransferDisplay();
}

void Frame::Refresh()
{
    // Before setDocuments() the state is not refilled; the form refreshes from what it already
    // holds.
    if (m_documents)
        fillFrameState(m_parts.form.frameState(), *m_documents);
    m_parts.form.Refresh();
}

void Frame::ShowInBrowser(const QString &path)
{
    m_parts.form.panels()->activate(DockPanels::Browser);
    // The Browser panel is brought forward first, so the page loads where it can be seen.
    m_parts.form.browser()->navigate(QUrl::fromLocalFile(path).toString());
}

void Frame::AddRecent(const QString &key)
{
    if (m_mru)
        m_mru->AddEntry(key);
}

void Frame::Save()
{
    m_parts.form.mSaveClick();
}

QIcon Frame::LocalTabIcon() const
{
    return ImageList::icon(36);
}

QList<QAction *> Frame::PopupActions() const
{
    TMainForm &form = m_parts.form;
    QList<QAction *> actions{form.action(QStringLiteral("mSave")),
                             form.action(QStringLiteral("mClose")), m_popCloseAll,
                             form.action(QStringLiteral("mEditorProperties"))};
    // Actions the form does not have come back null and are dropped, so the pop-up gets no empty
    // entries.
    actions.removeAll(nullptr);
    return actions;
}

SavingContext::SavingContext(Frame &frame, TMainForm &form, ConnectionController &controller,
                             TSiteCommands &sites)
    : m_frame(frame)
    , m_form(form)
    , m_controller(controller)
    , m_sites(sites)
{}

void SavingContext::RememberMessage()
{
    m_form.SaveMessage();
}

void SavingContext::Reconnect()
{
    m_controller.ConnectCommand();
}

QString SavingContext::SiteFor(const Endpoint &account) const
{
    return m_sites.SiteFor(account);
}

bool SavingContext::SelectSite(const Endpoint &account)
{
    return m_sites.SelectSiteByEndpoint(account);
}

void SavingContext::ConnectToSite()
{
    m_controller.ConnectToCurrentSite();
}

void wire(const Parts &parts)
{
    TMainForm *form = &parts.form;
    DocumentManager *documents = &parts.documents;
    RemoteBrowser *remote = &parts.remote;

    // A caret move can change the selection and undo or redo, so the commands are enabled again as
    // well as the status bar refreshed.
    QObject::connect(documents, &DocumentManager::caretMoved, form, [form, documents] {
        fillFrameState(form->frameState(), *documents);
        form->StatusRefresh();
        form->EnableCommands();
    });
    // A change in the modified state refreshes only the status bar; the command enabling waits for
    // the next caret move or Refresh().
    QObject::connect(documents, &DocumentManager::modifiedChanged, form, [form, documents] {
        fillFrameState(form->frameState(), *documents);
        form->StatusRefresh();
    });
    QObject::connect(remote, &RemoteBrowser::openDocument, documents,
                     &DocumentManager::OpenDocument);

    // One item per highlighter after "None", captioned with its language name.
    if (QMenu *syntax = form->menus()->menu(QStringLiteral("mSyntaxHighlighting"))) {
        for (const HighlighterInfo &info : Highlighters::all()) {
            QAction *item = syntax->addAction(info.languageName);
            item->setCheckable(true);
            // Every item goes to the same handler; the items are checkable but not grouped here.
            QObject::connect(item, &QAction::triggered, form, &TMainForm::mSyntaxSelClick);
        }
    }
    // Filled once at wiring, so the frame shows the tab count and active document before the first
    // signal arrives.
    fillFrameState(form->frameState(), *documents);
}

} // namespace DocumentWiring
