// The update check inside the running program: the silent check at start-up as the Options
// say, and Help → Check for Update offering a newer build from a real HTTPS server, whose
// verified package goes to the desktop before the program closes.

#include "app/lifecycle.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "common/dialogrunner.h"
#include "common/registry.h"
#include "httpstestserver.h"
#include "scriptedprompter.h"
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
#include <QTemporaryDir>
#include <QTest>

namespace {

const RegistryKey kRoot{QStringLiteral("SOFTWARE\\Quarnetix")};
constexpr int kWaitMs = 30000; // a ceiling for a broken server, never a measure

// Plays the user in the Software Update dialog: Remind Me Later, or Install Update and wait
// until the dialog closes.
class UpdateDialogs : public DialogRunner
{
public:
    bool install = false;
    int shown = 0;

    int exec(QDialog &dialog) override
    {
        ++shown;
        auto *form = qobject_cast<TUpdateForm *>(&dialog);
        if (!form || !install)
            return QDialog::Rejected;
        QSignalSpy closed(form, &QDialog::finished);
        form->show();
        form->installButton()->click();
        if (closed.isEmpty() && !closed.wait(kWaitMs))
            return -1;
        return form->result();
    }
};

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
    QTemporaryDir m_dir;
    HttpsTestServer m_server;
    int m_runs = 0;

    // A program on a private settings file whose update address is the test server, which
    // offers the build after ours.
    struct Program
    {
        Registry registry;
        ScriptedPrompter prompter;
        UpdateDialogs dialogs;
        StartUp startUp;

        explicit Program(const QString &settingsFile)
            : registry(settingsFile)
        {
            registry.writeBool(kRoot.child(QStringLiteral("Misc")),
                               QStringLiteral("SiteManagerAutostart"), false);
            startUp.setRegistry(&registry);
            startUp.setPrompter(&prompter);
            startUp.setDialogRunner(&dialogs);
            startUp.setHelpFolder(QStringLiteral(QUARNETIX_HELP_DIR));
        }
    };

    std::unique_ptr<Program> makeProgram(std::optional<bool> updateMode)
    {
        auto program =
            std::make_unique<Program>(m_dir.filePath(QStringLiteral("p%1.conf").arg(++m_runs)));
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
        QVERIFY(m_dir.isValid());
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
        QTest::addColumn<int>("offers");
        QTest::newRow("no value") << std::optional<bool>() << 1;
        QTest::newRow("on") << std::optional<bool>(true) << 1;
        QTest::newRow("off") << std::optional<bool>(false) << 0;
    }

    void silentCheckAtStartFollowsTheOptions()
    {
        QFETCH(std::optional<bool>, updateMode);
        auto program = makeProgram(updateMode);
        QVERIFY(program->startUp.run());
        WebUpdate *update = program->startUp.webUpdate();
        QVERIFY(update);
        QSignalSpy finished(update, &WebUpdate::checkFinished);
        if (update->checking())
            QVERIFY(finished.wait(kWaitMs));
        QTEST(program->dialogs.shown, "offers");
        QVERIFY2(program->prompter.verifyDone(), program->prompter.failures());
    }

    void helpMenuInstallsAndCloses()
    {
        FileCatcher desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
        const auto unset =
            qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        auto program = makeProgram(false);
        program->dialogs.install = true;
        QVERIFY(program->startUp.run());
        const QString downloads = m_dir.filePath(QStringLiteral("Downloads"));
        program->startUp.webUpdate()->setDownloadFolder(downloads);

        QSignalSpy closed(program->startUp.lifecycle(), &MainLifecycle::closed);
        program->startUp.mainForm()->action(QStringLiteral("mCheckUpdate"))->trigger();
        QVERIFY(closed.wait(kWaitMs));
        QCOMPARE(program->dialogs.shown, 1);
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QDir(downloads).filePath(
                                   QStringLiteral("quarnetix-next.deb")))});
        QVERIFY2(program->prompter.verifyDone(), program->prompter.failures());
    }
};

QTEST_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
