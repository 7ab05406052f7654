// The main window's frame: command enabling, status bar, panel and toolbar toggles, menus and
// toolbars as built, the connecting panel, the icons and the Browser panel, all on the real
// TMainForm offscreen.

#include "app/browserpanel.h"
#include "app/commandenabling.h"
#include "app/connectingpanel.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/imagelist.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "app/mainstatusbar.h"
#include "app/transferstatusbar.h"
#include "common/registry.h"
#include "ftp/logview.h"
#include "tools/about.h"
#include "tools/rsfileversion.h"

#include <memory>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWebEngineView>

// Drives one real TMainForm, built and shown offscreen in initTestCase and shared by every test,
// through command enabling, status bar texts and widths, dock and toolbar toggles, menus, toolbars
// and the Browser panel. Before each test, init puts back a blank FrameState and calls Refresh, so
// each case starts from an empty situation. Tests then change focus, the active panel, the
// clipboard or FrameState and read back action states, panel texts and layout sizes. Many checks
// compare exact pixel figures for the default 1022x736 window, so every test that resizes the
// window sets it back to that size. Q_DECLARE_METATYPE lets CommandContext serve as a QTest data
// column.
Q_DECLARE_METATYPE(CommandContext)

namespace {

// Base situation for the enabling table: the editor panel shown and active, every other field left
// at its default, so each row differs only in the fields it sets after this call.
CommandContext editorContext()
{
    CommandContext c;
    c.editorPanelShown = true;
    c.editorPanelActive = true;
    return c;
}

// The editor context plus one open document tab; the document rows of the table start from here.
CommandContext textDocument()
{
    CommandContext c = editorContext();
    c.documentTab = true;
    c.tabCount = 1;
    return c;
}

// Writes a minimal page whose title and body are both `title` and returns its path, or an empty
// string when the file can't be opened. The browser test waits for these titles to appear as the
// web view's title.
QString writePage(const QTemporaryDir &dir, const QString &name, const QString &title)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("<html><head><title>" + title.toUtf8() + "</title></head><body>" + title.toUtf8() +
               "</body></html>");
    return path;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, so a slot that leaves state
// behind (the web engine, grown status panels) is placed after the tests that need the defaults.
class TestMainFrame : public QObject
{
    Q_OBJECT

private:
    // Read from the compiled-in data before the form is built, since the form's constructor takes
    // it; the About test later looks for its ShortVersion. Being declared before m_form, it is
    // also destroyed after it.
    TrsFileVersion m_version;
    // Held by pointer so the window is created only after initTestCase has set test mode and the
    // application names, and is destroyed explicitly in cleanupTestCase.
    std::unique_ptr<TMainForm> m_form;
    // Lives for the whole run, so the page files, and the news URL handed to the browser, stay
    // valid until the last test.
    QTemporaryDir m_pages;
    QString m_newsPage;

    // Looks an action up by its object name. When the lookup fails, the warning puts the name in
    // the log and the null pointer is still returned.
    QAction *action(const char *name) const
    {
        QAction *a = m_form->action(QLatin1String(name));
        if (!a)
            qWarning("no action %s", name);
        return a;
    }

    DockPanels *panels() const { return m_form->panels(); }

    // Focus changes on a shown window arrive through events, so QTRY waits until the widget really
    // holds focus; the enabling checks that follow depend on which widget has it.
    void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w->hasFocus());
    }

