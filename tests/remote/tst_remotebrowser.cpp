// The remote list on real FTP, FTPS and SFTP servers behind the real operation dispatch:
// what a listing shows and logs, moving between directories, the remote directory box,
// opening entries, menus, keys and Select All, odd names and a 100,000-entry directory.

#include "remotetestkit.h"

#include "common/hg.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QtTest>

using namespace RemoteTestKit;
using FtpTestKit::Kind;

// Registered so Kind can be a QTest data column.
Q_DECLARE_METATYPE(FtpTestKit::Kind)

// Starts the server of `h` and puts the site below its home; the test then connects.
#define START_SITE(h)                                                                              \
    do {                                                                                           \
        QString error;                                                                             \
        bool skip = false;                                                                         \
        if (!(h).start(&error, &skip)) {                                                           \
            if (skip)                                                                              \
                QSKIP(qPrintable(error));                                                          \
            QFAIL(qPrintable(error));                                                              \
        }                                                                                          \
        QVERIFY(writeSite((h).server));                                                            \
    } while (false)

namespace {

const QString Title = QStringLiteral("Quarnetix 1.0");
// The exact text the scripted prompter must be asked before a binary file is opened.
const QString BinaryQuestion = QStringLiteral(
    "Binary files can't be edited with Quarnetix.\nDo you want to download the selected "
    "file(s) instead ?");

// The site every test browses, below the server's home.
bool writeSite(FtpTestKit::Server &server)
{
    // Both "srv" and "SRV" are written, so the tests rely on a file system that keeps names
    // differing only in case apart. Each file holds the two bytes "x\n".
    const QDir home(server.home());
    const QStringList files{"srv/notes.txt",          "srv/site/a-setup.exe",
                            "srv/site/b-tools.zip",   "srv/site/c-logo.png",
                            "srv/site/d-readme",      "srv/site/index.php",
                            "srv/site/index.php.lck", "srv/site/photo.JPG",
                            "srv/site/sub/inner.txt", "SRV/upper.txt"};
    for (const QString &file : files) {
        if (!home.mkpath(QFileInfo(home.filePath(file)).path()))
            return false;
        QFile out(home.filePath(file));
        if (!out.open(QIODevice::WriteOnly) || out.write("x\n") != 2)
            return false;
    }
    // A relative link from srv/site/linked to the sub folder beside it.
    if (!QFile::link(QStringLiteral("sub"), home.filePath(QStringLiteral("srv/site/linked"))))
        return false;
    // Called only after every file and the link exist below the home.
    server.giveHomeToAccount();
    return true;
}

// The last match is taken so an identical line logged earlier, for example during connect, is not
// picked; the result is -1 when the line is absent.
int lastIndexOf(const QStringList &lines, const QString &line)
{
    return int(lines.lastIndexOf(line));
}

} // namespace

class TstRemoteBrowser : public QObject
{
    Q_OBJECT

private slots:
    // Test mode keeps standard paths away from the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void browse_data();
    void browse();
    void navigation_data();
    void navigation();
    void linkToAFile_data();
    void linkToAFile();
    void directoryBox();
    void openSelection();
    void sortKeptAcrossListings();
    void menusKeysAndSelectAll();
    void oddNames();
    void hundredThousandEntries();
    void longNameKeepsColumnsInSight();
};

void TstRemoteBrowser::browse_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("mlsd");
    QTest::addColumn<QString>("listOptions");
    QTest::addColumn<bool>("serverParent"); // the server lists ".." itself
    QTest::addColumn<bool>("linksShown");   // the listing marks links as links
    // The SFTP row logs "SFTP" as list options but, not being "MLSD", still expects "LIST" as the
    // command line. Only there does the server list ".." itself.
    QTest::newRow("ftp, LIST") << Kind::Ftp << false << "LIST" << false << true;
    QTest::newRow("ftps, MLSD") << Kind::Ftps << true << "MLSD" << false << false;
    QTest::newRow("sftp") << Kind::SftpKey << true << "SFTP" << true << true;
}

