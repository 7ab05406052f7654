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
#include "remote/remotebrowser.h"
#include "sites/sitemanager.h"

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
    for (const TMyTab *tab : documents.Documents())
        state.anyModified = state.anyModified || documents.IsModified(tab);
    const TMyTab *tab = documents.ActiveDocument();
    if (!tab) {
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
    if (const QsciScintilla *editor = tab->IsImage ? nullptr : tab->Editor) {
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        doc.caretLine = line + 1;
        doc.caretColumn = index + 1;
        doc.canUndo = editor->isUndoAvailable();
        doc.canRedo = editor->isRedoAvailable();
        doc.hasSelection = editor->hasSelectedText();
        doc.wordWrap = editor->wrapMode() != QsciScintilla::WrapNone;
        doc.htmlHighlighter = tab->Highlighter == QLatin1String("SynHTML");
    }
    if (tab->ImageView) {
        doc.imageSize = tab->ImageView->pictureSize();
        doc.zoomPercent = tab->ImageView->zoom();
    }
    state.activeDocument = doc;
}

void wire(const Parts &parts)
{
    TMainForm *form = &parts.form;
    DocumentManager *documents = &parts.documents;
    RemoteBrowser *remote = &parts.remote;
    TSiteManager *sites = &parts.sites;
    TOptionDlg *options = &parts.options;
    const MainWindowSettings *settings = &parts.settings;
    DockPanels *panels = form->panels();

    DocumentManager::Hooks &h = documents->hooks();
    h.hostText = [form] { return form->hostBox()->currentText(); };
    h.historyText = [remote] { return remote->RemoteDirText(); };
    h.currentSite = [sites, settings] {
        const TSite site = sites->currentSite();
        return DocumentSite{
            site.LocalDir,
            site.LocalBackup && !site.LocalDir.isEmpty(),
            site.ServerURL,
            site.ServerRoot,
            site.ServerPreview,
            site.SafeUpload,
            Endpoint::OfSite(site.FTPType, site.Host, site.Port, site.User, settings->FtpPort)};
    };
    h.teamDevelopment = [options] { return options->TeamDev(); };
    h.binaryExtensions = [settings] { return settings->BinaryExtensions; };
    h.remoteHasSelection = [remote] { return remote->selectedCount() > 0; };
    h.openRemoteSelection = [remote] { remote->Open(); };
    h.showEditorPanel = [panels] {
        panels->setShown(DockPanels::Editor, true);
        panels->activate(DockPanels::Editor);
    };
    h.hideServerPanels = [panels] {
        for (auto panel : {DockPanels::RemoteServer, DockPanels::TransferQueue, DockPanels::Log})
            panels->setShown(panel, false);
    };
    h.browserVisible = [panels] { return panels->isShown(DockPanels::Browser); };
    h.browserAddress = [form] { return form->browser()->addressBox()->text(); };
    h.setBrowserAddress = [form](const QString &a) { form->browser()->addressBox()->setText(a); };
    h.loadBrowser = [form] { form->browser()->loadAddress(); };
    h.showInBrowser = [panels, form](const QString &path) {
        panels->activate(DockPanels::Browser);
        form->browser()->navigate(QUrl::fromLocalFile(path).toString());
    };
    h.refresh = [form, documents] {
        fillFrameState(form->frameState(), *documents);
        form->Refresh();
    };
    h.localTabIcon = [] { return ImageList::icon(36); };
    // The pop-up's Close All is an action of its own: the File menu's needs two tabs, this
    // one closes whatever is open, a single tab too.
    auto *popCloseAll = new QAction(QObject::tr("Close &All"), form);
    popCloseAll->setObjectName(QStringLiteral("mPopCloseAll"));
    QObject::connect(popCloseAll, &QAction::triggered, form, &TMainForm::mCloseAllClick);
    h.popupActions = [form, popCloseAll] {
        QList<QAction *> actions{form->action(QStringLiteral("mSave")),
                                 form->action(QStringLiteral("mClose")), popCloseAll,
                                 form->action(QStringLiteral("mEditorProperties"))};
        actions.removeAll(nullptr);
        return actions;
    };
    h.save = [form] { form->mSaveClick(); };

    QObject::connect(documents, &DocumentManager::caretMoved, form, [form, documents] {
        fillFrameState(form->frameState(), *documents);
        form->StatusRefresh();
        form->EnableCommands();
    });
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
            QObject::connect(item, &QAction::triggered, form, &TMainForm::mSyntaxSelClick);
        }
    }
    fillFrameState(form->frameState(), *documents);
}

} // namespace DocumentWiring
