// The remote list without a server: records from listing entries (kinds, icons, lock files,
// "." and ".."), the rows and their layout, display escapes, the column sort, directory
// changes and the remote directory box.

#include "remotetestkit.h"

#include "common/hg.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "remote/remotehistory.h"
#include "remote/remotelisting.h"
#include "remote/remotelistmodel.h"
#include "remote/remotenavigation.h"
#include "remote/remotesort.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>

using namespace RemoteTestKit;

namespace {

// A listing store over a real client, log and model; the directory box is a plain text.
struct ListingFixture
{
    // Members are built in declaration order, and the listing below holds references to client,
    // state, log, model and settings, so these must stay declared above it; log likewise needs
    // state first.
    FtpClient client;
    ConnectionState state;
    FtpLog log{state};
    RemoteListModel model;
    TestSettings settings;
    // The lambda below reads this field on each call, so tests may change it after construction,
    // as long as they do so before ParseItems.
    QString directory = QStringLiteral("/");
    // Captures this, so the fixture must not be copied or moved while the listing is in use.
    RemoteListing listing{client, state, log, model, settings, [this] { return directory; }};

    // Collects the raw captions in row order, which is how the sort tests check the order the
    // model shows.
    QStringList captions() const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.append(model.caption(row));
        return list;
    }
    // Collects each row's image index in row order, for comparison with the expected icon lists.
    QList<int> icons() const
    {
        QList<int> list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.append(model.imageIndex(row));
        return list;
    }
};

// Builds a record directly rather than through BuildListing, so the comparison tests can set kind,
// size, date and attributes independently; Directory stays default.
FTPFilePtr record(const QString &name, const QString &kind, qint64 size = 0,
                  const QDateTime &modified = QDateTime(), const QString &attributes = QString())
{
    auto file = std::make_shared<TFTPFile>();
    file->ItemName = name;
    file->Kind = kind;
    file->Size = size;
    file->Modified = modified;
    file->Attributes = attributes;
    return file;
}

// Only the day varies and the time is in UTC, so two records made with this compare by d alone,
// whatever the machine's time zone.
QDateTime day(int d, int hour = 12)
{
    return QDateTime(QDate(2024, 3, d), QTime(hour, 0), Qt::UTC);
}

} // namespace

class TstRemoteList : public QObject
{
    Q_OBJECT

private slots:
    // Qt's test mode points standard locations at test directories, so anything the listing or
    // history writes stays out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void buildListing_data();
    void buildListing();
    void rows_data();
    void rows();
    void rowLayout();
    void visibleNames_data();
    void visibleNames();
    void compareRows_data();
    void compareRows();
    void sortByName();
    void sortBySizeAndSelection();
    void sortByModifiedUsesDates();
    void resolveRemoteDir_data();
    void resolveRemoteDir();
    void historyBox();
    void bigListings_data();
    void bigListings();
};