void TstRemoteBrowser::browse()
{
    QFETCH(Kind, kind);
    QFETCH(bool, mlsd);
    QFETCH(QString, listOptions);
    QFETCH(bool, serverParent);
    QFETCH(bool, linksShown);
    FtpTestServer::Options options;
    options.mlsd = mlsd;
    Harness h(kind, options);
    // Team development is on for this test, which the check on "index.php.lck" runs under.
    h.settings.team = true;
    START_SITE(h);
    QVERIFY(h.connect());
    const QString site = h.path(QStringLiteral("srv/site"));
    QVERIFY(h.go(site));

    // The program's own transcript of the change and the listing.
    const QStringList lines = h.logLines();
    const int cwd = lastIndexOf(lines, QStringLiteral("CWD ") + site);
    QVERIFY2(cwd >= 0, qPrintable(lines.join(u'\n')));
    // The command named is the one sent (MLSD where the server took it).
    const QString command = listOptions == QLatin1String("MLSD") ? listOptions : "LIST";
    // The four lines after the CWD are the command, the 150 reply, a 257 reply naming the site,
    // and the list options. The same transcript is expected for SFTP.
    QCOMPARE(lines.mid(cwd + 1, 4),
             QStringList({command, "150 Opening ASCII mode data connection for directory listing.",
                          QStringLiteral("257 \"%1\" is current directory.").arg(site),
                          "List options: " + listOptions}));
    QCOMPARE(h.box->currentText(), site);
    QCOMPARE(h.state.LastListedDir, site);
    QVERIFY(h.browser->history().entries().contains(site));
    QVERIFY(!h.state.Busy());

    // Rows: the parent first, "." never, lock files as marks.
    const QStringList captions = h.captions();
    QCOMPARE(captions.first(), QStringLiteral(".."));
    // record(0) is non-null only when ".." came from the server's listing; otherwise the row is
    // added with no record behind it.
    QCOMPARE(bool(h.browser->model().record(0)), serverParent);
    QCOMPARE(h.browser->model().imageIndex(0), int(RemoteIcon::ParentEntry));
    QVERIFY(!captions.contains(QStringLiteral(".")));
    QVERIFY(!captions.contains(QStringLiteral("index.php.lck")));
    // photo.JPG expects the same image index as c-logo.png, so extensions are matched regardless
    // of case.
    const QList<std::pair<QString, int>> icons{
        {"a-setup.exe", 10}, {"b-tools.zip", 10}, {"c-logo.png", 35}, {"photo.JPG", 35},
        {"d-readme", 1},     {"index.php", 37},   {"sub", 0}};
    for (const auto &[name, icon] : icons)
        QCOMPARE(h.browser->model().imageIndex(h.row(name)), icon);
    QCOMPARE(h.browser->model().subText(h.row("sub"), 3), RemoteKind::Folder);
    for (const FTPFilePtr &file : h.browser->store())
        QCOMPARE(file->Directory, site);
    // Greater than 0 because row 0 is always "..".
    const int link = h.row(QStringLiteral("linked"));
    QVERIFY(link > 0);
    if (linksShown) {
        QCOMPARE(h.browser->model().subText(link, 3), RemoteKind::Link);
        QCOMPARE(h.browser->model().imageIndex(link), int(RemoteIcon::Link));
    }

    // Into a folder, up again, and through the link.
    h.select({QStringLiteral("sub")});
    QVERIFY(h.run([&] { h.browser->Open(); }));
    QCOMPARE(h.box->currentText(), site + QStringLiteral("/sub"));
    QVERIFY(h.captions().contains(QStringLiteral("inner.txt")));
    QVERIFY(h.run([&] { h.browser->CdUp(); }));
    // Going up from site/sub sends CWD for site with a trailing slash.
    QVERIFY(h.logLines().contains(QStringLiteral("CWD ") + site + QLatin1Char('/')));
    QCOMPARE(h.box->currentText(), site);
    h.select({QStringLiteral("linked")});
    ActivityCode during = actIdle;
    // The activity is read right after Open returns, before the completion. It is actFollowLink
    // only where the listing marked the entry as a link; once the completion is handled it is back
    // to idle.
    QVERIFY(h.run([&] {
        h.browser->Open();
        during = h.state.Activity;
    }));
    QCOMPARE(during, linksShown ? actFollowLink : actIdle);
    QCOMPARE(h.state.Activity, actIdle);
    // The box shows the path through the link, not its target.
    QCOMPARE(h.box->currentText(), site + QStringLiteral("/linked"));
    QVERIFY(h.captions().contains(QStringLiteral("inner.txt")));

    // A change that fails claims no success: the command, then the error.
    const QString missing = h.path(QStringLiteral("missing"));
    QVERIFY(h.go(missing));
    const QStringList failed = h.logLines();
    const int failedCwd = lastIndexOf(failed, QStringLiteral("CWD ") + missing);
    // After the failed CWD exactly two lines follow: the list command, then the error reply
    // starting "500 ". No success line appears.
    QCOMPARE(failed.size(), failedCwd + 3);
    QCOMPARE(failed.at(failedCwd + 1), command);
    QVERIFY2(failed.last().startsWith(QLatin1String("500 ")), qPrintable(failed.last()));
    QCOMPARE(h.box->currentText(), site + QStringLiteral("/linked"));

    // Refreshing without a connection says why nothing happens.
    h.state.FtpOperation = opDisconnect;
    h.client.Disconnect();
    QTRY_COMPARE(h.client.ConnectionState(), int(FtpClient::StateDisconnected));
    h.browser->Refresh();
    QCOMPARE(h.logLines().last(), QStringLiteral("Not connected to a server."));
}

