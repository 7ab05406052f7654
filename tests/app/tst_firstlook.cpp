// What a new user meets first, in the whole program on a 1280x900 screen: the Options
// dialog fits the screen, the first site made in the Site Manager connects, help and
// previews show in the Browser panel, which starts on a local page, and the log wraps its
// lines.
// Under a real X server the tour takes pictures of all of it for looking at by eye.

#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/helpsystem.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "app/optiondlg.h"
#include "ftp/ftpclient.h"
#include "ftp/logview.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "sites/site.h"
#include "testservers.h"
#include "transfers/localexplorer.h"
#include "transfers/transferqueue.h"
#include "transfers/transfers.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <QWebEngineView>

namespace {

// Records what reaches the desktop's URL handlers instead of starting anything.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    // Registers this object for the file, http and https schemes, so QDesktopServices::openUrl on
    // any of them calls the slot named "open" instead of starting a desktop program. The slot is
    // found by its name, so renaming it breaks the handler without a compile error.
    DesktopRecorder()
    {
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unsets the same three schemes so the handlers do not outlive the recorder and later opens go
    // to the desktop again.
    ~DesktopRecorder() override
    {
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // URLs in the order they reached the handler. The help test expects this list to stay empty.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard
{
public:
    // Saves each variable's current value before overwriting it. qgetenv gives a null array for an
    // unset variable, which lets the destructor tell "was unset" from "was set but empty".
    explicit EnvironmentGuard(const QList<std::pair<const char *, QString>> &values)
    {
        for (const auto &[name, value] : values) {
            m_old.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
    }
    ~EnvironmentGuard()
    {
        // Restores in list order. A null saved value means the variable did not exist before, so
        // it is removed rather than left set to an empty string.
        for (const auto &[name, value] : m_old) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    // The names are kept as raw pointers, so they must outlive the guard. The only caller passes
    // string literals.
    QList<std::pair<const char *, QByteArray>> m_old;
};

} // namespace

// Each test function below that starts the program builds its own ProgramHarness, so no window,
// connection or dialog state carries from one test to the next.
class TstFirstLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Checks that the screen set up in main took effect. A failure here stops every test.
        // Under xcb this also requires the real X screen to offer exactly 1280x900.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 900));
    }

    // The Options dialog opens whole on the screen, with room for the window's frame.
    void optionsFitTheScreen()
    {
        ProgramHarness program;
        QVERIFY(program.run());
        // The screen's available area, without panels, is what the dialog frame has to fit in.
        const QRect available = program.window()->screen()->availableGeometry();
        // The first opening and a later one, after the user made the dialog too tall.
        for (const int userHeight : {0, 2000}) {
            QRect shown;
            QWidget *tabs = nullptr;
            // The expectation is registered before the action is triggered, because the handler
            // has to be in place when the dialog appears. It records the frame at that moment,
            // before any resize.
            program.dialogs.expect(QStringLiteral("OptionDlg"), [&](QDialog &dialog) {
                shown = dialog.frameGeometry();
                tabs = dialog.findChild<QTabWidget *>();
                if (userHeight)
                    dialog.resize(dialog.width(), userHeight);
            });
            program.action("mOptions")->trigger();
            QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
            // On failure the message reports the frame's size and position, for example "640x1020
            // at 320,-60".
            QVERIFY2(available.contains(shown), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                               .arg(shown.width())
                                                               .arg(shown.height())
                                                               .arg(shown.x())
                                                               .arg(shown.y())));
            // Centred, and big enough for its pages without scrolling on this screen.
            QVERIFY(qAbs(shown.center().y() - available.center().y()) <= 8);
            // None of the scroll areas inside the tabs may show a vertical scroll bar.
            for (QScrollArea *page : tabs->findChildren<QScrollArea *>())
                QVERIFY(!page->verticalScrollBar()->isVisible());
        }
    }

    // A new user's first site, typed into the form the Site Manager shows at first start,
    // reaches an FTPS server with Connect alone: saved, in passive mode, listed.
    void firstSiteFromTheFirstForm()
    {
        FtpTestServer::Options tls;
        tls.mode = FtpTestServer::Mode::ExplicitTls;
        // The server speaks explicit TLS, so the site typed below must also pick an encrypted type
        // for the listing to arrive.
        FtpTestServer server(tls);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.writeFile(QStringLiteral("index.html"), "<p>hi</p>"));
        ProgramHarness program;
        QVERIFY(program.run());
        // Makes the client accept the test server's own certificate, without which the TLS
        // handshake would be refused.
        program.client()->setCaCertificateFile(server.certificateFile());

        program.dialogs.expect(QStringLiteral("TSiteManager"), [&](QDialog &dialog) {
            const auto field = [&dialog](const char *name) {
                return dialog.findChild<QLineEdit *>(QLatin1String(name));
            };
            // Checks the defaults of the first form before anything is typed. Passive mode is
            // already on and New is available.
            QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("PassiveMode"))->isChecked());
            QVERIFY(dialog.findChild<QAbstractButton *>(QStringLiteral("New"))->isEnabled());
            field("Name")->setText(QStringLiteral("My site"));
            field("Host")->setText(server.host());
            field("User")->setText(server.user());
            field("Password")->setText(server.password());
            field("FTPPort")->setText(QString::number(server.port()));
            dialog.findChild<QComboBox *>(QStringLiteral("FTPType"))->setCurrentIndex(2);
            // Connect is the only button pressed. The saved site and the listing checked below
            // therefore both come from this one click.
            dialog.findChild<QPushButton *>(QStringLiteral("Connect"))->click();
        });
        program.action("mSiteManager")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        // Waits up to 30 seconds for the program to go idle after the TLS login and listing.
        QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, 30000));
        QVERIFY(program.transcript().contains(QStringLiteral("Using passive mode.")));
        // The site is stored under its name, with passive mode recorded as true.
        QVERIFY(program.registry.readBool(SiteKey(QStringLiteral("My site")),
                                          QStringLiteral("PassiveMode")));
        // The listing contains the file written to the server before the program started.
        QVERIFY(program.startUp.remoteBrowser()->model().findCaption(QStringLiteral("index.html"),
                                                                     Qt::CaseSensitive) >= 0);
    }

    // Help and Preview HTML show in the Browser panel and never reach the desktop's handler
    // of pages (on an installed system that handler is this program); a dialog's F1 shows
    // its own page there too.
    void helpAndPreviewShowInTheBrowserPanel()
    {
        // Created before the harness so that any URL the program hands to the desktop is caught.
        // It is destroyed after the program, which leaves the handlers in place during shutdown.
        DesktopRecorder desktop;
        ProgramHarness program;
        const QString page = program.filePath(QStringLiteral("page.html"));
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>My page</title></head><body>x</body></html>");
        file.close();
        // The page is opened as a document so that Preview has an HTML file to show.
        QVERIFY(program.run({page}));
        // Turns the help system's page path for a context into the file URL text the address box
        // shows.
        const auto pageOf = [&](int context) {
            return QUrl::fromLocalFile(program.startUp.help()->PageFor(context)).toString();
        };
        program.action("mDocumentation")->trigger();
        BrowserPanel *browser = program.window()->browser();
        QVERIFY(browser->isVisible());
        QCOMPARE(browser->addressBox()->text(), pageOf(HelpSystem::Documentation));
        // The web view loads asynchronously, so the test polls the title for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("Quarnetix Help"),
                                  30000);

        // Activates the dialog and focuses the Host field so F1 reaches that field and the Site
        // Manager's own context is used.
        program.dialogs.expect(QStringLiteral("TSiteManager"), [](QDialog &dialog) {
            auto *host = dialog.findChild<QLineEdit *>(QStringLiteral("Host"));
            dialog.activateWindow();
            host->setFocus();
            QTest::keyClick(host, Qt::Key_F1);
        });
        program.action("mSiteManager")->trigger();
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        QCOMPARE(browser->addressBox()->text(), pageOf(HelpSystem::SiteManager));
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(),
                                  QStringLiteral("Connecting and the Site Manager"), 30000);

        // Brings the editor forward so the highlighter chosen next applies to the opened page.
        program.window()->panels()->activate(DockPanels::Editor);
        // The HTML highlighter (a new .html file gets the multi-language one).
        for (QAction *item :
             program.window()->menus()->menu(QStringLiteral("mSyntaxHighlighting"))->actions())
            if (item->text() == QLatin1String("HTML"))
                item->trigger();
        // Preview may enable only after the highlighter change has been processed, hence the
        // polling.
        QTRY_VERIFY(program.action("mPreview")->isEnabled());
        program.action("mPreview")->trigger();
        QCOMPARE(browser->addressBox()->text(), QUrl::fromLocalFile(page).toString());
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), QStringLiteral("My page"), 30000);
        // After the help pages and the preview were shown, nothing reached the desktop's URL
        // handlers.
        QCOMPARE(desktop.opened, QList<QUrl>());
    }

    // At the window's first size the Explorer's list shows its Modified column whole.
    void explorerShowsModifiedWhole()
    {
        ProgramHarness program;
        const QString folder = program.filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("index.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An empty file is enough to produce one row with a modification time.
        file.close();
        QVERIFY(program.run());
        program.window()->panels()->activate(DockPanels::Explorer);
        QVERIFY(program.startUp.transfers()->explorer().setFolder(folder));
        QTreeView *list = program.window()->panels()->fileList();
        // The folder is listed asynchronously. The test waits for the single row.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
        // Column 3 is the one the test treats as Modified.
        const QModelIndex modified = list->model()->index(0, 3, list->rootIndex());
        const QString text = modified.data().toString();
        QVERIFY(!text.isEmpty());
        QHeaderView *header = list->header();
        // The needed width is the text's width in the list's font plus 8. For example, a date 120
        // pixels wide needs a section of at least 128.
        const int needed = list->fontMetrics().horizontalAdvance(text) + 8;
        QVERIFY2(header->sectionSize(3) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(3)).arg(needed)));
        // The section also has to end inside the viewport, so the column is seen whole without
        // scrolling sideways.
        QVERIFY2(header->sectionViewportPosition(3) + header->sectionSize(3) <=
                     list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(header->sectionViewportPosition(3))
                                .arg(header->sectionSize(3))
                                .arg(list->viewport()->width())));
    }

    // "Open in External Browser" asks the desktop for its https browser and says so when
    // there is none.
    void externalBrowserIsTheDesktops_data()
    {
        QTest::addColumn<bool>("hasBrowser");
        QTest::newRow("browser") << true;
        QTest::newRow("none") << false;
    }
    void externalBrowserIsTheDesktops()
    {
        QFETCH(bool, hasBrowser);
        QTemporaryDir xdg;
        const QString shown = xdg.filePath(QStringLiteral("shown"));
        QDir().mkpath(xdg.filePath(QStringLiteral("data/applications")));
        QDir().mkpath(xdg.filePath(QStringLiteral("config")));
        QFile entry(xdg.filePath(QStringLiteral("data/applications/qxtest-browser.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // With %% read as a literal %, the launcher runs sh with the "shown" path as $0 and the
        // URL as $1. printf then writes the URL, with no newline, into that file.
        entry.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    "Exec=sh -c 'printf %%s \"$1\" > \"$0\"' " +
                    shown.toUtf8() + " %u\n");
        entry.close();
        // Only the "browser" row names the entry as the https handler. The "none" row leaves no
        // handler at all.
        if (hasBrowser) {
            QFile list(xdg.filePath(QStringLiteral("config/mimeapps.list")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[Default Applications]\nx-scheme-handler/https=qxtest-browser.desktop\n");
        }
        // Points XDG data and config at the temporary tree and the system-wide directories at a
        // folder that does not exist, so no desktop-wide default applies. The guard is declared
        // before the program, so the environment is restored after the program is gone.
        EnvironmentGuard env({{"XDG_DATA_HOME", xdg.filePath(QStringLiteral("data"))},
                              {"XDG_DATA_DIRS", xdg.filePath(QStringLiteral("none"))},
                              {"XDG_CONFIG_HOME", xdg.filePath(QStringLiteral("config"))},
                              {"XDG_CONFIG_DIRS", xdg.filePath(QStringLiteral("none"))}});

        ProgramHarness program;
        QVERIFY(program.run());
        const QString page = program.filePath(QStringLiteral("p.html"));
        // The address is a local path, and the launched command must receive exactly this text.
        program.window()->browser()->addressBox()->setText(page);
        // The error is expected only in the "none" row, and it is registered before the action
        // that raises it.
        if (!hasBrowser)
            program.prompter.expectMessage(
                Prompter::Icon::Error, QString(),
                QStringLiteral("This desktop names no web browser (no program is set for "
                               "x-scheme-handler/https)."),
                Prompter::Ok, Prompter::Ok);
        program.action("mExternalBrowser")->trigger();
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        if (hasBrowser) {
            QFile result(shown);
            // The launcher runs as a separate process, so the test waits up to 10 seconds for the
            // file to be written.
            QTRY_VERIFY_WITH_TIMEOUT(result.exists() && result.size() > 0, 10000);
            QVERIFY(result.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(result.readAll()), page);
        } else {
            // In the "none" row, 300 ms is allowed for any stray launch before checking that
            // nothing wrote the file.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(shown));
        }
    }

    // Without the pages, F1 says where they were looked for instead of doing nothing.
    void missingHelpPageIsReported()
    {
        QTemporaryDir empty;
        ProgramHarness::Options options;
        options.helpFolder = empty.path();
        // Points the help folder at an empty temporary directory, so no help page exists.
        ProgramHarness program(options);
        const QString folder = QDir::toNativeSeparators(empty.path());
        // The first message appears during start-up, so it must be expected before run.
        program.prompter.expectMessage(Prompter::Icon::Error, QString(),
                                       QStringLiteral("Help-Folder not found\n") + folder,
                                       Prompter::Ok, Prompter::Ok);
        QVERIFY(program.run());
        // The second message appears on Documentation and names index.html inside the empty
        // folder, in native separators.
        program.prompter.expectMessage(
            Prompter::Icon::Error, QString(),
            QStringLiteral("The help page could not be found:\n") +
                QDir::toNativeSeparators(QDir(empty.path()).filePath(QStringLiteral("index.html"))),
            Prompter::Ok, Prompter::Ok);
        program.action("mDocumentation")->trigger();
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // The Browser panel first shows a page of its own and fetches nothing from the network.
    void browserStartsOnLocalPage()
    {
        ProgramHarness program;
        QVERIFY(program.run());
        BrowserPanel *browser = program.window()->browser();
        // The address box is empty both before and after the start page loads. The start page is
        // identified only by its title.
        QVERIFY(browser->addressBox()->text().isEmpty());
        program.action("mBrowser")->trigger();
        QVERIFY(browser->view());
        QTRY_COMPARE_WITH_TIMEOUT(browser->view()->title(), BrowserPanel::startPageTitle(), 30000);
        QVERIFY(browser->addressBox()->text().isEmpty());
    }

    // A log line longer than the panel is wide wraps instead of running out of sight.
    void logLinesWrap()
    {
        ProgramHarness program;
        QVERIFY(program.run());
        program.window()->panels()->activate(DockPanels::Log);
        LogView *log = program.log();
        QTRY_VERIFY(log->isVisible());
        // The text is well over 300 characters, so it is much wider than the panel.
        const QString line = QStringLiteral("550 /srv/www/") + QString(300, u'x');
        log->appendLine(line, Qt::black);
        log->flush(); // lines arriving together reach the view a moment later
        const QTextBlock block = log->document()->lastBlock();
        QCOMPARE(block.text(), line);
        const qreal height = log->document()->documentLayout()->blockBoundingRect(block).height();
        // A block taller than 1.5 lines means the line wrapped onto at least two lines. A
        // horizontal scroll maximum of 0 means nothing runs past the right edge.
        QVERIFY(height > 1.5 * log->fontMetrics().height());
        QCOMPARE(log->horizontalScrollBar()->maximum(), 0);
    }

    // For looking at by eye under a real X server (xvfb-run, QT_QPA_PLATFORM=xcb):
    // QUARNETIX_SCREENSHOT_DIR names where the whole screen's pictures go.
    void tour()
    {
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        // Without a target folder the tour is skipped, so normal offscreen runs never take
        // pictures.
        if (dir.isEmpty())
            QSKIP("QUARNETIX_SCREENSHOT_DIR is not set");
        // Waits 700 ms for painting to finish, then grabs window 0, the whole screen, into the
        // given name plus ".png".
        const auto shoot = [&](const QString &name) {
            QTest::qWait(700);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(dir).filePath(name + QStringLiteral(".png")));
        };
        FtpTestServer server;
        QVERIFY(server.start());
        QVERIFY(server.writeFile(QStringLiteral("www/index.html"), QByteArray(2048, 'x')));
        QVERIFY(server.writeFile(QStringLiteral("big.bin"), QByteArray(40000, 'y')));
        QVERIFY(server.writeFile(QStringLiteral("a.txt"), "a"));
        ProgramHarness program;
        QVERIFY(program.run());
        // A smaller window than the screen, so the docked panels and floating dialogs show against
        // the desktop.
        program.window()->resize(1000, 700);

        // The first site: typed into the first form and connected from there.
        program.dialogs.expect(QStringLiteral("TSiteManager"), [&](QDialog &dialog) {
            // The pictures are taken while the dialog is shown: the first page, the second, then
            // back to the first before the fields are filled.
            shoot(QStringLiteral("1-sitemanager-first"));
            dialog.findChild<QTabWidget *>(QStringLiteral("Pages"))->setCurrentIndex(1);
            shoot(QStringLiteral("1-sitemanager-first-extended"));
            dialog.findChild<QTabWidget *>(QStringLiteral("Pages"))->setCurrentIndex(0);
            const std::pair<const char *, QString> fields[] = {
                {"Name", QStringLiteral("Demo")},
                {"Host", server.host()},
                {"User", server.user()},
                {"Password", server.password()},
                {"FTPPort", QString::number(server.port())}};
            for (const auto &[name, text] : fields)
                dialog.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
            dialog.findChild<QPushButton *>(QStringLiteral("Connect"))->click();
        });
        program.action("mSiteManager")->trigger();
        // Waits up to 30 seconds for the connection started by Connect to go idle before the next
        // picture.
        QTRY_VERIFY_WITH_TIMEOUT(program.settled(), 30000);
        program.dialogs.expect(QStringLiteral("TSiteManager"),
                               [&](QDialog &) { shoot(QStringLiteral("1-sitemanager-again")); });
        program.action("mSiteManager")->trigger();
        program.dialogs.expect(QStringLiteral("OptionDlg"),
                               [&](QDialog &) { shoot(QStringLiteral("2-options")); });
        program.action("mOptions")->trigger();

        // Floats the editor dock at 220x400 for a narrow picture, then docks it back.
        program.window()->panels()->dock(DockPanels::Editor)->setFloating(true);
        program.window()->panels()->dock(DockPanels::Editor)->resize(220, 400);
        shoot(QStringLiteral("3-editor-narrow"));
        program.window()->panels()->dock(DockPanels::Editor)->setFloating(false);

        program.action("mBrowser")->trigger();
        // Fixed waits give the web view time to render before each picture.
        QTest::qWait(2000);
        shoot(QStringLiteral("4-browser"));
        program.action("mDocumentation")->trigger();
        QTest::qWait(1500);
        shoot(QStringLiteral("5-help-in-browser"));

        // A long red line in the log, to show the wrapping in the picture.
        program.log()->appendLine(QStringLiteral("550 /srv/www/") + QString(200, u'x'), Qt::red);
        shoot(QStringLiteral("6-connected"));
        program.window()->panels()->activate(DockPanels::TransferQueue);
        program.startUp.transfers()->queue().QueueTransfers(
            {TransferRequest{"/big.bin", "/tmp/big.bin", "40000", true, "file", QString()},
             TransferRequest{"/a.txt", "/tmp/a.txt", "1", true, "file", QString()}});
        QHeaderView *header = program.window()->panels()->queueList()->header();
        // Clicks 5 pixels into header section 3, at half the header's height, so the picture shows
        // the queue sorted by that column.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        shoot(QStringLiteral("7-queue-sorted"));
        // Checks that every dialog expected during the tour appeared.
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
    }
};

// A screen of 1280x900 pixels, the size new users met the dialogs on.
int main(int argc, char **argv)
{
    // A real X server (the tour) brings its own screen.
    if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")) ==
        QLatin1String("xcb")) {
        // An xcb run uses the real display as it is. The check in initTestCase then requires a
        // 1280x900 screen.
        QApplication app(argc, argv);
        TstFirstLook test;
        return QTest::qExec(&test, argc, argv);
    }
    // Otherwise the offscreen platform is given a single screen, S1, of 1280x900 through a JSON
    // file. If that file cannot be written, the program exits with 2 before any test runs.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(
            R"({"screens": [{"name": "S1", "x": 0, "y": 0, "width": 1280, "height": 900}]})") < 0)
        return 2;
    file.close();
    // This must be set before the QApplication is built, because the platform is chosen then. It
    // replaces whatever the variable held, including an unset one, which reads as "offscreen"
    // above.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TstFirstLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firstlook.moc"