// Each row gives raw listing items and the expected record names, kinds and icons in record order,
// plus the lock base names and whether the server itself sent "..".
void TstRemoteList::buildListing_data()
{
    QTest::addColumn<DirItems>("items");
    QTest::addColumn<bool>("team");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QList<int>>("icons");
    QTest::addColumn<QStringList>("lockNames");
    QTest::addColumn<bool>("serverParent");

    const QString folder = RemoteKind::Folder, file = RemoteKind::File, link = RemoteKind::Link;
    // "." disappears and the server's "..", sent third, comes out first with icon 5; serverParent
    // is true because it came from the listing.
    QTest::newRow("dot dropped, dotdot first")
        << DirItems{folderItem("."), fileItem("a.txt"), folderItem(".."), folderItem("sub")}
        << false << QStringList{"..", "a.txt", "sub"} << QStringList{folder, file, folder}
        << QList<int>{5, 1, 0} << QStringList() << true;
    // lfolder keeps the Folder kind from its item even though its permissions begin with l.
    // photo.JPG and logo.png expect the same index (35), as do setup.exe and a.tar.gz (10);
    // README, .htaccess and note. expect 1, like a plain file.
    QTest::newRow("kinds and icons")
        << DirItems{fileItem("photo.JPG"),
                    fileItem("setup.exe"),
                    fileItem("README"),
                    linkItem("www", "/var/www"),
                    folderItem("lfolder", "lrwxr-xr-x"),
                    fileItem("logo.png"),
                    fileItem("a.tar.gz"),
                    fileItem(".htaccess"),
                    fileItem("note.")}
        << false << QStringList{"photo.JPG", "setup.exe", "README",    "www",  "lfolder",
                                "logo.png",  "a.tar.gz",  ".htaccess", "note."}
        << QStringList{file, file, file, link, folder, file, file, file, file}
        << QList<int>{35, 10, 1, 6, 0, 35, 10, 1, 1} << QStringList() << false;
    // The lock suffix matches case-sensitively: index.php.lck and INDEX.html.lck are locks, while
    // Index.PHP.LCK is kept as an ordinary file.
    const DirItems locks{fileItem("index.php"), fileItem("index.php.lck"),
                         fileItem("Index.PHP.LCK"), fileItem("INDEX.html.lck")};
    // lockNames keep each lock's spelling minus the suffix, and INDEX.html is listed even though
    // no such file exists.
    QTest::newRow("lock files, team development on")
        << locks << true << QStringList{"index.php", "Index.PHP.LCK"} << QStringList{file, file}
        << QList<int>{1, 1} << QStringList{"index.php", "INDEX.html"} << false;
    // With team development off, every .lck file stays a normal entry and no lock names are
    // gathered.
    QTest::newRow("lock files, team development off")
        << locks << false
        << QStringList{"index.php", "index.php.lck", "Index.PHP.LCK", "INDEX.html.lck"}
        << QStringList{file, file, file, file} << QList<int>{1, 1, 1, 1} << QStringList() << false;
}

// Every record must carry the listing directory, and FullPath must join it to the name with
// exactly one slash.
void TstRemoteList::buildListing()
{
    QFETCH(DirItems, items);
    QFETCH(bool, team);
    const ParsedListing listing =
        BuildListing(items, QStringLiteral("/srv"), team, DefaultBinaryExtensions());
    QStringList names, kinds;
    QList<int> icons;
    for (const FTPFilePtr &file : listing.records) {
        names.append(file->ItemName);
        kinds.append(file->Kind);
        icons.append(file->ImageIndex);
        QCOMPARE(file->Directory, QStringLiteral("/srv"));
        QCOMPARE(file->FullPath(), QStringLiteral("/srv/") + file->ItemName);
    }
    QTEST(names, "names");
    QTEST(kinds, "kinds");
    QTEST(icons, "icons");
    QTEST(listing.lockNames, "lockNames");
    QTEST(listing.serverSentParent, "serverParent");
    // Only the link record gets a target, the one linkItem gave www; every other kind leaves it
    // empty.
    for (const FTPFilePtr &file : listing.records)
        QCOMPARE(file->LinkTarget, file->Kind == RemoteKind::Link ? "/var/www" : QString());
}

