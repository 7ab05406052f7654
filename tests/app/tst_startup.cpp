// Start-up and the main window's lifecycle: the version, first paint and the Site Manager,
// files from the command line, from a second real process and from a drop, the window keys,
// the tray, help, and the close that saves what the next start restores.

#include "app/dockpanels.h"
#include "app/helpsystem.h"
#include "app/hostbox.h"
#include "app/instanceguard.h"
#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "app/optiondlg.h"
#include "app/startup.h"
#include "app/traycontroller.h"
#include "common/registry.h"
#include "ftp/connectionstate.h"
#include "loopbackguard.h"
#include "programharness.h"
#include "quarnetix_version.h"
#include "scriptedprompter.h"
#include "sites/sitemanager.h"
#include "tools/splash.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Path of the built program, set by the build; it is read for its stored version and also started
// as a second real process in the hand-over cases.
const QString Executable = QStringLiteral(QUARNETIX_EXECUTABLE);
// Default help folder for every Program; missingHelpFolderIsReported passes a folder that does not
// exist instead.
const QString HelpFolder = QStringLiteral(QUARNETIX_HELP_DIR);

// One run of the program on a private settings file, with scripted questions.
// The program on a settings file of the test's choosing (several runs may share one).
struct Program : ProgramHarness
{
    // Each Program starts Executable on the caller's settings file, so two Program objects built
    // on one path see what the first one saved when it closed.
    explicit Program(const QString &settingsFile, const QString &helpFolder = HelpFolder)
        : ProgramHarness(Options{settingsFile, helpFolder, 20, false, Executable})
    {}
};

