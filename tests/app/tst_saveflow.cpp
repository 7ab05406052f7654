// Saving as a user does it, in the whole program against real servers: the bytes on the
// server's disk, permissions kept, a server killed mid-save, a save after the connection
// dropped, a copy changed behind the document's back, Save As to a local file and to a server
// name, and team-development locks through open, Close All, disconnect and exit.
#include "app/mainform.h"
#include "app/mainstatusbar.h"
#include "app/optiondlg.h"
#include "common/hg.h"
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
#include <QProgressBar>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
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

bool writeDisk(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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
    void modeThatCannotBeKept();
    void serverKilledMidSave();
    void changedBehindTheDocument();
    void teamDevelopmentLocks();
    void teamDevelopmentOff();
    void saveAsLocalFile_data();
    void saveAsLocalFile();
    void saveAsServerName();
    void localDocumentToTheServer();
    void saveAfterTheConnectionDropped_data();
    void saveAfterTheConnectionDropped();
    void saveWhenReconnectingFails();
    void exitWaitsForLockRemovals();
    void exitWhileASaveWaitsForTheServer();
    void closingAsksAboutUnsavedWork();
    void saveWaitsForARunningTransfer();
    void saveAllAndAFailedLocalWrite();
    void closeStopsWhenItsSaveFails_data();
    void closeStopsWhenItsSaveFails();
    void closingADraftThatIsNotActive();
    void disconnectWithASaveInFlight_data();
    void disconnectWithASaveInFlight();
    void progressWhileADocumentTravels_data();
    void progressWhileADocumentTravels();
    void unsentTextOutlivesClosing_data();
    void unsentTextOutlivesClosing();
    void keptTextComesBackAtTheNextStart();

private:
    // The per-user folder where text the server lacks is kept.
    static QString recoveryFolder();
    // Save of the active document, which fails (the caller made sure): the error said, the
    // text kept; the path the message names.
    static QString failedSave(ProgramHarness &program);
    // Connected as the server's anonymous user, who may read but not write.
    static bool connectReadOnly(ProgramHarness &program, const FtpTestServer &server);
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

QString TestSaveFlow::recoveryFolder()
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quarnetix/recovery");
}

bool TestSaveFlow::connectReadOnly(ProgramHarness &program, const FtpTestServer &server)
{
    return program.connectAs(server, QStringLiteral("anonymous"), QStringLiteral("guest@"));
}

QString TestSaveFlow::failedSave(ProgramHarness &program)
{
    program.action("mSave")->trigger();
    const bool told = QTest::qWaitFor(
        [&] { return !program.prompter.asked().isEmpty() && program.startUp.saving()->Idle(); },
        2 * WaitMs);
    if (!told || program.prompter.asked().size() != 1) {
        for (const ScriptedPrompter::Question &question : program.prompter.asked())
            qWarning("%s", qPrintable(question.describe()));
        qWarning("%s", qPrintable(program.transcript().join(u'\n')));
        return QString();
    }
    const QString said = program.prompter.asked().first().text;
    program.prompter.reset();
    const QString marker = QStringLiteral("Your text is kept in ");
    const qsizetype at = said.indexOf(marker);
    if (at < 0 || !said.endsWith(QStringLiteral(". Save tries the upload again.")))
        return QString();
    return said.mid(at + marker.size())
        .chopped(QStringLiteral(". Save tries the upload again.").size());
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

// A server that refuses SITE CHMOD still takes the save; the user is told that the file's
// permissions were not kept, not only the log.
void TestSaveFlow::modeThatCannotBeKept()
{
    FtpTestServer::Options options;
    options.siteChmod = false;
    FtpTestServer ftp(options);
    QString error;
    QVERIFY2(ftp.start(&error), qPrintable(error));
    QVERIFY(ftp.writeFile(QStringLiteral("page.php"), "old\n"));
    QVERIFY(::chmod(QFile::encodeName(ftp.home() + QStringLiteral("/page.php")).constData(),
                    0640) == 0);
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(ftp));
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("new\n"));
    const QString page = AddSlash(tab->RemoteFolder) + QStringLiteral("page.php");
    program.prompter.expectMessage(
        Prompter::Icon::Warning, QString(),
        QStringLiteral("The permissions of %1 could not be kept: 550 Not enough privileges.")
            .arg(page),
        Prompter::Ok, Prompter::Ok);
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QCOMPARE(readDisk(ftp.home() + QStringLiteral("/page.php")), QByteArray("old\nnew\n"));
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
    QVERIFY2(said.text.contains(QStringLiteral("Your text is kept in ") + recoveryFolder() + u'/'),
             qPrintable(said.text));
    program.prompter.reset();
    QCOMPARE(readDisk(server.home() + QStringLiteral("/index.php")), old);
    const QByteArray ours = DocumentText::bytesToWrite(*tab);
    QCOMPARE(readDisk(tab->LocalPath()), ours);
    QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files).size(), 2); // the text, its origin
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
        QCOMPARE(readDisk(program.startUp.saving()->locks().LockTemplate()), lockText);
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

void TestSaveFlow::saveAsLocalFile_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected, not to the server") << true;
    QTest::newRow("offline") << false;
}