void TstRemoteBrowser::linkToAFile_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("mlsd");
    QTest::addColumn<bool>("factsOfLinks"); // MLSD describes the link itself, as proftpd does
    QTest::newRow("ftp, LIST") << Kind::Ftp << false << false;
    QTest::newRow("ftp, MLSD with link facts") << Kind::Ftp << true << true;
    QTest::newRow("sftp") << Kind::SftpKey << true << false;
}

// A link to a file opens as that file does: the folder it cannot enter is no error.
void TstRemoteBrowser::linkToAFile()
{
    QFETCH(Kind, kind);
    QFETCH(bool, mlsd);
    QFETCH(bool, factsOfLinks);
    FtpTestServer::Options options;
    options.mlsd = mlsd;
    options.factsOfLinks = factsOfLinks;
    Harness h(kind, options);
    START_SITE(h);
    // The link is made after the site is written but before connecting, so the first listing of
    // the site includes it.
    QVERIFY(QFile::link(QStringLiteral("index.php"),
                        QDir(h.server.home()).filePath(QStringLiteral("srv/site/page.php"))));
    QVERIFY(h.connect());
    const QString site = h.path(QStringLiteral("srv/site"));
    QVERIFY(h.go(site));
    QCOMPARE(h.browser->model().subText(h.row(QStringLiteral("page.php")), 3), RemoteKind::Link);
    // Only lines logged after this count are checked for error replies.
    const int lines = int(h.logLines().size());
    h.select({QStringLiteral("page.php")});
    QVERIFY(h.run([&] { h.browser->Open(); }));
    QCOMPARE(h.opened.size(), 1);
    // AddSlash on both sides makes the comparison ignore whether the reported folder ends in "/".
    QCOMPARE(AddSlash(h.opened.first().folder), AddSlash(site));
    QCOMPARE(h.opened.first().name, QStringLiteral("page.php"));
    QCOMPARE(h.box->currentText(), site);
    QCOMPARE(h.state.Activity, actIdle);
    const QStringList after = h.logLines().mid(lines);
    // No line starting with a 5xx code may follow: failing to enter the link as a folder logs no
    // error.
    QVERIFY2(after.filter(QRegularExpression(QStringLiteral("^5\\d\\d "))).isEmpty(),
             qPrintable(after.join(u'\n')));
}