// parentHasRecord says whether the ".." row carries a server record or is the one the listing adds
// on its own.
void TstRemoteList::rows_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("team");
    QTest::addColumn<DirItems>("items");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("icons");
    QTest::addColumn<bool>("parentHasRecord");

    const DirItems plain{fileItem("a.txt")};
    // At the root no ".." row is added when the server sends none.
    QTest::newRow("root without dotdot")
        << "/" << false << plain << QStringList{"a.txt"} << QList<int>{1} << false;
    // Below the root a ".." row with icon 5 is put first even though the server sent none.
    QTest::newRow("subfolder without dotdot")
        << "/srv" << false << plain << QStringList{"..", "a.txt"} << QList<int>{5, 1} << false;
    // When the server lists "..", that row is built from its record instead, while "." is still
    // dropped.
    QTest::newRow("server sends . and ..")
        << "/srv" << false << DirItems{folderItem("."), folderItem(".."), fileItem("a.txt")}
        << QStringList{"..", "a.txt"} << QList<int>{5, 1} << true;
    QTest::newRow("empty root") << "/" << false << DirItems() << QStringList() << QList<int>()
                                << false;
    // An empty subfolder still shows the added ".." row, so it is never blank.
    QTest::newRow("empty subfolder")
        << "/srv" << false << DirItems() << QStringList{".."} << QList<int>{5} << false;
    const DirItems locked{fileItem("index.php"), fileItem("index.php.lck"),
                          fileItem("Index.PHP.LCK"), fileItem("other.php"),
                          fileItem("OTHER.php.lck")};
    // Lock files are hidden and mark their files with icon 37 instead of 1. OTHER.php.lck marks
    // other.php, so the base name is matched against entries without regard to case.
    QTest::newRow("lock marks, team development on")
        << "/" << true << locked << QStringList{"index.php", "Index.PHP.LCK", "other.php"}
        << QList<int>{37, 1, 37} << false;
    QTest::newRow("lock marks, team development off")
        << "/" << false << locked
        << QStringList{"index.php", "index.php.lck", "Index.PHP.LCK", "other.php", "OTHER.php.lck"}
        << QList<int>{1, 1, 1, 1, 1} << false;
}

void TstRemoteList::rows()
{
    QFETCH(QString, directory);
    QFETCH(bool, team);
    QFETCH(DirItems, items);
    ListingFixture f;
    f.directory = directory;
    f.settings.team = team;
    // Busy is set beforehand so the check below proves that ParseItems clears it.
    f.state.SetBusy(true);
    f.listing.ParseItems(items, true);
    QTEST(f.captions(), "captions");
    QTEST(f.icons(), "icons");
    QVERIFY(!f.state.Busy());
    // The ".." row's sub-text 3 is Folder whether or not a record backs it.
    if (f.model.rowCount() > 0 && f.model.caption(0) == QLatin1String("..")) {
        QTEST(bool(f.model.record(0)), "parentHasRecord");
        QCOMPARE(f.model.subText(0, 3), RemoteKind::Folder);
        // The loop runs only for an added parent row, whose other sub-texts must all be empty.
        for (int i = 0; !f.model.record(0) && i < RemoteListModel::SubTextCount; ++i)
            QCOMPARE(f.model.subText(0, i), i == 3 ? RemoteKind::Folder : QString());
    }
    // The store holds the records of every row, in row order.
    QStringList stored;
    for (const FTPFilePtr &file : f.listing.store())
        stored.append(file->ItemName);
    QStringList shown = f.captions();
    // An added ".." row has no record and is not in the store, so it is dropped before comparing;
    // a server-sent one stays.
    if (!shown.isEmpty() && !f.model.record(0))
        shown.removeFirst();
    QCOMPARE(stored, shown);
}