// A local document saved under another local name: an existing file is only replaced after
// Yes, the bytes are the document's, and the file it came from stays as it was.
void TestSaveFlow::saveAsLocalFile()
{
    QFETCH(bool, connected);
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    ProgramHarness program;
    const QString original = program.filePath(QStringLiteral("notes.txt"));
    const QString target = program.filePath(QStringLiteral("copy.txt"));
    QVERIFY(writeDisk(original, "one\r\ntwo\r\n"));
    QVERIFY(writeDisk(target, "keep me"));
    QVERIFY(program.run({original}));
    if (connected)
        QVERIFY(program.connectTo(server));
    DocumentManager *documents = program.startUp.documents();
    QCOMPARE(documents->Documents().size(), 1);
    TMyTab *tab = documents->Documents().first();
    tab->Editor->append(QStringLiteral("three"));
    const QString toServer = QStringLiteral(
        "Do you want to save this file on the FTP server you are currently connected to ?");

    if (connected)
        program.prompter.expectQuestion(toServer, Prompter::No);
    program.prompter.expectSaveFile(target, QStringLiteral("Save As"));
    program.prompter.expectQuestion(QStringLiteral("copy.txt already exists. Overwrite it ?"),
                                    Prompter::No);
    program.action("mSaveAs")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(target), QByteArray("keep me"));
    QCOMPARE(tab->FileName, QStringLiteral("notes.txt"));
    QVERIFY(documents->IsModified(tab));

    if (connected)
        program.prompter.expectQuestion(toServer, Prompter::No);
    program.prompter.expectSaveFile(target, QStringLiteral("Save As"));
    program.prompter.expectQuestion(QStringLiteral("copy.txt already exists. Overwrite it ?"),
                                    Prompter::Yes);
    program.action("mSaveAs")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(target), QByteArray("one\r\ntwo\r\nthree"));
    QCOMPARE(readDisk(original), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(tab->FileName, QStringLiteral("copy.txt"));
    QCOMPARE(QFileInfo(tab->LocalPath()).canonicalFilePath(),
             QFileInfo(target).canonicalFilePath());
    QVERIFY(!tab->FromServer);
    QVERIFY(!documents->IsModified(tab));
    QCOMPARE(QDir(server.home()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Save now writes the new file.
    tab->Editor->append(QStringLiteral("\r\nfour"));
    program.action("mSave")->trigger();
    QCOMPARE(readDisk(target), QByteArray("one\r\ntwo\r\nthree\r\nfour"));
    QCOMPARE(readDisk(original), QByteArray("one\r\ntwo\r\n"));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

// A server document saved under a new name in the folder shown: a name the list already has
// is asked about first; the new name is uploaded, the old file and its working copy are left.
void TestSaveFlow::saveAsServerName()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    const QByteArray other("<?php echo 'other'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.php"), old));
    QVERIFY(server.writeFile(QStringLiteral("other.php"), other));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>new</p>\n"));
    const QString oldCopy = tab->LocalPath();
    QVERIFY(QFileInfo::exists(oldCopy));

    program.prompter.expectInput(QStringLiteral("Save as..."), QStringLiteral("File name"),
                                 QStringLiteral("other.php"));
    program.prompter.expectQuestion(QStringLiteral("other.php does already exists. Override ?"),
                                    Prompter::No);
    program.action("mSaveAs")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    // The field starts with the tab's caption, without the modified mark.
    QCOMPARE(program.prompter.asked().first().details, QStringLiteral("page.php"));
    QCOMPARE(tab->FileName, QStringLiteral("page.php"));
    QVERIFY(program.startUp.documents()->IsModified(tab));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/other.php")), other);

    program.prompter.expectInput(QStringLiteral("Save as..."), QStringLiteral("File name"),
                                 QStringLiteral("other.php"));
    program.prompter.expectQuestion(QStringLiteral("other.php does already exists. Override ?"),
                                    Prompter::Yes);
    program.action("mSaveAs")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(tab->FileName, QStringLiteral("other.php"));
    QVERIFY(tab->FromServer);
    QCOMPARE(readDisk(server.home() + QStringLiteral("/other.php")),
             DocumentText::bytesToWrite(*tab));
    QVERIFY(readDisk(server.home() + QStringLiteral("/other.php")).endsWith("<p>new</p>\n"));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), old);
    QVERIFY(!QFileInfo::exists(oldCopy));
    QVERIFY(program.transcript().contains(QStringLiteral("Delete: ") + oldCopy));
    QVERIFY(program.transcript().join(u'\n').contains(QStringLiteral("STOR /other.php")));

    // A name the list does not have is used without a question.
    program.prompter.expectInput(QStringLiteral("Save as..."), QStringLiteral("File name"),
                                 QStringLiteral("fresh.php"));
    program.action("mSaveAs")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/fresh.php")),
             DocumentText::bytesToWrite(*tab));
}

