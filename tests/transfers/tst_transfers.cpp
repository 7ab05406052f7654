// Transfers on real servers, through the real widgets: drops between the remote list and the
// Explorer (both ways), a desktop drop, a clipboard paste, the queue's run and counter,
// failed rows and their retry, hostile names, ASCII and binary bytes, a server killed in
// the middle of a run, and removing rows while a transfer runs.

#include "transfertestkit.h"

#include "common/hg.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileSystemModel>
#include <QMimeData>
#include <QStandardPaths>
#include <QtTest>
#include <QUrl>

using namespace TransferTestKit;
using FtpTestKit::Kind;

Q_DECLARE_METATYPE(FtpTestKit::Kind)

#define START(h)                                                                                   \
    do {                                                                                           \
        QString error;                                                                             \
        bool skip = false;                                                                         \
        if (!(h).start(&error, &skip)) {                                                           \
            if (skip)                                                                              \
                QSKIP(qPrintable(error));                                                          \
            QFAIL(qPrintable(error));                                                              \
        }                                                                                          \
    } while (false)

namespace {

bool writeTree(const QString &root, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        if (!QDir().mkpath(QFileInfo(path).path()) || !FtpTestKit::writeFile(path, it.value()))
            return false;
    }
    return true;
}

QMimeData *remoteDrag(Harness &h)
{
    return h.browser->model().mimeData(h.remoteList->selectionModel()->selectedRows());
}

QMimeData *uriList(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

const QMap<QString, QByteArray> Site{
    {"site/index.html", FtpTestKit::testBytes(5000, 1)},
    {"site/css/main.css", FtpTestKit::testBytes(300, 2)},
    {"site/img/logo.png", FtpTestKit::testBytes(70000, 3)},
    {"site/empty.txt", QByteArray()},
};

} // namespace

class TstTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void threeRowRun();
    void failedRowAndRetry();
    void plantedLinkTarget();
    void hostileNames();
    void folderBothWays_data();
    void folderBothWays();
    void desktopDropAndPaste();
    void transferMode();
    void serverKilledMidRun_data();
    void serverKilledMidRun();
    void removingRowsDuringRun();
    void folderUploadWithoutFolder();
};

// Three downloads started at once: panel 6 counts 0/3, 1/3, 2/3; the log names each file
// with its size; the bytes arrive; a later run counts afresh.
void TstTransfers::threeRowRun()
{
    Harness h(Kind::Ftp);
    START(h);
    QVERIFY(writeTree(h.server.home(), {{"a.txt", "alpha"}, {"b.txt", "bravo!"}, {"c.txt", "c"}}));
    QVERIFY(h.connect());
    QVERIFY(h.showLocal(h.local.path()));
    h.selectRemote({"a.txt", "b.txt", "c.txt"});
    h.transfers->DownloadRowsToLocalFolder(false);
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(h.counters,
             QStringList({"0/3 files transfered", "1/3 files transfered", "2/3 files transfered"}));
    QCOMPARE(h.states(), QStringList({"done", "done", "done"}));
    QCOMPARE(FtpTestKit::readFile(h.localPath("b.txt")), QByteArray("bravo!"));
    const QString root = AddSlash(h.browser->RemoteDirText());
    QVERIFY(h.logLines().contains("GET " + root + "b.txt (6)"));
    QCOMPARE(h.panel[6], QString()); // the run ended
    QVERIFY(!h.progressShown);

    h.counters.clear();
    h.prompter.expectQuestion("Replace " + h.localPath("a.txt") + " ?", Prompter::Yes);
    h.selectRemote({"a.txt"});
    h.transfers->DownloadRowsToLocalFolder(false);
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    QCOMPARE(h.counters, QStringList({"0/1 files transfered"}));
}

// A failed row says so (state, tooltip, its own icon) and the run goes on; "Retry failed
// items" runs it again.
void TstTransfers::failedRowAndRetry()
{
    Harness h(Kind::Ftp);
    START(h);
    QVERIFY(writeTree(h.server.home(), {{"ok.txt", "fine"}}));
    QVERIFY(h.connect());
    const QString root = AddSlash(h.browser->RemoteDirText());
    TransferQueue &queue = h.transfers->queue();
    queue.QueueTransfer(root + "later.txt", h.localPath("later.txt"), "5", true, "file");
    queue.QueueTransfer(root + "ok.txt", h.localPath("ok.txt"), "4", true, "file");
    queue.StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states().at(1), QStringLiteral("done"));
    QVERIFY(h.states().at(0).startsWith("failed: "));
    const TransferQueueModel &model = queue.model();
    QCOMPARE(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), h.states().at(0));
    QCOMPARE(model.at(0).state, QueueRow::Failed);
    QVERIFY(!QFile::exists(h.localPath("later.txt")));

    QVERIFY(h.server.ftp()->writeFile("later.txt", "now here"));
    queue.RetryFailed();
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList({"done", "done"}));
    QCOMPARE(FtpTestKit::readFile(h.localPath("later.txt")), QByteArray("now here"));
}

