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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const RegistryKey kRoot{QStringLiteral("SOFTWARE\\Quarnetix")};
constexpr int kWaitMs = 30000; // a ceiling for a broken server, never a measure

// A desktop opener of our own first on PATH: it records the file it is given and answers
// with `exitCode` (3 is xdg-open's "no method available").
struct FakeOpener
{
    QTemporaryDir bin;
    QByteArray path = qgetenv("PATH");

    explicit FakeOpener(int exitCode)
    {
        for (const char *name : {"gio", "xdg-open"}) {
            QFile script(bin.filePath(QLatin1String(name)));
            if (!script.open(QIODevice::WriteOnly))
                return;
            script.write("#!/bin/sh\nfor a; do f=$a; done\necho \"$f\" >> '" +
                         QFile::encodeName(bin.filePath(QStringLiteral("opened"))) + "'\nexit " +
                         QByteArray::number(exitCode) + "\n");
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    }
    ~FakeOpener() { qputenv("PATH", path); }

    QStringList opened() const
    {
        QFile f(bin.filePath(QStringLiteral("opened")));
        return f.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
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

    // A build without an update address: no check at start, whatever the Options say, and
    // Check for Update says why it cannot look.
    void noUpdateAddressNoCheck()
    {
        ProgramHarness program;
        program.registry.writeInteger(kRoot.child(QStringLiteral("Options")),
                                      QStringLiteral("UpdateMode"), 1);
        QVERIFY(program.run());
        WebUpdate *update = program.startUp.webUpdate();
        QVERIFY(update);
        QCOMPARE(update->updateUrl(), QUrl());
        QVERIFY(!update->checking());
        program.prompter.expectInformation(
            QStringLiteral("This build has no update address, so it cannot look for updates."));
        program.action("mCheckUpdate")->trigger();
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }

    // A verified package goes to the desktop and the program closes; when the desktop
    // cannot open it, the program stays and says where the package is.
    void helpMenuInstalls_data()
    {
        QTest::addColumn<int>("openerExit");
        QTest::newRow("opened") << 0;
        QTest::newRow("no method available") << 3;
    }

    void helpMenuInstalls()
    {
        QFETCH(int, openerExit);
        FakeOpener desktop(openerExit);
        auto program = makeProgram(false);
        program->dialogs.expect(QStringLiteral("TUpdateForm"), [](QDialog &dialog) {
            QSignalSpy closed(&dialog, &QDialog::finished);
            static_cast<TUpdateForm &>(dialog).installButton()->click();
            if (closed.isEmpty())
                QVERIFY(closed.wait(kWaitMs));
        });
        QVERIFY(program->run());
        const QString downloads = program->filePath(QStringLiteral("Downloads"));
        const QString package = QDir(downloads).filePath(QStringLiteral("quarnetix-next.deb"));
        program->startUp.webUpdate()->setDownloadFolder(downloads);
        if (openerExit != 0)
            program->prompter.expectError(
                QStringLiteral("The update was saved as %1, but the desktop could not open it.")
                    .arg(package));

        QSignalSpy closed(program->startUp.lifecycle(), &MainLifecycle::closed);
        QSignalSpy checked(program->startUp.webUpdate(), &WebUpdate::checkFinished);
        program->action("mCheckUpdate")->trigger();
        if (openerExit == 0)
            QVERIFY(closed.wait(kWaitMs));
        else
            QVERIFY(checked.wait(kWaitMs));
        QVERIFY2(program->dialogs.verifyDone(), program->dialogs.failures());
        QVERIFY(desktop.opened().contains(package));
        QVERIFY2(program->prompter.verifyDone(), program->prompter.failures());
        QCOMPARE(closed.isEmpty(), openerExit != 0);
        QVERIFY(QFileInfo::exists(package));
    }
};

QTEST_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
