// Start-up: the version read from the real executable, the splash gone before the event
// loop, and the main window shown with its title.

#include "app/mainform.h"
#include "app/startup.h"
#include "tools/splash.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        StartUp::initApplication();
    }

    void programFileCarriesTheBuildVersion()
    {
        TrsFileVersion version;
        QVERIFY2(version.ReadFromFile(QStringLiteral(QUARNETIX_EXECUTABLE)), QUARNETIX_EXECUTABLE);
        TrsFileVersion compiled;
        compiled.ReadCompiledIn();
        QCOMPARE(version.LongVersion, compiled.LongVersion);
        QCOMPARE(version.Build, compiled.Build);
    }

    void startUpShowsTheMainWindow()
    {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quarnetix"));
        QCOMPARE(QApplication::organizationName(), QStringLiteral("Quarnetix"));

        StartUp startUp;
        startUp.run(QStringLiteral(QUARNETIX_EXECUTABLE));
        TrsFileVersion compiled;
        compiled.ReadCompiledIn();
        QCOMPARE(startUp.version().ShortVersion, compiled.ShortVersion);

        TMainForm *window = startUp.mainForm();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quarnetix ") + compiled.ShortVersion);
        QCOMPARE(window->applicationTitle(), window->windowTitle());

        // The splash is gone before the event loop would start.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TSplashForm *>(w));

        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(QDir(dir).filePath(QStringLiteral("mainform.png")));
    }

    void programFileWithoutVersionShowsAnEmptyVersion()
    {
        StartUp startUp;
        startUp.run(QStringLiteral(QUARNETIX_SOURCE_CMAKELISTS));
        QCOMPARE(startUp.mainForm()->windowTitle(), QStringLiteral("Quarnetix "));
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
