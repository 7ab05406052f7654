// Saving as a user does it, in the whole program against real servers: the bytes on the
// server's disk, permissions kept, a server killed mid-save, a copy changed behind the
// document's back, and team-development locks through open, Close All and disconnect.
#include "app/mainform.h"
#include "app/optiondlg.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "testservers.h"

#include <QCheckBox>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

namespace {

constexpr int WaitMs = 30000;

QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int diskMode(const QString &path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestSaveFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void saveReachesTheServer_data();
    void saveReachesTheServer();
    void serverKilledMidSave();
    void changedBehindTheDocument();
    void teamDevelopmentLocks();
    void teamDevelopmentOff();

private:
    // Opens `name` of the remote list's folder and waits for its tab.
    static TMyTab *open(ProgramHarness &program, const QString &name);
    static bool saved(ProgramHarness &program, TMyTab *tab);
};

TMyTab *TestSaveFlow::open(ProgramHarness &program, const QString &name)
{
    DocumentManager *documents = program.startUp.documents();
    const int before = int(documents->Documents().size());
    documents->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(), name, true);
    if (!QTest::qWaitFor([&] { return documents->Documents().size() > before; }, WaitMs))
        return nullptr;
    (void)QTest::qWaitFor([&] { return program.settled(); }, WaitMs);
    return documents->Documents().last();
}

bool TestSaveFlow::saved(ProgramHarness &program, TMyTab *tab)
{
    DocumentSaving *saving = program.startUp.saving();
    const bool ok = QTest::qWaitFor(
        [&] { return saving->Idle() && program.settled() && !saving->NotOnServer(tab); }, WaitMs);
    if (!ok)
        qWarning("%s\nidle %d settled %d activity %d busy %d",
                 qPrintable(program.transcript().join(u'\n')), saving->Idle(), program.settled(),
                 program.state().Activity, program.state().Busy());
    return ok;
}

void TestSaveFlow::saveReachesTheServer_data()
{
    QTest::addColumn<bool>("sftp");
    QTest::newRow("ftp") << false;
    QTest::newRow("sftp") << true;
}

// The bytes the save wrote are the bytes on the server's disk; 0640 stays 0640.
void TestSaveFlow::saveReachesTheServer()
{
    QFETCH(bool, sftp);
    FtpTestServer ftp;
    SftpTestServer ssh;
    QString error;
    QVERIFY2(sftp ? ssh.start(&error) : ftp.start(&error), qPrintable(error));
    const QString home = sftp ? ssh.home() : ftp.home();
    const QByteArray old("<?php\r\necho 'old';\r\n?>\r\n");
    QVERIFY(sftp ? ssh.writeFile(QStringLiteral("page.php"), old)
                 : ftp.writeFile(QStringLiteral("page.php"), old));
    QVERIFY(::chmod(QFile::encodeName(home + QStringLiteral("/page.php")).constData(), 0640) == 0);

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(sftp ? program.connectTo(ssh) : program.connectTo(ftp));
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>caf\u00e9</p>\r\n"));
    QVERIFY(program.startUp.documents()->IsModified(tab));

    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    const QByteArray written = readDisk(tab->LocalPath());
    QCOMPARE(written, DocumentText::bytesToWrite(*tab));
    QVERIFY(written.endsWith("<p>caf\xC3\xA9</p>\r\n"));
    QCOMPARE(readDisk(home + QStringLiteral("/page.php")), written);
    QCOMPARE(diskMode(home + QStringLiteral("/page.php")), 0640);
    QVERIFY(!program.startUp.documents()->IsModified(tab));
    QVERIFY(program.transcript().join(u'\n').contains(
        QStringLiteral("STOR ") + tab->RemoteFolder +
        (tab->RemoteFolder.endsWith(u'/') ? "" : "/") + QStringLiteral("page.php")));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

// The server dies while the save's bytes travel: the server keeps the old file, the text is in
// the working copy, the user reads why, and Save later brings it up.
void TestSaveFlow::serverKilledMidSave()
{
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    FtpTestServer server(options);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("index.php"), old));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMyTab *tab = open(program, QStringLiteral("index.php"));
    QVERIFY(tab);
    tab->Editor->append(QString(4 * 1024 * 1024, u'x'));

    QObject::connect(
        program.client(), &FtpClient::OnProgress, program.client(), [&] { server.kill(); },
        Qt::SingleShotConnection);
    program.action("mSave")->trigger();
    DocumentSaving *saving = program.startUp.saving();
    QVERIFY(QTest::qWaitFor([&] { return program.prompter.asked().size() > 0; }, 2 * WaitMs));
    const ScriptedPrompter::Question said = program.prompter.asked().last();
    QCOMPARE(said.icon, Prompter::Icon::Error);
    QVERIFY2(said.text.startsWith(QStringLiteral("/index.php could not be saved on the server:\n")),
             qPrintable(said.text));
    QVERIFY(said.text.contains(QStringLiteral("Your text is kept in ") + tab->LocalPath()));
    program.prompter.reset();
    QCOMPARE(readDisk(server.home() + QStringLiteral("/index.php")), old);
    const QByteArray ours = DocumentText::bytesToWrite(*tab);
    QCOMPARE(readDisk(tab->LocalPath()), ours);
    QVERIFY(saving->NotOnServer(tab));
    QVERIFY(QDir(server.home()).entryList(QDir::Files | QDir::Hidden).size() >= 1);

    // Back again: the program reconnects, the broken temporary file goes, Save uploads.
    QVERIFY2(server.start(&error), qPrintable(error));
    if (!program.state().Connected)
        program.startUp.controller()->ConnectToCurrentSite();
    QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !saving->NotOnServer(tab) && saving->Idle(); }, 60000));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/index.php")), ours);
    QCOMPARE(QDir(server.home()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("index.php")});
}