// A local document saved on the server: a copy goes up under the name typed, and the local
// file it came from keeps what it held.
void TestSaveFlow::localDocumentToTheServer()
{
    SftpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    ProgramHarness program;
    const QString original = program.filePath(QStringLiteral("draft.php"));
    QVERIFY(writeDisk(original, "<?php\necho 'draft';\n"));
    QVERIFY(program.run({original}));
    QVERIFY(program.connectTo(server));
    TMyTab *tab = program.startUp.documents()->Documents().value(0);
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("echo 'more';\n"));

    program.prompter.expectQuestion(
        QStringLiteral(
            "Do you want to save this file on the FTP server you are currently connected to ?"),
        Prompter::Yes);
    program.prompter.expectInput(QStringLiteral("Save as..."), QStringLiteral("File name"),
                                 QStringLiteral("live.php"));
    program.action("mSaveAs")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(tab->FromServer);
    QCOMPARE(tab->FileName, QStringLiteral("live.php"));
    QCOMPARE(tab->RemoteFolder, program.startUp.remoteBrowser()->RemoteDirText());
    const QByteArray expected("<?php\necho 'draft';\necho 'more';\n");
    QCOMPARE(DocumentText::bytesToWrite(*tab), expected);
    QCOMPARE(readDisk(server.home() + QStringLiteral("/live.php")), expected);
    QCOMPARE(readDisk(original), QByteArray("<?php\necho 'draft';\n"));
    QVERIFY(QFileInfo(tab->LocalPath()).canonicalFilePath() !=
            QFileInfo(original).canonicalFilePath());
}

void TestSaveFlow::saveAfterTheConnectionDropped_data()
{
    QTest::addColumn<bool>("backBeforeSave");
    QTest::addColumn<bool>("saveAgain");
    QTest::newRow("server back before the save") << true << false;
    QTest::newRow("server back while reconnecting") << false << false;
    QTest::newRow("Save again once the server is back") << false << true;
}

// The server went away while the document was open: Save finds the connection broken, waits
// for the program to connect again and uploads, without troubling the user. Save pressed
// again meanwhile connects at once.
void TestSaveFlow::saveAfterTheConnectionDropped()
{
    QFETCH(bool, backBeforeSave);
    QFETCH(bool, saveAgain);
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.php"), "<?php echo 'old'; ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    // Saving again must not wait for the next attempt, which comes long after the test's end.
    program.startUp.controller()->setReconnectDelays(saveAgain ? QList<int>{300, 600000}
                                                               : QList<int>{300, 300, 300});
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    server.kill();
    if (backBeforeSave)
        QVERIFY2(server.start(&error), qPrintable(error));
    tab->Editor->append(QStringLiteral("<p>after the drop</p>\n"));

    program.action("mSave")->trigger();
    if (!backBeforeSave) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                return program.transcript().contains(
                    saveAgain ? QStringLiteral("Attempt 2 of 2 in 600 s")
                              : QStringLiteral("Waiting for the connection to save /page.php..."));
            },
            WaitMs));
        QVERIFY(program.startUp.saving()->NotOnServer(tab));
        QVERIFY2(server.start(&error), qPrintable(error));
        if (saveAgain) {
            tab->Editor->append(QStringLiteral("<p>and again</p>\n"));
            program.action("mSave")->trigger();
        }
    }
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")),
             DocumentText::bytesToWrite(*tab));
    QVERIFY(readDisk(server.home() + QStringLiteral("/page.php"))
                .endsWith(saveAgain ? "and again</p>\n" : "after the drop</p>\n"));
    QCOMPARE(QDir(server.home()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("page.php")});
}

// The server stays away: once the program has stopped trying to connect, the user reads that
// the upload failed and where the text is; the working copy holds it, the server's file is
// untouched, and Save uploads it when the server is back.
void TestSaveFlow::saveWhenReconnectingFails()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.php"), old));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    program.startUp.controller()->setReconnectDelays({100, 200});
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    server.kill();
    tab->Editor->append(QStringLiteral("<p>kept</p>\n"));

    DocumentSaving *saving = program.startUp.saving();
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !program.prompter.asked().isEmpty(); }, 2 * WaitMs));
    QVERIFY(QTest::qWaitFor([&] { return saving->Idle(); }, WaitMs));
    QCOMPARE(program.prompter.asked().size(), 1);
    const QStringList log = program.transcript();
    QVERIFY(log.indexOf(QStringLiteral("Reconnecting failed - please connect again.")) >
            log.indexOf(QStringLiteral("Waiting for the connection to save /page.php...")));
    const ScriptedPrompter::Question said = program.prompter.asked().first();
    QCOMPARE(said.icon, Prompter::Icon::Error);
    QVERIFY2(said.text.startsWith(QStringLiteral("/page.php could not be saved on the server:\n")),
             qPrintable(said.text));
    const QString kept = said.text.section(QStringLiteral("Your text is kept in "), 1);
    QVERIFY2(kept.startsWith(recoveryFolder() + u'/') &&
                 kept.endsWith(QStringLiteral(". Save tries the upload again.")),
             qPrintable(said.text));
    QCOMPARE(readDisk(kept.chopped(QStringLiteral(". Save tries the upload again.").size())),
             DocumentText::bytesToWrite(*tab));
    program.prompter.reset();
    QCOMPARE(readDisk(tab->LocalPath()), DocumentText::bytesToWrite(*tab));
    QVERIFY(readDisk(tab->LocalPath()).endsWith("<p>kept</p>\n"));
    QVERIFY(saving->NotOnServer(tab));
    QVERIFY(!program.startUp.documents()->IsModified(tab));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), old);

    QVERIFY2(server.start(&error), qPrintable(error));
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")),
             DocumentText::bytesToWrite(*tab));
}