void TstRemoteList::rowLayout()
{
    ListingFixture f;
    f.directory = QStringLiteral("/srv");
    DirItem big = fileItem("disk.img");
    big.size = 5'000'000'000LL; // above what 32 bits hold
    // Local time with non-zero hour, minute and second, so the date text must carry a time part.
    big.modified = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    big.permissions = QStringLiteral("-rw-r-----");
    big.owner = QStringLiteral("alice");
    big.group = QStringLiteral("web");
    DirItem midnight = folderItem("logs");
    // A midnight time, so this row's date text shows the date alone (checked below).
    midnight.modified = QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::LocalTime);
    f.listing.ParseItems({big, midnight, linkItem("www", "/var/www")}, true);

    // Three items in /srv plus the added ".." row; the rows keep the given order, so disk.img is
    // row 1, logs row 2 and www row 3.
    QCOMPARE(f.model.rowCount(), 4);
    const int row = 1;
    const FTPFilePtr file = f.model.record(row);
    QVERIFY(file);
    QCOMPARE(f.model.caption(row), QStringLiteral("disk.img"));
    // Sub-texts in order are formatted size, date text, permissions, kind, raw byte count, group,
    // owner and link target.
    const QString size = *FormatFileSize(5'000'000'000LL, false, QLocale::system());
    const QStringList expected{
        size, file->DateText(), "-rw-r-----", "file", "5000000000", "web", "alice", ""};
    for (int i = 0; i < RemoteListModel::SubTextCount; ++i)
        QCOMPARE(f.model.subText(row, i), expected.at(i));
    // A timed entry's date text is the short locale date, then a space, then the time.
    QVERIFY(file->DateText().startsWith(
        QLocale::system().toString(QDate(2024, 5, 6), QLocale::ShortFormat) + QLatin1Char(' ')));
    QCOMPARE(f.model.record(2)->DateText(),
             QLocale::system().toString(QDate(2024, 5, 6), QLocale::ShortFormat));
    // Sub-text 7 of the link row holds its target.
    QCOMPARE(f.model.subText(3, 7), QStringLiteral("/var/www"));
    // The four columns show caption and sub-texts 0-2; the icon position rides along.
    for (int column = 0; column < RemoteListModel::ColumnCount; ++column) {
        const QString shown = f.model.index(row, column).data().toString();
        QCOMPARE(shown, column == 0 ? f.model.caption(row) : expected.at(column - 1));
    }
    // The icon index is read through a custom role on column 0, not a separate column.
    QCOMPARE(f.model.index(row, 0).data(RemoteListModel::ImageIndexRole).toInt(), 1);
    QCOMPARE(f.model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Modified"));
    // Rows drag as the full remote paths of their records.
    std::unique_ptr<QMimeData> drag(f.model.mimeData({f.model.index(0, 0), f.model.index(1, 0)}));
    QCOMPARE(drag->data(RemoteListModel::MimeType), QByteArray("/srv/disk.img\n"));
    QVERIFY(f.model.flags(f.model.index(1, 0)) & Qt::ItemIsDragEnabled);
    // A record outlives the rows and the store that held it.
    f.listing.ParseItems({}, true);
    QCOMPARE(file->ItemName, QStringLiteral("disk.img"));
    // Only the test's own pointer remains, so the model and store released theirs when the empty
    // listing replaced the rows.
    QCOMPARE(file.use_count(), 1);
}

void TstRemoteList::visibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "index ü €.php"
                           << "index ü €.php";
    QTest::newRow("line break") << "a\nb\r.txt"
                                << "a\\x0Ab\\x0D.txt";
    QTest::newRow("escape and bell") << QStringLiteral("\x1b[31mred\a") << "\\x1B[31mred\\x07";
    QTest::newRow("tab and delete") << QStringLiteral("a\tb\x7f") << "a\\x09b\\x7F";
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << "a\\x85b";
    QTest::newRow("right-to-left override")
        << QStringLiteral("evil\u202Etxt.exe") << "evil\\u202Etxt.exe";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
}

void TstRemoteList::visibleNames()
{
    QFETCH(QString, name);
    // VisibleName is also what the display role of column 0 must show, which is checked next.
    QTEST(VisibleName(name), "shown");
    ListingFixture f;
    f.listing.ParseItems({fileItem(name)}, true);
    // The display role gets the escaped text, while the caption and CaptionRole keep the raw name.
    QTEST(f.model.index(0, 0).data().toString(), "shown");
    QCOMPARE(f.model.caption(0), name); // what addresses the entry stays as listed
    QCOMPARE(f.model.index(0, 0).data(RemoteListModel::CaptionRole).toString(), name);
}

