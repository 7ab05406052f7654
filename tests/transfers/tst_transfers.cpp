// Transfers on real servers, through the real widgets: drops between the remote list and the
// Explorer (both ways), a desktop drop, a clipboard paste, the queue's run and counter,
// failed rows and their retry, hostile names, ASCII and binary bytes, a server killed in
// the middle of a run, and removing rows while a transfer runs.

#include "transfertestkit.h"

#include "common/hg.h"
#include "ftp/remotepath.h"
#include "rawdisk.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QtTest>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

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

// A local file by its raw name bytes, which need not be UTF-8.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

const Prompter::Buttons ReplaceButtons =
    Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::YesToAll | Prompter::Cancel;

} // namespace

class TstTransfers : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's file opener.
    void openOnDesktop(const QUrl &url) { m_desktop.append(url.toLocalFile()); }

private:
    QStringList m_desktop;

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
    void windowsDeviceNamesOnLinux();
    void namesKeptByTheirBytes_data();
    void namesKeptByTheirBytes();
    void ctrlDoubleClickAfterNameEditor();
    void binaryFilesGoToTheDesktop();
    void counterAndListFollowTheRun();
    void replaceAsksForAQueuedTarget();
    void replaceAsksOnEveryPath_data();
    void replaceAsksOnEveryPath();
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
    h.prompter.expectQuestion("Replace " + h.localPath("a.txt") + " ?", Prompter::Yes,
                              ReplaceButtons);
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
        const QString name = QFileInfo(r.source).fileName();
        if (name == "payload.txt") {
            QCOMPARE(r.state, QueueRow::Done);
        } else {
            // This server lists "CON" without serving it; a local name it may be.
            QCOMPARE(r.state, QueueRow::Failed);
            QCOMPARE(r.error.startsWith("Refused the remote name"), name != "CON");
            refused += name != "CON";
        }
    }
    QCOMPARE(refused, 4);
    QCOMPARE(QDir(base.filePath("inside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"payload.txt"}));
    QVERIFY(!QFile::exists(base.filePath("escape.txt")));
    QCOMPARE(h.logLines().filter("LoopError: ").size(), 4);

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
// while the remote list has the focus, go up into the remote directory; the status bar shows
// a control character in a name as an escape.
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

    // A name with a control character shows it as an escape in the status bar (this server
    // cannot take the name, which fails the row).
    const QString tabbed = h.localPath("tab\there.txt");
    QVERIFY(FtpTestKit::writeFile(tabbed, "tab"));
    QGuiApplication::clipboard()->setMimeData(uriList({h.localPath("pasted.txt"), tabbed}));
    h.remoteList->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return h.remoteList->hasFocus(); }));
    QVERIFY(h.transfers->Paste());
    QVERIFY(h.waitForRun());
    QCOMPARE(FtpTestKit::readFile(QDir(h.server.home()).filePath("pasted.txt")),
             QByteArray("pasted"));
    QVERIFY(
        h.logLines().contains("Pasting " + h.localPath("pasted.txt") + " to the remote server"));
    QVERIFY2(h.messages.filter("Uploading " + h.localPath("tab\\x09here.txt") + " to ").size() == 1,
             qPrintable(h.messages.join('\n')));
    const QAbstractItemModel *rows = h.queueList->model();
    const QString failed =
        rows->index(rows->rowCount() - 1, TransferQueueModel::StateColumn).data().toString();
    QVERIFY2(failed.startsWith("failed: ") && !failed.contains('\t'), qPrintable(failed));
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