void TstRemoteBrowser::navigation_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("action"); // "rel:", "abs:", "up", "dialog:", "cancel", "row:"
    QTest::addColumn<QString>("cwd");    // the "CWD " line written; empty: none
    QTest::addColumn<QString>("shown");  // the directory listed afterwards
    QTest::newRow("root, relative") << "/"
                                    << "rel:srv"
                                    << "/srv"
                                    << "/srv";
    QTest::newRow("folder, relative") << "/srv"
                                      << "rel:site"
                                      << "/srv/site"
                                      << "/srv/site";
    QTest::newRow("CD UP from /srv/site") << "/srv/site"
                                          << "up"
                                          << "/srv/"
                                          << "/srv";
    QTest::newRow("CD UP from /srv") << "/srv"
                                     << "up"
                                     << "/"
                                     << "/";
    // At the root, going up still sends "CWD /" and stays at "/".
    QTest::newRow("CD UP from root") << "/"
                                     << "up"
                                     << "/"
                                     << "/";
    QTest::newRow("parent row") << "/srv/site"
                                << "row:.."
                                << "/srv/"
                                << "/srv";
    QTest::newRow("folder row") << "/srv"
                                << "row:site"
                                << "/srv/site"
                                << "/srv/site";
    QTest::newRow("absolute") << "/srv/site"
                              << "abs:/SRV"
                              << "/SRV"
                              << "/SRV";
    QTest::newRow("dialog") << "/srv/site"
                            << "dialog:/srv"
                            << "/srv"
                            << "/srv";
    // An empty answer sends nothing and the listing stays where it was, as with a cancelled
    // dialog.
    QTest::newRow("dialog, empty field") << "/srv/site"
                                         << "dialog:"
                                         << ""
                                         << "/srv/site";
    QTest::newRow("dialog cancelled") << "/srv/site"
                                      << "cancel"
                                      << ""
                                      << "/srv/site";
}

void TstRemoteBrowser::navigation()
{
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QString, cwd);
    Harness h(Kind::Ftp);
    START_SITE(h);
    QVERIFY(h.connect());
    QCOMPARE(h.root(), QStringLiteral("/"));
    QVERIFY(h.go(start));
    const qsizetype before = h.logLines().size();
    // The text after the first colon: "rel:srv" gives "srv", while "up", "cancel" and "dialog:"
    // give "".
    const QString argument = action.section(u':', 1);
    QVERIFY(h.run([&] {
        if (action.startsWith(QLatin1String("rel:"))) {
            h.browser->ChangeRemoteDir(argument, false);
        } else if (action.startsWith(QLatin1String("abs:"))) {
            h.browser->ChangeRemoteDir(argument, true);
        } else if (action == QLatin1String("up")) {
            h.browser->CdUp();
        } else if (action.startsWith(QLatin1String("row:"))) {
            h.select({argument});
            h.browser->Open();
        } else {
            // The answer is queued before the dialog opens. nullopt makes the prompter cancel it.
            h.prompter.expectInput(
                QStringLiteral("Change Directory"), QStringLiteral("New directory"),
                action == QLatin1String("cancel") ? std::nullopt
                                                  : std::optional<QString>(argument));
            h.browser->ChangeDirectory();
        }
    }));
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    // The field offered in the dialog is prefilled with the directory listed last, which is start
    // here.
    if (!h.prompter.asked().isEmpty()) // the field starts with the last listed directory
        QCOMPARE(h.prompter.asked().first().details, start);
    const QStringList added = h.logLines().mid(before);
    // Only the first new line is compared, so an empty cwd means the action logged nothing.
    QCOMPARE(added.isEmpty() ? QString() : added.first(),
             cwd.isEmpty() ? QString() : QStringLiteral("CWD ") + cwd);
    // QTEST takes the expected value from the "shown" column.
    QTEST(h.box->currentText(), "shown");
    QTEST(h.state.LastListedDir, "shown");
}