void TstRemoteList::compareRows_data()
{
    QTest::addColumn<FTPFilePtr>("a");
    QTest::addColumn<FTPFilePtr>("b");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("expected");

    const QString folder = RemoteKind::Folder, file = RemoteKind::File, link = RemoteKind::Link;
    const FTPFilePtr parent; // the synthetic parent row
    const FTPFilePtr serverParent = record("..", folder);
    const FTPFilePtr zFile = record("zeta", file, 1);
    // In every column and both directions, a parent row sorts first. A null record stands for the
    // added row, and a record named ".." for the server's.
    for (int column = 0; column < 4; ++column) {
        for (bool descending : {false, true}) {
            const QByteArray tag = QByteArray::number(column) + (descending ? " desc" : " asc");
            QTest::newRow("parent first " + tag) << parent << zFile << column << descending << -1;
            // With the server's ".." as b the result is 1, so a record is recognised as the parent
            // by its name.
            QTest::newRow("parent first, B " + tag)
                << zFile << serverParent << column << descending << 1;
        }
    }
    const auto n = RemoteSort::Name, s = RemoteSort::Size, m = RemoteSort::Modified,
               a = RemoteSort::Attributes;
    // Folders precede files in both directions; the kind order is not reversed by descending.
    QTest::newRow("name: folder before file")
        << record("z", folder) << record("a", file) << int(n) << false << -1;
    QTest::newRow("name: folder before file desc")
        << record("a", folder) << record("z", file) << int(n) << true << -1;
    QTest::newRow("name: link before folder")
        << record("z", link) << record("a", folder) << int(n) << true << -1;
    // After folding A-Z, "abc" and "abd" differ first at c < d, hence -1.
    QTest::newRow("name: A-Z folded")
        << record("abc", file) << record("ABD", file) << int(n) << false << -1;
    QTest::newRow("name: desc") << record("abc", file) << record("ABD", file) << int(n) << true
                                << 1;
    // Equal names give 0 both ways, so the different second arguments to MakeRemoteSortKey break
    // no tie.
    QTest::newRow("name: equal ignoring case")
        << record("Read.me", file) << record("read.ME", file) << int(n) << false << 0;
    // Only A-Z folds: U+00C4 and U+00E4 stay distinct, and 0xC4 < 0xE4 gives -1.
    QTest::newRow("name: only A-Z fold")
        << record("\u00C4", file) << record("\u00E4", file) << int(n) << false << -1;
    // By size, kinds are mixed: the folder of 10 sorts after the file of 5.
    QTest::newRow("size: kinds mixed")
        << record("a", folder, 10) << record("b", file, 5) << int(s) << false << 1;
    QTest::newRow("size: desc") << record("a", folder, 10) << record("b", file, 5) << int(s) << true
                                << -1;
    // Both sizes exceed the signed 32-bit range, so a 32-bit comparison would overflow; 3 GiB > 2
    // GiB must give 1.
    QTest::newRow("size: above 2 GiB")
        << record("a", file, 3'221'225'472LL) << record("b", file, 2'147'483'648LL) << int(s)
        << false << 1;
    QTest::newRow("modified: later file")
        << record("a", file, 0, day(5)) << record("b", file, 0, day(4)) << int(m) << false << 1;
    QTest::newRow("modified: later file desc")
        << record("a", file, 0, day(5)) << record("b", file, 0, day(4)) << int(m) << true << -1;
    // The tenth of the second month comes before the second of the tenth month. Text compared
    // day-first would reverse them, so dates must be compared as values.
    QTest::newRow("modified: day before month")
        << record("a", file, 0, QDateTime(QDate(2024, 2, 10), QTime(9, 0), Qt::UTC))
        << record("b", file, 0, QDateTime(QDate(2024, 10, 2), QTime(9, 0), Qt::UTC)) << int(m)
        << false << -1;
    QTest::newRow("modified: equal times")
        << record("a", file, 0, day(5)) << record("b", file, 0, day(5)) << int(m) << false << 0;
    // Under Modified, folders and links go before files in either direction, yet a folder and a
    // link are ordered by date (day 9 after day 1 gives 1).
    QTest::newRow("modified: folder before newer file")
        << record("a", folder, 0, day(9)) << record("b", file, 0, day(1)) << int(m) << true << -1;
    QTest::newRow("modified: link before file")
        << record("a", link, 0, day(9)) << record("b", file, 0, day(1)) << int(m) << false << -1;
    QTest::newRow("modified: folder and link by date")
        << record("a", folder, 0, day(9)) << record("b", link, 0, day(1)) << int(m) << false << 1;
    // A record with no date sorts before a dated one when ascending.
    QTest::newRow("modified: no date first")
        << record("a", file) << record("b", file, 0, day(1)) << int(m) << false << -1;
    // Attributes compare as text: 'd' sorts after '-', so the folder's string is greater.
    QTest::newRow("attributes: codes")
        << record("a", folder, 0, {}, "drwxr-xr-x") << record("b", file, 0, {}, "-rw-r--r--")
        << int(a) << false << 1;
    // Case matters here: 'S' (0x53) sorts before 's' (0x73), giving -1.
    QTest::newRow("attributes: case counts")
        << record("a", file, 0, {}, "-rwS------") << record("b", file, 0, {}, "-rws------")
        << int(a) << false << -1;
    QTest::newRow("attributes: desc")
        << record("a", file, 0, {}, "-rwS------") << record("b", file, 0, {}, "-rws------")
        << int(a) << true << 1;
}

