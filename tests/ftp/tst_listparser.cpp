// Listing parsers: lines of every supported form against the fields they must give, and junk
// that must be skipped without harm to the lines around it.

#include "ftp/listparser.h"

#include <QRandomGenerator>
#include <QtTest>

#include <ctime>

namespace {

// Holds the wanted fields of one entry as a table row; parse() compares each one against the
// same-named DirItem field, and the defaults (size 0, type File, empty strings) are what a row
// expects when it leaves a field as {}.
struct Expected
{
    QString name;
    // parse() treats a null array as unset and then compares against name.toUtf8(), so {} in a row
    // means the UTF-8 of name, while a given array is compared byte for byte.
    QByteArray rawName; // defaults to name in UTF-8
    qint64 size = 0;
    int type = DirItem::File;
    QString permissions;
    QString date; // Qt::ISODate of `modified`: no suffix for local, "Z" for UTC; "" = invalid
    QString linkTarget;
    QString owner;
    QString group;
};

// Listings without a year resolve against this moment.
QDateTime now()
{
    // Fixed clock for year-less dates: "Jun 16" is one day ahead and stays 2025, "Jun 17" is two
    // days ahead and falls back to 2024, and "Feb 29" has no 2025 day so it resolves to 2024.
    return QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::LocalTime);
}

} // namespace

// Lets the struct travel through QTest::addColumn<Expected> and QFETCH as a data column.
Q_DECLARE_METATYPE(Expected)

class TstListParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void junkNeverBreaksParsing();
};

// Runs once before any test function, so the zone is in place before any local date is resolved.
void TstListParser::initTestCase()
{
    // A zone with daylight saving, so a skipped local hour is part of the test wherever it runs.
    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ again only on tzset(); without it, local-time conversions would keep
    // the zone the process started with.
    tzset();
}

