// The update check inside the running program: the silent check at start-up as the Options
// say, and Help → Check for Update offering a newer build from a real HTTPS server, whose
// verified package goes to the desktop before the program closes.

#include "app/mainform.h"
#include "app/mainlifecycle.h"
#include "httpstestserver.h"
#include "programharness.h"
#include "tools/rsfileversion.h"
#include "tools/webupdate.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

const RegistryKey kRoot{QStringLiteral("SOFTWARE\\Quarnetix")};
constexpr int kWaitMs = 30000; // a ceiling for a broken server, never a measure

// Receives the files the program hands to the desktop.
class FileCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestUpdateFlow : public QObject
{
    Q_OBJECT

private:
    HttpsTestServer m_server;

    // The update address is the test server, which offers the build after ours.
    std::unique_ptr<ProgramHarness> makeProgram(std::optional<bool> updateMode)
    {
        auto program = std::make_unique<ProgramHarness>();
        const RegistryKey misc = kRoot.child(QStringLiteral("Misc"));
        program->registry.writeString(misc, QStringLiteral("UpdateURL"),
                                      m_server.url(QStringLiteral("update/update.php")).toString());
        program->registry.writeString(misc, QStringLiteral("UpdateCAFile"),
                                      m_server.certificateFile());
        if (updateMode)
            program->registry.writeInteger(kRoot.child(QStringLiteral("Options")),
                                           QStringLiteral("UpdateMode"), *updateMode ? 1 : 0);
        return program;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        StartUp::initApplication();
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));

        TrsFileVersion own;
        own.ReadCompiledIn();
        const QByteArray package = "package of the next build";
        QVERIFY(m_server.writeFile(QStringLiteral("dl/quarnetix-next.deb"), package));
        const QByteArray installer =
            m_server.url(QStringLiteral("dl/quarnetix-next.deb")).toString().toUtf8() +
            "#sha256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        QVERIFY(m_server.writeFile(QStringLiteral("update/update.php"),
                                   "[Quarnetix Update File]\n" + QByteArray::number(own.Build + 1) +
                                       "\n9.9.9\n" + installer + "\nNotes\n"));
    }

    // On when the Options have no value; off means no check at all.
    void silentCheckAtStartFollowsTheOptions_data()
    {
        QTest::addColumn<std::optional<bool>>("updateMode");
        QTest::addColumn<bool>("offer");
        QTest::newRow("no value") << std::optional<bool>() << true;
        QTest::newRow("on") << std::optional<bool>(true) << true;
        QTest::newRow("off") << std::optional<bool>(false) << false;
    }

    void silentCheckAtStartFollowsTheOptions()
    {
        QFETCH(std::optional<bool>, updateMode);
        QFETCH(bool, offer);
        auto program = makeProgram(updateMode);
        if (offer)
            program->dialogs.expect(QStringLiteral("TUpdateForm"), {}); // Remind Me Later
        QVERIFY(program->run());
        WebUpdate *update = program->startUp.webUpdate();
        QVERIFY(update);
        QSignalSpy finished(update, &WebUpdate::checkFinished);
        if (update->checking())
            QVERIFY(finished.wait(kWaitMs));
        QVERIFY2(program->dialogs.verifyDone(), program->dialogs.failures());
        QVERIFY2(program->prompter.verifyDone(), program->prompter.failures());
    }

    void helpMenuInstallsAndCloses()
    {
        FileCatcher desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
        const auto unset =
            qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        auto program = makeProgram(false);
        program->dialogs.expect(QStringLiteral("TUpdateForm"), [](QDialog &dialog) {
            QSignalSpy closed(&dialog, &QDialog::finished);
            static_cast<TUpdateForm &>(dialog).installButton()->click();
            if (closed.isEmpty())
                QVERIFY(closed.wait(kWaitMs));
        });
        QVERIFY(program->run());
        const QString downloads = program->filePath(QStringLiteral("Downloads"));
        program->startUp.webUpdate()->setDownloadFolder(downloads);

        QSignalSpy closed(program->startUp.lifecycle(), &MainLifecycle::closed);
        program->action("mCheckUpdate")->trigger();
        QVERIFY(closed.wait(kWaitMs));
        QVERIFY2(program->dialogs.verifyDone(), program->dialogs.failures());
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QDir(downloads).filePath(
                                   QStringLiteral("quarnetix-next.deb")))});
        QVERIFY2(program->prompter.verifyDone(), program->prompter.failures());
    }
};

QTEST_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