// A download whose target is a link someone planted asks first; "No" (the default) leaves the
// file the link names alone and fails the row, "Yes" writes through the link.
void TstTransfers::plantedLinkTarget()
{
    Harness h(Kind::Ftp);
    START(h);
    QVERIFY(writeTree(h.server.home(), {{"data.bin", "from the server"}}));
    QVERIFY(h.connect());
    QTemporaryDir victim;
    const QString profile = victim.filePath(".profile");
    QVERIFY(FtpTestKit::writeFile(profile, "victim's own"));
    QVERIFY(QFile::link(profile, h.localPath("data.bin")));
    const QString root = AddSlash(h.browser->RemoteDirText());
    const QString question = h.localPath("data.bin") +
                             " is not a regular file but a link, a pipe or a device. Write the "
                             "download through it?";
    TransferQueue &queue = h.transfers->queue();
    for (const Prompter::Button answer : {Prompter::No, Prompter::Yes}) {
        h.prompter.expectMessage(Prompter::Icon::Warning, QString(), question,
                                 Prompter::Buttons(Prompter::Yes) | Prompter::No, answer);
        queue.QueueTransfer(root + "data.bin", h.localPath("data.bin"), "15", true, "file");
        queue.StartQueue();
        QVERIFY(h.waitForRun());
        QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    }
    QVERIFY(h.states().at(0).startsWith("failed: "));
    QCOMPARE(h.states().at(1), QStringLiteral("done"));
    QVERIFY(QFileInfo(h.localPath("data.bin")).isSymLink());
    QCOMPARE(FtpTestKit::readFile(profile), QByteArray("from the server"));
}

// Names no local file may have are refused on their own rows, single or inside a folder;
// nothing lands outside the chosen folder.
void TstTransfers::hostileNames()
{
    FtpTestServer::Options options;
    options.hostileNames = true;
    Harness h(Kind::Ftp, options);
    START(h);
    QVERIFY(writeTree(h.server.home(), {{"hostile/payload.txt", "payload"}}));
    QVERIFY(h.connect());
    const QString root = h.browser->RemoteDirText();
    QVERIFY(h.go(AddSlash(root) + "hostile"));
    QVERIFY(h.browser->model().findCaption("../escape.txt", Qt::CaseSensitive) >= 0);
    QDir base(h.local.path());
    QVERIFY(base.mkpath("inside"));
    QVERIFY(h.showLocal(base.filePath("inside")));
    h.transfers->DownloadRowsToLocalFolder(true);
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    const TransferQueueModel &model = h.transfers->queue().model();
    int refused = 0;
    for (int row = 0; row < model.count(); ++row) {
        const QueueRow &r = model.at(row);
        if (QFileInfo(r.source).fileName() == "payload.txt") {
            QCOMPARE(r.state, QueueRow::Done);
        } else {
            QCOMPARE(r.state, QueueRow::Failed);
            ++refused;
        }
    }
    QCOMPARE(refused, 5); // "a/b.txt" shows as "b.txt" under a folder name? no: as listed
    QCOMPARE(QDir(base.filePath("inside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"payload.txt"}));
    QVERIFY(!QFile::exists(base.filePath("escape.txt")));
    QCOMPARE(h.logLines().filter("LoopError: ").size(), 5);

    // The same folder as a whole: the tree walk refuses the names item by item.
    QVERIFY(h.go(root));
    h.transfers->queue().QueueTransfer(AddSlash(root) + "hostile", base.filePath("tree"), "0", true,
                                       "folder");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(QDir(base.filePath("tree")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"payload.txt"}));
    QVERIFY(!QFile::exists(base.filePath("escape.txt")));
    QVERIFY(TransferQueueModel::stateText(model.at(model.count() - 1)).startsWith("failed: "));
}

void TstTransfers::folderBothWays_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ftp") << Kind::Ftp;
    QTest::newRow("sftp") << Kind::SftpKey;
}

// A folder dragged from the remote list onto the Explorer's list arrives byte for byte; the
// same folder dragged from the Explorer onto a remote folder row goes up into that folder.
void TstTransfers::folderBothWays()
{
    QFETCH(Kind, kind);
    Harness h(kind);
    START(h);
    QVERIFY(writeTree(h.server.home(), Site));
    QVERIFY(QDir(h.server.home()).mkpath("upload"));
    h.server.giveHomeToAccount();
    QVERIFY(h.connect());
    QVERIFY(h.showLocal(h.local.path()));

    h.selectRemote({"site"});
    Harness::drop(h.fileList->viewport(), remoteDrag(h), Harness::rowCentre(h.fileList, -1));
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList({"done"}));
    QCOMPARE(FtpTestKit::tree(h.localPath("site")),
             FtpTestKit::tree(QDir(h.server.home()).filePath("site")));

    // Back up, into the remote folder "upload".
    QVERIFY(h.showLocal(h.local.path()));
    QVERIFY(h.selectLocal({"site"}));
    auto *data =
        h.transfers->explorer().listModel()->mimeData(h.fileList->selectionModel()->selectedRows());
    const int uploadRow = h.browser->model().findCaption("upload", Qt::CaseSensitive);
    Harness::drop(h.remoteList->viewport(), data, Harness::rowCentre(h.remoteList, uploadRow));
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList({"done", "done"}));
    QCOMPARE(FtpTestKit::tree(QDir(h.server.home()).filePath("upload/site")),
             FtpTestKit::tree(h.localPath("site")));
}