void TstListParser::parse_data()
{
    QTest::addColumn<bool>("mlsd");
    QTest::addColumn<QByteArray>("raw");
    // Number of entries the whole of raw must give, so skipped lines are counted too.
    QTest::addColumn<int>("count");
    // Which of those entries the row's expected fields are compared with.
    QTest::addColumn<int>("index");
    QTest::addColumn<Expected>("expected");

    // The two helpers differ only in the first column, which picks ParseListListing or
    // ParseMlsdListing.
    auto list = [](const char *tag, const QByteArray &raw, int count, int index, Expected e) {
        QTest::newRow(tag) << false << raw << count << index << e;
    };
    auto mlsd = [](const char *tag, const QByteArray &raw, int count, int index, Expected e) {
        QTest::newRow(tag) << true << raw << count << index << e;
    };
    using T = DirItem;
    // "Mar 3 14:05" with no year resolves to 2025 because March lies before now(); local time, so
    // there is no zone suffix.
    const QString t0303 = "2025-03-03T14:05:00";

    // clang-format off
    // Unix "ls -l" form.
    list("unix time form", "drwxr-xr-x   2 alice staff     4096 Mar  3 14:05 docs\r\n", 1, 0,
         {"docs", {}, 4096, T::Folder, "drwxr-xr-x", t0303, {}, "alice", "staff"});
    // A size above 2^32 must survive as a 64-bit value; a year column in place of a time gives
    // midnight.
    list("unix year form, > 4 GiB", "-rw-r--r-- 1 al st 5000000000 Mar  3  2021 big.iso", 1, 0,
         {"big.iso", {}, 5000000000, T::File, "-rw-r--r--", "2021-03-03T00:00:00", {}, "al", "st"});
    list("no year: tomorrow is this year", "-rw-r--r-- 1 u g 1 Jun 16 10:00 a", 1, 0,
         {"a", {}, 1, T::File, "-rw-r--r--", "2025-06-16T10:00:00", {}, "u", "g"});
    list("no year: two days ahead is last year", "-rw-r--r-- 1 u g 1 Jun 17 10:00 a", 1, 0,
         {"a", {}, 1, T::File, "-rw-r--r--", "2024-06-17T10:00:00", {}, "u", "g"});
    // 2025 has no 29 February, so the resolved year steps back to 2024.
    list("no year: 29 February finds its leap year", "-rw-r--r-- 1 u g 1 Feb 29 10:00 a", 1, 0,
         {"a", {}, 1, T::File, "-rw-r--r--", "2024-02-29T10:00:00", {}, "u", "g"});
    list("day before month", "-rw-r--r-- 1 u g 7 3 Mar 2021 a", 1, 0,
         {"a", {}, 7, T::File, "-rw-r--r--", "2021-03-03T00:00:00", {}, "u", "g"});
    // In Europe/Berlin, 02:00 to 03:00 on 2021-03-28 does not exist; the expected 03:30 is the
    // time moved forward by the one-hour gap.
    list("iso date in a skipped local hour", "-rw-r--r-- 1 u g 7 2021-03-28 02:30 a", 1, 0,
         {"a", {}, 7, T::File, "-rw-r--r--", "2021-03-28T03:30:00", {}, "u", "g"});
    // The offset comes through as +01:00; Qt::ISODate leaves out the fraction, so only whole
    // seconds are compared.
    list("iso date with offset", "-rw-r--r-- 1 u g 7 2021-03-04 14:05:33.250000000 +0100 a", 1, 0,
         {"a", {}, 7, T::File, "-rw-r--r--", "2021-03-04T14:05:33+01:00", {}, "u", "g"});
    // Only one blank after the time separates it from the name; the second blank and the trailing
    // one belong to the name.
    list("blanks in the name, leading and trailing",
         "-rw-r--r-- 1 u g 12 Mar  3 14:05  my  doc ", 1, 0,
         {" my  doc ", {}, 12, T::File, "-rw-r--r--", t0303, {}, "u", "g"});
    // " -> " splits the name from the target, and blanks inside either side stay.
    list("link", "lrwxrwxrwx 1 u g 11 Mar  3 14:05 current site -> releases/v 2", 1, 0,
         {"current site", {}, 11, T::Link, "lrwxrwxrwx", t0303, "releases/v 2", "u", "g"});
    // A device shows major and minor numbers where the size would be; neither is taken as the
    // size, which stays 0.
    list("character device", "crw-rw---- 1 root tty 4, 64 Mar  3 14:05 tty0", 1, 0,
         {"tty0", {}, 0, T::File, "crw-rw----", t0303, {}, "root", "tty"});
    list("block device, numbers joined", "brw-rw---- 1 root disk 8,0 Mar  3 14:05 sda", 1, 0,
         {"sda", {}, 0, T::File, "brw-rw----", t0303, {}, "root", "disk"});
    list("numeric owner and group", "-rw-r--r-- 1 1000 100 42 Mar  3 14:05 n.txt", 1, 0,
         {"n.txt", {}, 42, T::File, "-rw-r--r--", t0303, {}, "1000", "100"});
    list("no group column", "-rw-r--r-- 1 ftp 42 Mar  3 14:05 n.txt", 1, 0,
         {"n.txt", {}, 42, T::File, "-rw-r--r--", t0303, {}, "ftp", {}});
    list("no link count", "-rw-r--r-- ftp users 42 Mar  3 14:05 n.txt", 1, 0,
         {"n.txt", {}, 42, T::File, "-rw-r--r--", t0303, {}, "ftp", "users"});
    // The "total" line gives no entry (count is 1), and the '+' after the ten mode characters is
    // not part of permissions.
    list("total line and acl marker", "total 12\n-rw-r--r--+ 1 u g 42 Mar  3 14:05 acl.txt\n", 1, 0,
         {"acl.txt", {}, 42, T::File, "-rw-r--r--", t0303, {}, "u", "g"});
    // The dot entries of a listing are kept as entries, so all three lines count.
    const QByteArray sftp = "drwxr-xr-x    5 root     root         4096 Mar  3 14:05 .\n"
                            "drwxr-xr-x   20 root     root         4096 Jan  1  2020 ..\n"
                            "-rw-------    1 root     root          220 Mar  3 14:05 .profile\n";
    list("sftp: dot entry", sftp, 3, 0,
         {".", {}, 4096, T::Folder, "drwxr-xr-x", t0303, {}, "root", "root"});
    list("sftp: parent entry", sftp, 3, 1,
         {"..", {}, 4096, T::Folder, "drwxr-xr-x", "2020-01-01T00:00:00", {}, "root", "root"});
    list("utf-8 name", "-rw-r--r-- 1 u g 1 Mar  3 14:05 Gr\xc3\xbc\xc3\x9f" "e.txt", 1, 0,
         {QString::fromUtf8("Grüße.txt"), "Gr\xc3\xbc\xc3\x9f" "e.txt", 1, T::File, "-rw-r--r--",
          t0303, {}, "u", "g"});
    // Bytes that are not valid UTF-8 are read as Latin-1 for name, while rawName keeps them as
    // they came.
    list("invalid utf-8 name shows as latin-1", "-rw-r--r-- 1 u g 1 Mar  3 14:05 Gr\xfc\xdf" "e",
         1, 0,
         {QString::fromUtf8("Grüße"), "Gr\xfc\xdf" "e", 1, T::File, "-rw-r--r--", t0303, {}, "u", "g"});
    // Slashes, dots and control characters in the name pass through unchanged.
    list("hostile name passed on as sent", "-rw-r--r-- 1 u g 1 Mar  3 14:05 ../x/..\x01\t", 1, 0,
         {"../x/..\x01\t", {}, 1, T::File, "-rw-r--r--", t0303, {}, "u", "g"});

    // DOS / IIS form.
    list("dos folder, 12 h clock", "03-04-21  02:05PM       <DIR>          name with blanks", 1, 0,
         {"name with blanks", {}, 0, T::Folder, {}, "2021-03-04T14:05:00", {}, {}, {}});
    list("dos file, 24 h clock", "03-04-2021  14:05  1234 file.txt\r\n", 1, 0,
         {"file.txt", {}, 1234, T::File, {}, "2021-03-04T14:05:00", {}, {}, {}});
    // 12:00 AM gives 00:00, 99 gives 1999, and the commas are dropped from the size.
    list("dos midnight, grouped size", "12-31-99  12:00 AM  5,000,000,000 old.bin", 1, 0,
         {"old.bin", {}, 5000000000, T::File, {}, "1999-12-31T00:00:00", {}, {}, {}});

    // MLSD.
    mlsd("mlsd with unix mode", "type=file;size=1024;modify=20210304140500;perm=rw;UNIX.mode=0644;"
                                "UNIX.owner=alice;UNIX.group=staff; report 1;2.txt\r\n", 1, 0,
         {"report 1;2.txt", {}, 1024, T::File, "-rw-r--r--", "2021-03-04T14:05:00Z", {}, "alice",
          "staff"});
    // Fact names and the type value match in any case; perm "flcdmpe" with no mode gives
    // drwx------, and MLSD times are UTC, hence the "Z".
    mlsd("mlsd folder from perm, facts in any case",
         "Type=DIR;Modify=20210304140500.123;Perm=flcdmpe; projects", 1, 0,
         {"projects", {}, 0, T::Folder, "drwx------", "2021-03-04T14:05:00Z", {}, {}, {}});
    // Without a modify fact the date is invalid and compares as "".
    mlsd("mlsd read-only file from perm", "type=file;size=5;perm=r; readonly.txt", 1, 0,
         {"readonly.txt", {}, 5, T::File, "-r--------", {}, {}, {}, {}});
    // The set-user-id bit of 4755 shows as 's' in the owner's execute place; uid and gid fill
    // owner and group when no names are given.
    mlsd("mlsd set-id mode, > 4 GiB, numeric ids",
         "type=file;size=5000000000;UNIX.mode=4755;UNIX.uid=1000;UNIX.gid=100; big", 1, 0,
         {"big", {}, 5000000000, T::File, "-rwsr-xr-x", {}, {}, "1000", "100"});
    mlsd("mlsd mode as a Python literal", "type=dir;unix.mode=0o750; www", 1, 0,
         {"www", {}, 0, T::Folder, "drwxr-x---", {}, {}, {}, {}});
    // With neither mode nor perm, permissions fall back to -rw-r--r--.
    mlsd("mlsd names win over ids",
         "type=file;UNIX.owner=1000;UNIX.ownername=alice;UNIX.group=100;UNIX.groupname=users; f",
         1, 0,
         {"f", {}, 0, T::File, "-rw-r--r--", {}, {}, "alice", "users"});
    // Five lines give three entries: the cdir and pdir lines that carry a path instead of "." or
    // ".." are dropped.
    const QByteArray dirs = "type=cdir;perm=el; .\r\ntype=pdir;perm=el; ..\r\n"
                            "type=cdir;perm=el; /home/alice\r\ntype=pdir; /home\r\n"
                            "type=file;size=1; a\r\n";
    mlsd("mlsd cdir named .", dirs, 3, 0, {".", {}, 0, T::Folder, "dr-x------", {}, {}, {}, {}});
    mlsd("mlsd pdir named ..", dirs, 3, 1, {"..", {}, 0, T::Folder, "dr-x------", {}, {}, {}, {}});
    mlsd("mlsd cdir under a path is not an entry", dirs, 3, 2,
         {"a", {}, 1, T::File, "-rw-r--r--", {}, {}, {}, {}});
    // The target is whatever follows "slink:" in the type value.
    mlsd("mlsd slink with target", "type=OS.unix=slink:/srv/www;UNIX.mode=0777; www", 1, 0,
         {"www", {}, 0, T::Link, "lrwxrwxrwx", {}, "/srv/www", {}, {}});
    mlsd("mlsd symlink without target", "type=OS.unix=symlink;size=10; l", 1, 0,
         {"l", {}, 10, T::Link, "lrwxrwxrwx", {}, {}, {}, {}});
    mlsd("mlsd invalid utf-8", "type=file;size=1; caf\xe9", 1, 0,
         {QString::fromUtf8("café"), "caf\xe9", 1, T::File, "-rw-r--r--", {}, {}, {}, {}});

    // Junk between good lines.
    list("list junk skipped",
         "garbage\n\n\x01\xff\xfe junk\n-rw-r--r-- 1 u g 1 Mar  3 14:05 good1\n"
         "drwxr-xr-x 2 u g\n-rw-r--r-- 1 u g Mar  3 14:05 nosize\n"
         "-rw-r--r-- 1 u g 1 Mar  3 14:05 \n"
         "-rw-r--r-- 1 u g 1 Mar 32 14:05 badday\n-rw-r--r-- 1 u g 1 Mar  3 25:05 badtime\n"
         "03-04-21  02:05PM\n13-13-21  02:05PM  <DIR> badmonth\n"
         "-rw-r--r-- 1 u g 2 Mar  3 14:05 good2",
         2, 1, {"good2", {}, 2, T::File, "-rw-r--r--", t0303, {}, "u", "g"});
    // QByteArrayLiteral keeps the embedded \x00 and the bytes after it, where a plain string
    // literal would end there.
    mlsd("mlsd junk skipped",
         QByteArrayLiteral("garbage\nnofacts;\ntype=file;size=1;\n=x; y\ntype=file;size=1; good\n"
                           "\xff\x00;=; z\n"), 1, 0,
         {"good", {}, 1, T::File, "-rw-r--r--", {}, {}, {}, {}});
    // clang-format on
}