void TstRemoteBrowser::directoryBox()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    QVERIFY(h.connect());
    QVERIFY(h.go(QStringLiteral("/srv")));
    QVERIFY(h.go(QStringLiteral("/srv/site")));
    // The login directory from connect() is the first history entry.
    QCOMPARE(h.browser->history().entries(), QStringList({"/", "/srv", "/srv/site"}));

    // Choosing the directory listed last starts nothing.
    const auto choose = [&](const QString &dir) {
        // Case-sensitive search, because "/srv" and "/SRV" are distinct entries later.
        const int index = h.box->findText(dir, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        h.box->setCurrentIndex(index);
        // Setting the index and emitting activated stands in for a user's pick.
        emit h.box->activated(index);
    };
    qsizetype before = h.logLines().size();
    QVERIFY(h.run([&] { choose(QStringLiteral("/srv/site")); }));
    // run() returned at once because nothing started, and no line was logged.
    QCOMPARE(h.logLines().size(), before);
    QVERIFY(!h.state.Busy());
    // Another entry is listed.
    QVERIFY(h.run([&] { choose(QStringLiteral("/srv")); }));
    QCOMPARE(h.state.LastListedDir, QStringLiteral("/srv"));
    QVERIFY(h.logLines().contains(QStringLiteral("CWD /srv")));
    // Enter in the box lists what was typed, once.
    before = h.logLines().size();
    QVERIFY(h.run([&] {
        h.box->lineEdit()->setText(QStringLiteral("/srv/site/sub"));
        QTest::keyClick(h.box->lineEdit(), Qt::Key_Return);
    }));
    // Exactly one CWD for the typed path, even though Enter both edits and activates the box.
    QCOMPARE(h.logLines().mid(before).count(QStringLiteral("CWD /srv/site/sub")), 1);
    QCOMPARE(h.browser->history().entries(),
             QStringList({"/", "/srv", "/srv/site", "/srv/site/sub"}));

    // A directory differing only in case reuses the entry, which takes the listed spelling,
    // so paths built from the box address the directory that was listed.
    QVERIFY(h.go(QStringLiteral("/SRV")));
    // The "/srv" entry keeps its place but takes the spelling "/SRV".
    QCOMPARE(h.browser->history().entries(),
             QStringList({"/", "/SRV", "/srv/site", "/srv/site/sub"}));
    QCOMPARE(h.box->currentText(), QStringLiteral("/SRV"));
    // SRV holds only upper.txt, so the first stored file shows the path built from the listed
    // spelling.
    QCOMPARE(h.browser->store().first()->FullPath(), QStringLiteral("/SRV/upper.txt"));

    // A failed listing puts the last listed directory back and keeps the rows.
    const QStringList rows = h.captions();
    QVERIFY(h.go(QStringLiteral("/missing")));
    QCOMPARE(h.box->currentText(), QStringLiteral("/SRV"));
    // The server's current directory is still /SRV, so the box and the client agree after the
    // failure.
    QCOMPARE(h.client.RemotePath(), QStringLiteral("/SRV"));
    QCOMPARE(h.captions(), rows);
    QVERIFY(!h.state.Busy());
}

