// Opening server files for editing on real servers: the download into the document's own
// working copy, the editor's bytes against the server's disk, two same-named files, and the
// live preview of a downloaded page in the Browser panel.

#include "app/browserpanel.h"
#include "common/dialogrunner.h"
#include "documents/documentmanager.h"
#include "documents/documenttext.h"
#include "documents/workingcopy.h"
#include "fakedocumentframe.h"
#include "ftp/remotepath.h"
#include "remotetestkit.h"

#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>

#include <fcntl.h>

using FtpTestKit::Kind;
using RemoteTestKit::Harness;

// Registered as a metatype so that QTest::addColumn and QFETCH can carry Kind as a data-table
// column in openFromServer.
Q_DECLARE_METATYPE(FtpTestKit::Kind)

namespace {

// Answers every modal dialog the document manager runs with Rejected at once, so no test waits on
// a window that nobody clicks.
class NoDialogs : public DialogRunner
{
public:
    int exec(QDialog &) override { return QDialog::Rejected; }
};

// Mixed line breaks, Latin-1 bytes and a NUL: every one must arrive unchanged.
const QByteArray PageA("<?php\r\n// caf\xE9\necho 'a';\r\x00\n?>", 30);
// A plain page whose bytes differ from PageA, so the two same-named files can be told apart by
// content.
const QByteArray PageB("<?php echo 'b'; ?>\n");

// Writes each file under the server's home, then hands the home to the server's account; the first
// failing step returns false, and giveHomeToAccount is then never reached.
bool writeFiles(FtpTestKit::Server &server, const QMap<QString, QByteArray> &files)
{
    const QDir home(server.home());
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Creates the key's parent folders first, so a key like "srv/a/index.php" also creates
        // srv/a.
        if (!home.mkpath(QFileInfo(home.filePath(it.key())).path()))
            return false;
        QFile out(home.filePath(it.key()));
        // Comparing the written count with the size also catches a short write, not just a failed
        // open.
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size())
            return false;
    }
    server.giveHomeToAccount();
    return true;
}

// The harness plus the documents on a tab strip, registered as the dispatcher's follow-up.
struct Editing
{
    // Members are built in declaration order, so pages, dialogs and frame already exist when docs
    // takes their addresses; docs uses h here, not the later harness member.
    explicit Editing(Harness &h, const QString &temp)
        : docs(&pages, frame, h.client, h.state, h.log, h.prompter, dialogs, temp)
        , harness(h)
    {
        // The destructor below clears this again, and it runs before docs is destroyed, so the
        // dispatcher never keeps a pointer to a dead manager.
        h.followUps.setDocuments(&docs);
        // Captures the harness by reference and reads the browser's current remote folder on each
        // call, not once.
        frame.remoteDir = [&h] { return h.browser->RemoteDirText(); };
        pages.resize(600, 400);
        pages.show();
    }
    ~Editing() { harness.followUps.setDocuments(nullptr); }

    bool open(const QString &folder, const QString &name)
    {
        // Runs OpenDocument inside the harness loop; the result is run's, so a failed download can
        // still return true.
        return harness.run([&] { docs.OpenDocument(folder, name, true); });
    }

    QTabWidget pages;
    NoDialogs dialogs;
    FakeDocumentFrame frame;
    DocumentManager docs;
    Harness &harness;
};

} // namespace