// Files from the desktop dropped on the remote list, and files pasted from the clipboard
// while the remote list has the focus, go up into the remote directory.
void TstTransfers::desktopDropAndPaste()
{
    Harness h(Kind::Ftp);
    START(h);
    QVERIFY(h.connect());
    QVERIFY(FtpTestKit::writeFile(h.localPath("dropped page.html"), "<p>dropped</p>"));
    QVERIFY(FtpTestKit::writeFile(h.localPath("pasted.txt"), "pasted"));
    Harness::drop(h.remoteList->viewport(), uriList({h.localPath("dropped page.html")}),
                  Harness::rowCentre(h.remoteList, -1));
    QVERIFY(h.waitForRun());
    QCOMPARE(FtpTestKit::readFile(QDir(h.server.home()).filePath("dropped_page.html")),
             QByteArray("<p>dropped</p>"));

    QGuiApplication::clipboard()->setMimeData(uriList({h.localPath("pasted.txt")}));
    h.remoteList->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return h.remoteList->hasFocus(); }));
    QVERIFY(h.transfers->Paste());
    QVERIFY(h.waitForRun());
    QCOMPARE(FtpTestKit::readFile(QDir(h.server.home()).filePath("pasted.txt")),
             QByteArray("pasted"));
    QVERIFY(
        h.logLines().contains("Pasting " + h.localPath("pasted.txt") + " to the remote server"));
}

// Binary and Auto leave the bytes as they are; ASCII sends TYPE A, so the server's CRLF
// arrives as LF; an ASCII upload of LF lines arrives unchanged on a Unix server.
void TstTransfers::transferMode()
{
    Harness h(Kind::Ftp);
    START(h);
    const QByteArray crlf("a\r\nb\n");
    QVERIFY(h.server.ftp()->writeFile("dos.txt", crlf));
    QVERIFY(h.connect());
    QVERIFY(FtpTestKit::writeFile(h.localPath("unix.txt"), "x\ny\n"));
    const QString root = AddSlash(h.browser->RemoteDirText());
    const struct
    {
        Transfers::Mode mode;
        const char *name;
        QByteArray arrived;
    } cases[] = {{Transfers::Mode::Binary, "binary.txt", crlf},
                 {Transfers::Mode::Auto, "auto.txt", crlf},
                 {Transfers::Mode::Ascii, "ascii.txt", "a\nb\n"}};
    for (const auto &c : cases) {
        h.transfers->SetTransferMode(c.mode);
        h.transfers->queue().QueueTransfer(root + "dos.txt", h.localPath(c.name), "5", true,
                                           "file");
        h.transfers->queue().StartQueue();
        QVERIFY(h.waitForRun());
        QCOMPARE(FtpTestKit::readFile(h.localPath(c.name)), c.arrived);
    }
    h.transfers->queue().QueueTransfer(h.localPath("unix.txt"), root + "unix.txt", "-1", false,
                                       "file");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(FtpTestKit::readFile(QDir(h.server.home()).filePath("unix.txt")),
             QByteArray("x\ny\n"));
    QCOMPARE(h.client.transferType(), FtpClient::Binary); // documents stay binary
}