void TstRemoteBrowser::openSelection()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    QVERIFY(h.connect());
    QVERIFY(h.go(QStringLiteral("/srv/site")));
    // Header clicks: Size, Size again (descending), then Name ascending again (rows in name
    // order); the header's arrow shows each sort.
    QHeaderView *header = h.view->header();
    // Before any click the list is sorted by Name, and the arrow shows it.
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(RemoteListModel::NameColumn));
    const std::pair<int, bool> clicks[] = {{RemoteListModel::SizeColumn, false},
                                           {RemoteListModel::SizeColumn, true},
                                           {RemoteListModel::NameColumn, false}};
    for (const auto &[column, descending] : clicks) {
        // Each click lands 5 pixels into the section at half the header's height. Size is clicked
        // twice, ascending then descending, and Name then restores ascending name order.
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(h.browser->model().sortColumn(), column);
        QCOMPARE(h.browser->model().sortDescending(), descending);
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(),
                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    const QStringList picked{"a-setup.exe", "b-tools.zip", "c-logo.png", "d-readme"};
    // In name order, Open walks a-setup.exe, b-tools.zip, c-logo.png, d-readme.
    h.select(picked);

    // One question per binary file on the way; the image opens without one and ends the walk.
    h.prompter.expectQuestion(BinaryQuestion, Prompter::No);
    h.prompter.expectQuestion(BinaryQuestion, Prompter::Yes);
    h.browser->Open();
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    QCOMPARE(h.downloads, 1);
    QCOMPARE(h.opened.size(), 1);
    QCOMPARE(h.opened.first().folder, QStringLiteral("/srv/site"));
    QCOMPARE(h.opened.first().name, QStringLiteral("c-logo.png"));
    QVERIFY(h.opened.first().remote);
    // Four picked minus the opened c-logo.png; rows answered No or Yes stay selected.
    QCOMPARE(h.browser->selectedCount(), 3); // the opened row was deselected

    // The second Open meets a-setup.exe and b-tools.zip again, answered No both times, then opens
    // d-readme.
    h.prompter.expectQuestion(BinaryQuestion, Prompter::No);
    h.prompter.expectQuestion(BinaryQuestion, Prompter::No);
    h.browser->Open();
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    QCOMPARE(h.opened.size(), 2);
    QCOMPARE(h.opened.last().name, QStringLiteral("d-readme"));

    // Busy, in a multi-step activity, or not connected: nothing at all.
    h.select({QStringLiteral("d-readme")});
    // Each of the three states alone blocks Open, and opened stays at 2.
    h.state.SetBusy(true);
    h.browser->Open();
    h.state.SetBusy(false);
    h.state.Activity = actQueue;
    h.browser->Open();
    h.state.Activity = actIdle;
    h.state.Connected = false;
    h.browser->Open();
    QCOMPARE(h.opened.size(), 2);
    // ok() confirms no unexpected question was asked in those blocked calls.
    QVERIFY(h.prompter.ok());
    const qsizetype lines = h.logLines().size();
    // Connected is still false, so the change logs nothing and leaves the state idle.
    h.browser->ChangeRemoteDir(QStringLiteral("/srv"), true);
    QCOMPARE(h.logLines().size(), lines);
    QVERIFY(!h.state.Busy());

    // The pending open after a listing splits the path at its last "/".
    h.browser->OpenRemotePath(QStringLiteral("/srv/site/index.php"), true);
    // The folder keeps the trailing "/" here, unlike the "/srv/site" reported by Open.
    QCOMPARE(h.opened.last().folder, QStringLiteral("/srv/site/"));
    QCOMPARE(h.opened.last().name, QStringLiteral("index.php"));
}