// Closing the window with locked documents: the lock files are removed before the connection
// goes, so no stale lock keeps the team out of the files.
void TestSaveFlow::exitWaitsForLockRemovals()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    for (const char *name : {"a.php", "b.php"})
        QVERIFY(server.writeFile(QLatin1String(name), "<?php ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    program.startUp.optionDlg()->teamDevBox()->setChecked(true);
    QVERIFY(program.connectTo(server));
    QVERIFY(open(program, QStringLiteral("a.php")));
    QVERIFY(open(program, QStringLiteral("b.php")));
    QVERIFY(QFileInfo::exists(server.home() + QStringLiteral("/a.php.lck")));
    QVERIFY(QFileInfo::exists(server.home() + QStringLiteral("/b.php.lck")));

    QVERIFY(program.window()->close());
    QVERIFY(!QFileInfo::exists(server.home() + QStringLiteral("/a.php.lck")));
    QVERIFY(!QFileInfo::exists(server.home() + QStringLiteral("/b.php.lck")));
    QVERIFY(QTest::qWaitFor([&] { return !program.state().Connected; }, WaitMs));
    QCOMPARE(QDir(server.home()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a.php"), QStringLiteral("b.php")}));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

// The program is closed while a save waits for the server to come back: the user is asked what
// becomes of the text, reads where it is kept, and it stays there.
void TestSaveFlow::exitWhileASaveWaitsForTheServer()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.php"), "<?php ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    program.startUp.controller()->setReconnectDelays({600000});
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    server.kill();
    tab->Editor->append(QStringLiteral("<p>kept</p>\n"));
    const QString copy = tab->LocalPath();
    const QByteArray bytes = DocumentText::bytesToWrite(*tab);
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor(
        [&] { return program.transcript().contains(QStringLiteral("Attempt 1 of 1 in 600 s")); },
        WaitMs));

    program.prompter.expectChoice(
        Prompter::Icon::Warning,
        QStringLiteral("The server does not hold the last saved text of:\n/page.php on "
                       "127.0.0.1\n\nIt is kept in ") +
            recoveryFolder() + u'.',
        {QStringLiteral("Try the upload again"), QStringLiteral("Save a local copy"),
         QStringLiteral("Keep for the next start"), QStringLiteral("Cancel")},
        2);
    QVERIFY(program.window()->close());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(copy), bytes);
    const QStringList kept = QDir(recoveryFolder()).entryList({QStringLiteral("*-page.php")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readDisk(recoveryFolder() + u'/' + kept.first()), bytes);
}

// Closing a changed document asks first: Cancel keeps it (and the program open), Yes uploads it
// and only then removes its working copy. A document the server does not hold is listed, and
// keeping it for the next start keeps its working copy as well.
void TestSaveFlow::closingAsksAboutUnsavedWork()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("a.php"), "<?php echo 'a'; ?>\n"));
    QVERIFY(server.writeFile(QStringLiteral("b.php"), "<?php echo 'b'; ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    DocumentManager *documents = program.startUp.documents();
    TMyTab *a = open(program, QStringLiteral("a.php"));
    QVERIFY(a);
    a->Editor->append(QStringLiteral("<p>a</p>\n"));
    const QString copyOfA = a->LocalPath();
    const auto choices = Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel;
    const QString Title = program.window()->applicationTitle();

    program.prompter.expectMessage(Prompter::Icon::Question, Title,
                                   QStringLiteral("Save changes to a.php ?"), choices,
                                   Prompter::Cancel);
    QVERIFY(!program.window()->close());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(program.window()->isVisible());
    QCOMPARE(documents->Documents().size(), 1);
    QVERIFY(program.state().Connected);

    program.prompter.expectMessage(Prompter::Icon::Question, Title,
                                   QStringLiteral("Save changes to a.php ?"), choices,
                                   Prompter::Yes);
    program.action("mClose")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(documents->Documents().size(), 0);
    QVERIFY(QTest::qWaitFor([&] { return program.startUp.saving()->Idle() && program.settled(); },
                            WaitMs));
    QVERIFY(readDisk(server.home() + QStringLiteral("/a.php")).endsWith("<p>a</p>\n"));
    QVERIFY(!QFileInfo::exists(copyOfA));

    // Someone else changed b.php; we cancel the overwrite, so the server lacks our text.
    TMyTab *b = open(program, QStringLiteral("b.php"));
    QVERIFY(b);
    QVERIFY(server.writeFile(QStringLiteral("b.php"), "theirs\n"));
    b->Editor->append(QStringLiteral("<p>b</p>\n"));
    program.prompter.expectMessage(
        Prompter::Icon::Warning, Title,
        QStringLiteral("b.php was changed on the server since you opened it."), choices,
        Prompter::Cancel);
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return program.startUp.saving()->Idle() && program.settled(); },
                            WaitMs));
    QVERIFY(!documents->IsModified(b));
    const QString copyOfB = b->LocalPath();
    program.prompter.expectChoice(
        Prompter::Icon::Warning,
        QStringLiteral("The server does not hold the last saved text of:\n/b.php on "
                       "127.0.0.1\n\nIt is kept in ") +
            recoveryFolder() + u'.',
        {QStringLiteral("Try the upload again"), QStringLiteral("Save a local copy"),
         QStringLiteral("Keep for the next start"), QStringLiteral("Cancel")},
        2);
    program.action("mClose")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(documents->Documents().size(), 0);
    QVERIFY(readDisk(copyOfB).endsWith("<p>b</p>\n"));
    QVERIFY(program.transcript().contains(QStringLiteral("Kept: ") + copyOfB));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/b.php")), QByteArray("theirs\n"));
}

