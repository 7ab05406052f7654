// Unsaved text outlives a killed program: a real program process edits a local and a server
// document, is killed with SIGKILL once their text is kept, and the next start brings both back
// as changed tabs, the server one saving to its own server. Also what the kept text follows
// while the program runs: written shortly after a change, owner-only, gone once saved or
// closed with No. And the documents of a clean exit open again at the next start.
#include "app/mainform.h"
#include "app/optiondlg.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "documents/recoveryfolder.h"
#include "ftp/connectioncontroller.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "sites/sitemanager.h"
#include "sites/sitemanagerui.h"
#include "testservers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int WaitMs = 30000;
const char *const ChildMode = "--edit-then-wait";
const QByteArray LocalText("first line\n");
const QByteArray LocalTyped("typed before the crash\n");
const QByteArray ServerText("<?php echo 'old'; ?>\n");
const QByteArray ServerTyped("<p>typed before the crash</p>\n");

QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString recoveryFolder()
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quarnetix/recovery");
}

// The entries kept, by the name of their origin files.
QStringList keptEntries()
{
    return QDir(recoveryFolder()).entryList({QStringLiteral("*.origin")}, QDir::Files);
}

// Waits until `count` entries are kept.
bool waitForEntries(int count)
{
    return QTest::qWaitFor([&] { return keptEntries().size() >= count; }, WaitMs);
}

// The killed program: opens `local`, types into it, connects to the server on `port`, opens
// page.php and types into it; once the text of both is kept it says so on its output and waits
// for its end.
int editThenWait(const QStringList &args)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString settings = args.value(2), port = args.value(3), user = args.value(4),
                  password = args.value(5), local = args.value(6);
    ProgramHarness program(settings);
    if (!program.run({local}))
        return 3;
    DocumentManager *documents = program.startUp.documents();
    TMyTab *notes = documents->ActiveDocument();
    if (!notes || !notes->Editor)
        return 4;
    notes->Editor->append(QString::fromUtf8(LocalTyped));
    // One after the other, so the next start lists them in this order.
    const bool localKept = waitForEntries(1);
    if (!program.connectWith(port, user, password, 0, QString(), WaitMs))
        return 5;
    documents->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(),
                            QStringLiteral("page.php"), true);
    if (!QTest::qWaitFor([&] { return documents->Documents().size() == 2; }, WaitMs))
        return 6;
    TMyTab *page = documents->Documents().last();
    page->Editor->append(QString::fromUtf8(ServerTyped));
    const bool serverKept = waitForEntries(2);
    std::printf("%s\t%s\t%s\n", localKept && serverKept ? "kept" : "not kept",
                qPrintable(page->Origin.Url()), qPrintable(page->RemoteFolder));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class TestCrashRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void unsavedTextOutlivesAKill();
    void keptTextFollowsTheDocument();
    void lastSessionComesBack();
};

void TestCrashRecovery::unsavedTextOutlivesAKill()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.php"), ServerText));
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    const QString local = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(LocalText) == LocalText.size());
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(ChildMode), settings, QString::number(server.port()), server.user(),
                 server.password(), local});
    QVERIFY(child.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 2 * WaitMs));
    const QStringList said = QString::fromUtf8(child.readLine()).trimmed().split(u'\t');
    QCOMPARE(said.size(), 3);
    child.kill(); // SIGKILL: no close, no cleanup
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(said.first(), QStringLiteral("kept"));
    const QString origin = said.at(1), remoteFolder = said.at(2);

    ProgramHarness program(settings);
    // Oldest first, each with where it belongs and when it was kept.
    QStringList lines;
    const QList<KeptDocument> kept = RecoveryFolder().List();
    QCOMPARE(kept.size(), 2);
    const auto when = [](const KeptDocument &document) {
        return QFileInfo(document.textPath)
            .lastModified()
            .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    };
    program.prompter.expectQuestion(
        QStringLiteral("Text that was not saved or had not reached its server was kept from an "
                       "earlier run:\n") +
            local + QStringLiteral(", kept ") + when(kept.at(0)) + QStringLiteral("\n") +
            AddSlash(remoteFolder) + QStringLiteral("page.php on ") + origin +
            QStringLiteral(", kept ") + when(kept.at(1)) +
            QStringLiteral("\n\nOpen it again? No keeps it for the next start."),
        Prompter::Yes);
    QVERIFY(program.run());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    DocumentManager *documents = program.startUp.documents();
    QCOMPARE(documents->Documents().size(), 2);
    TMyTab *notes =
        documents->FindDocument(AddBackslash(dir.path()), QStringLiteral("notes.txt"), false);
    QVERIFY(notes);
    QVERIFY(documents->IsModified(notes));
    QCOMPARE(DocumentText::bytesToWrite(*notes), LocalText + LocalTyped);
    QCOMPARE(readDisk(local), LocalText);
    TMyTab *page = nullptr;
    for (TMyTab *tab : documents->Documents())
        if (tab->FromServer)
            page = tab;
    QVERIFY(page);
    QCOMPARE(page->Origin.Url(), origin);
    QCOMPARE(page->RemoteFolder, remoteFolder);
    QVERIFY(documents->IsModified(page));
    QCOMPARE(DocumentText::bytesToWrite(*page), ServerText + ServerTyped);

    // It still belongs to its server: after a connect, Save puts the text there.
    QVERIFY(program.connectTo(server));
    documents->pageControl()->setCurrentWidget(page);
    program.action("mSave")->trigger();
    DocumentSaving *saving = program.startUp.saving();
    QVERIFY(QTest::qWaitFor(
        [&] { return saving->Idle() && program.settled() && !saving->NotOnServer(page); }, WaitMs));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), ServerText + ServerTyped);
    QVERIFY(!documents->IsModified(page));
    // Only the local document's text is still kept.
    QVERIFY(QTest::qWaitFor([] { return keptEntries().size() == 1; }, WaitMs));
}