private slots:
    void initTestCase()
    {
        // Test mode moves standard paths to test locations, so settings written by the form stay
        // apart from the user's own; names are set before the form is built.
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setApplicationName(QStringLiteral("Quarnetix"));
        QApplication::setOrganizationName(QStringLiteral("Quarnetix"));
        QVERIFY(m_pages.isValid());
        m_newsPage = writePage(m_pages, QStringLiteral("news.html"), QStringLiteral("News page"));
        QVERIFY(!m_newsPage.isEmpty());
        m_version.ReadCompiledIn();
        m_form = std::make_unique<TMainForm>(m_version);
        // Set before show, so the Browser's address box already holds this URL when the browser
        // test first looks.
        m_form->browser()->setNewsPage(QUrl::fromLocalFile(m_newsPage).toString());
        m_form->show();
        // An active window is needed for focus to land on its widgets in the focus tests.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(m_form->size(), QSize(1022, 736));
        // Worked example of the layout rule: panel 2 gets 1022 - 75 - 65 - 410 = 472 pixels, where
        // 410 is the sum of the fixed panels 3 to 6 (100 + 100 + 70 + 80 = 350) plus 60 more.
        QCOMPARE(m_form->mainStatusBar()->panelWidth(0), 75);
        QCOMPARE(m_form->mainStatusBar()->panelWidth(1), 65);
        QCOMPARE(m_form->mainStatusBar()->panelWidth(2), 1022 - 75 - 65 - 410);
    }

    // The window is destroyed here, while the application object still exists.
    void cleanupTestCase() { m_form.reset(); }

    // Runs before every test function and every data row: a fresh FrameState is assigned through
    // the reference and Refresh pushes it to menus, toolbars and status bar.
    void init()
    {
        m_form->frameState() = FrameState();
        m_form->Refresh();
    }

    // Each row gives a situation, the exact set of governed actions that must be enabled in it,
    // and whether the word wrap button must be checked; any governed action not listed must be
    // disabled.
    void enablingTable_data()
    {
        QTest::addColumn<CommandContext>("context");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("wordWrapPressed");

        // The twenty actions an open text document enables; document rows add their extras to this
        // list.
        const QStringList textDocItems = {"dxPrint",
                                          "mPrint",
                                          "mConvertTabs",
                                          "dxEditorProperties",
                                          "mEditorProperties",
                                          "dxWordWrap",
                                          "dxGotoLine",
                                          "mGotoLine",
                                          "mSelectAll",
                                          "mFind",
                                          "dxFindHistory",
                                          "dxReplace",
                                          "mReplace",
                                          "mClose",
                                          "dxClose",
                                          "mSaveAs",
                                          "dxSaveAs",
                                          "mLinebreaks",
                                          "mSyntaxHighlighting",
                                          "mMatchBracket"};

        // With only the editor shown, not a single governed action is enabled.
        QTest::newRow("nothing open") << editorContext() << QStringList() << false;

        CommandContext c = editorContext();
        c.connected = true;
        QTest::newRow("connected")
            << c << QStringList{"dxCdUp",      "dxUpload",          "mUpload",      "dxDisconnect",
                                "mDisconnect", "mAddToSiteManager", "mBookmarkDir", "mChangeDir",
                                "mMakeDir",    "mTransferMode"}
            << false;

        // A remote selection alone enables the transfer and file commands, but not Select All or
        // Copy, which the next row gets only once the list is focused.
        c = editorContext();
        c.remoteHasSelection = true;
        QTest::newRow("remote selection, list not focused")
            << c << QStringList{"dxDownload", "mDownload",  "mRename",
                                "mMove",      "mFTPDelete", "mProperties"}
            << false;
        // c is not reset here, so this row keeps the remote selection and adds focus on the list.
        c.remoteListFocused = true;
        QTest::newRow("remote selection, list focused")
            << c << QStringList{"dxDownload",  "mDownload",  "mRename", "mMove", "mFTPDelete",
                                "mProperties", "mSelectAll", "dxCopy",  "mCopy"}
            << false;
        // Still accumulating: selection and focus, plus connected and files on the clipboard. The
        // expected 21 names are the 9 of the previous row, the 10 of the connected row, and the 2
        // Paste actions.
        c.connected = true;
        c.clipboardHasFiles = true;
        QTest::newRow("remote list focused, files on the clipboard")
            << c
            << QStringList{"dxDownload",
                           "mDownload",
                           "mRename",
                           "mMove",
                           "mFTPDelete",
                           "mProperties",
                           "mSelectAll",
                           "dxCopy",
                           "mCopy",
                           "dxPaste",
                           "mPaste",
                           "dxCdUp",
                           "dxUpload",
                           "mUpload",
                           "dxDisconnect",
                           "mDisconnect",
                           "mAddToSiteManager",
                           "mBookmarkDir",
                           "mChangeDir",
                           "mMakeDir",
                           "mTransferMode"}
            << false;

        // A plain text document: the 20 shared items plus both Save actions, 22 in all.
        c = textDocument();
        QTest::newRow("text document")
            << c << textDocItems + QStringList{"dxSave", "mSave"} << false;

        // Every other flag is turned on; the list is the 20 shared items plus 13 more, 33 in all.
        // dxSave and mSave are not among them here, although anyModified is set, while mSaveAll
        // is. wordWrap set makes the third column true.
        c = textDocument();
        c.readOnly = true;
        c.htmlHighlighter = true;
        c.canUndo = true;
        c.canRedo = true;
        c.wordWrap = true;
        c.clipboardHasText = true;
        c.searchTextExists = true;
        c.tabCount = 2;
        c.anyModified = true;
        QTest::newRow("read-only HTML document, everything else on")
            << c << textDocItems + QStringList{"dxPreview",    "mPreview",  "dxUndo",
                                               "mUndo",        "dxRedo",    "mRedo",
                                               "dxPaste",      "mPaste",    "dxSearchAgain",
                                               "mSearchAgain", "mCloseAll", "dxCloseAll",
                                               "mSaveAll"}
            << true;

        // An image enables only the two Close actions, even with text on the clipboard.
        c = textDocument();
        c.isImage = true;
        c.clipboardHasText = true;
        QTest::newRow("image document") << c << QStringList{"mClose", "dxClose"} << false;

        // With a document tab but the Explorer active, the editor items go off except the three
        // line-break and highlighting menu items; Paste stays off here despite clipboard text.
        c = textDocument();
        c.editorPanelActive = false;
        c.explorerActive = true;
        c.clipboardHasText = true;
        c.searchTextExists = true;
        QTest::newRow("document tab, Explorer active")
            << c
            << QStringList{"dxCut",         "mCut",         "dxCopy",      "mCopy",
                           "dxSearchAgain", "mSearchAgain", "mLinebreaks", "mSyntaxHighlighting",
                           "mMatchBracket"}
            << false;

        // The Explorer active with no document enables Paste, Cut and Copy, with no clipboard flag
        // set.
        c = editorContext();
        c.editorPanelActive = false;
        c.explorerActive = true;
        QTest::newRow("no document, Explorer active")
            << c << QStringList{"dxPaste", "mPaste", "dxCut", "mCut", "dxCopy", "mCopy"} << false;

        // Clipboard text alone, with the editor active and no document, enables nothing.
        c = editorContext();
        c.clipboardHasText = true;
        QTest::newRow("no document, clipboard text") << c << QStringList() << false;

        c = editorContext();
        c.textSelected = true;
        QTest::newRow("text selected in a box")
            << c << QStringList{"dxCut", "mCut", "dxCopy", "mCopy", "mDelete"} << false;

        // Only the menu Copy follows copyFocus; the toolbar dxCopy stays off.
        c = editorContext();
        c.copyFocus = true;
        QTest::newRow("directory box focused") << c << QStringList{"mCopy"} << false;

        // A busy state enables only the toolbar dxAbort; mAbort is not in the list.
        c = editorContext();
        c.busy = true;
        QTest::newRow("busy") << c << QStringList{"dxAbort"} << false;
    }

    // States are applied straight through applyStates rather than Refresh, so the table and its
    // application are checked without the window's own situation taking part.
    void enablingTable()
    {
        QFETCH(CommandContext, context);
        QFETCH(QStringList, enabled);
        QFETCH(bool, wordWrapPressed);

        // The keys of this hash are exactly the governed actions; the loop below visits each of
        // them.
        const QHash<QString, bool> states = CommandEnabling::enabledStates(context);
        m_form->menus()->applyStates(states, CommandEnabling::checkedStates(context));
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            QAction *a = m_form->action(it.key());
            QVERIFY2(a, qPrintable(it.key()));
            QVERIFY2(a->isEnabled() == enabled.contains(it.key()), qPrintable(it.key()));
        }
        // The first loop only visits governed names, so a listed name that nothing governs would
        // otherwise pass unnoticed.
        for (const QString &name : enabled)
            QVERIFY2(states.contains(name), qPrintable(name));
        QCOMPARE(action("dxWordWrap")->isChecked(), wordWrapPressed);
        // Never governed: always usable.
        for (const char *name : {"mNew", "dxOpen", "dxConnect", "mConnect", "mExit", "mAbout"})
            QVERIFY2(action(name)->isEnabled(), name);
    }

    // The situation comes from the real window: focus, active panel, clipboard.
    void enablingFollowsFocusAndActivePanel()
    {
        // With clipboard text present, the Paste state depends only on the active panel and
        // document.
        QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
        panels()->activate(DockPanels::Explorer);
        QCOMPARE(panels()->activePanel(), DockPanels::Explorer);
        QVERIFY(action("dxPaste")->isEnabled());
        QVERIFY(action("mCopy")->isEnabled());

        // Editor active with no document: Paste and Cut go off, matching the table's
        // clipboard-text row.
        panels()->activate(DockPanels::Editor);
        QVERIFY(!action("dxPaste")->isEnabled());
        QVERIFY(!action("mCut")->isEnabled());

        // A click on a tab of the group activates that panel.
        QTabBar *tabs = nullptr;
        // Only a visible bar is taken, so a hidden tab bar carrying the same tab text is skipped.
        for (QTabBar *bar : m_form->findChildren<QTabBar *>(Qt::FindDirectChildrenOnly))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == QLatin1String("Explorer") && bar->isVisible())
                    tabs = bar;
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String("Explorer"))
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        QCOMPARE(panels()->activePanel(), DockPanels::Explorer);
        QVERIFY(action("dxPaste")->isEnabled());
        // Back to the Editor, since init resets FrameState but not the active panel.
        panels()->activate(DockPanels::Editor);

        // The remote list's selection counts for the menu wherever the focus is.
        m_form->frameState().remoteSelectedCount = 2;
        focus(panels()->remoteList());
        QVERIFY(action("mDownload")->isEnabled());
        QVERIFY(action("dxDownload")->isEnabled());
        // Moving focus to the log keeps the remote-list commands enabled in the menu and toolbar.
        focus(panels()->logView());
        QVERIFY(action("mDownload")->isEnabled());
        QVERIFY(action("mFTPDelete")->isEnabled());
        QVERIFY(action("dxDownload")->isEnabled());
        QVERIFY(action("mCopy")->isEnabled()); // the log has the focus

        // Selecting text in a one-line box enables Cut at once.
        QLineEdit *user = m_form->userBox();
        focus(user);
        // Text without a selection leaves Cut off; selecting all of it turns Cut and Delete on.
        user->setText(QStringLiteral("anonymous"));
        QVERIFY(!action("dxCut")->isEnabled());
        user->selectAll();
        QVERIFY(action("dxCut")->isEnabled());
        QVERIFY(action("mDelete")->isEnabled());
        // Delete removes the selected text, leaving the box empty; with nothing selected, Cut goes
        // off again.
        action("mDelete")->trigger();
        QCOMPARE(user->text(), QString());
        QVERIFY(!action("dxCut")->isEnabled());
    }

    void statusSummaryOfSelectedEntries()
    {
        FrameState &state = m_form->frameState();
        // Worked example: three entries of 1024 + 2048 + 3072 = 6144 bytes, and 6144 / 1024 = 6,
        // shown as "6 KB".
        state.remoteSelectedCount = 3;
        state.remoteSelectedBytes = 1024 + 2048 + 3072;
        // Focus is on the remote list so its selection is what the message panel summarizes.
        focus(panels()->remoteList());
        m_form->StatusRefresh();
        MainStatusBar *bar = m_form->mainStatusBar();
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel),
                 QStringLiteral("3 object(s) selected (6 KB)"));

        // Not while a multi-step activity runs.
        state.Activity = 2;
        // With the activity set, the message panel is emptied rather than left holding the earlier
        // summary.
        m_form->StatusRefresh();
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel), QString());
    }

    void statusOfDocuments()
    {
        MainStatusBar *bar = m_form->mainStatusBar();
        focus(panels()->logView());
        FrameState &state = m_form->frameState();
        state.Connected = true;
        // A site type of 1 shows as "(sftp)" after the site name in the window title, which reads
        // file name, application name, then site.
        state.siteFtpType = 1;
        state.siteName = QStringLiteral("Shared");
        DocumentState local;
        local.FileName = QStringLiteral("notes.txt");
        // The folder already ends in a slash, and the message joins it to the name as
        // "/home/me/notes.txt"; the server document below, with "/www", still gets
        // "/www/index.html".
        local.LocalFolder = QStringLiteral("/home/me/");
        local.HasFile = true;
        local.ReadOnlyFile = true;
        local.LineBreaks = lbUnix;
        local.caretLine = 3;
        local.caretColumn = 7;
        state.activeDocument = local;
        m_form->Refresh();
        QCOMPARE(bar->panelText(MainStatusBar::ConnectionPanel), QStringLiteral("Connected"));
        QCOMPARE(bar->panelText(MainStatusBar::CaretPanel), QStringLiteral("3: 7  "));
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel), QStringLiteral("/home/me/notes.txt"));
        QCOMPARE(bar->panelText(MainStatusBar::RatePanel), QStringLiteral("UNIX"));
        QCOMPARE(bar->panelText(MainStatusBar::StatePanel), QStringLiteral("READONLY"));
        QCOMPARE(m_form->windowTitle(),
                 QStringLiteral("notes.txt \u2014 Quarnetix \u2014 Shared (sftp)"));

        // Another document takes "READONLY" away: it named the other one.
        DocumentState server;
        server.FileName = QStringLiteral("index.html");
        server.RemoteFolder = QStringLiteral("/www");
        server.HasFile = true;
        server.FromServer = true;
        server.LineBreaks = lbWindows;
        state.activeDocument = server;
        // The state panel is emptied here because it last held READONLY.
        m_form->Refresh();
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel), QStringLiteral("/www/index.html"));
        QCOMPARE(bar->panelText(MainStatusBar::RatePanel), QStringLiteral("Windows"));
        QCOMPARE(bar->panelText(MainStatusBar::StatePanel), QString());
        // The queue's progress, which shares the panel, is left alone.
        bar->setPanelText(MainStatusBar::StatePanel, QStringLiteral("2/5 files transferred"));
        // Refresh leaves the panel holding a text it did not put there.
        m_form->Refresh();
        QCOMPARE(bar->panelText(MainStatusBar::StatePanel),
                 QStringLiteral("2/5 files transferred"));

        // An image: its size and zoom.
        DocumentState image;
        image.FileName = QStringLiteral("logo.png");
        image.RemoteFolder = QStringLiteral("/www/img/");
        image.HasFile = true;
        image.IsImage = true;
        // A 640 by 480 image at 50 percent zoom fills the amount and rate panels, while the caret
        // panel stays empty since an image has no caret.
        image.imageSize = QSize(640, 480);
        image.zoomPercent = 50;
        state.activeDocument = image;
        m_form->Refresh();
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel), QStringLiteral("/www/img/logo.png"));
        QCOMPARE(bar->panelText(MainStatusBar::AmountPanel), QStringLiteral("640 x 480"));
        QCOMPARE(bar->panelText(MainStatusBar::RatePanel), QStringLiteral("Zoom: 50%"));
        QCOMPARE(bar->panelText(MainStatusBar::CaretPanel), QString());
        QCOMPARE(m_form->windowTitle(),
                 QStringLiteral("logo.png \u2014 Quarnetix \u2014 Shared (sftp)"));

        // A transfer's message goes back to what was there.
        m_form->SaveMessage();
        bar->setPanelText(MainStatusBar::MessagePanel, QStringLiteral("Downloading..."));
        m_form->RestoreMessage();
        QCOMPARE(bar->panelText(MainStatusBar::MessagePanel), QStringLiteral("/www/img/logo.png"));

        // With a blank state the title falls back to the plain application title and the
        // connection panel empties.
        state = FrameState();
        m_form->Refresh();
        QCOMPARE(m_form->windowTitle(), m_form->applicationTitle());
        QCOMPARE(bar->panelText(MainStatusBar::ConnectionPanel), QString());
        // Cleared by hand, since Refresh leaves texts it did not set and later tests would see the
        // queue text.
        bar->setPanelText(MainStatusBar::StatePanel, QString());
    }

    // The panel is stored as an int and cast back with DockPanels::Panel in the test.
    void viewTogglesAndCheckMarks_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("panel");
        QTest::newRow("FTP Directory") << "mFTPDir" << int(DockPanels::RemoteServer);
        QTest::newRow("FTP Log") << "mFTPLog" << int(DockPanels::Log);
        QTest::newRow("Explorer") << "mExplorer" << int(DockPanels::Explorer);
        QTest::newRow("Transfer Queue") << "mTransferQueue" << int(DockPanels::TransferQueue);
    }

    // Each row starts and ends with its dock shown and checked, so the rows and later tests see
    // the default layout.
    void viewTogglesAndCheckMarks()
    {
        QFETCH(QString, item);
        QFETCH(int, panel);
        QAction *toggle = m_form->action(item);
        QDockWidget *dock = panels()->dock(DockPanels::Panel(panel));
        QVERIFY(!dock->isHidden());
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        QVERIFY(dock->isHidden());
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(!dock->isHidden());
        QVERIFY(toggle->isChecked());
        // Hidden by other means, the mark follows.
        dock->hide();
        QVERIFY(!toggle->isChecked());
        dock->show();
        QVERIFY(toggle->isChecked());
    }

    // Each bar is shown again at the end of its turn, and the check mark must follow that direct
    // show as well.
    void toolbarTogglesFollowTheBars()
    {
        const std::pair<const char *, const char *> bars[] = {
            {"Default", "mToolbarGeneral"}, {"FTP", "mToolbarFTP"}, {"Search", "mToolbarSearch"}};
        for (const auto &[barName, item] : bars) {
            QToolBar *bar = m_form->menus()->toolBar(QLatin1String(barName));
            QVERIFY(bar->isVisible());
            QVERIFY(action(item)->isChecked());
            action(item)->trigger();
            QVERIFY(bar->isHidden());
            QVERIFY(!action(item)->isChecked());
            bar->show();
            QVERIFY(action(item)->isChecked());
        }
    }

    // Hiding the Remote Server panel widens the Explorer's splitter, but the tree pane keeps its
    // 274 pixels and the growth goes elsewhere; showing the panel again brings back the old width.
    // QTRY waits because dock layout is redone through events.
    void remotePanelToggleKeepsTheExplorerSplit()
    {
        panels()->activate(DockPanels::Explorer);
        QSplitter *splitter = panels()->explorerSplitter();
        QTRY_VERIFY(splitter->isVisible());
        const int tree = splitter->sizes().at(0);
        const int shownWidth = splitter->width();
        QCOMPARE(tree, 274);
        action("mFTPDir")->trigger();
        QTRY_VERIFY(splitter->width() > shownWidth);
        QCOMPARE(splitter->sizes().at(0), tree);
        action("mFTPDir")->trigger();
        QTRY_COMPARE(splitter->width(), shownWidth);
        QCOMPARE(splitter->sizes().at(0), tree);
        panels()->activate(DockPanels::Editor);
    }

    void defaultPlaces()
    {
        // The Remote Server dock starts on the left at 257 pixels; the Editor shares its tab group
        // with Explorer and Browser, and the Log shares its group with the Transfer Queue alone.
        QCOMPARE(m_form->minimumSize(), QSize(600, 400));
        QCOMPARE(m_form->dockWidgetArea(panels()->dock(DockPanels::RemoteServer)),
                 Qt::LeftDockWidgetArea);
        QCOMPARE(panels()->dock(DockPanels::RemoteServer)->width(), 257);
        const QList<QDockWidget *> upper =
            m_form->tabifiedDockWidgets(panels()->dock(DockPanels::Editor));
        QVERIFY(upper.contains(panels()->dock(DockPanels::Explorer)));
        QVERIFY(upper.contains(panels()->dock(DockPanels::Browser)));
        QCOMPARE(m_form->tabifiedDockWidgets(panels()->dock(DockPanels::Log)),
                 QList<QDockWidget *>{panels()->dock(DockPanels::TransferQueue)});
        // Both lists follow the enum order, so names[i] and captions[i] belong to
        // DockPanels::Panel(i).
        const QStringList names = {"dxFTPPanel",     "dxEditPanel", "dxExplorerPanel",
                                   "dxBrowserPanel", "dxLogPanel",  "dxQueuePanel"};
        const QStringList captions = {"Remote Server", "Editor", "Explorer",
                                      "Browser",       "Log",    "Transfer Queue"};
        for (int i = 0; i < DockPanels::PanelCount; ++i) {
            QCOMPARE(panels()->dock(DockPanels::Panel(i))->objectName(), names[i]);
            QCOMPARE(panels()->dock(DockPanels::Panel(i))->windowTitle(), captions[i]);
        }
        // Widths of the status panels; the message panel takes what the window leaves.
        MainStatusBar *bar = m_form->mainStatusBar();
        // Panels 0 and 1 only ever widen (for "Connected" and a long caret position).
        const int widths[] = {75, 65, -1, 100, 100, 70, 80};
        for (int i = 0; i < MainStatusBar::PanelCount; ++i)
            if (widths[i] > 0)
                QVERIFY(i <= 1 ? bar->panelWidth(i) >= widths[i] : bar->panelWidth(i) == widths[i]);
        // At the default size this is the same 472 pixels worked out in initTestCase.
        QCOMPARE(bar->panelWidth(MainStatusBar::MessagePanel),
                 m_form->width() - bar->panelWidth(0) - bar->panelWidth(1) - 410);
    }

    // The window's growth goes to the right-hand groups; the Remote Server panel keeps its width.
    void remotePanelKeepsItsWidthWhenTheWindowGrows()
    {
        QDockWidget *remote = panels()->dock(DockPanels::RemoteServer);
        const int before = remote->width();
        // Growing to 1400 pixels must go to the right-hand groups, so the Editor dock grows past
        // 1000 while the remote dock keeps its width.
        m_form->resize(1400, 900);
        QTRY_COMPARE(m_form->width(), 1400);
        QTRY_VERIFY(panels()->dock(DockPanels::Editor)->width() > 1000);
        QCOMPARE(remote->width(), before);
        // Back to the default size, which later tests' pixel figures depend on, and the remote
        // dock must still hold its width afterwards.
        m_form->resize(1022, 736);
        QTRY_COMPARE(m_form->width(), 1022);
        QTRY_COMPARE(remote->width(), before);
    }

    void menuItems_data()
    {
        // Columns: the menu's name, the item's name, its caption with "&" marking the mnemonic
        // letter (and "&&" a literal ampersand), and its main shortcut in portable text, empty for
        // none.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        const char *rows[][4] = {
            {"mFile", "mNew", "&New", "Ctrl+N"},
            {"mFile", "mOpen", "&Open...", "Ctrl+O"},
            {"mFile", "mSave", "&Save", "Ctrl+S"},
            {"mFile", "mSaveAs", "Save &As...", "F12"},
            {"mFile", "mSaveAll", "Sa&ve All", "Ctrl+Alt+S"},
            {"mFile", "mClose", "&Close", "Ctrl+W"},
            {"mFile", "mCloseAll", "C&lose All", "Ctrl+Alt+W"},
            {"mFile", "mDownload", "&Download", "Ctrl+D"},
            {"mFile", "mUpload", "&Upload Local File", "Ctrl+U"},
            {"mFile", "mPrint", "&Print...", "Ctrl+P"},
            {"mFile", "mPreview", "Preview &HTML", "Ctrl+Shift+P"},
            {"mFile", "mRecentfiles", "Recently used files", ""},
            {"mFile", "mExit", "E&xit", "Ctrl+Q"},
            {"mEdit", "mUndo", "&Undo", "Ctrl+Z"},
            {"mEdit", "mRedo", "R&edo", "Ctrl+Shift+Z"},
            {"mEdit", "mCut", "Cu&t", "Ctrl+X"},
            {"mEdit", "mCopy", "&Copy", "Ctrl+C"},
            {"mEdit", "mPaste", "&Paste", "Ctrl+V"},
            {"mEdit", "mDelete", "&Delete", "Ctrl+Del"},
            {"mEdit", "mFind", "&Find...", "Ctrl+F"},
            {"mEdit", "mSearchAgain", "Search &Again", "F3"},
            {"mEdit", "mReplace", "&Replace...", "Ctrl+R"},
            {"mEdit", "mGotoLine", "&Go to Line number", "Ctrl+G"},
            {"mEdit", "mMatchBracket", "Match &Bracket", "Ctrl+Shift+M"},
            {"mEdit", "mSyntaxHighlighting", "&Syntax Highlighting", ""},
            {"mEdit", "mLinebreaks", "&Linebreaks", ""},
            {"mEdit", "mSelectAll", "Select &All", "Ctrl+A"},
            {"mLinebreaks", "mLBWindows", "Windows/DOS", ""},
            {"mLinebreaks", "mLBUNIX", "UNIX", ""},
            {"mLinebreaks", "mLBMac", "Mac", ""},
            {"mView", "mToolbars", "&Toolbars", ""},
            {"mToolbars", "mToolbarGeneral", "General", ""},
            {"mToolbars", "mToolbarFTP", "FTP", ""},
            {"mToolbars", "mToolbarSearch", "&Search && Replace", ""},
            {"mView", "mFTPDir", "FTP &Directory", "F7"},
            {"mView", "mFTPLog", "FTP &Log", "F8"},
            {"mView", "mExplorer", "&Explorer", "F9"},
            {"mView", "mTransferQueue", "&Transfer Queue", "F10"},
            {"mView", "mBrowser", "Browser", ""},
            {"mView", "mExternalBrowser", "Open in External Bro&wser", ""},
            {"mGoTo", "mGoEditor", "&Editor", "Ctrl+0"},
            {"mGoTo", "mGoRemote", "FTP &Directory", "Ctrl+1"},
            {"mGoTo", "mGoExplorer", "E&xplorer", "Ctrl+2"},
            {"mGoTo", "mGoLog", "FTP &Log", "Ctrl+3"},
            {"mGoTo", "mGoQueue", "&Transfer Queue", "Ctrl+4"},
            {"mGoTo", "mGoBrowser", "&Browser", "Ctrl+5"},
            {"mFTP", "mConnect", "&Connect", ""},
            {"mFTP", "mDisconnect", "&Disconnect", ""},
            {"mFTP", "mAbort", "&Abort", ""},
            {"mFTP", "mFTPDelete", "De&lete", ""},
            {"mFTP", "mMove", "M&ove", ""},
            {"mFTP", "mRename", "&Rename", ""},
            {"mFTP", "mChangeDir", "Chan&ge Directory", ""},
            {"mFTP", "mMakeDir", "&Make Directory", "Ctrl+M"},
            {"mFTP", "mBookmarkDir", "&Bookmark Directory", "Ctrl+Shift+B"},
            {"mFTP", "mTransferMode", "&Transfer Mode", ""},
            {"mTransferMode", "mTransferAuto", "&Auto", ""},
            {"mTransferMode", "mTransferASCII", "A&SCII", ""},
            {"mTransferMode", "mTransferBinary", "&Binary", ""},
            {"mFTP", "mAddToSiteManager", "Add to SiteManager", ""},
            {"mFTP", "mProperties", "&Properties...", ""},
            {"mTools", "mEditorProperties", "Editor &Properties...", "Alt+Return"},
            {"mTools", "mSiteManager", "Site&Manager...", "F6"},
            {"mTools", "mOptions", "&Options...", "F11"},
            {"mTools", "mConvertTabs", "&Convert Tabs to Spaces", ""},
            {"mHelp", "mDocumentation", "&Documentation", "F1"},
            {"mHelp", "mCheckUpdate", "Check for Update", ""},
            {"mHelp", "mReportProblem", "Request feature / Report problem", ""},
            {"mHelp", "mAbout", "&About...", ""},
        };
        // Each row is named by its item, so an item appears once in the table.
        for (const auto &row : rows)
            QTest::newRow(row[1]) << row[0] << row[1] << row[2] << row[3];
    }

    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QAction *a = m_form->action(item);
        QVERIFY(a);
        // Submenu items are listed under the submenu's own name, such as mLinebreaks or
        // mTransferMode, so the check is only for direct membership.
        QVERIFY(m_form->menus()->menu(menu)->actions().contains(a));
        QCOMPARE(a->text(), caption);
        // shortcut() is the first key only; extra keys are checked in menuBarAndExtraShortcuts. An
        // empty string parses to an empty sequence, meaning no shortcut.
        QCOMPARE(a->shortcut(), QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    }

    void menuBarAndExtraShortcuts()
    {
        QStringList titles;
        for (const char *name : {"mFile", "mEdit", "mView", "mFTP", "mTools", "mHelp"})
            titles << m_form->menus()->menu(QLatin1String(name))->title();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "FT&P", "&Tools", "&Help"}));
        // Save As answers F12 and also Ctrl+Shift+S, and Replace answers Ctrl+R and also Ctrl+H.
        QVERIFY(
            action("mSaveAs")->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Shift+S"))));
        QVERIFY(action("mReplace")->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+H"))));
        QVERIFY(action("mTransferAuto")->isChecked());
        // Choosing Binary clears the Auto mark, so the transfer modes behave as one exclusive
        // choice; Auto is triggered again to restore the default for later tests.
        action("mTransferBinary")->trigger();
        QVERIFY(!action("mTransferAuto")->isChecked());
        action("mTransferAuto")->trigger();
        // One key, one action: no shortcut is given twice.
        QHash<QKeySequence, QString> owners;
        // Each key is mapped to the first action seen with it; meeting the key again fails with
        // both action names in the message.
        for (QAction *a : m_form->menus()->actions())
            for (const QKeySequence &key : a->shortcuts()) {
                QVERIFY2(!owners.contains(key),
                         qPrintable(a->objectName() + " " + owners.value(key)));
                owners.insert(key, a->objectName());
            }
    }

    // Buttons are compared in order, with separators skipped; a bar's lookup name is not its
    // title, as "Default" is titled "General".
    void toolbars()
    {
        const std::pair<const char *, QStringList> bars[] = {
            {"Default",
             {"dxNew", "dxOpen", "dxSave", "dxPrint", "dxUndo", "dxRedo", "dxCut", "dxCopy",
              "dxPaste", "dxEditorProperties", "dxWordWrap", "dxSiteManager", "dxOptions",
              "dxDocumentation"}},
            {"FTP",
             {"dxConnect", "dxDisconnect", "dxAbort", "dxHost", "dxUser", "dxDownload", "dxUpload",
              "dxCdUp"}},
            {"Search", {"dxFindHistory", "dxSearchAgain", "dxReplace", "dxGotoLine"}},
        };
        QStringList titles;
        for (const auto &[barName, buttons] : bars) {
            QToolBar *bar = m_form->menus()->toolBar(QLatin1String(barName));
            QVERIFY(bar);
            titles << bar->windowTitle();
            QStringList names;
            for (QAction *a : bar->actions())
                if (!a->isSeparator())
                    names << a->objectName();
            QCOMPARE(names, buttons);
        }
        QCOMPARE(titles, QStringList({"General", "FTP", "Search"}));
        QCOMPARE(action("dxCdUp")->text(), QStringLiteral("CD UP"));
        // The word wrap button is checkable, which is what lets the enabling table read its check
        // state.
        QVERIFY(action("dxWordWrap")->isCheckable());
    }

    void hostBoxKeepsSortedHosts()
    {
        HostBox *box = m_form->hostBox();
        QCOMPARE(box->width(), 175);
        QCOMPARE(box->maxVisibleItems(), 12);
        // Typed text is set first, to show that adding hosts leaves it untouched.
        box->setEditText(QStringLiteral("typed.example"));
        for (const char *host :
             {"ftp.zeta.example", "Alpha.example", "ftp.beta.example", "alpha.example"})
            box->addHost(QLatin1String(host));
        // Adding a host already present is refused and returns false; hosts differing only in case
        // are both kept, with "Alpha" ahead of "alpha".
        QVERIFY(!box->addHost(QStringLiteral("ftp.beta.example")));
        QCOMPARE(box->hosts(), QStringList({"Alpha.example", "alpha.example", "ftp.beta.example",
                                            "ftp.zeta.example"}));
        QCOMPARE(box->currentText(), QStringLiteral("typed.example"));
        // Emptied so no hosts stay behind for other tests.
        box->clear();
    }

    void connectingPanelIsCentred()
    {
        ConnectingPanel *panel = m_form->connectingPanel();
        QVERIFY(panel->isHidden());
        panel->start();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->isAnimating());
        m_form->resize(900, 640);
        QTRY_COMPARE(m_form->width(), 900);
        // The client area starts below the form's top edge, so the centring is worked out from it
        // rather than from the whole window; for example, a 100-pixel-high panel in an area from
        // 60 to 560 gets y = 60 + 250 - 50 = 260.
        const QRect area = m_form->clientArea();
        QVERIFY(area.top() > 0);
        QCOMPARE(panel->pos(), QPoint(area.left() + area.width() / 2 - panel->width() / 2,
                                      area.top() + area.height() / 2 - panel->height() / 2));
        MainStatusBar *bar = m_form->mainStatusBar();
        // The message panel follows the narrower 900-pixel window by the same rule as at the
        // default size.
        QCOMPARE(bar->panelWidth(MainStatusBar::MessagePanel),
                 900 - bar->panelWidth(0) - bar->panelWidth(1) - 410);
        panel->stop();
        QVERIFY(panel->isHidden());
        QVERIFY(!panel->isAnimating());
        // Back to the default size for the tests that follow.
        m_form->resize(1022, 736);
    }

    void imageListPositions()
    {
        // Exactly these twelve indices in the range 0 to 49 have icons; each other index must
        // report unused and give a null icon.
        const int used[] = {0, 1, 5, 6, 10, 11, 12, 35, 36, 37, 38, 46};
        for (int index = 0; index < 50; ++index) {
            const bool isUsed =
                std::find(std::begin(used), std::end(used), index) != std::end(used);
            QCOMPARE(ImageList::isUsed(index), isUsed);
            QCOMPARE(ImageList::icon(index).isNull(), !isUsed);
            if (!isUsed)
                continue;
            // The built-in drawing stands in without a theme: it must show something.
            const QImage drawn = ImageList::painted(index).pixmap(16, 16).toImage();
            int opaque = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    opaque += qAlpha(drawn.pixel(x, y)) > 0;
            QVERIFY2(opaque > 20, qPrintable(QString::number(index)));
        }
    }

    void aboutOpensTheAboutBox()
    {
        QString seen;
        // Queued before the trigger, so the timer fires inside the event loop the modal dialog
        // runs; any other modal box is closed so the test can't hang.
        QTimer::singleShot(0, this, [&seen] {
            QWidget *box = QApplication::activeModalWidget();
            if (auto *about = qobject_cast<TAboutDlg *>(box)) {
                seen = about->versionLabel()->text();
                about->accept();
            } else if (box) {
                box->close();
            }
        });
        action("mAbout")->trigger();
        // seen is only filled if the timer ran while trigger was still in progress, as happens
        // when the dialog runs its own loop.
        QVERIFY(seen.contains(m_version.ShortVersion));
    }

    // For looking at by eye: QUARNETIX_SCREENSHOT_DIR names where the picture goes.
    // Last: it starts the web engine.
    void browserPanelLoadsPages()
    {
        BrowserPanel *browser = m_form->browser();
        QCOMPARE(browser->addressBox()->text(), QUrl::fromLocalFile(m_newsPage).toString());
        // The web view is created only when the panel is first shown, so the engine starts in this
        // test alone.
        QVERIFY(!browser->view()); // nothing of the engine until the panel shows
        QVERIFY(!action("mBrowser")->isChecked());

        action("mBrowser")->trigger();
        QVERIFY(action("mBrowser")->isChecked());
        QVERIFY(browser->isVisible()); // the front tab of its group
        QVERIFY(browser->view());
        // The long timeouts leave room for the web engine to start and load the first page.
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("News page"), 30000);

        const QString second =
            writePage(m_pages, QStringLiteral("second.html"), QStringLiteral("Second page"));
        browser->addressBox()->setText(second);
        // The spy is made before the key press so the finished signal can't be missed.
        QSignalSpy loaded(browser->view(), &QWebEngineView::loadFinished);
        QTest::keyClick(browser->addressBox(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("Second page"), 30000);
        // The title can arrive before the load is reported finished.
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        // loadFinished's single argument tells whether the load succeeded.
        QVERIFY(loaded.last().at(0).toBool());

        browser->addressBox()->setText(QUrl::fromLocalFile(m_newsPage).toString());
        // The load button is a second way to load what the address box holds.
        browser->loadButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("News page"), 30000);
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // The short wait lets the page paint before the window is grabbed.
            QTest::qWait(500);
            m_form->grab().save(QDir(dir).filePath(QStringLiteral("mainframe-browser.png")));
        }

        // Hidden again, so the Browser dock is left as it was at the start.
        action("mBrowser")->trigger();
        QVERIFY(panels()->dock(DockPanels::Browser)->isHidden());
    }

    // Last, since the panels keep the room they were given: the transfer panels show their
    // longest texts whole at the default window size, and panel 2 takes what is left.
    void transferPanelsFitTheirTexts()
    {
        // Puts transfer texts through TransferStatusBar, which writes them into the form's status
        // bar.
        TransferStatusBar status(*m_form);
        MainStatusBar *bar = m_form->mainStatusBar();
        const struct
        {
            int panel;
            QString text;
        } texts[] = {{MainStatusBar::AmountPanel, "4194304/4194304 KB "},
                     {MainStatusBar::RatePanel, "997.1 KB/s "},
                     {MainStatusBar::StatePanel, "10/12 files transfered"}};
        for (const auto &t : texts) {
            status.setText(t.panel, t.text);
            QCOMPARE(status.text(t.panel), t.text);
            // Each transfer panel must be at least 10 pixels wider than its text's advance, so the
            // longest texts are shown whole.
            QVERIFY2(bar->panelWidth(t.panel) >= bar->fontMetrics().horizontalAdvance(t.text) + 10,
                     qPrintable(t.text));
        }
        // The message panel gets what the six other panels and a further 60 pixels leave; at the
        // default widths this is the same 472 as before.
        QCOMPARE(bar->panelWidth(MainStatusBar::MessagePanel),
                 m_form->width() - bar->panelWidth(0) - bar->panelWidth(1) - bar->panelWidth(3) -
                     bar->panelWidth(4) - bar->panelWidth(5) - bar->panelWidth(6) - 60);
    }
};

QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