// A sort chosen by a header click holds for the next listings, as the header's arrow says.
void TstRemoteBrowser::sortKeptAcrossListings()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    QVERIFY(h.connect());
    const QString site = h.path(QStringLiteral("srv/site"));
    QVERIFY(h.go(site));
    QHeaderView *header = h.view->header();
    const int name = RemoteListModel::NameColumn;
    // The list is already sorted by Name ascending, so this single click flips it to descending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(name) + 5, header->height() / 2));
    QVERIFY(h.browser->model().sortDescending());
    const QStringList sorted = h.captions();
    QVERIFY(h.go(h.path(QStringLiteral("srv"))));
    QVERIFY(h.go(site));
    // Leaving and coming back lists the rows in the same descending order.
    QCOMPARE(h.captions(), sorted);
    QCOMPARE(header->sortIndicatorSection(), name);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TstRemoteBrowser::menusKeysAndSelectAll()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    QVERIFY(h.connect());
    QVERIFY(h.go(QStringLiteral("/srv/site")));
    // The window must be exposed for visualRect to give real positions.
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QTreeView *view = h.view;
    const auto centre = [&](const QString &caption) {
        return view->visualRect(h.browser->model().index(h.row(caption), 0)).center();
    };
    // A point 3 pixels above the viewport's bottom; the check below confirms no row lies there.
    const QPoint empty(10, view->viewport()->height() - 3);
    QVERIFY(!view->indexAt(empty).isValid());

    // Right-clicks: the full menu never for "..".
    QCOMPARE(h.browser->menuAt(centre(QStringLiteral(".."))), h.browser->shortMenu());
    QCOMPARE(h.browser->menuAt(centre(QStringLiteral("index.php"))), h.browser->fullMenu());
    QCOMPARE(h.browser->menuAt(empty), h.browser->shortMenu());
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre(QStringLiteral("..")));
    QVERIFY(h.browser->shortMenu()->isVisible());
    QVERIFY(!h.browser->fullMenu()->isVisible());
    h.browser->shortMenu()->hide();
    // The left click selects d-readme first, so the right click on it shows the full menu.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(QStringLiteral("d-readme")));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre(QStringLiteral("d-readme")));
    QVERIFY(h.browser->fullMenu()->isVisible());
    h.browser->fullMenu()->hide();
    h.state.Connected = false;
    // Without a connection no menu is offered at all.
    QVERIFY(!h.browser->menuAt(empty));
    QVERIFY(!h.browser->menuAt(centre(QStringLiteral(".."))));
    h.state.Connected = true;
    QCOMPARE(h.browser->action(QStringLiteral("popUnlock"))->text(), QStringLiteral("&Unlock"));

    // Keys, also when the window has a shortcut on the same key.
    QAction windowDelete(QStringLiteral("Delete"), &h.window);
    windowDelete.setShortcut(Qt::Key_Delete);
    h.window.addAction(&windowDelete);
    QSignalSpy windowDeletes(&windowDelete, &QAction::triggered);
    h.window.activateWindow();
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // The list needs focus both for FocusedRemoteList and for the keys below to reach it.
    QTRY_VERIFY(view->hasFocus());
    QCOMPARE(h.browser->FocusedRemoteList(), view);
    QCOMPARE(h.browser->SelectedName(), QStringLiteral("d-readme"));
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    // Delete, F2 and Alt+Return become the delete, rename and properties intents, in that order.
    QCOMPARE(h.intents, QStringList({"delete", "rename", "properties"}));
    QCOMPARE(windowDeletes.count(), 0);
    qsizetype before = h.logLines().size();
    QVERIFY(h.run([&] { QTest::keyClick(view, Qt::Key_F5); }));
    // Refresh sends no CWD; the first new line is the list command.
    QCOMPARE(h.logLines().mid(before).first(), QStringLiteral("MLSD"));
    h.select({QStringLiteral("sub")});
    QVERIFY(h.run([&] { QTest::keyClick(view, Qt::Key_Return); }));
    QCOMPARE(h.state.LastListedDir, QStringLiteral("/srv/site/sub"));
    // The first click selects ".." so that the double-click opens it and goes back up to
    // /srv/site.
    QVERIFY(h.run([&] { // a double-click's first click selects the row
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(QStringLiteral("..")));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(QStringLiteral("..")));
    }));
    QCOMPARE(h.state.LastListedDir, QStringLiteral("/srv/site"));

    // Select All takes every row but "..", and the window hears of it.
    QSignalSpy changes(h.browser.get(), &RemoteBrowser::rowsOrSelectionChanged);
    h.browser->SelectAll();
    QVERIFY(changes.count() > 0);
    // Every row but "..", which is row 0 and stays unselected.
    QCOMPARE(h.browser->selectedCount(), h.browser->model().rowCount() - 1);
    QVERIFY(!view->selectionModel()->isRowSelected(0, {}));
    // Focus stays in the list after Select All.
    QVERIFY(view->hasFocus());
}