void TstRemoteList::compareRows()
{
    QFETCH(FTPFilePtr, a);
    QFETCH(FTPFilePtr, b);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(int, expected);
    const RemoteSortKey ka = MakeRemoteSortKey(a.get(), 0);
    const RemoteSortKey kb = MakeRemoteSortKey(b.get(), 1);
    // Each key is built once from its record, and the comparison works only on the keys.
    QCOMPARE(CompareRemoteRows(ka, kb, column, descending), expected);
    // A consistent order: swapping the rows swaps the result.
    QCOMPARE(CompareRemoteRows(kb, ka, column, descending), -expected);
}

void TstRemoteList::sortByName()
{
    ListingFixture f;
    f.directory = QStringLiteral("/srv");
    f.listing.ParseItems({fileItem("zeta.txt"), folderItem("beta"), fileItem("Echo.txt"),
                          linkItem("lnk", "x"), folderItem("Alpha"), fileItem("b.txt"),
                          linkItem("Ant", "y")},
                         true);
    // A new model starts on the Name column even though no click has sorted it yet.
    QCOMPARE(f.model.sortColumn(), int(RemoteSort::Name));
    f.model.ColumnClick(RemoteSort::Name); // the sort column already: flips to descending
    QVERIFY(f.model.sortDescending());
    // ".." stays first, followed by links, then folders, then files; names inside each kind run
    // descending with A-Z folded.
    QCOMPARE(f.captions(),
             QStringList({"..", "lnk", "Ant", "beta", "Alpha", "zeta.txt", "Echo.txt", "b.txt"}));
    f.model.ColumnClick(RemoteSort::Name);
    QVERIFY(!f.model.sortDescending());
    // Ascending keeps the same kind order and reverses only the names within each kind.
    QCOMPARE(f.captions(),
             QStringList({"..", "Ant", "lnk", "Alpha", "beta", "b.txt", "Echo.txt", "zeta.txt"}));
}