// Save while another file is being downloaded: the upload waits for the connection and runs
// after it, instead of doing nothing.
void TestSaveFlow::saveWaitsForARunningTransfer()
{
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 512 * 1024;
    FtpTestServer server(options);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.php"), old));
    QVERIFY(server.writeFile(QStringLiteral("big.txt"), QByteArray(1024 * 1024, 'b')));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>while downloading</p>\n"));

    DocumentManager *documents = program.startUp.documents();
    documents->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(),
                            QStringLiteral("big.txt"), true);
    QVERIFY(program.state().Busy());
    program.action("mSave")->trigger();
    QVERIFY(program.transcript().contains(QStringLiteral("File transfer in progress...")));
    QCOMPARE(readDisk(tab->LocalPath()), DocumentText::bytesToWrite(*tab));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), old);
    QVERIFY(saved(program, tab));
    QCOMPARE(documents->Documents().size(), 2);
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")),
             DocumentText::bytesToWrite(*tab));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

// Save All writes every changed document and uploads the server ones, one after the other,
// and comes back to the tab that was active. A working copy that cannot be written says why
// and keeps the document's changed mark.
void TestSaveFlow::saveAllAndAFailedLocalWrite()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("a.php"), "a\n"));
    QVERIFY(server.writeFile(QStringLiteral("b.php"), "b\n"));
    ProgramHarness program;
    const QString local = program.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeDisk(local, "notes\n"));
    QVERIFY(program.run({local}));
    QVERIFY(program.connectTo(server));
    DocumentManager *documents = program.startUp.documents();
    TMyTab *notes = documents->Documents().value(0);
    TMyTab *a = open(program, QStringLiteral("a.php"));
    TMyTab *b = open(program, QStringLiteral("b.php"));
    QVERIFY(notes && a && b);
    for (TMyTab *tab : {notes, a, b})
        tab->Editor->append(QStringLiteral("more\n"));
    QTabWidget *pages = documents->pageControl();
    pages->setCurrentWidget(notes);

    program.action("mSaveAll")->trigger();
    QCOMPARE(pages->currentWidget(), notes);
    QVERIFY(saved(program, a));
    QVERIFY(saved(program, b));
    QCOMPARE(readDisk(local), QByteArray("notes\nmore\n"));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/a.php")), QByteArray("a\nmore\n"));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/b.php")), QByteArray("b\nmore\n"));
    for (TMyTab *tab : {notes, a, b})
        QVERIFY(!documents->IsModified(tab));

    // The working copy's place is taken by a folder: nothing is written, nothing uploaded.
    QVERIFY(QFile::remove(a->LocalPath()));
    QVERIFY(QDir().mkpath(a->LocalPath() + QStringLiteral("/in-the-way")));
    a->Editor->append(QStringLiteral("lost?\n"));
    pages->setCurrentWidget(a);
    program.action("mSave")->trigger();
    QCOMPARE(program.prompter.asked().size(), 1);
    const ScriptedPrompter::Question said = program.prompter.asked().first();
    QCOMPARE(said.icon, Prompter::Icon::Error);
    QVERIFY2(said.text.startsWith(QStringLiteral("a.php could not be saved:\n")),
             qPrintable(said.text));
    QVERIFY(said.text.size() > QStringLiteral("a.php could not be saved:\n").size());
    program.prompter.reset();
    QVERIFY(documents->IsModified(a));
    QVERIFY(pages->tabText(pages->indexOf(a)).endsWith(u'*'));
    QVERIFY(program.startUp.saving()->Idle());
    QCOMPARE(readDisk(server.home() + QStringLiteral("/a.php")), QByteArray("a\nmore\n"));
}

void TestSaveFlow::closeStopsWhenItsSaveFails_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("said");
    const QString local = QStringLiteral("a.php could not be saved:\n");
    const QString server = QStringLiteral("/a.php could not be saved on the server:\n");
    QTest::newRow("working copy not writable, Close") << "local"
                                                      << "mClose" << local;
    QTest::newRow("upload refused, Close") << "refused"
                                           << "mClose" << server;
    QTest::newRow("upload refused, Exit") << "refused"
                                          << "exit" << server;
    QTest::newRow("server gone, Close All") << "gone"
                                            << "mCloseAll" << server;
}

