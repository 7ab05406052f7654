/*
 * Builds the main window's menu bar, its submenus and three toolbars once, in the constructor, and
 * records every action, menu, toolbar and toolbar toggle in name-keyed hashes so other code finds
 * them by objectName. Menu items and menus enter the hashes only through add() and addMenu().
 * button() makes actions that belong to no menu, and toolbars later pull actions back out by name
 * through action(). Because toolbar buttons copy icons from menu items and each toolbar looks up
 * its View > Toolbars toggle, the constructor's build order matters. After construction, the
 * public lookups, toolbar toggling and applyStates only read these hashes or change the objects in
 * them.
 */
#include "app/mainmenus.h"

#include "app/hostbox.h"
#include "app/imagelist.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {

using Keys = QList<QKeySequence>;

// Wraps one key combination so the brace-initialised shortcut lists read alike, e.g. {key(Qt::CTRL
// | Qt::Key_N)}.
QKeySequence key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// Hands ImageList::command both a theme icon name and a QStyle standard pixmap, so each call site
// states the fallback next to the name.
QIcon themed(const char *name, QStyle::StandardPixmap fallback)
{
    return ImageList::command(name, fallback);
}

} // namespace

// The order is a precondition. buildToolButtons reads menu items' icons through action(), and
// buildToolBars looks up the dx buttons and the mToolbar* toggles made in buildViewMenu. Those
// names must already be registered, because the lookups are used without a null check.
MainMenus::MainMenus(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    buildFileMenu();
    buildEditMenu();
    buildViewMenu();
    buildFtpMenu();
    buildToolsMenu();
    buildHelpMenu();
    buildToolButtons();
    buildToolBars();
}

// The action is parented to the window, not to the menu, so it lives as long as the window whether
// or not a menu shows it. A null menu only registers it. Inserting under a name already present
// replaces the earlier hash entry. With several shortcuts, Qt treats the first as the primary one
// shown in the menu.
QAction *MainMenus::add(QMenu *menu, const char *name, const QString &text, const Keys &shortcuts,
                        const QIcon &icon)
{
    auto *action = new QAction(icon, text, m_window);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(shortcuts);
    if (menu)
        menu->addAction(action);
    m_actions.insert(action->objectName(), action);
    return action;
}

// Toolbar-only action: no menu and no shortcuts, with the caption as its tooltip. Callers may
// overwrite the tooltip afterwards, as dxCdUp does.
QAction *MainMenus::button(const char *name, const QString &text, const QIcon &icon)
{
    QAction *action = add(nullptr, name, text, {}, icon);
    action->setToolTip(text);
    return action;
}

// A null parent puts the menu on the menu bar. The menu and its menuAction get the same name, and
// the menuAction is also stored in m_actions, so action("mEdit") or applyStates can enable or
// disable a whole menu by name.
QMenu *MainMenus::addMenu(QMenu *parent, const char *name, const QString &title)
{
    QMenu *menu = parent ? parent->addMenu(title) : m_window->menuBar()->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    m_menus.insert(menu->objectName(), menu);
    m_actions.insert(menu->objectName(), menu->menuAction());
    return menu;
}