class TestDocumentServers : public QObject
{
    Q_OBJECT

private slots:
    // Qt's test mode sends the standard writable locations to test folders, so settings and files
    // from the run stay apart from the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void openFromServer_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("ftp") << Kind::Ftp;
        QTest::newRow("ftps") << Kind::Ftps;
        QTest::newRow("sftp") << Kind::SftpKey;
    }
    // Each data row runs this against one server kind: the same downloads, comparisons and log
    // checks over each protocol.
    void openFromServer()
    {
        QFETCH(Kind, kind);
        Harness h(kind);
        START_SERVER(h);
        // Two files with the same name in different folders, for the same-name cases further down.
        QVERIFY(writeFiles(h.server, {{"srv/a/index.php", PageA}, {"srv/b/index.php", PageB}}));
        QVERIFY(h.connect());
        QTemporaryDir temp;
        Editing e(h, temp.path());

        const QString a = h.path(QStringLiteral("srv/a"));
        QVERIFY(h.go(a));
        // The folder comes from the browser's text, which after go(a) is a, as the RemoteFolder
        // check below confirms.
        QVERIFY(e.open(h.browser->RemoteDirText(), QStringLiteral("index.php")));
        QCOMPARE(e.docs.Documents().size(), 1);
        TMyTab *first = e.docs.ActiveDocument();
        QVERIFY(first->FromServer);
        QCOMPARE(first->FileName, QStringLiteral("index.php"));
        QCOMPARE(first->RemoteFolder, a);
        QCOMPARE(first->Origin, Endpoint::OfClient(h.client));
        QCOMPARE(first->Origin.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(first->Encoding, DocumentEncoding::Latin1);
        QCOMPARE(first->Highlighter, QStringLiteral("SynMulti"));
        // Both the editor and the write path must hold PageA byte for byte, with its NUL and mixed
        // breaks.
        QCOMPARE(DocumentText::editorBytes(*first->Editor), PageA);
        QCOMPARE(DocumentText::bytesToWrite(*first), PageA);
        // The transfer log shows that the file came through the client's RETR of the full remote
        // path.
        QVERIFY(h.logLines().contains(QStringLiteral("RETR ") + a + QStringLiteral("/index.php")));
        QVERIFY(WorkingCopy::IsInside(temp.path(), first->LocalPath()));
        QVERIFY(!h.state.Busy());

        // The same name in another folder: its own tab and its own working copy.
        const QString b = h.path(QStringLiteral("srv/b"));
        QVERIFY(h.go(b));
        QVERIFY(e.open(b, QStringLiteral("index.php")));
        QCOMPARE(e.docs.Documents().size(), 2);
        TMyTab *second = e.docs.ActiveDocument();
        QVERIFY(second != first);
        QVERIFY(second->LocalPath() != first->LocalPath());
        QCOMPARE(DocumentText::editorBytes(*second->Editor), PageB);
        // The second download must not have touched the first document's working copy.
        QCOMPARE(FtpTestKit::readFile(first->LocalPath()), PageA);

        // Opening the first again activates its tab without a download.
        const int retrs = h.logLines().filter(QStringLiteral("RETR ")).size();
        // The trailing slash writes the same folder another way; it must still find the first tab,
        // and the RETR count must not grow.
        QVERIFY(e.open(a + u'/', QStringLiteral("index.php")));
        QCOMPARE(e.docs.ActiveDocument(), first);
        QCOMPARE(h.logLines().filter(QStringLiteral("RETR ")).size(), retrs);
        QCOMPARE(e.docs.Documents().size(), 2);
    }

    // A download that fails shows the client's error and opens no tab.
    void failedDownload()
    {
        Harness h(Kind::Ftp);
        START_SERVER(h);
        QVERIFY(h.connect());
        QTemporaryDir temp;
        Editing e(h, temp.path());
        // The expected text names the full remote path, with a single slash between folder and
        // name.
        const QString remote = AddSlash(h.path(QString())) + QStringLiteral("missing.php");
        h.prompter.expectMessage(Prompter::Icon::Error, QString(),
                                 QStringLiteral("No such file or folder: %1 (550 No such file "
                                                "or directory.)")
                                     .arg(remote),
                                 Prompter::Ok, Prompter::Ok);
        // The run itself succeeds; the failure shows only as the prompt and an empty tab list.
        QVERIFY(e.open(h.path(QString()), QStringLiteral("missing.php")));
        QVERIFY(e.docs.Documents().isEmpty());
        QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
        QVERIFY(!h.state.Busy());
    }

    // A local web server serves the FTP server's folder; after the download the Browser
    // panel shows the page under the address the site maps the remote path to.
    void livePreview()
    {
        Harness h(Kind::Ftp);
        START_SERVER(h);
        QVERIFY(writeFiles(h.server,
                           {{"srv/site/page.html",
                             "<html><head><title>Live page</title></head><body>x</body></html>"}}));
        // Asks the system for a free loopback port, then frees it so the Python server can bind
        // it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess web;
        // Python's http.server serves the FTP home, so a URL path /srv/... reaches the same files
        // as the FTP path srv/....
        web.start(QStringLiteral("/usr/bin/python3"),
                  {"-m", "http.server", "--bind", "127.0.0.1", "--directory", h.server.home(),
                   QString::number(port)});
        QVERIFY(web.waitForStarted());
        QTcpSocket socket;
        // The comma expression drops the last attempt, connects again and waits 200 ms, retrying
        // for up to 10 s until the server accepts.
        QTRY_VERIFY_WITH_TIMEOUT((socket.abort(),
                                  socket.connectToHost(QHostAddress::LocalHost, port),
                                  socket.waitForConnected(200)),
                                 10000);
        socket.abort();

        QVERIFY(h.connect());
        QTemporaryDir temp;
        Editing e(h, temp.path());
        BrowserPanel browser;
        browser.resize(600, 400);
        browser.show();
        FakeDocumentFrame &frame = e.frame;
        frame.site = [&] {
            DocumentSite site;
            site.ServerPreview = true;
            site.ServerRoot = h.path(QStringLiteral("srv"));
            site.ServerURL = QStringLiteral("http://127.0.0.1:%1/srv").arg(port);
            return site;
        };
        // These hooks route the manager's browser calls to the real BrowserPanel's address box and
        // loader.
        frame.browserVisible = [] { return true; };
        frame.browserAddress = [&] { return browser.addressBox()->text(); };
        frame.setBrowserAddress = [&](const QString &a) { browser.addressBox()->setText(a); };
        frame.loadBrowser = [&] { browser.loadAddress(); };

        const QString site = h.path(QStringLiteral("srv/site"));
        QVERIFY(h.go(site));
        QVERIFY(e.open(site, QStringLiteral("page.html")));
        const QString address = QStringLiteral("http://127.0.0.1:%1/srv/site/page.html").arg(port);
        QCOMPARE(browser.addressBox()->text(), address);
        QCOMPARE(e.docs.ActiveDocument()->PreviewURL, address);
        QVERIFY(h.logLines().contains(QStringLiteral("Setting ") + address +
                                      QStringLiteral(" as preview URL for: page.html")));
        QVERIFY(browser.view());
        // The title comes from the served HTML, so it proves the page really loaded; WebEngine
        // gets up to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(browser.view()->title(), QStringLiteral("Live page"), 30000);

        // A name in Latin-1 bytes: the byte goes into the address as itself.
        QFile latin1;
        // Built as bytes so the name's byte reaches the disk raw, without passing through
        // QString's file-name encoding.
        const QByteArray onDisk = QFile::encodeName(h.server.home()) + "/srv/site/p\xe9.html";
        // POSIX open creates the empty file; QFile takes the descriptor and closes it on close()
        // because of AutoCloseHandle.
        QVERIFY(latin1.open(::open(onDisk.constData(), O_WRONLY | O_CREAT, 0644),
                            QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        latin1.close();
        QVERIFY(h.go(site));
        QVERIFY(e.open(site, RemotePath::fromBytes("p\xe9.html")));
        // The single byte E9 is percent-encoded as %E9, not as a multi-byte UTF-8 sequence.
        QCOMPARE(browser.addressBox()->text(),
                 QStringLiteral("http://127.0.0.1:%1/srv/site/p%E9.html").arg(port));
        web.kill();
        web.waitForFinished();
    }
};

QTEST_MAIN(TestDocumentServers)
#include "tst_documentservers.moc"