// Close, Close All and Exit with Yes to the save question go on only when the save worked:
// a failed save keeps the tab open, with the text in the editor and, when it was written, in
// the working copy.
void TestSaveFlow::closeStopsWhenItsSaveFails()
{
    QFETCH(QString, failure);
    QFETCH(QString, command);
    QFETCH(QString, said);
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'a'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("a.php"), old));
    QVERIFY(server.writeFile(QStringLiteral("b.php"), "<?php echo 'b'; ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(failure == QLatin1String("refused") ? connectReadOnly(program, server)
                                                : program.connectTo(server));
    program.startUp.controller()->setReconnectDelays({100, 200});
    DocumentManager *documents = program.startUp.documents();
    QPointer<TMyTab> tab = open(program, QStringLiteral("a.php"));
    QVERIFY(tab);
    QVERIFY(open(program, QStringLiteral("b.php"))); // Close All is there from two tabs on
    documents->pageControl()->setCurrentWidget(tab);
    tab->Editor->append(QStringLiteral("<p>mine</p>\n"));
    const QString copy = tab->LocalPath();
    const QByteArray bytes = DocumentText::bytesToWrite(*tab);
    if (failure == QLatin1String("local")) {
        QVERIFY(QFile::remove(copy));
        QVERIFY(QDir().mkpath(copy + QStringLiteral("/in-the-way")));
    } else if (failure == QLatin1String("gone")) {
        server.kill();
    }

    program.prompter.expectMessage(
        Prompter::Icon::Question, program.window()->applicationTitle(),
        QStringLiteral("Save changes to a.php ?"),
        Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel, Prompter::Yes);
    if (command == QLatin1String("exit"))
        QVERIFY(!program.window()->close());
    else
        program.action(command.toLatin1().constData())->trigger();
    QVERIFY(QTest::qWaitFor([&] { return program.prompter.asked().size() >= 2; }, 2 * WaitMs));
    QVERIFY(tab);
    QVERIFY(documents->Documents().contains(tab.data()));
    QVERIFY(program.window()->isVisible());
    const ScriptedPrompter::Question answer = program.prompter.asked().at(1);
    QCOMPARE(answer.icon, Prompter::Icon::Error);
    QVERIFY2(answer.text.startsWith(said), qPrintable(answer.text));
    QCOMPARE(program.prompter.asked().size(), 2);
    program.prompter.reset();
    QCOMPARE(DocumentText::bytesToWrite(*tab), bytes);
    if (failure == QLatin1String("local")) {
        QVERIFY(documents->IsModified(tab));
    } else {
        QCOMPARE(readDisk(copy), bytes);
        QVERIFY(program.startUp.saving()->NotOnServer(tab));
        QCOMPARE(readDisk(server.home() + QStringLiteral("/a.php")), old);
    }
}

// A middle click closes the tab it is on, also when another one is active: the draft's own
// Save As runs, and cancelling it keeps the draft open; the active document stays untouched
// and active.
void TestSaveFlow::closingADraftThatIsNotActive()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    ProgramHarness program;
    const QString notes = program.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeDisk(notes, "notes\n"));
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    DocumentManager *documents = program.startUp.documents();
    documents->NewDocument();
    QPointer<TMyTab> draft = documents->ActiveDocument();
    QVERIFY(draft);
    draft->Editor->setText(QStringLiteral("draft text\n"));
    documents->OpenLocalFiles({notes});
    QPointer<TMyTab> active = documents->ActiveDocument();
    QVERIFY(active && active != draft);
    QTabWidget *pages = documents->pageControl();
    QTabBar *strip = pages->tabBar();
    const auto middleClickOnDraft = [&] {
        QTest::mouseClick(strip, Qt::MiddleButton, {},
                          strip->tabRect(pages->indexOf(draft)).center());
    };
    const auto choices = Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel;
    const QString title = program.window()->applicationTitle();
    const auto expectSaveAs = [&](const QString &answer) {
        program.prompter.expectMessage(Prompter::Icon::Question, title,
                                       QStringLiteral("Save changes to untitled1 ?"), choices,
                                       Prompter::Yes);
        program.prompter.expectQuestion(QStringLiteral("Do you want to save this file on the FTP "
                                                       "server you are currently connected to ?"),
                                        Prompter::No);
        program.prompter.expectSaveFile(answer, QStringLiteral("Save As"));
    };

    expectSaveAs(QString());
    middleClickOnDraft();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(program.prompter.asked().last().request.fileName, QStringLiteral("untitled1"));
    QVERIFY(draft);
    QCOMPARE(documents->Documents().size(), 2);
    QCOMPARE(documents->ActiveDocument(), active.data());
    QVERIFY(documents->IsModified(draft));
    QCOMPARE(active->FileName, QStringLiteral("notes.txt"));
    QCOMPARE(readDisk(notes), QByteArray("notes\n"));

    const QString kept = program.filePath(QStringLiteral("kept.txt"));
    expectSaveAs(kept);
    middleClickOnDraft();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(QTest::qWaitFor([&] { return !draft; }));
    QCOMPARE(documents->Documents(), QList<TMyTab *>{active.data()});
    QCOMPARE(readDisk(kept), QByteArray("draft text\n"));
    QCOMPARE(readDisk(notes), QByteArray("notes\n"));
    QCOMPARE(active->FileName, QStringLiteral("notes.txt"));
}

void TestSaveFlow::disconnectWithASaveInFlight_data()
{
    QTest::addColumn<bool>("saveFirst");
    QTest::addColumn<bool>("behindADownload");
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes to the save question") << false << false << int(Prompter::Yes);
    QTest::newRow("Save, then Disconnect at once") << true << false << int(Prompter::No);
    QTest::newRow("Save waiting behind a download, then Disconnect")
        << true << true << int(Prompter::No);
}