void TstListParser::parse()
{
    QFETCH(bool, mlsd);
    QFETCH(QByteArray, raw);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(Expected, expected);

    // The fixed clock goes only to the LIST parser; MLSD dates carry their own year.
    const DirItems items = mlsd ? ParseMlsdListing(raw) : ParseListListing(raw, now());
    // The count is checked first; QCOMPARE returns on a mismatch, so at(index) is never reached on
    // a shorter list.
    QCOMPARE(items.size(), count);
    const DirItem &item = items.at(index);
    QCOMPARE(item.name, expected.name);
    QCOMPARE(item.rawName, expected.rawName.isNull() ? expected.name.toUtf8() : expected.rawName);
    QCOMPARE(item.size, expected.size);
    QCOMPARE(item.type, expected.type);
    QCOMPARE(item.permissions, expected.permissions);
    // An invalid QDateTime prints as an empty string, which is how a row's "" is matched.
    QCOMPARE(item.modified.toString(Qt::ISODate), expected.date);
    QCOMPARE(item.linkTarget, expected.linkTarget);
    QCOMPARE(item.owner, expected.owner);
    QCOMPARE(item.group, expected.group);
}

// Truncated lines, random bytes and a huge line: no crash, nothing half-made, nothing cut short.
void TstListParser::junkNeverBreaksParsing()
{
    // Five well-formed lines covering link, device, ISO-with-offset, DOS and MLSD forms.
    const QByteArray good[] = {
        "lrwxrwxrwx 1 u g 11 Mar  3 14:05 a -> b",
        "crw-rw---- 1 root tty 4, 64 Mar  3  2021 tty0",
        "-rw-r--r-- 1 u g 1 2021-03-04 14:05:33.5 +0100 x",
        "03-04-21  02:05PM       <DIR>          d",
        "type=OS.unix=slink:/t;UNIX.mode=07777;modify=20210304140500.5; x",
    };
    QByteArray junk;
    for (const QByteArray &line : good) {
        // n runs from 0 to the full length, so every cut point of each line is tried, including
        // the empty line and the whole line.
        for (qsizetype n = 0; n <= line.size(); ++n)
            junk += line.left(n) + '\n';
    }
    // A fixed seed makes the random tail the same bytes on every run.
    QRandomGenerator rng(42);
    for (int i = 0; i < 20000; ++i)
        junk += char(rng.bounded(256));

    for (const DirItems &items : {ParseListListing(junk, now()), ParseMlsdListing(junk)}) {
        // The whole good lines among the prefixes must still give entries to both parsers.
        QVERIFY(!items.isEmpty());
        for (const DirItem &item : items) {
            QVERIFY(!item.rawName.isEmpty());
            QVERIFY(!item.name.isEmpty());
            // Permissions are either absent or a complete ten-character string.
            QVERIFY(item.permissions.isEmpty() || item.permissions.size() == 10);
            QVERIFY(item.size >= 0);
        }
    }

    // A 1 MiB name, checked below to arrive whole and without the CR, with the next line still
    // parsed.
    const QByteArray longName(1 << 20, 'n');
    const DirItems items = ParseListListing("junk\n-rw-r--r-- 1 u g 1 Mar  3 14:05 " + longName +
                                                "\r\n-rw-r--r-- 1 u g 1 Mar  3 14:05 after",
                                            now());
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).rawName, longName);
    QCOMPARE(items.at(1).name, QStringLiteral("after"));
}

// Builds main() around a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TstListParser)
#include "tst_listparser.moc"
