// A server document belongs to the server account it came from (protocol, host, port, user),
// in the whole program against real servers: two servers or accounts that share a host name
// never share a tab, a working copy or a save, a recently used file reopens through the site
// it came from, and a save while connected elsewhere uploads nothing unless the user lets the
// program connect to the document's own site.
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/mainmenus.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "ftp/connectioncontroller.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "sites/site.h"
#include "sites/sitemanager.h"
#include "sites/sitemanagerui.h"
#include "testservers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int WaitMs = 30000;

QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A stored site as the user makes one in the Site Manager.
struct SiteSpec
{
    QString name, host;
    quint16 port = 0;
    QString user, password;
    quint8 type = ftStandard;
    QString backupFolder; // empty: no local backup
};

SiteSpec spec(const QString &name, const QString &host, quint16 port, const QString &user,
              const QString &password, quint8 type = ftStandard, const QString &backup = {})
{
    SiteSpec site;
    site.name = name;
    site.host = host;
    site.port = port;
    site.user = user;
    site.password = password;
    site.type = type;
    site.backupFolder = backup;
    return site;
}

void addSite(ProgramHarness &program, const SiteSpec &spec)
{
    TSiteManager *sites = program.startUp.siteManager();
    const SiteManagerUi &ui = sites->ui();
    sites->NewClick();
    ui.Name->setText(spec.name);
    ui.Host->setText(spec.host);
    ui.User->setText(spec.user);
    ui.Password->setText(spec.password);
    ui.savePW->setChecked(false);
    ui.FTPType->setCurrentIndex(spec.type);
    ui.FTPPort->setText(QString::number(spec.port));
    ui.PassiveMode->setChecked(true);
    ui.LocalDir->setText(spec.backupFolder);
    ui.LocalBackup->setChecked(!spec.backupFolder.isEmpty());
    sites->SaveClick();
}

// Settled on a connection made with `site`'s values (a reconnect first drops the one before).
bool connectedTo(ProgramHarness &program, const TSite &site)
{
    const FtpClient &client = *program.client();
    return QTest::qWaitFor(
        [&] {
            return program.settled() && client.HostName() == site.Host &&
                   client.ServerPort() == site.Port.toInt() && client.Protocol() == site.FTPType &&
                   client.UserName() ==
                       (site.User.isEmpty() ? QStringLiteral("anonymous") : site.User);
        },
        WaitMs);
}

// Chooses the stored site in the Site Manager's list and connects with it.
bool connectSite(ProgramHarness &program, const QString &name, bool trustPeer = false)
{
    TSiteManager *sites = program.startUp.siteManager();
    const SiteManagerUi &ui = sites->ui();
    const QList<QListWidgetItem *> found = ui.SiteListBox->findItems(name, Qt::MatchExactly);
    if (found.size() != 1)
        return false;
    ui.SiteListBox->setCurrentItem(found.first());
    sites->SiteListBoxClick();
    if (trustPeer)
        program.prompter.expectTrustPeer(Prompter::Trust::Once);
    program.startUp.controller()->ConnectToCurrentSite();
    return connectedTo(program, sites->currentSite());
}

TMyTab *openServerFile(ProgramHarness &program, const QString &name)
{
    DocumentManager *documents = program.startUp.documents();
    const qsizetype before = documents->Documents().size();
    documents->OpenDocument(program.startUp.remoteBrowser()->RemoteDirText(), name, true);
    if (!QTest::qWaitFor([&] { return documents->Documents().size() > before; }, WaitMs))
        return nullptr;
    (void)QTest::qWaitFor([&] { return program.settled(); }, WaitMs);
    return documents->ActiveDocument();
}

QString otherServerText(const QString &origin, const QString &site, const QString &local)
{
    return QStringLiteral("This files was opened from another FTP server. Please reconnect to the "
                          "original server first.\n\nIt came from %1. Connect to the site \"%2\" "
                          "now and save it there, or keep your text in %3 without uploading it?")
        .arg(origin, site, local);
}