void TstTransfers::serverKilledMidRun_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("server comes back") << true;
    QTest::newRow("server stays away") << false;
}

// The server dies during the first of three downloads. When it comes back, the run goes on
// from the interrupted row after the reconnect; when it does not, that row fails.
void TstTransfers::serverKilledMidRun()
{
    QFETCH(bool, restart);
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 256 * 1024;
    Harness h(Kind::Ftp, options);
    START(h);
    QMap<QString, QByteArray> files;
    for (const char *name : {"one.bin", "two.bin", "three.bin"})
        files.insert(name, FtpTestKit::testBytes(600 * 1024, name[1]));
    QVERIFY(writeTree(h.server.home(), files));
    QVERIFY(h.connect());
    QVERIFY(h.showLocal(h.local.path()));
    h.selectRemote({"one.bin", "two.bin", "three.bin"});
    h.transfers->DownloadRowsToLocalFolder(false);
    h.transfers->queue().StartQueue();
    // 100 KB or more of the first file have arrived.
    QVERIFY(QTest::qWaitFor([&] { return h.panel[4].section('/', 0, 0).toInt() >= 100; }, 20000));
    h.server.kill();
    if (restart) {
        QString error;
        QVERIFY2(h.server.ftp()->start(&error), qPrintable(error));
    }
    QVERIFY(h.waitForRun(120000));
    if (restart) {
        QCOMPARE(h.states(), QStringList({"done", "done", "done"}));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QCOMPARE(FtpTestKit::readFile(h.localPath(it.key())), it.value());
    } else {
        QVERIFY(h.states().at(0).startsWith("failed: "));
        QCOMPARE(h.states().mid(1), QStringList({"waiting", "waiting"}));
        QVERIFY(!h.transfers->queue().running());
    }
}

// Removing the running row, and then every row, neither stops the transfer in flight nor
// crashes; a second StartQueue during the run starts no second transfer.
void TstTransfers::removingRowsDuringRun()
{
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 512 * 1024;
    Harness h(Kind::Ftp, options);
    START(h);
    const QByteArray big = FtpTestKit::testBytes(400 * 1024, 7);
    QVERIFY(writeTree(h.server.home(), {{"big.bin", big}, {"small.txt", "s"}}));
    QVERIFY(h.connect());
    const QString root = AddSlash(h.browser->RemoteDirText());
    TransferQueue &queue = h.transfers->queue();
    int transferring = 0;
    int most = 0;
    QObject::connect(&queue.model(), &QAbstractItemModel::dataChanged, &queue, [&] {
        transferring = 0;
        for (int row = 0; row < queue.model().count(); ++row)
            transferring += queue.model().at(row).state == QueueRow::Transferring;
        most = qMax(most, transferring);
    });
    queue.QueueTransfer(root + "big.bin", h.localPath("big.bin"), "409600", true, "file");
    queue.QueueTransfer(root + "small.txt", h.localPath("small.txt"), "1", true, "file");
    queue.StartQueue();
    queue.StartQueue();
    QVERIFY(QTest::qWaitFor([&] { return queue.currentRow() == 0; }));
    queue.model().announceChanges(); // the list learns of the states now, not a moment later
    h.queueList->selectionModel()->select(h.queueList->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    queue.DeleteSelected();
    QCOMPARE(queue.model().count(), 1);
    queue.QueueTransfer(root + "small.txt", h.localPath("again.txt"), "1", true, "file");
    queue.StartQueue();
    queue.DeleteAll();
    QCOMPARE(queue.model().count(), 0);
    QVERIFY(h.waitForRun());
    QCOMPARE(most, 1);
    QCOMPARE(FtpTestKit::readFile(h.localPath("big.bin")), big);
    QVERIFY(!QFile::exists(h.localPath("small.txt")));
}

// A folder upload whose remote folder can neither be made nor found fails on its row.
void TstTransfers::folderUploadWithoutFolder()
{
    Harness h(Kind::Ftp);
    START(h);
    QVERIFY(h.connect());
    QVERIFY(writeTree(h.localPath("up"), {{"f.txt", "f"}}));
    const QString root = AddSlash(h.browser->RemoteDirText());
    h.transfers->queue().QueueTransfer(h.localPath("up"), root + "missing/deeper/up", "-1", false,
                                       "folder");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QVERIFY(h.states().at(0).startsWith("failed: The folder "));
    QVERIFY(!QFileInfo::exists(QDir(h.server.home()).filePath("missing")));
}

QTEST_MAIN(TstTransfers)
#include "tst_transfers.moc"