// Names only Windows keeps for its devices, or forbids at the end, are ordinary files on
// Linux: they download as rows and inside a folder.
void TstTransfers::windowsDeviceNamesOnLinux()
{
    Harness h(Kind::Ftp);
    START(h);
    const QMap<QString, QByteArray> files{{"win/aux.txt", "aux"},
                                          {"win/dot.", "dot"},
                                          {"win/CON", "con"},
                                          {"win/lpt1.txt", "lpt1"},
                                          {"win/blank ", "blank"}};
    QVERIFY(writeTree(h.server.home(), files));
    QVERIFY(h.connect());
    const QString root = h.browser->RemoteDirText();
    QVERIFY(h.go(AddSlash(root) + "win"));
    QVERIFY(QDir().mkpath(h.localPath("rows")));
    QVERIFY(h.showLocal(h.localPath("rows")));
    h.transfers->DownloadRowsToLocalFolder(true);
    h.transfers->queue().QueueTransfer(AddSlash(root) + "win", h.localPath("folder"), "0", true,
                                       "folder");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList(6, "done"));
    const auto serverTree = FtpTestKit::tree(QDir(h.server.home()).filePath("win"));
    QCOMPARE(FtpTestKit::tree(h.localPath("rows")), serverTree);
    QCOMPARE(FtpTestKit::tree(h.localPath("folder")), serverTree);
}

void TstTransfers::namesKeptByTheirBytes_data()
{
    folderBothWays_data();
}

// Names are bytes on both sides: a Latin-1 and a UTF-8 "rép.txt" download as two local files
// under the server's bytes, as rows and inside a folder; a local Latin-1 name goes up under
// its bytes from a folder, from the queue and from a desktop drop; the Explorer lists it.
void TstTransfers::namesKeptByTheirBytes()
{
    QFETCH(Kind, kind);
    Harness h(kind);
    START(h);
    const QByteArray home = QFile::encodeName(h.server.home());
    const QByteArray local = QFile::encodeName(h.local.path());
    // Qt cannot remove these names, so the temporary folders would keep them.
    struct RawNames
    {
        QList<QByteArray> paths;
        ~RawNames()
        {
            for (const QByteArray &path : std::as_const(paths))
                ::unlink(path.constData());
        }
    } raw;
    for (const QByteArray &folder : {local + "/rows/", local + "/folder/"})
        raw.paths << folder + "r\xe9p.txt";
    for (const QByteArray &folder : {home + "/up/", local + "/up/", home + "/"})
        raw.paths << folder + "caf\xe9.txt";
    raw.paths << home + "/two/r\xe9p.txt" << home + "/up/d\xe9.txt" << local + "/d\xe9.txt";
    QVERIFY(QDir(h.server.home()).mkpath("two"));
    QVERIFY(writeRaw(home + "/two/r\xe9p.txt", "latin-1"));
    QVERIFY(writeRaw(home + "/two/r\xc3\xa9p.txt", "utf-8"));
    QVERIFY(h.connect());
    const QString root = h.browser->RemoteDirText();
    QVERIFY(h.go(AddSlash(root) + "two"));
    QVERIFY(QDir().mkpath(h.localPath("rows")));
    QVERIFY(h.showLocal(h.localPath("rows")));
    h.transfers->DownloadRowsToLocalFolder(true);
    h.transfers->queue().QueueTransfer(AddSlash(root) + "two", h.localPath("folder"), "0", true,
                                       "folder");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList(3, "done"));
    for (const QByteArray &folder : {local + "/rows/", local + "/folder/"}) {
        QCOMPARE(diskBytes(folder + "r\xe9p.txt"), QByteArray("latin-1"));
        QCOMPARE(diskBytes(folder + "r\xc3\xa9p.txt"), QByteArray("utf-8"));
    }

    QVERIFY(QDir().mkpath(h.localPath("up")));
    const QByteArray cafe = local + "/up/caf\xe9.txt";
    QVERIFY(writeRaw(cafe, "latin-1 here"));
    QVERIFY(FtpTestKit::writeFile(h.localPath("up/plain.txt"), "plain"));
    QVERIFY(h.showLocal(h.localPath("up")));
    h.transfers->queue().QueueTransfer(h.localPath("up"), AddSlash(root) + "up", "-1", false,
                                       "folder");
    h.transfers->queue().QueueTransfer(RemotePath::fromBytes(cafe),
                                       AddSlash(root) + RemotePath::fromBytes("caf\xe9.txt"), "-1",
                                       false, "file");
    h.transfers->queue().StartQueue();
    QVERIFY(h.waitForRun());
    QVERIFY(h.go(AddSlash(root) + "up"));
    QVERIFY(writeRaw(local + "/d\xe9.txt", "dropped"));
    auto *dropped = new QMimeData;
    dropped->setUrls(
        {QUrl::fromEncoded("file://" + (local + "/d\xe9.txt").toPercentEncoding("/"))});
    Harness::drop(h.remoteList->viewport(), dropped, Harness::rowCentre(h.remoteList, -1));
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList(6, "done"));
    QCOMPARE(diskBytes(home + "/up/caf\xe9.txt"), QByteArray("latin-1 here"));
    QCOMPARE(diskBytes(home + "/up/plain.txt"), QByteArray("plain"));
    QCOMPARE(diskBytes(home + "/caf\xe9.txt"), QByteArray("latin-1 here"));
    QCOMPARE(diskBytes(home + "/up/d\xe9.txt"), QByteArray("dropped"));
}