// A disconnect never cuts a save short: the text reaches the server first (also when the save
// was still checking the server's copy), the saving is idle afterwards, and the next save after
// a new connect uploads as well.
void TestSaveFlow::disconnectWithASaveInFlight()
{
    QFETCH(bool, saveFirst);
    QFETCH(bool, behindADownload);
    QFETCH(int, answer);
    FtpTestServer::Options options;
    if (behindADownload)
        options.throttleBytesPerSecond = 512 * 1024;
    FtpTestServer server(options);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("page.php"), "<?php ?>\n"));
    QVERIFY(server.writeFile(QStringLiteral("big.txt"), QByteArray(512 * 1024, 'b')));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    DocumentSaving *saving = program.startUp.saving();
    TMyTab *tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>first</p>\n"));
    const QByteArray first = DocumentText::bytesToWrite(*tab);

    program.prompter.expectMessage(Prompter::Icon::Question, program.window()->applicationTitle(),
                                   QStringLiteral("Save changes to page.php ?"),
                                   Prompter::Buttons(Prompter::Yes) | Prompter::No |
                                       Prompter::Cancel,
                                   Prompter::Button(answer));
    if (behindADownload) {
        program.startUp.documents()->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(),
                                                  QStringLiteral("big.txt"), true);
        QVERIFY(program.state().Busy());
    }
    if (saveFirst) {
        program.action("mSave")->trigger();
        tab->Editor->append(QStringLiteral("<p>not saved</p>\n"));
    }
    program.action("mDisconnect")->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(QTest::qWaitFor([&] { return !program.state().Connected; }, WaitMs));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), first);
    QVERIFY(saving->Idle());

    QVERIFY(program.connectTo(server));
    tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>second</p>\n"));
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")),
             DocumentText::bytesToWrite(*tab));
    QVERIFY(program.window()->close());
    QVERIFY(saving->Idle());
}

void TestSaveFlow::progressWhileADocumentTravels_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("opening") << false;
    QTest::newRow("saving") << true;
}

// Opening and saving a server document show the transfer's progress bar while its bytes
// travel, and hide it when they have arrived.
void TestSaveFlow::progressWhileADocumentTravels()
{
    QFETCH(bool, save);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 512 * 1024;
    FtpTestServer server(options);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.writeFile(QStringLiteral("big.txt"), QByteArray(save ? 16 : 512 * 1024, 'b')));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(program.connectTo(server));
    QProgressBar *bar = program.window()->mainStatusBar()->progressBar();
    QList<bool> shown;
    QObject::connect(program.client(), &FtpClient::OnProgress, bar, [&](qint64, qint64 total) {
        // Every report comes before the transfer's end, the last one too.
        const int operation = program.state().FtpOperation;
        if (total > 0 && (operation == opDownload || operation == opUpload))
            shown << !bar->isHidden();
    });
    TMyTab *tab = open(program, QStringLiteral("big.txt"));
    QVERIFY(tab);
    if (save) {
        shown.clear();
        tab->Editor->append(QString(512 * 1024, u'x'));
        program.action("mSave")->trigger();
        QVERIFY(saved(program, tab));
    }
    QVERIFY(!shown.isEmpty());
    QVERIFY(!shown.contains(false));
    QVERIFY(bar->isHidden());
}

void TestSaveFlow::unsentTextOutlivesClosing_data()
{
    QTest::addColumn<bool>("gone"); // the server vanished (else it refused the upload)
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer"); // 0 upload again, 1 local copy, 2 keep, 3 cancel
    QTest::newRow("Exit, keep for the next start") << false << "exit" << 2;
    QTest::newRow("Close, keep for the next start") << false << "mClose" << 2;
    QTest::newRow("Close All, save a local copy") << false << "mCloseAll" << 1;
    QTest::newRow("Disconnect, keep for the next start") << false << "mDisconnect" << 2;
    QTest::newRow("server back, Close, try the upload again") << true << "mClose" << 0;
    QTest::newRow("Close, cancel") << false << "mClose" << 3;
}