void TestCrashRecovery::keptTextFollowsTheDocument()
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(local);
        // With a byte-order mark, which the kept text carries as the file would.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("\xEF\xBB\xBF" + LocalText) > 0);
    }
    ProgramHarness program;
    QVERIFY(program.run({local}));
    DocumentManager *documents = program.startUp.documents();
    TMyTab *notes = documents->ActiveDocument();
    QVERIFY(notes && notes->Editor);
    QVERIFY(keptEntries().isEmpty());
    notes->Editor->append(QString::fromUtf8(LocalTyped));
    QVERIFY(waitForEntries(1));
    const QString kept = recoveryFolder() + u'/' + keptEntries().first().chopped(7);
    QCOMPARE(readDisk(kept), "\xEF\xBB\xBF" + LocalText + LocalTyped);
    // Each later key too.
    notes->Editor->setCursorPosition(2, 0);
    QTest::keyClicks(notes->Editor, QStringLiteral("more"));
    QVERIFY(QTest::qWaitFor(
        [&] { return readDisk(kept) == "\xEF\xBB\xBF" + LocalText + LocalTyped + "more"; },
        WaitMs));
    QCOMPARE(QFileInfo(recoveryFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(kept).permissions() & 0x0077, QFileDevice::Permissions());

    // Saved: nothing left to keep.
    program.action("mSave")->trigger();
    QVERIFY(!documents->IsModified(notes));
    QVERIFY(QTest::qWaitFor([] { return keptEntries().isEmpty(); }, WaitMs));

    // Changed again, then closed with No: the user let the text go.
    notes->Editor->append(QStringLiteral("second thoughts\n"));
    QVERIFY(waitForEntries(1));
    program.prompter.expectQuestion(
        QStringLiteral("This file has been modified, but can't be saved to the server - no "
                       "connection.\nDo you want to save it locally instead ?"),
        Prompter::No);
    documents->CloseDocument(notes);
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(QTest::qWaitFor([] { return keptEntries().isEmpty(); }, WaitMs));
    QCOMPARE(readDisk(local), "\xEF\xBB\xBF" + LocalText + LocalTyped + "more");
}

// The documents of a clean exit open again at the next start, the server one from the site it
// came from once the user agreed to connect; with the option off nothing opens.
void TestCrashRecovery::lastSessionComesBack()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.php"), ServerText));
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    const QString local = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(LocalText) == LocalText.size());
    }
    QString origin;
    {
        ProgramHarness program(settings);
        QVERIFY(program.run({local}));
        QVERIFY(program.startUp.optionDlg()->ReopenSession()); // on by default
        TSiteManager *sites = program.startUp.siteManager();
        const SiteManagerUi &ui = sites->ui();
        sites->NewClick();
        ui.Name->setText(QStringLiteral("Shop"));
        ui.Host->setText(QStringLiteral("127.0.0.1"));
        ui.User->setText(server.user());
        ui.Password->setText(server.password());
        ui.savePW->setChecked(true);
        ui.FTPPort->setText(QString::number(server.port()));
        ui.PassiveMode->setChecked(true);
        sites->SaveClick();
        program.startUp.controller()->ConnectToCurrentSite();
        QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
        DocumentManager *documents = program.startUp.documents();
        documents->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(),
                                QStringLiteral("page.php"), true);
        QVERIFY(QTest::qWaitFor([&] { return documents->Documents().size() == 2; }, WaitMs));
        origin = documents->Documents().last()->DocumentKey();
        QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
        QVERIFY(program.window()->close());
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }
    QString account;
    const std::optional<Endpoint> endpoint = Endpoint::FromUrl(origin, &account);
    QVERIFY(endpoint);
    {
        ProgramHarness program(settings);
        program.prompter.expectQuestion(QStringLiteral("The last session had these files of ") +
                                            endpoint->Url() + QStringLiteral(" open:\n") + account +
                                            QStringLiteral("\n\nConnect to Shop and open them "
                                                           "again?"),
                                        Prompter::Yes);
        QVERIFY(program.run());
        DocumentManager *documents = program.startUp.documents();
        QVERIFY(QTest::qWaitFor([&] { return documents->Documents().size() == 2; }, WaitMs));
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        QCOMPARE(documents->Documents().first()->LocalPath(), local);
        TMyTab *page = documents->Documents().last();
        QCOMPARE(page->DocumentKey(), origin);
        QCOMPARE(DocumentText::bytesToWrite(*page), ServerText);
        QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
        program.startUp.optionDlg()->reopenSessionBox()->setChecked(false);
        QVERIFY(program.window()->close());
    }
    ProgramHarness program(settings);
    QVERIFY(program.run());
    QVERIFY(!program.startUp.optionDlg()->ReopenSession());
    QTest::qWait(200);
    QVERIFY(program.startUp.documents()->Documents().isEmpty());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], ChildMode) == 0)
        return editThenWait(app.arguments());
    TestCrashRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashrecovery.moc"