void TstRemoteBrowser::oddNames()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    const QDir home(h.server.home());
    QVERIFY(home.mkpath(QStringLiteral("odd")));
    // The three names are written before connecting, each holding a non-printing character.
    for (const QString &name : {QStringLiteral("bad\x01name.txt"), QStringLiteral("tab\tname"),
                                QStringLiteral("evil\u202Etxt.exe")}) {
        QFile file(home.filePath(QStringLiteral("odd/") + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(h.connect());
    QVERIFY(h.go(QStringLiteral("/odd")));
    QStringList shown;
    // Row 0 is "..", so reading starts at 1.
    for (int row = 1; row < h.browser->model().rowCount(); ++row)
        shown.append(h.browser->model().index(row, 0).data().toString());
    // Sorted so the comparison does not depend on the list's order.
    shown.sort();
    QCOMPARE(shown, QStringList({"bad\\x01name.txt", "evil\\u202Etxt.exe", "tab\\x09name"}));
    // Only the displayed text is escaped; the caption keeps the raw name, so lookups with the real
    // name still find the row.
    QVERIFY(h.row(QStringLiteral("bad\x01name.txt")) > 0); // the caption stays as listed
}

void TstRemoteBrowser::hundredThousandEntries()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    const QDir home(h.server.home());
    QVERIFY(home.mkpath(QStringLiteral("big")));
    const int count = 100'000;
    for (int i = 0; i < count; ++i) {
        QFile file(home.filePath(QStringLiteral("big/f%1").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(h.connect());
    QVERIFY(h.go(QStringLiteral("/big")));
    // 100,000 files plus "..".
    QCOMPARE(h.browser->model().rowCount(), count + 1);
    // The store holds only the listed entries, not "..".
    QCOMPARE(h.browser->store().size(), count);
    h.view->scrollToBottom();
    // The last row sits at index count because ".." occupies row 0.
    QVERIFY(h.view->visualRect(h.browser->model().index(count, 0)).isValid());
}

// A 250-character name widens the Name column only so far that Size, Modified and Attributes
// still fit beside it; short names keep their natural width.
void TstRemoteBrowser::longNameKeepsColumnsInSight()
{
    Harness h(Kind::Ftp);
    START_SITE(h);
    const QDir home(h.server.home());
    QVERIFY(home.mkpath(QStringLiteral("long")));
    QVERIFY(home.mkpath(QStringLiteral("short")));
    // A 250-character name and a short one, each file holding 5 bytes.
    for (const QString &path :
         {QStringLiteral("long/") + QString(250, u'x'), QStringLiteral("short/a.txt")}) {
        QFile file(home.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
    }
    QVERIFY(h.connect());
    QHeaderView *header = h.view->header();
    // The viewport width is taken once, before either listing, and both checks measure against it.
    const int viewport = h.view->viewport()->width();

    QVERIFY(h.go(QStringLiteral("/long")));
    const int last = RemoteListModel::AttributesColumn;
    // The right edge of Attributes, the last column, lies within the viewport.
    QVERIFY(header->sectionPosition(last) + header->sectionSize(last) <= viewport);
    // Size keeps a visible width beside the long name.
    QVERIFY(header->sectionSize(RemoteListModel::SizeColumn) > 0);

    QVERIFY(h.go(QStringLiteral("/short")));
    // After the short listing, Name narrows again to less than half the viewport.
    QVERIFY(header->sectionSize(RemoteListModel::NameColumn) < viewport / 2);
}

// QTEST_MAIN starts a GUI application, which the tree view, menus and header clicks need.
QTEST_MAIN(TstRemoteBrowser)
#include "tst_remotebrowser.moc"