// Ctrl+A in the new file's name editor, with Ctrl let go after the focus moved on, does not
// turn the next plain double-click into the desktop's action; a double-click with Ctrl held
// still goes to the desktop.
void TstTransfers::ctrlDoubleClickAfterNameEditor()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openOnDesktop");
    Harness h(Kind::Ftp);
    QVERIFY(FtpTestKit::writeFile(h.localPath("page.html"), "<p>"));
    QStringList opened;
    QObject::connect(h.transfers.get(), &Transfers::openLocalFile, h.transfers.get(),
                     [&](const QString &path) { opened.append(path); });
    h.window.show();
    QApplication::setActiveWindow(&h.window);
    QVERIFY(h.showLocal(h.local.path()));
    h.fileList->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return h.fileList->hasFocus(); }));

    h.transfers->ExplorerNewTextFile();
    QLineEdit *editor = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && h.fileList->isAncestorOf(editor);
    }));
    QTest::keyPress(editor, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("notes.txt"));
    // The user clicks into the remote list (the name is taken) and lets go of Ctrl there.
    h.remoteList->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return h.remoteList->hasFocus(); }));
    QTest::keyRelease(h.remoteList, Qt::Key_Control);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(h.localPath("notes.txt")); }));

    QFileSystemModel *model = h.transfers->explorer().listModel();
    const auto doubleClick = [&](const QString &name, Qt::KeyboardModifiers modifiers) {
        const QPoint centre = h.fileList->visualRect(model->index(h.localPath(name))).center();
        QTest::mouseClick(h.fileList->viewport(), Qt::LeftButton, modifiers, centre);
        QTest::mouseDClick(h.fileList->viewport(), Qt::LeftButton, modifiers, centre);
    };
    doubleClick(QStringLiteral("page.html"), Qt::NoModifier);
    QVERIFY2(opened == QStringList{h.localPath("page.html")},
             qPrintable("opened: " + opened.join(',') + "; desktop: " + m_desktop.join(',')));
    QCOMPARE(m_desktop, QStringList());
    doubleClick(QStringLiteral("notes.txt"), Qt::ControlModifier);
    QCOMPARE(m_desktop, QStringList{h.localPath("notes.txt")});
    QCOMPARE(opened.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// A double-click on a binary file in the Explorer hands it to the desktop instead of opening it
// as text; an image opens in the program (its image view), a text file as a document.
void TstTransfers::binaryFilesGoToTheDesktop()
{
    m_desktop.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openOnDesktop");
    Harness h(Kind::Ftp);
    h.transfers->setBinaryExtensions([] { return RemoteTestKit::DefaultBinaryExtensions(); });
    for (const char *name : {"tool.exe", "logo.png", "page.html"})
        QVERIFY(FtpTestKit::writeFile(h.localPath(name), "x"));
    QStringList opened;
    QObject::connect(h.transfers.get(), &Transfers::openLocalFile, h.transfers.get(),
                     [&](const QString &path) { opened.append(path); });
    h.window.show();
    QVERIFY(h.showLocal(h.local.path()));
    QFileSystemModel *model = h.transfers->explorer().listModel();
    for (const char *name : {"tool.exe", "logo.png", "page.html"}) {
        const QPoint centre = h.fileList->visualRect(model->index(h.localPath(name))).center();
        QTest::mouseClick(h.fileList->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(h.fileList->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(m_desktop, QStringList{h.localPath("tool.exe")});
    QCOMPARE(opened, QStringList({h.localPath("logo.png"), h.localPath("page.html")}));
}

// Rows added during a run count at once in the counter, and the list keeps the running row
// in sight, also after new rows at the bottom were scrolled to.
void TstTransfers::counterAndListFollowTheRun()
{
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 1024 * 1024;
    Harness h(Kind::Ftp, options);
    START(h);
    QMap<QString, QByteArray> files{{"a-first.bin", FtpTestKit::testBytes(2 * 1024 * 1024, 1)}};
    for (int i = 0; i < 60; ++i)
        files.insert(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                     FtpTestKit::testBytes(16 * 1024, i));
    QVERIFY(writeTree(h.server.home(), files));
    QVERIFY(h.connect());
    const QString root = h.browser->RemoteDirText();
    TransferQueue &queue = h.transfers->queue();
    const auto request = [&](const QString &name) {
        return Transfers::downloadRequest(root, name, h.local.path(),
                                          QString::number(files.value(name).size()), "file");
    };
    queue.QueueTransfers({request("a-first.bin")});
    queue.StartQueue();
    QVERIFY(QTest::qWaitFor([&] { return h.panel[4].section('/', 0, 0).toInt() > 0; }));
    QCOMPARE(h.panel[6], QStringLiteral("0/1 files transfered"));
    QList<TransferRequest> more;
    for (auto it = std::next(files.cbegin()); it != files.cend(); ++it)
        more.append(request(it.key()));
    queue.QueueTransfers(more);
    queue.StartQueue();
    QCOMPARE(queue.currentRow(), 0);
    QCOMPARE(h.panel[6], QStringLiteral("0/61 files transfered"));

    const auto inSight = [&](int row) {
        const QModelIndex index = h.queueList->model()->index(row, 0);
        return h.queueList->viewport()->rect().contains(h.queueList->visualRect(index));
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            const int row = queue.currentRow();
            return row >= 20 && row < 36 && inSight(row);
        },
        60000));
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList(61, "done"));
}

// A file a waiting or running row is still to write counts as there: downloading it again
// asks first.
void TstTransfers::replaceAsksForAQueuedTarget()
{
    FtpTestServer::Options options;
    options.throttleBytesPerSecond = 1024 * 1024;
    Harness h(Kind::Ftp, options);
    START(h);
    const QByteArray big = FtpTestKit::testBytes(2 * 1024 * 1024, 5);
    QVERIFY(h.server.ftp()->writeFile("big.bin", big));
    QVERIFY(h.connect());
    QVERIFY(h.showLocal(h.local.path()));
    h.selectRemote({"big.bin"});
    h.transfers->DownloadRowsToLocalFolder(false);
    h.transfers->queue().StartQueue();
    QVERIFY(QTest::qWaitFor([&] { return h.panel[4].section('/', 0, 0).toInt() > 0; }));
    QVERIFY(!QFile::exists(h.localPath("big.bin"))); // it arrives under another name first
    h.prompter.expectQuestion("Replace " + h.localPath("big.bin") + " ?", Prompter::No,
                              ReplaceButtons);
    h.transfers->DownloadRowsToLocalFolder(false);
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    QVERIFY(h.waitForRun());
    QCOMPARE(h.states(), QStringList({"done"}));
    QCOMPARE(FtpTestKit::readFile(h.localPath("big.bin")), big);
}

void TstTransfers::replaceAsksOnEveryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("download command") << "command";
    QTest::newRow("drop on the list") << "list";
    QTest::newRow("drop on the folder tree") << "tree";
}