void TstRemoteList::sortBySizeAndSelection()
{
    ListingFixture f;
    f.directory = QStringLiteral("/srv");
    DirItem small = fileItem("small.txt"), huge = fileItem("huge.iso"), dir = folderItem("dir");
    small.size = 10;
    huge.size = 6'000'000'000LL;
    dir.size = 4096;
    f.listing.ParseItems({huge, dir, small}, true);
    QTreeView view;
    view.setModel(&f.model);
    // Row 1 is huge.iso, since the rows still follow the given item order.
    view.selectionModel()->select(f.model.index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.model.ColumnClick(RemoteSort::Size); // another column: ascending
    QVERIFY(!f.model.sortDescending());
    // Sizes 10, 4096 and 6,000,000,000 ascend across kinds; the folder is not put first.
    QCOMPARE(f.captions(), QStringList({"..", "small.txt", "dir", "huge.iso"}));
    f.model.ColumnClick(RemoteSort::Size);
    // A second click on the same column flips the order to descending.
    QCOMPARE(f.captions(), QStringList({"..", "huge.iso", "dir", "small.txt"}));
    // The selection stays on its row.
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(f.model.caption(selected.first().row()), QStringLiteral("huge.iso"));
    // A new listing is shown in the order the user chose, as the header's arrow says.
    f.listing.ParseItems({huge, small, dir}, true);
    // The items arrive in a different order, yet the rows come out sorted by the kept column and
    // direction.
    QCOMPARE(f.captions(), QStringList({"..", "huge.iso", "dir", "small.txt"}));
    QCOMPARE(f.model.sortColumn(), int(RemoteSort::Size));
    QVERIFY(f.model.sortDescending());
}

void TstRemoteList::sortByModifiedUsesDates()
{
    // Dates a day-month-year reading of the shown text would order wrongly in most locales.
    ListingFixture f;
    DirItems items;
    const QList<QDate> dates{{2023, 12, 1}, {2024, 1, 31}, {2024, 2, 1}, {2022, 6, 15}};
    for (int i = 0; i < dates.size(); ++i) {
        DirItem item = fileItem(QStringLiteral("f%1").arg(i));
        // Local time is used, so the shown text is a locale date, which is what the sort must not
        // rely on.
        item.modified = QDateTime(dates.at(i), QTime(10, 30), Qt::LocalTime);
        items.append(item);
    }
    DirItem folder = folderItem("newest-folder");
    folder.modified = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime);
    items.append(folder);
    // The directory is "/", so no ".." row is added and the five items are the only rows.
    f.listing.ParseItems(items, true);
    f.model.ColumnClick(RemoteSort::Modified);
    // The folder leads, then the files go oldest to newest: f3, f0, f1, f2.
    QCOMPARE(f.captions(), QStringList({"newest-folder", "f3", "f0", "f1", "f2"}));
    f.model.ColumnClick(RemoteSort::Modified);
    // Descending reverses only the files; the folder still comes first.
    QCOMPARE(f.captions(), QStringList({"newest-folder", "f2", "f1", "f0", "f3"}));
}

void TstRemoteList::resolveRemoteDir_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("expected");
    // Relative text is joined to the current directory with a single slash, even when the text
    // already starts with one.
    QTest::newRow("root, relative") << "/"
                                    << "site" << false << "/site";
    QTest::newRow("root, relative with slash") << "/"
                                               << "/site" << false << "/site";
    QTest::newRow("folder, relative") << "/srv"
                                      << "site" << false << "/srv/site";
    QTest::newRow("folder with slash, relative") << "/srv/"
                                                 << "site" << false << "/srv/site";
    // Going up keeps a trailing slash on the result. From the root it stays "/", and a current
    // directory without a leading slash also ends at "/".
    QTest::newRow("up from /srv/site") << "/srv/site"
                                       << ".." << false << "/srv/";
    QTest::newRow("up from /srv/site/") << "/srv/site/"
                                        << ".." << false << "/srv/";
    QTest::newRow("up from /srv") << "/srv"
                                  << ".." << false << "/";
    QTest::newRow("up from root") << "/"
                                  << ".." << false << "/";
    QTest::newRow("up without slash") << "home"
                                      << ".." << false << "/";
    // Absolute text replaces the current directory, and an empty absolute text gives "/".
    QTest::newRow("absolute") << "/srv/site"
                              << "/tmp" << true << "/tmp";
    QTest::newRow("absolute empty") << "/srv"
                                    << "" << true << "/";
}