void MainMenus::buildFileMenu()
{
    QMenu *m = addMenu(nullptr, "mFile", tr("&File"));
    add(m, "mNew", tr("&New"), {key(Qt::CTRL | Qt::Key_N)},
        themed("document-new", QStyle::SP_FileIcon));
    add(m, "mOpen", tr("&Open..."), {key(Qt::CTRL | Qt::Key_O)},
        themed("document-open", QStyle::SP_DialogOpenButton));
    add(m, "mSave", tr("&Save"), {key(Qt::CTRL | Qt::Key_S)},
        themed("document-save", QStyle::SP_DialogSaveButton));
    // F12 comes first, so it is the shortcut the menu shows; Ctrl+Shift+S also triggers Save As.
    add(m, "mSaveAs", tr("Save &As..."),
        {key(QKeyCombination(Qt::Key_F12)), key(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        themed("document-save-as", QStyle::SP_DialogSaveButton));
    add(m, "mSaveAll", tr("Sa&ve All"), {key(Qt::CTRL | Qt::ALT | Qt::Key_S)}, {});
    add(m, "mClose", tr("&Close"), {key(Qt::CTRL | Qt::Key_W)},
        themed("window-close", QStyle::SP_DialogCloseButton));
    add(m, "mCloseAll", tr("C&lose All"), {key(Qt::CTRL | Qt::ALT | Qt::Key_W)}, {});
    m->addSeparator();
    add(m, "mDownload", tr("&Download"), {key(Qt::CTRL | Qt::Key_D)},
        themed("go-down", QStyle::SP_ArrowDown));
    add(m, "mUpload", tr("&Upload Local File"), {key(Qt::CTRL | Qt::Key_U)},
        themed("go-up", QStyle::SP_ArrowUp));
    m->addSeparator();
    add(m, "mPrint", tr("&Print..."), {key(Qt::CTRL | Qt::Key_P)},
        themed("document-print", QStyle::SP_FileDialogContentsView));
    add(m, "mPreview", tr("Preview &HTML"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        themed("web-browser", QStyle::SP_FileDialogInfoView));
    m->addSeparator();
    // Created empty; only the submenu itself is registered, under "mRecentfiles".
    addMenu(m, "mRecentfiles", tr("Recently used files"));
    m->addSeparator();
    add(m, "mExit", tr("E&xit"), {key(Qt::CTRL | Qt::Key_Q)},
        themed("application-exit", QStyle::SP_DialogCloseButton));
}

void MainMenus::buildEditMenu()
{
    QMenu *m = addMenu(nullptr, "mEdit", tr("&Edit"));
    add(m, "mUndo", tr("&Undo"), {key(Qt::CTRL | Qt::Key_Z)},
        themed("edit-undo", QStyle::SP_ArrowBack));
    add(m, "mRedo", tr("R&edo"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        themed("edit-redo", QStyle::SP_ArrowForward));
    m->addSeparator();
    add(m, "mCut", tr("Cu&t"), {key(Qt::CTRL | Qt::Key_X)},
        themed("edit-cut", QStyle::SP_TrashIcon));
    add(m, "mCopy", tr("&Copy"), {key(Qt::CTRL | Qt::Key_C)},
        themed("edit-copy", QStyle::SP_FileIcon));
    add(m, "mPaste", tr("&Paste"), {key(Qt::CTRL | Qt::Key_V)},
        themed("edit-paste", QStyle::SP_DialogApplyButton));
    add(m, "mDelete", tr("&Delete"), {key(Qt::CTRL | Qt::Key_Delete)},
        themed("edit-delete", QStyle::SP_TrashIcon));
    m->addSeparator();
    add(m, "mFind", tr("&Find..."), {key(Qt::CTRL | Qt::Key_F)},
        themed("edit-find", QStyle::SP_FileDialogContentsView));
    add(m, "mSearchAgain", tr("Search &Again"), {key(QKeyCombination(Qt::Key_F3))}, {});
    // Two shortcuts, Ctrl+R and Ctrl+H, trigger the same Replace action.
    add(m, "mReplace", tr("&Replace..."), {key(Qt::CTRL | Qt::Key_R), key(Qt::CTRL | Qt::Key_H)},
        themed("edit-find-replace", QStyle::SP_FileDialogDetailedView));
    add(m, "mGotoLine", tr("&Go to Line number"), {key(Qt::CTRL | Qt::Key_G)},
        themed("go-jump", QStyle::SP_ArrowRight));
    add(m, "mMatchBracket", tr("Match &Bracket"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_M)}, {});
    m->addSeparator();
    QMenu *syntax = addMenu(m, "mSyntaxHighlighting", tr("&Syntax Highlighting"));
    // The Syntax Highlighting submenu gets only its checkable "None" item here.
    add(syntax, "mSyntaxNone", tr("None"), {}, {})->setCheckable(true);
    QMenu *breaks = addMenu(m, "mLinebreaks", tr("&Linebreaks"));
    // Unlike the transfer modes, these three checkable items share no QActionGroup, so checking
    // one leaves the others' state as it was; each state is set by name.
    for (auto [name, text] : {std::pair{"mLBWindows", tr("Windows/DOS")},
                              std::pair{"mLBUNIX", tr("UNIX")}, std::pair{"mLBMac", tr("Mac")}})
        add(breaks, name, text, {}, {})->setCheckable(true);
    m->addSeparator();
    add(m, "mSelectAll", tr("Select &All"), {key(Qt::CTRL | Qt::Key_A)},
        themed("edit-select-all", QStyle::SP_FileDialogListView));
}

void MainMenus::buildViewMenu()
{
    QMenu *m = addMenu(nullptr, "mView", tr("&View"));
    QMenu *bars = addMenu(m, "mToolbars", tr("&Toolbars"));
    // These checkable items become the bars' toggles: addToolBar checks each one and keeps it in
    // step with its bar's visibility.
    for (auto [name, text] :
         {std::pair{"mToolbarGeneral", tr("General")}, std::pair{"mToolbarFTP", tr("FTP")},
          std::pair{"mToolbarSearch", tr("&Search && Replace")}})
        add(bars, name, text, {}, {})->setCheckable(true);
    m->addSeparator();
    add(m, "mFTPDir", tr("FTP &Directory"), {key(QKeyCombination(Qt::Key_F7))}, {})
        ->setCheckable(true);
    add(m, "mFTPLog", tr("FTP &Log"), {key(QKeyCombination(Qt::Key_F8))}, {})->setCheckable(true);
    add(m, "mExplorer", tr("&Explorer"), {key(QKeyCombination(Qt::Key_F9))}, {})
        ->setCheckable(true);
    add(m, "mTransferQueue", tr("&Transfer Queue"), {key(QKeyCombination(Qt::Key_F10))}, {})
        ->setCheckable(true);
    add(m, "mBrowser", tr("Browser"), {}, {})->setCheckable(true);
    add(m, "mExternalBrowser", tr("Open in External Bro&wser"), {},
        themed("web-browser", QStyle::SP_FileDialogInfoView));
    // The keyboard's way into each panel and back to the text; application-wide, so a
    // floating panel answers them too.
    m->addSeparator();
    QMenu *go = addMenu(m, "mGoTo", tr("&Go to Panel"));
    // Each tuple gives a name, a caption and a digit key, so the six items get Ctrl+0 to Ctrl+5 in
    // this order.
    for (auto [name, text, digit] : {std::tuple{"mGoEditor", tr("&Editor"), Qt::Key_0},
                                     std::tuple{"mGoRemote", tr("FTP &Directory"), Qt::Key_1},
                                     std::tuple{"mGoExplorer", tr("E&xplorer"), Qt::Key_2},
                                     std::tuple{"mGoLog", tr("FTP &Log"), Qt::Key_3},
                                     std::tuple{"mGoQueue", tr("&Transfer Queue"), Qt::Key_4},
                                     std::tuple{"mGoBrowser", tr("&Browser"), Qt::Key_5}})
        add(go, name, text, {key(Qt::CTRL | digit)}, {})
            ->setShortcutContext(Qt::ApplicationShortcut);
}

void MainMenus::buildFtpMenu()
{
    QMenu *m = addMenu(nullptr, "mFTP", tr("FT&P"));
    add(m, "mConnect", tr("&Connect"), {},
        themed("network-transmit-receive", QStyle::SP_DriveNetIcon));
    add(m, "mDisconnect", tr("&Disconnect"), {},
        themed("network-offline", QStyle::SP_DialogCancelButton));
    add(m, "mAbort", tr("&Abort"), {}, themed("process-stop", QStyle::SP_BrowserStop));
    m->addSeparator();
    add(m, "mFTPDelete", tr("De&lete"), {}, themed("edit-delete", QStyle::SP_TrashIcon));
    add(m, "mMove", tr("M&ove"), {}, {});
    add(m, "mRename", tr("&Rename"), {}, {});
    m->addSeparator();
    add(m, "mChangeDir", tr("Chan&ge Directory"), {}, {});
    add(m, "mMakeDir", tr("&Make Directory"), {key(Qt::CTRL | Qt::Key_M)},
        themed("folder-new", QStyle::SP_FileDialogNewFolder));
    add(m, "mBookmarkDir", tr("&Bookmark Directory"), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
        themed("bookmark-new", QStyle::SP_DirLinkIcon));
    QMenu *mode = addMenu(m, "mTransferMode", tr("&Transfer Mode"));
    // A QActionGroup is exclusive by default, so checking one transfer mode unchecks the other
    // two. The group is parented to the submenu.
    auto *group = new QActionGroup(mode);
    for (auto [name, text] :
         {std::pair{"mTransferAuto", tr("&Auto")}, std::pair{"mTransferASCII", tr("A&SCII")},
          std::pair{"mTransferBinary", tr("&Binary")}}) {
        QAction *item = add(mode, name, text, {}, {});
        item->setCheckable(true);
        group->addAction(item);
    }
    // Auto is the starting mode. The loop keeps no handle to its items, so it is fetched by name.
    action(QStringLiteral("mTransferAuto"))->setChecked(true);
    m->addSeparator();
    add(m, "mAddToSiteManager", tr("Add to SiteManager"), {}, {});
    add(m, "mProperties", tr("&Properties..."), {},
        themed("document-properties", QStyle::SP_FileDialogInfoView));
}

void MainMenus::buildToolsMenu()
{
    QMenu *m = addMenu(nullptr, "mTools", tr("&Tools"));
    // Alt+Return opens the editor properties.
    add(m, "mEditorProperties", tr("Editor &Properties..."), {key(Qt::ALT | Qt::Key_Return)},
        themed("preferences-desktop-font", QStyle::SP_FileDialogDetailedView));
    add(m, "mSiteManager", tr("Site&Manager..."), {key(QKeyCombination(Qt::Key_F6))},
        themed("network-server", QStyle::SP_DriveNetIcon));
    add(m, "mOptions", tr("&Options..."), {key(QKeyCombination(Qt::Key_F11))},
        themed("preferences-system", QStyle::SP_ComputerIcon));
    m->addSeparator();
    add(m, "mConvertTabs", tr("&Convert Tabs to Spaces"), {}, {});
}

void MainMenus::buildHelpMenu()
{
    QMenu *m = addMenu(nullptr, "mHelp", tr("&Help"));
    add(m, "mDocumentation", tr("&Documentation"), {key(QKeyCombination(Qt::Key_F1))},
        themed("help-contents", QStyle::SP_DialogHelpButton));
    add(m, "mCheckUpdate", tr("Check for Update"), {},
        themed("system-software-update", QStyle::SP_BrowserReload));
    add(m, "mReportProblem", tr("Request feature / Report problem"), {},
        themed("mail-send", QStyle::SP_MessageBoxInformation));
    m->addSeparator();
    add(m, "mAbout", tr("&About..."), {}, themed("help-about", QStyle::SP_MessageBoxInformation));
}

// Toolbar buttons carry no shortcuts: the menu items hold them, and one key must not belong to
// two actions.
void MainMenus::buildToolButtons()
{
    // Each button takes the menu item's icon but a shorter caption and no shortcut. The item named
    // by `item` must already exist, because its icon is read without a null check.
    const auto same = [this](const char *button, const char *item, const QString &text) {
        return this->button(button, text, action(QLatin1String(item))->icon());
    };
    same("dxNew", "mNew", tr("New"));
    same("dxOpen", "mOpen", tr("Open"));
    same("dxSave", "mSave", tr("Save"));
    same("dxPrint", "mPrint", tr("Print"));
    same("dxUndo", "mUndo", tr("Undo"));
    same("dxRedo", "mRedo", tr("Redo"));
    same("dxCut", "mCut", tr("Cut"));
    same("dxCopy", "mCopy", tr("Copy"));
    same("dxPaste", "mPaste", tr("Paste"));
    same("dxEditorProperties", "mEditorProperties", tr("Editor Properties"));
    // Word wrap has no menu item, so it gets its own icon and is made checkable here.
    button("dxWordWrap", tr("Word wrap"),
           themed("format-justify-fill", QStyle::SP_ToolBarHorizontalExtensionButton))
        ->setCheckable(true);
    same("dxSiteManager", "mSiteManager", tr("SiteManager"));
    same("dxOptions", "mOptions", tr("Options"));
    same("dxDocumentation", "mDocumentation", tr("Documentation"));
    same("dxConnect", "mConnect", tr("Connect"));
    same("dxDisconnect", "mDisconnect", tr("Disconnect"));
    same("dxAbort", "mAbort", tr("Abort"));
    same("dxDownload", "mDownload", tr("Download"));
    same("dxUpload", "mUpload", tr("Upload"));
    // Replaces the tooltip that button() set to the caption with a longer description.
    button("dxCdUp", tr("CD UP"), themed("go-up", QStyle::SP_FileDialogToParent))
        ->setToolTip(tr("Change to the parent directory"));
    // mSearchAgain was created without an icon, so this button gets one of its own instead of
    // copying it.
    button("dxSearchAgain", tr("Search Again"),
           themed("edit-find", QStyle::SP_FileDialogContentsView));
    same("dxReplace", "mReplace", tr("Replace"));
    same("dxGotoLine", "mGotoLine", tr("Goto Line Number"));
    // Buttons kept off the bars by default (a customised bar may show them).
    same("dxSaveAs", "mSaveAs", tr("Save As"));
    same("dxClose", "mClose", tr("Close"));
    same("dxCloseAll", "mCloseAll", tr("Close All"));
    same("dxPreview", "mPreview", tr("Preview"));
    button("dxExplorer", tr("Explorer"), themed("system-file-manager", QStyle::SP_DirIcon))
        ->setCheckable(true);
}

// Adds the named buttons; a null name is a separator.
void MainMenus::addItems(QToolBar *bar, const QList<const char *> &items)
{
    // Each non-null name is looked up in m_actions, so a button must have been created under that
    // name before the bar lists it.
    for (const char *item : items) {
        if (!item)
            bar->addSeparator();
        else
            bar->addAction(action(QLatin1String(item)));
    }
}

// The objectName is set to the bar name so QMainWindow::saveState and restoreState can identify
// the bar, and the toolBar() lookups use the same key. The toggle is checked at once because a new
// bar starts visible. After that, visibilityChanged keeps the toggle following the bar whether the
// user or a restored layout hides it.
QToolBar *MainMenus::addToolBar(const char *barName, const QString &title, const char *toggleName,
                                const QList<const char *> &items)
{
    QToolBar *bar = m_window->addToolBar(title);
    bar->setObjectName(QLatin1String(barName));
    bar->setIconSize(QSize(20, 20));
    addItems(bar, items);
    m_toolBars.insert(bar->objectName(), bar);
    QAction *toggle = action(QLatin1String(toggleName));
    m_toolBarToggles.insert(bar->objectName(), toggle);
    toggle->setChecked(true);
    connect(bar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
    return bar;
}

void MainMenus::buildToolBars()
{
    // The General bar; each nullptr in the list becomes a separator.
    addToolBar("Default", tr("General"), "mToolbarGeneral",
               {"dxNew", "dxOpen", "dxSave", "dxPrint", nullptr, "dxUndo", "dxRedo", nullptr,
                "dxCut", "dxCopy", "dxPaste", nullptr, "dxEditorProperties", "dxWordWrap",
                "dxSiteManager", "dxOptions", nullptr, "dxDocumentation"});
    // The Search bar is added before the break, so it shares the first row with General.
    buildSearchBar();
    // The connection bar, with its Host and User boxes, gets a row of its own.
    m_window->addToolBarBreak();
    buildFtpBar();
}

void MainMenus::buildFtpBar()
{
    // Starts with the connection buttons and a separator; the Host and User boxes are appended
    // after them.
    QToolBar *ftp = addToolBar("FTP", tr("FTP"), "mToolbarFTP",
                               {"dxConnect", "dxDisconnect", "dxAbort", nullptr});
    m_hostBox = new HostBox(ftp);
    m_hostBox->setObjectName(QStringLiteral("dxHost"));
    m_hostBox->setToolTip(tr("Host"));
    // addWidget returns the action that stands for the widget on the bar. It gets the widget's
    // name, but unlike dxFindHistory it is not stored in m_actions.
    ftp->addWidget(m_hostBox)->setObjectName(QStringLiteral("dxHost"));
    m_userBox = new QLineEdit(ftp);
    m_userBox->setObjectName(QStringLiteral("dxUser"));
    m_userBox->setPlaceholderText(tr("User"));
    m_userBox->setToolTip(tr("User"));
    m_userBox->setFixedWidth(110);
    ftp->addWidget(m_userBox)->setObjectName(QStringLiteral("dxUser"));
    addItems(ftp, {nullptr, "dxDownload", "dxUpload", nullptr, "dxCdUp"});
    // widgetForAction gives the bar's button for an action. The qobject_cast skips any action
    // whose widget is not a QToolButton. These five show their caption beside the icon.
    for (const char *name : {"dxConnect", "dxDisconnect", "dxDownload", "dxUpload", "dxCdUp"})
        if (auto *button =
                qobject_cast<QToolButton *>(ftp->widgetForAction(action(QLatin1String(name)))))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void MainMenus::buildSearchBar()
{
    QToolBar *search = addToolBar("Search", tr("Search"), "mToolbarSearch", {});
    m_findHistory = new QComboBox(search);
    m_findHistory->setObjectName(QStringLiteral("dxFindHistory"));
    m_findHistory->setEditable(true);
    // NoInsert keeps text typed into the box from being added to its list by the combo box itself.
    m_findHistory->setInsertPolicy(QComboBox::NoInsert);
    m_findHistory->setFixedWidth(160);
    m_findHistory->lineEdit()->setPlaceholderText(tr("Find History"));
    m_findHistory->setToolTip(tr("Find History"));
    QAction *history = search->addWidget(m_findHistory);
    history->setObjectName(QStringLiteral("dxFindHistory"));
    // Registering the widget's action lets action("dxFindHistory") and applyStates reach the
    // history box by name, like any button.
    m_actions.insert(history->objectName(), history);
    addItems(search, {"dxSearchAgain", "dxReplace", "dxGotoLine"});
}

QAction *MainMenus::action(const QString &name) const
{
    // QHash::value returns a null pointer for a name that was never registered.
    return m_actions.value(name);
}

QMenu *MainMenus::menu(const QString &name) const
{
    return m_menus.value(name);
}

QToolBar *MainMenus::toolBar(const QString &barName) const
{
    return m_toolBars.value(barName);
}

QList<QToolBar *> MainMenus::toolBars() const
{
    // A fixed order, Default, FTP, Search, regardless of the hash's iteration order.
    return {toolBar(QStringLiteral("Default")), toolBar(QStringLiteral("FTP")),
            toolBar(QStringLiteral("Search"))};
}

QAction *MainMenus::toolBarToggle(const QString &barName) const
{
    return m_toolBarToggles.value(barName);
}

void MainMenus::toggleToolBar(const QString &barName)
{
    // isHidden reflects only explicit hiding, unlike isVisible, which is also false while the
    // window itself is not shown. So the flip works even before the window appears. The
    // visibilityChanged connection then updates the View item.
    if (QToolBar *bar = toolBar(barName))
        bar->setVisible(bar->isHidden());
}

void MainMenus::syncToolBarToggles()
{
    // The toggle hash and the bar hash use the same keys, both set in addToolBar, so
    // toolBar(it.key()) finds every toggle's bar.
    for (auto it = m_toolBarToggles.cbegin(); it != m_toolBarToggles.cend(); ++it)
        it.value()->setChecked(!toolBar(it.key())->isHidden());
}

void MainMenus::applyStates(const QHash<QString, bool> &enabled,
                            const QHash<QString, bool> &checked)
{
    // Enabled states are applied first, then checked states. Each name is looked up separately, so
    // one hash may name actions the other does not.
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        if (QAction *a = action(it.key()))
            a->setEnabled(it.value());
    for (auto it = checked.cbegin(); it != checked.cend(); ++it)
        if (QAction *a = action(it.key()))
            a->setChecked(it.value());
}