// Creates any missing parent folders and writes a one-line file, so the name exists as a regular
// file. It returns the absolute path because the cases compare that string directly with
// openedFiles().
QString touch(const QString &path)
{
    // mkpath creates every missing level, such as "my docs" under the temporary folder, and leaves
    // existing folders alone.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("text\n");
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

// Each private slot is one QtTest case. The cases share m_dir and its counter, so every case gets
// a fresh settings file unless it deliberately builds two Programs on the same one.
class TestStartUp : public QObject
{
    Q_OBJECT

private:
    // Holds every settings file and every touched file; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
    // Pre-increment makes the first call return p1.conf and the second p2.conf, so no two calls in
    // one run share a file.
    QString newSettingsFile() { return m_dir.filePath(QStringLiteral("p%1.conf").arg(++m_files)); }

private slots:
    void initTestCase()
    {
        // Redirects QStandardPaths writable locations to Qt's test folders, so these runs stay out
        // of the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        // Runs once, before any Program is built; the later cases rely on the application already
        // being set up.
        StartUp::initApplication();
        // Without a valid temporary folder every filePath below would point at nothing usable, so
        // the run stops here.
        QVERIFY(m_dir.isValid());
    }

    void programFileCarriesTheBuildVersion()
    {
        TrsFileVersion version;
        // If the built file carries no readable version, the message names the executable that was
        // read.
        QVERIFY2(version.ReadFromFile(Executable), QUARNETIX_EXECUTABLE);
        TrsFileVersion compiled;
        compiled.ReadCompiledIn();
        // Both the long version and the build must match the compiled-in values, so an executable
        // left over from another build fails here.
        QCOMPARE(version.LongVersion, compiled.LongVersion);
        QCOMPARE(version.Build, compiled.Build);
    }

    void startUpShowsTheMainWindow()
    {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quarnetix"));
        QCOMPARE(QApplication::organizationName(), QStringLiteral("Quarnetix"));

        Program program(newSettingsFile());
        QVERIFY(program.run());
        TrsFileVersion compiled;
        compiled.ReadCompiledIn();
        // Only the short version is compared for the running program; the long version and build
        // are covered by programFileCarriesTheBuildVersion.
        QCOMPARE(program.startUp.version().ShortVersion, compiled.ShortVersion);
        TMainForm *window = program.window();
        QVERIFY(window->isVisible());
        // One version text: the project's, as the package and the AppStream data carry it.
        QCOMPARE(window->windowTitle(), QStringLiteral("Quarnetix " QUARNETIX_VERSION_TEXT));
        // The tray tooltip must equal the window title, so any change to the title text has to
        // reach both.
        QCOMPARE(program.startUp.tray()->icon()->toolTip(), window->windowTitle());
        QVERIFY(program.startUp.optionDlg());
        // A new settings file yields exactly this many binary extensions; changing the default
        // list changes the expected count.
        QCOMPARE(program.startUp.mainSettings().BinaryExtensions.size(), 22);
        // The splash is gone before the event loop would start.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TSplashForm *>(w));
        // Every message scripted on the prompter must have been shown and answered; failures()
        // lists what went wrong.
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());

        // The screenshot is saved only when QUARNETIX_SCREENSHOT_DIR is set; otherwise this step
        // does nothing.
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(QDir(dir).filePath(QStringLiteral("mainform.png")));
    }

    // A fresh start reaches no address the user did not give; the harness refuses and
    // reports whatever would leave loopback.
    void startReachesNothingBeyondLoopback()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        // Gives background start-up work 1.5 seconds to try any connection before the refused list
        // is read and must be empty.
        QTest::qWait(1500);
        QCOMPARE(LoopbackGuard::takeRefused(), QStringList());

        // A deliberate connect outside loopback must be refused and recorded. This shows the guard
        // is active, so the empty list above actually proves something.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QStringLiteral("192.0.2.1")), 21);
        QVERIFY(!socket.waitForConnected(5000));
        QStringList refused = LoopbackGuard::takeRefused();
        refused.removeDuplicates(); // Qt may try the connect more than once
        // A refused attempt is recorded as "connect host:port"; the duplicates removed above would
        // otherwise make the count vary.
        QCOMPARE(refused, QStringList{QStringLiteral("connect 192.0.2.1:21")});
    }

    void programFileWithoutVersionShowsAnEmptyVersion()
    {
        Program program(newSettingsFile());
        // Runs start-up with a source file standing in for the program path; that file holds no
        // version, so the title keeps only the name and its trailing space.
        program.startUp.run(QStringLiteral(QUARNETIX_SOURCE_CMAKELISTS));
        QCOMPARE(program.window()->windowTitle(), QStringLiteral("Quarnetix "));
    }

    void siteManagerAtFirstPaint_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("requests");
        // The dialog is requested once, and only with no arguments and the option on; any
        // argument, even a name that does not exist, suppresses it.
        QTest::newRow("no files, option on") << false << false << true << 1;
        QTest::newRow("no files, option off") << false << false << false << 0;
        QTest::newRow("a file") << true << false << true << 0;
        QTest::newRow("a missing file") << false << true << true << 0;
    }

    void siteManagerAtFirstPaint()
    {
        QFETCH(bool, withFile);
        QFETCH(bool, missingFile);
        QFETCH(bool, option);
        QFETCH(int, requests);
        Program program(newSettingsFile());
        // Written before start-up so the option is already in the settings file when the program
        // reads it.
        program.registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"),
                                   option);
        QStringList parameters;
        if (withFile)
            parameters << touch(m_dir.filePath(QStringLiteral("start/first file.txt")));
        if (missingFile)
            parameters << m_dir.filePath(QStringLiteral("start/not there.txt"));
        // The dialog really opens (modally); the scripted runner closes it.
        int shown = 0;
        if (requests)
            program.dialogs.expect(QStringLiteral("TSiteManager"), [&](QDialog &) { ++shown; });
        QVERIFY(program.startUp.run(Executable, parameters));
        // The spy is attached only after run() returns, yet it must still count the request, so
        // the request cannot come before the first paint.
        QSignalSpy spy(program.startUp.lifecycle(), &MainLifecycle::siteManagerRequested);
        QVERIFY(QTest::qWaitForWindowExposed(program.window()));
        QTRY_VERIFY(program.startUp.lifecycle()->firstPaintDone());
        // Lets work queued by the first paint run before the counts are compared.
        QCoreApplication::processEvents();
        QTRY_COMPARE(shown, requests);
        QCOMPARE(spy.count(), requests);
        QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
        // Names of missing files are skipped; started with files, the idle remote panel hides.
        QCOMPARE(program.window()->openedFiles(), withFile ? parameters : QStringList());
        QCOMPARE(program.window()->panels()->isShown(DockPanels::RemoteServer),
                 !withFile && !missingFile);
    }

    void closeSavesWhatTheNextStartRestores()
    {
        const QString file = newSettingsFile();
        const QRect bounds(40, 50, 700, 500);
        {
            Program program(file);
            QVERIFY(program.run());
            TMainForm *window = program.window();
            window->setGeometry(bounds);
            window->hostBox()->addHost(QStringLiteral("ftp.example"));
            window->hostBox()->addHost(QStringLiteral("b.example"));
            program.startUp.optionDlg()->teamDevBox()->setChecked(true);
            program.startUp.mainSettings().FtpPort = 2222;
            window->addDockWidget(Qt::LeftDockWidgetArea, window->panels()->dock(DockPanels::Log));
            // The close must be accepted; the registry read right after shows the port was saved
            // during the close itself.
            QVERIFY(window->close());
            QCOMPARE(program.registry.readInteger(SettingsKeys::Root, QStringLiteral("FTPPort")),
                     2222);
        }
        Program program(file);
        QVERIFY(program.run());
        TMainForm *window = program.window();
        QCOMPARE(window->normalGeometry(), bounds);
        // Hosts come back newest first: b.example was added last and is listed first.
        QCOMPARE(window->hostBox()->hosts(),
                 (QStringList{QStringLiteral("b.example"), QStringLiteral("ftp.example")}));
        // FtpPort is stored as quint16, so the expected value is cast to match.
        QCOMPARE(program.startUp.mainSettings().FtpPort, quint16(2222));
        QVERIFY(program.startUp.optionDlg()->TeamDev());
        QCOMPARE(window->dockWidgetArea(window->panels()->dock(DockPanels::Log)),
                 Qt::LeftDockWidgetArea);
    }

    void deletedServerHistoryIsGoneAfterARestart()
    {
        const QString file = newSettingsFile();
        {
            Program program(file);
            QVERIFY(program.run());
            program.window()->hostBox()->addHost(QStringLiteral("ftp.example"));
            // Scripted before the click because the button asks at once; answering Ok lets the
            // deletion go ahead.
            program.prompter.expectMessage(
                Prompter::Icon::Question, program.window()->applicationTitle(),
                QStringLiteral("Are you sure you want to delete the FTP server history ?"),
                Prompter::Buttons(Prompter::Ok) | Prompter::Cancel, Prompter::Ok);
            program.startUp.optionDlg()->deleteHistoryButton()->click();
            // The history is already empty in the running window. The check after restarting shows
            // the deletion also reached the settings file.
            QVERIFY(program.window()->hostBox()->hosts().isEmpty());
            QVERIFY(program.window()->close());
        }
        Program program(file);
        QVERIFY(program.run());
        QVERIFY(program.window()->hostBox()->hosts().isEmpty());
    }

    void closingWhileAListIsDeletedKeepsTheConnection_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<int>("disconnects");
        // When idle, the close leaves opDisconnect in FtpOperation; the row named "deleting a
        // list" expects the operation left untouched.
        QTest::newRow("idle") << 0 << 1;
        QTest::newRow("deleting a list") << 11 << 0;
    }

    void closingWhileAListIsDeletedKeepsTheConnection()
    {
        QFETCH(int, activity);
        QFETCH(int, disconnects);
        Program program(newSettingsFile());
        QVERIFY(program.run());
        ConnectionState *state = program.startUp.connectionState();
        // The state is set by hand, connected with no operation pending, so any FtpOperation value
        // afterwards comes from the close alone.
        state->Connected = true;
        state->Activity = ActivityCode(activity);
        state->FtpOperation = opNone;
        QVERIFY(program.window()->close());
        QCOMPARE(state->FtpOperation == opDisconnect ? 1 : 0, disconnects);
    }

    void cancelledDocumentCloseKeepsTheWindow()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        // A CloseDocuments step that returns false must veto the whole close, leaving the window
        // open and visible.
        program.startUp.lifecycle()->closeSteps().add(
            CloseSteps::CloseDocuments, QStringLiteral("documents"), [] { return false; });
        QVERIFY(!program.window()->close());
        QVERIFY(program.window()->isVisible());
    }

    void missingHelpFolderIsReported()
    {
        const QString missing = m_dir.filePath(QStringLiteral("no-help"));
        Program program(newSettingsFile(), missing);
        // Expects an error with an empty title and the folder shown with native separators;
        // answering Ok lets start-up continue.
        program.prompter.expectMessage(Prompter::Icon::Error, QString(),
                                       QStringLiteral("Help-Folder not found\n") +
                                           QDir::toNativeSeparators(missing),
                                       Prompter::Ok, Prompter::Ok);
        QVERIFY(program.run()); // start-up goes on
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    void helpOpensThePageOfItsContext()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        QList<QUrl> opened;
        // Replaces the real viewer with a recorder that reports success, so no browser opens and
        // each requested URL can be inspected in order.
        program.startUp.help()->setViewer([&](const QUrl &url) {
            opened << url;
            return true;
        });
        program.window()->action(QStringLiteral("mDocumentation"))->trigger();
        // The documentation action opens the first page, index.html.
        QCOMPARE(opened.value(0).fileName(), QStringLiteral("index.html"));

        TOptionDlg *options = program.startUp.optionDlg();
        options->show();
        QVERIFY(QTest::qWaitForWindowExposed(options));
        options->portEdit()->setFocus();
        // F1 with focus inside the Options dialog picks that dialog's own page rather than the
        // index.
        QTest::keyClick(options->portEdit(), Qt::Key_F1);
        QCOMPARE(opened.value(1).fileName(), QStringLiteral("options.html"));
        // The chosen page must also exist as a local file in the help folder, not just have the
        // right name.
        QVERIFY(QFileInfo(opened.value(1).toLocalFile()).isFile());
        // The Options dialog belongs to the same StartUp, so it is hidden again once the check is
        // done.
        options->hide();
    }

    void windowKeysMoveBetweenAndCloseTabs()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        QTabWidget *tabs = program.window()->panels()->pageControl();
        // Adds three tabs so the wrap-around can be seen: going back from index 0 lands on index
        // 2.
        for (const char *name : {"one", "two", "three"})
            tabs->addTab(new QLabel(QLatin1String(name)), QLatin1String(name));
        tabs->setCurrentIndex(0);
        QList<int> closed;
        QObject::connect(program.startUp.lifecycle(), &MainLifecycle::closeDocumentRequested,
                         [&](int index) { closed << index; });
        // Focus sits on the host box, away from the tabs, so the keys are shown to work across the
        // whole window.
        QWidget *focus = program.window()->hostBox();
        focus->setFocus();

        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        // Ctrl+F4 does not remove the tab directly; it emits closeDocumentRequested with the
        // current index, which is 2 here.
        QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(closed, QList<int>{2});
    }

    void droppedFilesOpenOnTheEditorPanelOnly()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        const QString file = touch(m_dir.filePath(QStringLiteral("drop/dropped file.txt")));
        // A binary file is no document (the Options' binary extensions); an image opens.
        const QString binary = touch(m_dir.filePath(QStringLiteral("drop/tool.exe")));
        const QString image = touch(m_dir.filePath(QStringLiteral("drop/logo.png")));
        // Sends an enter and then a drop to the main window at the centre of the target, mapped
        // into window coordinates. Each drop carries three files: a text file, one with a binary
        // extension, and an image.
        auto drop = [&](QWidget *target) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(binary),
                          QUrl::fromLocalFile(image)});
            const QPointF at = window->mapFromGlobal(target->mapToGlobal(target->rect().center()));
            // A drop goes where the drag was accepted when it entered.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(window, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &event);
        };
        // Over the status bar nothing opens, even though the window accepted the drag.
        drop(window->statusBar());
        QVERIFY(window->openedFiles().isEmpty());
        // The editor panel must be visible before the drop so its area lies under the mapped
        // point.
        window->panels()->activate(DockPanels::Editor);
        QTRY_VERIFY(window->panels()->dock(DockPanels::Editor)->isVisible());
        drop(window->panels()->dock(DockPanels::Editor));
        // Only the text file and the image open, in the order they were dropped; tool.exe is
        // skipped.
        QCOMPARE(window->openedFiles(), QStringList({file, image}));
    }

    void trayTakesTheMinimisedWindow()
    {
        Program program(newSettingsFile());
        QVERIFY(program.run());
        TMainForm *window = program.window();
        TrayController *tray = program.startUp.tray();
        // Reports the tray as available so the case behaves the same on machines without a system
        // tray.
        tray->setAvailabilityCheck([] { return true; });

        // Option off: minimising leaves the window where it is.
        window->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(window->isVisible());
        QVERIFY(!tray->isActive());
        window->showNormal();

        // Ticking the box in the Options dialog is enough; minimising now hides the window and
        // shows the tray icon.
        program.startUp.optionDlg()->trayBox()->setChecked(true);
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(tray->isActive());
        // Opening from the tray shows the window un-minimised and removes the icon again.
        tray->openAction()->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QVERIFY(!tray->isActive());

        window->showMinimized();
        QTRY_VERIFY(tray->isActive());
        tray->exitAction()->trigger(); // closes the main window, which takes the icon away
        QVERIFY(!tray->isActive());
        QVERIFY(!window->isVisible());
    }

    // A second real process started with a quoted path holding blanks hands it to the
    // first, which opens it and shows itself; the second ends.
    void secondStartHandsItsFileToTheFirst()
    {
        const QString settings = newSettingsFile();
        const QString file = touch(m_dir.filePath(QStringLiteral("my docs/a file.txt")));
        Program program(settings);
        // The guard is started with no files before run(), and it must already be listening when
        // the second process looks for it.
        QCOMPARE(program.startUp.guardInstance({}), StartUp::Guard::Run);
        QVERIFY(program.startUp.instanceGuard()->isListening());
        QVERIFY(program.run());
        // Minimised first, so the check below proves that the hand-over raised the window.
        program.window()->showMinimized();

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both processes use the same settings file, which is what lets the second one find the
        // first.
        env.insert(QLatin1String(StartUp::SettingsFileVariable), settings);
        // This data folder is private to the second process; it must never appear, which shows the
        // second stopped at the guard.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data-second")));
        second.setProcessEnvironment(env);
        // startCommand splits the quoted string, so blanks stay inside the names. The second name
        // does not exist, so only the first is expected to open.
        second.startCommand(
            QStringLiteral("\"%1\" \"%2\" \"%3\"")
                .arg(Executable, file, m_dir.filePath(QStringLiteral("nothing.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(program.window()->openedFiles(), QStringList{file}, 60000);
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!program.window()->isMinimized());
        QVERIFY(!program.window()->panels()->isShown(DockPanels::RemoteServer));
        // The second start went no further than the guard.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("data-second"))));
    }

    // What a desktop hands over: a file:// URL, and after "--" a name that looks like an
    // option, both reach the running window as local files; Qt takes its own option only.
    void secondStartHandsUrlsAndDashedNamesToTheFirst()
    {
        const QString settings = newSettingsFile();
        const QString spaced = touch(m_dir.filePath(QStringLiteral("url docs/b file.php")));
        const QString dashed = touch(m_dir.filePath(QStringLiteral("-style")));
        Program program(settings);
        QCOMPARE(program.startUp.guardInstance({}), StartUp::Guard::Run);
        QVERIFY(program.run());

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(StartUp::SettingsFileVariable), settings);
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(m_dir.path());
        // "-platform offscreen" is consumed by Qt. The URL is fully encoded, so its blank becomes
        // %20. After "--" the name "-style" is handed on as a file, relative to the working
        // directory set above.
        second.start(Executable, {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                  QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded),
                                  QStringLiteral("--"), QStringLiteral("-style")});
        // Both arrive as absolute local paths, in the order they were given.
        QTRY_COMPARE_WITH_TIMEOUT(program.window()->openedFiles(), (QStringList{spaced, dashed}),
                                  60000);
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // A name that is not UTF-8 cannot be addressed: the start says so on the console
    // instead of dropping it without a word, and hands on the names it can open.
    void secondStartNamesWhatItCannotOpen()
    {
        const QString settings = newSettingsFile();
        const QString file = touch(m_dir.filePath(QStringLiteral("plain.txt")));
        Program program(settings);
        QCOMPARE(program.startUp.guardInstance({}), StartUp::Guard::Run);
        QVERIFY(program.run());

        // QProcess takes arguments as text; the shell hands over the raw byte.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(StartUp::SettingsFileVariable), settings);
        second.setProcessEnvironment(env);
        // The shell receives the executable, the file and the folder as $0, $1 and $2; printf
        // builds the second name with a raw byte that is not valid UTF-8.
        second.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec \"$0\" -platform offscreen \"$1\" "
                                     "\"$(printf '%s/r\\351p.txt' \"$2\")\""),
                      Executable, file, m_dir.path()});
        // The valid name is still handed to the first window even though the other one is
        // rejected.
        QTRY_COMPARE_WITH_TIMEOUT(program.window()->openedFiles(), QStringList{file}, 60000);
        if (second.state() != QProcess::NotRunning)
            QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        // The undecodable byte shows as the replacement character U+FFFD in the message written to
        // standard error.
        QCOMPARE(QString::fromUtf8(second.readAllStandardError()).trimmed(),
                 QStringLiteral("quarnetix: cannot open '%1/r\uFFFDp.txt': its name is not UTF-8 "
                                "text")
                     .arg(m_dir.path()));
    }

    void multipleInstancesRunOnTheirOwn()
    {
        const QString settings = newSettingsFile();
        {
            // The Registry object is scoped so that its writes are finished before the second
            // process reads the file.
            Registry registry(settings);
            registry.writeBool(SettingsKeys::Misc, QStringLiteral("MultipleInstances"), true);
            registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"), false);
        }
        // A first instance listens, yet the second does not turn to it.
        InstanceGuard first(InstanceGuard::ServerName(settings));
        QCOMPARE(first.Start({}), InstanceGuard::Outcome::First);
        QSignalSpy received(&first, &InstanceGuard::filesReceived);

        const QString data = m_dir.filePath(QStringLiteral("data-independent"));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(StartUp::SettingsFileVariable), settings);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        second.setProcessEnvironment(env);
        second.start(Executable, {touch(m_dir.filePath(QStringLiteral("own.txt")))});
        QVERIFY(second.waitForStarted());
        // Its own start-up creates its application data folder (for the layout file).
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("/Quarnetix")), 60000);
        QCOMPARE(second.state(), QProcess::Running);
        QCOMPARE(received.count(), 0);
        // The independent instance would keep running, so it is killed and waited for before the
        // case ends.
        second.kill();
        second.waitForFinished();
    }
};

// Builds the application and runs every private slot in declaration order; the moc include is
// needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