void TstRemoteList::resolveRemoteDir()
{
    QFETCH(QString, current);
    QFETCH(QString, text);
    QFETCH(bool, absolute);
    QTEST(ResolveRemoteDir(current, text, absolute), "expected");
}

void TstRemoteList::historyBox()
{
    QComboBox box;
    RemoteHistory history(&box);
    QSignalSpy chosen(&history, &RemoteHistory::directoryChosen);
    // Empty items are dropped, and the case-insensitive duplicate keeps its first spelling.
    // Entries are sorted, and the shown text is set without being added.
    history.reset(QStringLiteral("/home"), {"/var/www", "", "/Var/WWW", "/etc"});
    QCOMPARE(history.entries(), QStringList({"/etc", "/var/www"}));
    QCOMPARE(history.text(), QStringLiteral("/home"));

    history.AddToHistory(QStringLiteral("/srv"));
    // Whitespace-only text is neither added nor shown, so the text stays "/srv".
    history.AddToHistory(QStringLiteral("  "));
    QCOMPARE(history.entries(), QStringList({"/etc", "/srv", "/var/www"}));
    QCOMPARE(history.text(), QStringLiteral("/srv"));
    // Case-insensitive reuse: no second entry; the entry shows the listed spelling.
    history.AddToHistory(QStringLiteral("/VAR/www"));
    // The existing entry is replaced by the new spelling and selected at index 2.
    QCOMPARE(history.entries(), QStringList({"/etc", "/srv", "/VAR/www"}));
    QCOMPARE(box.currentIndex(), 2);
    QCOMPARE(history.text(), QStringLiteral("/VAR/www"));

    history.removeEntry(QStringLiteral("/VAR/www"));
    QCOMPARE(history.entries(), QStringList({"/etc", "/srv"}));
    // Removing an entry leaves the edit text as it was.
    QCOMPARE(history.text(), QStringLiteral("/VAR/www"));
    QCOMPARE(chosen.count(), 0); // nothing above was the user's choice

    box.lineEdit()->setText(QStringLiteral("/typed"));
    // Pressing Return in the edit emits directoryChosen once, but the typed text is not added as
    // an entry.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(box.count(), 2); // Enter adds nothing by itself
    history.clear();
    QCOMPARE(box.count(), 0);
    // Clearing empties both the entries and the edit text.
    QVERIFY(history.text().isEmpty());
}

void TstRemoteList::bigListings_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("40,000") << 40'000;
    QTest::newRow("100,000") << 100'000;
}

void TstRemoteList::bigListings()
{
    QFETCH(int, count);
    DirItems items;
    items.reserve(count);
    // The items are named in ascending numeric order, and the last one is file(count-1).txt.
    for (int i = 0; i < count; ++i)
        items.append(fileItem(QStringLiteral("file%1.txt").arg(i)));
    ListingFixture f;
    f.directory = QStringLiteral("/big");
    f.listing.ParseItems(items, true);
    // The extra row is the added ".." for /big.
    QCOMPARE(f.model.rowCount(), count + 1);
    // Sorting by name would put file9999.txt last, so this check shows the rows keep the listing
    // order while no column has been clicked.
    QCOMPARE(f.model.caption(count), QStringLiteral("file%1.txt").arg(count - 1));
    QTreeView view;
    view.setModel(&f.model);
    view.resize(400, 300);
    view.show();
    view.scrollToBottom();
    // After scrolling to the bottom, the last row must get a valid rectangle in the view.
    QVERIFY(view.visualRect(f.model.index(count, 0)).isValid());
}

QTEST_MAIN(TstRemoteList)
#include "tst_remotelist.moc"