// Someone else saved the file after we opened it: the question comes; Cancel uploads nothing,
// Compare shows both sides, Overwrite uploads.
void TestSaveFlow::changedBehindTheDocument()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.html"), "<h1>ours</h1>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMyTab *tab = open(program, QStringLiteral("page.html"));
    QVERIFY(tab);
    const QByteArray theirs("<h1>theirs, saved later</h1>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.html"), theirs));
    tab->Editor->append(QStringLiteral("<p>mine</p>\n"));
    DocumentSaving *saving = program.startUp.saving();
    const QString Title = program.window()->applicationTitle();
    const QString question =
        QStringLiteral("page.html was changed on the server since you opened it.");
    const auto choices = Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel;

    program.prompter.expectMessage(Prompter::Icon::Warning, Title, question, choices,
                                   Prompter::Cancel);
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return saving->Idle() && program.settled(); }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.html")), theirs);
    QVERIFY(saving->NotOnServer(tab));

    QString shown;
    program.prompter.expectMessage(Prompter::Icon::Warning, Title, question, choices, Prompter::No);
    program.dialogs.expect(QStringLiteral("SaveDiffDialog"), [&](QDialog &dialog) {
        shown = dialog.findChild<QTextEdit *>()->toPlainText();
        dialog.reject();
    });
    program.prompter.expectMessage(Prompter::Icon::Warning, Title, question, choices,
                                   Prompter::Yes);
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
    QVERIFY2(shown.contains(QStringLiteral("- <h1>theirs, saved later</h1>")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("+ <h1>ours</h1>")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("+ <p>mine</p>")), qPrintable(shown));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.html")),
             DocumentText::bytesToWrite(*tab));

    // Our own save is no change by someone else: the next save asks nothing.
    tab->Editor->append(QStringLiteral("<p>again</p>\n"));
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.html")),
             DocumentText::bytesToWrite(*tab));
}

// Lock files: written on open (the two fixed lines), refused when another user took the file
// after the listing, removed one after the other by Close All, and a disconnect asked for
// meanwhile waits until they are gone.
void TestSaveFlow::teamDevelopmentLocks()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    for (const char *name : {"a.php", "b.php", "c.php"})
        QVERIFY(server.writeFile(QLatin1String(name), "<?php ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    program.startUp.optionDlg()->teamDevBox()->setChecked(true);
    QVERIFY(program.connectTo(server));
    const QByteArray lockText("Quarnetix lock file\r\nDO NOT DELETE THIS FILE !!!\r\n");
    QCOMPARE(lockText.size(), 50);

    for (int round = 0; round < 2; ++round) {
        QVERIFY(open(program, QStringLiteral("a.php")));
        QVERIFY(open(program, QStringLiteral("b.php")));
        QCOMPARE(readDisk(server.home() + QStringLiteral("/a.php.lck")), lockText);
        QCOMPARE(readDisk(server.home() + QStringLiteral("/b.php.lck")), lockText);
        QCOMPARE(readDisk(program.startUp.saving()->LockTemplate()), lockText);
        QVERIFY(program.startUp.documents()->Documents().at(0)->Locked);

        program.action("mCloseAll")->trigger();
        QCOMPARE(program.startUp.documents()->Documents().size(), 0);
        if (round == 1) {
            QCOMPARE(program.state().Activity, actUnlockAll);
            program.action("dxDisconnect")->trigger();
            QVERIFY(program.state().PendingDisconnect);
            QVERIFY(QTest::qWaitFor([&] { return program.state().Activity == actDisconnected; },
                                    WaitMs));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
        }
        QVERIFY(!QFile::exists(server.home() + QStringLiteral("/a.php.lck")));
        QVERIFY(!QFile::exists(server.home() + QStringLiteral("/b.php.lck")));
        QVERIFY(!program.state().QuietLog);
    }

    // Another user locks c.php after our listing: the server is asked, the file stays closed.
    QVERIFY(program.connectTo(server));
    QVERIFY(server.writeFile(QStringLiteral("c.php.lck"), "someone else\r\n"));
    program.prompter.expectError(QStringLiteral("Team Development:\nc.php can't be opened - it is "
                                                "currently in use by another user !"));
    program.startUp.documents()->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(),
                                              QStringLiteral("c.php"), true);
    QVERIFY(QTest::qWaitFor([&] { return program.prompter.pending() == 0; }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(program.startUp.documents()->Documents().size(), 0);
    QCOMPARE(readDisk(server.home() + QStringLiteral("/c.php.lck")),
             QByteArray("someone else\r\n"));
}

void TestSaveFlow::teamDevelopmentOff()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("a.php"), "<?php ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMyTab *tab = open(program, QStringLiteral("a.php"));
    QVERIFY(tab);
    QVERIFY(!tab->Locked);
    QCOMPARE(QDir(server.home()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("a.php")});
    program.action("mClose")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
    QCOMPARE(program.startUp.documents()->Documents().size(), 0);
    QVERIFY(!program.transcript().join(u'\n').contains(QStringLiteral("Unlocking")));
}

QTEST_MAIN(TestSaveFlow)
#include "tst_saveflow.moc"