// A save the server refused, or one to a server that vanished: the text is kept in the
// per-user recovery folder, not in the temporary one. Closing the document, all documents, the
// connection or the program lists it and offers the ways out; whichever the user takes, the text
// ends up somewhere on disk.
void TestSaveFlow::unsentTextOutlivesClosing()
{
    QFETCH(bool, gone);
    QFETCH(QString, command);
    QFETCH(int, answer);
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.php"), old));
    QVERIFY(server.writeFile(QStringLiteral("other.php"), "<?php ?>\n"));
    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(gone ? program.connectTo(server) : connectReadOnly(program, server));
    program.startUp.controller()->setReconnectDelays({100, 200});
    DocumentManager *documents = program.startUp.documents();
    QVERIFY(open(program, QStringLiteral("other.php"))); // Close All is there from two tabs on
    QPointer<TMyTab> tab = open(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("<p>only here</p>\n"));
    const QByteArray bytes = DocumentText::bytesToWrite(*tab);
    if (gone)
        server.kill();

    const QString kept = failedSave(program);
    QVERIFY2(kept.startsWith(recoveryFolder() + u'/'), qPrintable(kept));
    if (gone)
        QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(readDisk(kept), bytes);
    QCOMPARE(diskMode(recoveryFolder()), 0700);
    QCOMPARE(diskMode(kept), 0600);

    program.prompter.expectChoice(
        Prompter::Icon::Warning,
        QStringLiteral("The server does not hold the last saved text of:\n/page.php on "
                       "127.0.0.1\n\nIt is kept in ") +
            recoveryFolder() + u'.',
        {QStringLiteral("Try the upload again"), QStringLiteral("Save a local copy"),
         QStringLiteral("Keep for the next start"), QStringLiteral("Cancel")},
        answer);
    const QString copy = program.filePath(QStringLiteral("copy.php"));
    if (answer == 1)
        program.prompter.expectSaveFile(copy, QStringLiteral("Save As"));
    if (command == QLatin1String("exit"))
        QCOMPARE(program.window()->close(), answer != 3);
    else
        program.action(command.toLatin1().constData())->trigger();
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QVERIFY(QTest::qWaitFor([&] { return program.startUp.saving()->Idle(); }, WaitMs));

    QCOMPARE(documents->Documents().contains(tab.data()), answer == 3);
    QCOMPARE(documents->Documents().size(),
             qsizetype(answer == 3 ? 2 : (command == QLatin1String("mClose") ? 1 : 0)));
    if (command == QLatin1String("mDisconnect"))
        QVERIFY(QTest::qWaitFor([&] { return !program.state().Connected; }, WaitMs));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), answer == 0 ? bytes : old);
    if (answer == 1)
        QCOMPARE(readDisk(copy), bytes);
    // Kept until it is on the server or where the user put it.
    QCOMPARE(readDisk(kept), answer == 0 || answer == 1 ? QByteArray("<missing>") : bytes);
}

// Text kept at exit comes back at the next start, when the user wants it: a changed tab of
// the same server file, which saves to its server once connected.
void TestSaveFlow::keptTextComesBackAtTheNextStart()
{
    FtpTestServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray old("<?php echo 'old'; ?>\n");
    QVERIFY(server.writeFile(QStringLiteral("page.php"), old));
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    QByteArray bytes;
    QString kept;
    QString remoteFolder;
    QString origin;
    {
        ProgramHarness program(settings);
        QVERIFY(program.run());
        // The account the text comes back to: the server goes away under the save.
        QVERIFY(program.connectTo(server));
        program.startUp.controller()->setReconnectDelays({100, 200});
        TMyTab *tab = open(program, QStringLiteral("page.php"));
        QVERIFY(tab);
        remoteFolder = tab->RemoteFolder;
        origin = tab->Origin.Url();
        tab->Editor->append(QStringLiteral("<p>kept overnight</p>\n"));
        bytes = DocumentText::bytesToWrite(*tab);
        server.kill();
        kept = failedSave(program);
        QVERIFY(!kept.isEmpty());
        program.prompter.expectChoice(
            Prompter::Icon::Warning,
            QStringLiteral("The server does not hold the last saved text of:\n/page.php on "
                           "127.0.0.1\n\nIt is kept in ") +
                recoveryFolder() + u'.',
            {QStringLiteral("Try the upload again"), QStringLiteral("Save a local copy"),
             QStringLiteral("Keep for the next start"), QStringLiteral("Cancel")},
            2);
        QVERIFY(program.window()->close());
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    }
    QCOMPARE(readDisk(kept), bytes);

    const QString offer =
        QStringLiteral("Text that was not saved or had not reached its server was kept from an "
                       "earlier run:\n/page.php on ") +
        origin + QStringLiteral(", kept ") +
        QFileInfo(kept).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
        QStringLiteral("\n\nOpen it again? No keeps it for the next start.");
    {
        // No: nothing opens, nothing is lost.
        ProgramHarness program(settings);
        program.prompter.expectQuestion(offer, Prompter::No);
        QVERIFY(program.run());
        QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
        QVERIFY(program.startUp.documents()->Documents().isEmpty());
        QVERIFY(program.window()->close());
    }
    QCOMPARE(readDisk(kept), bytes);

    ProgramHarness program(settings);
    program.prompter.expectQuestion(offer, Prompter::Yes);
    QVERIFY(program.run());
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    DocumentManager *documents = program.startUp.documents();
    QCOMPARE(documents->Documents().size(), 1);
    TMyTab *tab = documents->Documents().first();
    QVERIFY(tab->FromServer);
    QCOMPARE(tab->FileName, QStringLiteral("page.php"));
    QCOMPARE(tab->RemoteFolder, remoteFolder);
    QCOMPARE(tab->Origin.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(tab->Origin.port, int(server.port()));
    QVERIFY(documents->IsModified(tab));
    QCOMPARE(DocumentText::bytesToWrite(*tab), bytes);
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(program.connectTo(server));
    program.action("mSave")->trigger();
    QVERIFY(saved(program, tab));
    QCOMPARE(readDisk(server.home() + QStringLiteral("/page.php")), bytes);
    QVERIFY(!QFileInfo::exists(kept));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

QTEST_MAIN(TestSaveFlow)
#include "tst_saveflow.moc"