// Every way remote rows reach a local folder asks before an existing file is replaced: No
// keeps it, Yes to All stops asking for the rest, Cancel queues nothing at all.
void TstTransfers::replaceAsksOnEveryPath()
{
    QFETCH(QString, path);
    Harness h(Kind::Ftp);
    START(h);
    const QStringList names{"a.txt", "b.txt", "c.txt", "d.txt"};
    for (const QString &name : names)
        QVERIFY(h.server.ftp()->writeFile(name, "new " + name.toUtf8()));
    QVERIFY(h.connect());
    const QString folder = h.localPath("in");
    QVERIFY(QDir().mkpath(folder));
    const auto keepOld = [&](const QStringList &old) {
        for (const QString &name : old)
            QVERIFY(FtpTestKit::writeFile(QDir(folder).filePath(name), "old"));
    };
    // `questions` queues the replace questions, after the folder dialog where one comes.
    const auto download = [&](const std::function<void()> &questions) {
        h.selectRemote(names);
        if (path == "command") {
            h.batch = true;
            h.prompter.expectFolder(folder, "Select the download direcory:");
            questions();
            h.remoteList->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return h.remoteList->hasFocus(); }));
            h.transfers->Download();
        } else if (path == "list") {
            QVERIFY(h.showLocal(folder));
            questions();
            Harness::drop(h.fileList->viewport(), remoteDrag(h),
                          Harness::rowCentre(h.fileList, -1));
        } else {
            QVERIFY(h.showLocal(folder));
            auto *tree = static_cast<QFileSystemModel *>(h.folderTree->model());
            QVERIFY(QTest::qWaitFor(
                [&] { return !h.folderTree->visualRect(tree->index(folder)).isEmpty(); }));
            questions();
            Harness::drop(h.folderTree->viewport(), remoteDrag(h),
                          h.folderTree->visualRect(tree->index(folder)).center());
        }
        QVERIFY(h.waitForRun());
        QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    };
    const auto local = [&](const QString &name) {
        return FtpTestKit::readFile(QDir(folder).filePath(name));
    };

    // The questions come in the remote list's order; d.txt has no local file.
    QStringList listed = names;
    std::sort(listed.begin(), listed.end(), [&](const QString &a, const QString &b) {
        return h.browser->model().findCaption(a, Qt::CaseSensitive) <
               h.browser->model().findCaption(b, Qt::CaseSensitive);
    });
    QStringList existing = listed;
    existing.removeOne("d.txt");
    const auto question = [&](const QString &name) {
        return "Replace " + QDir(folder).filePath(name) + " ?";
    };

    keepOld(existing);
    download([&] {
        h.prompter.expectQuestion(question(existing.at(0)), Prompter::No, ReplaceButtons);
        h.prompter.expectQuestion(question(existing.at(1)), Prompter::YesToAll, ReplaceButtons);
    });
    QCOMPARE(local(existing.at(0)), QByteArray("old"));
    for (const QString &name : names) {
        if (name != existing.at(0))
            QCOMPARE(local(name), "new " + name.toUtf8());
    }
    QVERIFY(h.logLines().contains("Skipped replacing: " + QDir(folder).filePath(existing.at(0))));
    QCOMPARE(h.states(), QStringList({"done", "done", "done"}));

    keepOld(names);
    download([&] {
        h.prompter.expectQuestion(question(listed.at(0)), Prompter::Cancel, ReplaceButtons);
    });
    for (const QString &name : names)
        QCOMPARE(local(name), QByteArray("old"));
    QCOMPARE(h.transfers->queue().model().count(), 3);
}

QTEST_MAIN(TstTransfers)
#include "tst_transfers.moc"