enum class Mix { SameHostOtherPort, OtherUser, OtherProtocol, RetypedHostBox, TwoSitesOneBackup };

} // namespace

Q_DECLARE_METATYPE(Mix)

class TestEndpointFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void documentStaysWithItsServer_data();
    void documentStaysWithItsServer();
    void saveConnectsToTheDocumentsSite();
    void recentFileReopensThroughItsSite();
};

void TestEndpointFlow::documentStaysWithItsServer_data()
{
    QTest::addColumn<Mix>("mix");
    QTest::newRow("same host, other port") << Mix::SameHostOtherPort;
    QTest::newRow("same server, other user") << Mix::OtherUser;
    QTest::newRow("same port, other protocol") << Mix::OtherProtocol;
    QTest::newRow("Host box retyped") << Mix::RetypedHostBox;
    QTest::newRow("two sites on one host, one backup folder") << Mix::TwoSitesOneBackup;
}

// A document opened from site A while the program is connected to site B: opening B's file of
// the same path gives B's text in a tab of its own, A's working copy is untouched, and saving
// A's document uploads nothing anywhere; the text stays in A's working copy.
void TestEndpointFlow::documentStaysWithItsServer()
{
    QFETCH(Mix, mix);
    const bool shared = mix == Mix::OtherUser || mix == Mix::OtherProtocol;
    FtpTestServer::Options optionsA;
    if (mix == Mix::OtherProtocol) {
        optionsA.mode = FtpTestServer::Mode::ExplicitTls;
        optionsA.tlsOptional = true;
    }
    FtpTestServer serverA(optionsA);
    FtpTestServer serverB;
    QString error;
    QVERIFY2(serverA.start(&error), qPrintable(error));
    QVERIFY2(shared || serverB.start(&error), qPrintable(error));
    const QByteArray textA("<?php echo 'A'; ?>\n");
    const QByteArray textB("<?php echo 'B'; ?>\n");
    QVERIFY(serverA.writeFile(QStringLiteral("page.php"), textA));
    QVERIFY(shared || serverB.writeFile(QStringLiteral("page.php"), textB));
    const QString fileA = serverA.home() + QStringLiteral("/page.php");
    const QString fileB = (shared ? serverA.home() : serverB.home()) + QStringLiteral("/page.php");
    const QByteArray onB = shared ? textA : textB;

    ProgramHarness program;
    QVERIFY(program.run());
    QTemporaryDir backup;
    const QString backupFolder = mix == Mix::TwoSitesOneBackup ? backup.path() : QString();
    const QString host = QStringLiteral("127.0.0.1");
    const SiteSpec siteA = spec(QStringLiteral("A"), host, serverA.port(), serverA.user(),
                                serverA.password(), ftStandard, backupFolder);
    SiteSpec siteB = spec(QStringLiteral("B"), host, serverB.port(), serverB.user(),
                          serverB.password(), ftStandard, backupFolder);
    if (mix == Mix::OtherUser)
        siteB = spec(QStringLiteral("B"), host, serverA.port(), QStringLiteral("anonymous"), {});
    if (mix == Mix::OtherProtocol)
        siteB = spec(QStringLiteral("B"), host, serverA.port(), serverA.user(), serverA.password(),
                     ftFtps);
    if (mix == Mix::RetypedHostBox)
        siteB.host = QStringLiteral("127.1"); // the same address, written another way
    addSite(program, siteA);
    addSite(program, siteB);

    QVERIFY(connectSite(program, QStringLiteral("A")));
    TMyTab *tabA = openServerFile(program, QStringLiteral("page.php"));
    QVERIFY(tabA);
    QCOMPARE(tabA->Editor->text().toUtf8(), textA);
    tabA->Editor->append(QStringLiteral("// mine\n"));

    QVERIFY(connectSite(program, QStringLiteral("B"), mix == Mix::OtherProtocol));
    if (mix == Mix::RetypedHostBox) {
        QLineEdit *box = program.window()->hostBox()->lineEdit();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, host);
        QCOMPARE(program.window()->hostBox()->currentText(), host);
        QVERIFY(program.settled());
    }

    // B's file of the same path is another document.
    TMyTab *tabB = openServerFile(program, QStringLiteral("page.php"));
    QVERIFY(tabB);
    DocumentManager *documents = program.startUp.documents();
    QCOMPARE(documents->Documents().size(), 2);
    QVERIFY(tabB != tabA);
    QCOMPARE(tabB->Editor->text().toUtf8(), onB);
    QVERIFY(tabB->LocalPath() != tabA->LocalPath());
    QCOMPARE(readDisk(tabA->LocalPath()), textA);
    QVERIFY(tabA->Editor->text().endsWith(QStringLiteral("// mine\n")));

    // Saving A's document while connected to B: nothing is uploaded, the text stays local.
    const qsizetype linesBefore = program.transcript().size();
    documents->pageControl()->setCurrentWidget(tabA);
    const QString origin =
        QStringLiteral("ftp://%1@127.0.0.1:%2").arg(serverA.user()).arg(serverA.port());
    program.prompter.expectQuestion(
        otherServerText(origin, QStringLiteral("A"), QDir::toNativeSeparators(tabA->LocalPath())),
        Prompter::No);
    program.action("mSave")->trigger();
    DocumentSaving *saving = program.startUp.saving();
    QVERIFY(QTest::qWaitFor([&] { return saving->Idle() && program.settled(); }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    const QStringList after = program.transcript().mid(linesBefore);
    QVERIFY2(!after.join(u'\n').contains(QStringLiteral("STOR")), qPrintable(after.join(u'\n')));
    QCOMPARE(readDisk(fileB), onB);
    QCOMPARE(readDisk(fileA), textA);
    QCOMPARE(readDisk(tabA->LocalPath()), DocumentText::bytesToWrite(*tabA));
    QVERIFY(saving->NotOnServer(tabA));
    QVERIFY(!documents->IsModified(tabA));
}

// The offer to connect: the program connects with the document's own site, also after that
// site's settings changed (same server account), and the save lands there and nowhere else.
void TestEndpointFlow::saveConnectsToTheDocumentsSite()
{
    FtpTestServer serverA;
    FtpTestServer serverB;
    QString error;
    QVERIFY2(serverA.start(&error), qPrintable(error));
    QVERIFY2(serverB.start(&error), qPrintable(error));
    const QByteArray textB("B stays B\n");
    QVERIFY(serverA.writeFile(QStringLiteral("notes.txt"), "A\n"));
    QVERIFY(serverB.writeFile(QStringLiteral("notes.txt"), textB));

    ProgramHarness program;
    QVERIFY(program.run());
    const QString host = QStringLiteral("127.0.0.1");
    addSite(program,
            spec(QStringLiteral("A"), host, serverA.port(), serverA.user(), serverA.password()));
    addSite(program,
            spec(QStringLiteral("B"), host, serverB.port(), serverB.user(), serverB.password()));
    QVERIFY(connectSite(program, QStringLiteral("A")));
    TMyTab *tab = openServerFile(program, QStringLiteral("notes.txt"));
    QVERIFY(tab);
    tab->Editor->append(QStringLiteral("more\n"));

    // Site A renamed and given a remote folder: the same account, so still the document's.
    TSiteManager *sites = program.startUp.siteManager();
    const SiteManagerUi &ui = sites->ui();
    ui.SiteListBox->setCurrentItem(
        ui.SiteListBox->findItems(QStringLiteral("A"), Qt::MatchExactly).first());
    sites->SiteListBoxClick();
    ui.Name->setText(QStringLiteral("A renamed"));
    ui.RemoteDir->setText(QStringLiteral("/"));
    sites->SaveClick();
    QVERIFY(connectSite(program, QStringLiteral("B")));

    const QString origin =
        QStringLiteral("ftp://%1@127.0.0.1:%2").arg(serverA.user()).arg(serverA.port());
    program.prompter.expectQuestion(otherServerText(origin, QStringLiteral("A renamed"),
                                                    QDir::toNativeSeparators(tab->LocalPath())),
                                    Prompter::Yes);
    program.action("mSave")->trigger();
    DocumentSaving *saving = program.startUp.saving();
    QVERIFY(QTest::qWaitFor(
        [&] { return saving->Idle() && program.settled() && !saving->NotOnServer(tab); }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(program.client()->ServerPort(), int(serverA.port()));
    QCOMPARE(readDisk(serverA.home() + QStringLiteral("/notes.txt")),
             DocumentText::bytesToWrite(*tab));
    QCOMPARE(readDisk(serverB.home() + QStringLiteral("/notes.txt")), textB);

    // Connected to its own server again: a save asks nothing.
    tab->Editor->append(QStringLiteral("again\n"));
    program.action("mSave")->trigger();
    QVERIFY(QTest::qWaitFor(
        [&] { return saving->Idle() && program.settled() && !saving->NotOnServer(tab); }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(readDisk(serverA.home() + QStringLiteral("/notes.txt")),
             DocumentText::bytesToWrite(*tab));
}

// A recently used server file of site A, chosen while connected to site B on the same host,
// comes back from A (asked first), not from B's file of the same path.
void TestEndpointFlow::recentFileReopensThroughItsSite()
{
    FtpTestServer serverA;
    FtpTestServer serverB;
    QString error;
    QVERIFY2(serverA.start(&error), qPrintable(error));
    QVERIFY2(serverB.start(&error), qPrintable(error));
    QVERIFY(serverA.writeFile(QStringLiteral("page.php"), "from A\n"));
    QVERIFY(serverB.writeFile(QStringLiteral("page.php"), "from B\n"));

    ProgramHarness program;
    QVERIFY(program.run());
    const QString host = QStringLiteral("127.0.0.1");
    addSite(program,
            spec(QStringLiteral("B"), host, serverB.port(), serverB.user(), serverB.password()));
    addSite(program,
            spec(QStringLiteral("A"), host, serverA.port(), serverA.user(), serverA.password()));
    QVERIFY(connectSite(program, QStringLiteral("A")));
    DocumentManager *documents = program.startUp.documents();
    TMyTab *tab = openServerFile(program, QStringLiteral("page.php"));
    QVERIFY(tab);
    QVERIFY(documents->CloseDocument(tab));
    QTRY_COMPARE(documents->Documents().size(), 0);
    QVERIFY(connectSite(program, QStringLiteral("B")));

    const QString origin =
        QStringLiteral("ftp://%1@127.0.0.1:%2").arg(serverA.user()).arg(serverA.port());
    program.prompter.expectQuestion(
        QStringLiteral("File was opened from server: %1\nWould you like "
                       "to connect to that server now and open the file?")
            .arg(origin),
        Prompter::Yes);
    QMenu *recent = program.window()->menus()->menu(QStringLiteral("mRecentfiles"));
    QVERIFY(recent && !recent->actions().isEmpty());
    recent->actions().constFirst()->trigger();
    QVERIFY(QTest::qWaitFor([&] { return documents->Documents().size() == 1; }, WaitMs));
    QVERIFY(QTest::qWaitFor([&] { return program.settled(); }, WaitMs));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
    QCOMPARE(documents->ActiveDocument()->Editor->text(), QStringLiteral("from A\n"));
    QCOMPARE(program.startUp.siteManager()->currentSite().Name, QStringLiteral("A"));
}

QTEST_MAIN(TestEndpointFlow)
#include "tst_endpointflow.moc"
