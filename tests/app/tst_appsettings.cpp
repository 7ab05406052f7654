// Application settings: the defaults of an empty store, the round trip through a close and a
// restart, window placement around maximising, host history and the layout file.

#include "app/appsettings.h"
#include "app/optiondlg.h"
#include "common/registry.h"
#include "scriptedprompter.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// A window with the object names saveState() needs.
struct LayoutWindow
{
    // Declared before the pointers and built first, so the constructor body can parent the docks
    // and the tool bar to it; the window then owns and deletes them.
    QMainWindow window;
    QDockWidget *left;
    QDockWidget *right;
    QToolBar *bar;

    // Each dock and the tool bar get an object name because QMainWindow's saveState and
    // restoreState find docks and tool bars by objectName; without one they cannot be saved or put
    // back.
    LayoutWindow()
    {
        window.setCentralWidget(new QLabel(QStringLiteral("centre")));
        left = new QDockWidget(QStringLiteral("Left"), &window);
        left->setObjectName(QStringLiteral("dockLeft"));
        left->setWidget(new QLabel(QStringLiteral("left")));
        right = new QDockWidget(QStringLiteral("Right"), &window);
        right->setObjectName(QStringLiteral("dockRight"));
        right->setWidget(new QLabel(QStringLiteral("right")));
        // Left starts in the left area and right in the right area; the restart test moves right
        // to the bottom, so a restored layout can be told apart from this starting one.
        window.addDockWidget(Qt::LeftDockWidgetArea, left);
        window.addDockWidget(Qt::RightDockWidgetArea, right);
        bar = window.addToolBar(QStringLiteral("Default"));
        bar->setObjectName(QStringLiteral("barDefault"));
    }
};

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole run and is removed with the test object, so no
    // settings or layout file outlives the tests.
    QTemporaryDir m_dir;
    int m_files = 0;
    // The counter is incremented before use, so the first call gives "s1.conf" and the second
    // "s2.conf"; every test starts on a file nothing has written to.
    QString newSettingsFile() { return m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_files)); }

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at Qt's test locations, so paths such as the layout
        // file's stay out of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    // The copies start with values that are not the defaults, so each compare proves LoadSettings
    // overwrote them: FtpPort 1 must become 21, ProxyPort 5 must become 0, UseProxy true must
    // become false.
    void emptySettingsGiveTheDefaults()
    {
        Registry registry(newSettingsFile());
        MainWindowSettings copies;
        copies.FtpPort = 1;
        copies.UseProxy = true;
        copies.ProxyPort = 5;
        copies.TimeoutSeconds = 9;
        QStringList hosts;
        QMainWindow window;
        window.setGeometry(10, 20, 700, 500);
        AppSettings(registry).LoadSettings(copies, &window, &hosts);
        QCOMPARE(copies.FtpPort, quint16(21));
        QCOMPARE(copies.TimeoutSeconds, 0);
        QCOMPARE(copies.UseProxy, false);
        QCOMPARE(copies.Proxy, QString());
        QCOMPARE(copies.ProxyPort, 0);
        QVERIFY(hosts.isEmpty());
        QCOMPARE(window.geometry(), QRect(10, 20, 700, 500)); // no GUI key: unchanged

        // The dialog reads the same empty registry, so each value below is the dialog's own
        // default; verifyDone is checked last so that building and reading the dialog are covered
        // by it.
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        QCOMPARE(dialog.TrayIcon(), false);
        QCOMPARE(dialog.BatchDownload(), true);
        QCOMPARE(dialog.SiteManagerAutostart(), true);
        QCOMPARE(dialog.MultipleInstances(), false);
        QCOMPARE(dialog.TeamDev(), false);
        QCOMPARE(dialog.HiddenFiles(), false);
        QCOMPARE(dialog.ShowServerReplies(), false);
        QCOMPARE(dialog.UpdateMode(), true);
        QCOMPARE(dialog.IdleSeconds(), 60);
        QCOMPARE(dialog.BinaryFiles(), DefaultBinaryFiles);
        QCOMPARE(dialog.portEdit()->text(), QStringLiteral("21"));
        QCOMPARE(dialog.proxyGroup()->isChecked(), false);
        QCOMPARE(dialog.ProxyUser(), QString());
        QCOMPARE(dialog.ProxyPassword(), QString());
        QVERIFY(prompter.verifyDone());
    }

    // The rows show what BuildBinaryExtensions does to the text: names are lower-cased and given a
    // leading dot, runs of blanks and line breaks (LF or CR LF) separate them, and empty text
    // gives an empty list; "EXE  Zip" becomes ".exe", ".zip".
    void binaryExtensions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("extensions");
        // DefaultBinaryFiles must give these 22 extensions in exactly this order, since QCOMPARE
        // on a QStringList compares order as well as content.
        QTest::newRow("default list")
            << DefaultBinaryFiles
            << QStringList{".exe", ".zip", ".dmp", ".rar", ".tar", ".arj",   ".lzh", ".dll",
                           ".mp3", ".jar", ".gif", ".jpg", ".png", ".class", ".ico", ".mdb",
                           ".pdf", ".gz",  ".swf", ".tif", ".bin", ".ppt"};
        QTest::newRow("doubled blanks") << "EXE  Zip" << QStringList{".exe", ".zip"};
        QTest::newRow("lines") << "exe\nZIP\r\nbin" << QStringList{".exe", ".zip", ".bin"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void binaryExtensions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, extensions);
        QCOMPARE(BuildBinaryExtensions(text), extensions);
    }

    // Main window close first, then the Options dialog's end, as at program end.
    void settingsSurviveACloseAndRestart()
    {
        // The same file is opened by both registries; the first one is destroyed at the end of the
        // block, so the second reads only what reached the file, as after a restart.
        const QString file = newSettingsFile();
        // The layout goes to a file of its own, apart from the settings file, and is read back
        // only through LoadLayout.
        const QString layout = m_dir.filePath(QStringLiteral("layout-restart.ini"));
        {
            Registry registry(file);
            ScriptedPrompter prompter;
            // Held by a unique_ptr so it can be destroyed after SaveSettings and SaveLayout, in
            // the order the comment above gives.
            auto dialog = std::make_unique<TOptionDlg>(registry, prompter, nullptr);
            dialog->trayBox()->setChecked(true);
            dialog->batchDownloadBox()->setChecked(false);
            dialog->siteManagerBox()->setChecked(false);
            dialog->multipleInstancesBox()->setChecked(true);
            dialog->teamDevBox()->setChecked(true);
            dialog->hiddenFilesBox()->setChecked(true);
            dialog->serverRepliesBox()->setChecked(true);
            dialog->binaryFilesEdit()->setPlainText(QStringLiteral("EXE ISO"));
            dialog->idleEdit()->setText(QStringLiteral("120"));
            dialog->proxyGroup()->setChecked(true);
            dialog->proxyEdit()->setText(QStringLiteral("proxy.example"));
            dialog->proxyPortEdit()->setText(QStringLiteral("3128"));
            dialog->proxyUserEdit()->setText(QStringLiteral("pat"));
            // Each option is moved off its default, so every compare after the reload proves a
            // stored value rather than a default that happens to match.
            dialog->updateBox()->setChecked(false);

            MainWindowSettings copies;
            copies.FtpPort = 2121;
            copies.UseProxy = true;
            copies.Proxy = QStringLiteral("proxy.example");
            copies.ProxyPort = 3128;
            copies.TimeoutSeconds = 45;
            LayoutWindow w;
            w.window.setGeometry(30, 40, 700, 450);
            // The window is shown and waited for before the dock move and the save, so the saved
            // geometry and layout are those of a live window.
            w.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w.window));
            // Moving the right dock to the bottom makes the saved layout differ from
            // LayoutWindow's start, which the check after LoadLayout relies on.
            w.window.addDockWidget(Qt::BottomDockWidgetArea, w.right);
            AppSettings(registry).SaveSettings(
                copies, *dialog, &w.window,
                {QStringLiteral("a.example"), QStringLiteral("b.example")}, true);
            QVERIFY(AppSettings::SaveLayout(&w.window, layout));
            dialog.reset(); // dialog end
        }

        Registry registry(file);
        MainWindowSettings copies;
        QStringList hosts;
        LayoutWindow w;
        // A fresh LayoutWindow starts with the default dock areas; LoadSettings restores its
        // geometry, while the dock layout comes back only through the LoadLayout call further
        // down.
        AppSettings(registry).LoadSettings(copies, &w.window, &hosts);
        QCOMPARE(copies.FtpPort, quint16(2121));
        QCOMPARE(copies.UseProxy, true);
        QCOMPARE(copies.Proxy, QStringLiteral("proxy.example"));
        QCOMPARE(copies.ProxyPort, 3128); // the dialog wrote it last, as text
        QCOMPARE(copies.TimeoutSeconds, 45);
        QCOMPARE(hosts, (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
        QCOMPARE(w.window.geometry(), QRect(30, 40, 700, 450));
        // LineHighlight is read straight from the registry under Misc; after this save the test
        // expects it to be true.
        QCOMPARE(registry.readBool(SettingsKeys::Misc, QStringLiteral("LineHighlight")), true);

        QVERIFY(AppSettings::LoadLayout(&w.window, layout));
        QCOMPARE(w.window.dockWidgetArea(w.right), Qt::BottomDockWidgetArea);

        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        QCOMPARE(dialog.TrayIcon(), true);
        QCOMPARE(dialog.BatchDownload(), false);
        QCOMPARE(dialog.SiteManagerAutostart(), false);
        QCOMPARE(dialog.MultipleInstances(), true);
        QCOMPARE(dialog.TeamDev(), true);
        QCOMPARE(dialog.HiddenFiles(), true);
        QCOMPARE(dialog.ShowServerReplies(), true);
        QCOMPARE(dialog.BinaryFiles(), QStringLiteral("EXE ISO"));
        QCOMPARE(dialog.IdleSeconds(), 120);
        QCOMPARE(dialog.portEdit()->text(), QStringLiteral("2121"));
        QCOMPARE(dialog.proxyGroup()->isChecked(), true);
        QCOMPARE(dialog.proxyEdit()->text(), QStringLiteral("proxy.example"));
        QCOMPARE(dialog.proxyPortEdit()->text(), QStringLiteral("3128"));
        QCOMPARE(dialog.ProxyUser(), QStringLiteral("pat"));
        QCOMPARE(dialog.UpdateMode(), false);
        // Reading the key with -1 as the fallback tells a missing key from a stored 0, so this
        // proves the unchecked box was written as 0.
        QCOMPARE(registry.readInteger(SettingsKeys::Options, QStringLiteral("UpdateMode"), -1), 0);
    }

    // The first save records the normal bounds of 500 by 400; the second, made while maximised,
    // must keep those bounds and only record the maximised state.
    void maximisedWindowKeepsItsEarlierBounds()
    {
        const QString file = newSettingsFile();
        Registry registry(file);
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        const QRect bounds(50, 60, 500, 400);
        {
            QMainWindow window;
            window.setGeometry(bounds);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            AppSettings(registry).SaveSettings({}, dialog, &window, {});
            window.showMaximized();
            // Maximising takes effect asynchronously, so both waits poll; without them the second
            // save could still see the normal geometry.
            QTRY_VERIFY(window.isMaximized());
            QTRY_VERIFY(window.geometry() != bounds);
            AppSettings(registry).SaveSettings({}, dialog, &window, {});
        }
        QCOMPARE(registry.readString(SettingsKeys::Gui, QStringLiteral("MainForm_State")),
                 QStringLiteral("wsMaximized"));
        // A width of 500 rather than the maximised width shows that the maximised save did not
        // overwrite the earlier bounds.
        QCOMPARE(registry.readInteger(SettingsKeys::Gui, QStringLiteral("MainForm_Width")), 500);

        QMainWindow window;
        MainWindowSettings copies;
        // The host list is passed as null; only the window's state and bounds are restored here.
        AppSettings(registry).LoadSettings(copies, &window, nullptr);
        // LoadSettings only marks the hidden window as maximised; after it is shown, showNormal
        // must bring back the saved 50, 60, 500 by 400.
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showNormal();
        QTRY_COMPARE(window.geometry(), bounds);
    }

    // Bounds saved on a larger screen (or beside it) are fitted to this one, with room for the
    // window's frame, so the title buttons and the status bar stay in reach.
    void boundsLargerThanTheScreenAreFitted()
    {
        // availableGeometry leaves out space that the system's panels take, so the fitted window
        // must lie within the usable area.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Registry registry(newSettingsFile());
        const auto write = [&](const char *name, int value) {
            registry.writeInteger(SettingsKeys::Gui, QLatin1String(name), value);
        };
        // Left is 100 pixels short of the screen's right edge, top is 300 above it, and the size
        // is 500 by 400 larger than the screen, so none of the saved bounds fit as they are.
        write("MainForm_Left", screen.right() - 100);
        write("MainForm_Top", -300);
        write("MainForm_Width", screen.width() + 500);
        write("MainForm_Height", screen.height() + 400);
        QMainWindow window;
        MainWindowSettings copies;
        AppSettings(registry).LoadSettings(copies, &window, nullptr);
        const QRect placed = window.geometry();
        // adjusted grows the placed rectangle by 8 pixels at the sides and bottom and 40 at the
        // top, an allowance for the frame and title bar; the grown rectangle must still lie inside
        // the screen. On failure the message prints the placed bounds.
        QVERIFY2(screen.contains(placed.adjusted(-8, -40, 8, 8)),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())));
        // The fitted window must still be over half the screen in each direction, so fitting
        // cannot pass by shrinking it to a small size.
        QVERIFY(placed.width() > screen.width() / 2 && placed.height() > screen.height() / 2);
    }

    // Bounds are taken only when all four exist; a port of 0 means the default.
    void partialOrOddValues()
    {
        // Height is not written, so the window must keep its bounds; a port of 0 must become 21,
        // the text "soon" as TimeOut must give 0, and blank BinaryFiles must give the default
        // list.
        Registry registry(newSettingsFile());
        registry.writeInteger(SettingsKeys::Gui, QStringLiteral("MainForm_Left"), 5);
        registry.writeInteger(SettingsKeys::Gui, QStringLiteral("MainForm_Top"), 5);
        registry.writeInteger(SettingsKeys::Gui, QStringLiteral("MainForm_Width"), 300);
        registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), 0);
        registry.writeString(SettingsKeys::Root, QStringLiteral("TimeOut"), QStringLiteral("soon"));
        registry.writeString(SettingsKeys::Root, QStringLiteral("BinaryFiles"),
                             QStringLiteral("  "));
        QMainWindow window;
        window.setGeometry(10, 20, 700, 500);
        MainWindowSettings copies;
        AppSettings(registry).LoadSettings(copies, &window, nullptr);
        QCOMPARE(window.geometry(), QRect(10, 20, 700, 500));
        QCOMPARE(copies.FtpPort, quint16(21));
        QCOMPARE(copies.TimeoutSeconds, 0);
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        QCOMPARE(dialog.BinaryFiles(), DefaultBinaryFiles);
    }

    // Saving two hosts stores a count of 2 under History; saving an empty list must remove the
    // whole History key, not store a count of 0, and loading then gives no hosts. The window may
    // be null on both calls.
    void emptiedHostListRemovesTheHistory()
    {
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        AppSettings settings(registry);
        settings.SaveSettings({}, dialog, nullptr, {QStringLiteral("one"), QStringLiteral("two")});
        QCOMPARE(registry.readInteger(SettingsKeys::History, QStringLiteral("HostList")), 2);
        settings.SaveSettings({}, dialog, nullptr, {});
        QVERIFY(!registry.keyExists(SettingsKeys::History));
        QStringList hosts;
        MainWindowSettings copies;
        settings.LoadSettings(copies, nullptr, &hosts);
        QVERIFY(hosts.isEmpty());
    }

    // The rows are an unreadable State with Version 1, a State under a different Version, and an
    // empty file; the test expects every one of them to be rejected.
    void damagedOrForeignLayoutChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("[Layout]\r\nVersion=1\r\nState=!!!\r\n");
        QTest::newRow("other version") << QByteArray("[Layout]\r\nVersion=99\r\nState=AAAA\r\n");
        QTest::newRow("empty") << QByteArray();
    }

    void damagedOrForeignLayoutChangesNothing()
    {
        QFETCH(QByteArray, content);
        const QString layout = m_dir.filePath(QStringLiteral("bad-layout.ini"));
        QFile f(layout);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        LayoutWindow w;
        // LoadLayout returns false and the right dock stays in its starting area, so a rejected
        // file leaves the window as it was; a file that does not exist is rejected too.
        QVERIFY(!AppSettings::LoadLayout(&w.window, layout));
        QCOMPARE(w.window.dockWidgetArea(w.right), Qt::RightDockWidgetArea);
        QVERIFY(!AppSettings::LoadLayout(&w.window, m_dir.filePath(QStringLiteral("none.ini"))));
    }

    void layoutFileIsInTheApplicationDataFolder()
    {
        // Only the tail is checked, because the folder above it depends on the platform and on the
        // test mode set in initTestCase.
        const QString name = AppSettings::LayoutFileName();
        QVERIFY(name.endsWith(QStringLiteral("/Quarnetix/layout.ini")));
    }
};

// QTEST_MAIN builds a QApplication, which the widgets used here need.
QTEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
