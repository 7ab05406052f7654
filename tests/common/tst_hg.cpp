// Tests for the shared path, size, text and file helpers and the open-file dialog.

#include "common/enopendialog.h"
#include "common/hg.h"

#include <climits>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using OptInt = std::optional<int>;
using OptText = std::optional<QString>;
// Registering the optional types and the line-break enum lets QTest data columns hold them and
// QFETCH read them back; without these, addColumn<OptInt> and the others would not compile.
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(LineBreakStyle)

class TstHg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void paths_data();
    void paths();
    void subStr_data();
    void subStr();
    void splitExtensionList_data();
    void splitExtensionList();
    void splitExtensionListLeavesListAlone();
    void splitCommandLine_data();
    void splitCommandLine();
    void octalToInt_data();
    void octalToInt();
    void oddInputNeverFails();

    void formatFileSize_data();
    void formatFileSize();
    void formatFileSizeUsesDefaultLocale();
    void localFileSize();

    void saveAndLoadAreByteExact();
    void saveKeepsPermissionsAndFollowsLinks();
    void loadFailures_data();
    void loadFailures();
    void saveFailures_data();
    void saveFailures();
    void failedSaveKeepsOldContent();
    void isReadOnlyFile();
    void convertLineBreaks_data();
    void convertLineBreaks();

    void appDataFolder();
    void openDialogPicksSeveralFiles();

private:
    // One temporary folder shared by every test function, so files written by one test (for
    // example seven.txt) are still there for later ones; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

// Reads bytes directly, independent of LoadFileText, so the helpers are checked against the real
// disk content; the "<unreadable>" marker makes an unreadable file fail a comparison rather than
// match an expected empty result.
static QByteArray readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void TstHg::initTestCase()
{
    // Test mode points QStandardPaths at a test area, so appDataFolder() creates and deletes
    // folders there and not in the user's real data folder.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// --- Paths and texts ------------------------------------------------------------------------

void TstHg::paths_data()
{
    // Each row names the helper by string; paths() looks it up, so one table covers all four path
    // functions.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("AddSlash folder") << "AddSlash"
                                     << "/var/www"
                                     << "/var/www/";
    QTest::newRow("AddSlash root") << "AddSlash"
                                   << "/"
                                   << "/";
    QTest::newRow("AddSlash empty") << "AddSlash"
                                    << ""
                                    << "";
    QTest::newRow("AddBackslash folder") << "AddBackslash"
                                         << "/home/u"
                                         << "/home/u/";
    QTest::newRow("AddBackslash done") << "AddBackslash"
                                       << "/home/u/"
                                       << "/home/u/";
    QTest::newRow("AddBackslash empty") << "AddBackslash"
                                        << ""
                                        << "";
    // Only one trailing slash is stripped, so "/a//" keeps one; a bare root becomes empty.
    QTest::newRow("Remove one only") << "RemoveTrailingSlash"
                                     << "/a//"
                                     << "/a/";
    QTest::newRow("Remove none") << "RemoveTrailingSlash"
                                 << "/a"
                                 << "/a";
    QTest::newRow("Remove root") << "RemoveTrailingSlash"
                                 << "/"
                                 << "";
    QTest::newRow("Remove empty") << "RemoveTrailingSlash"
                                  << ""
                                  << "";
    // Only the last path element has its spaces replaced; the earlier folder "up load" keeps its
    // blank.
    QTest::newRow("Underscore last element") << "UnderscoreSpaces"
                                             << "/up load/my file.txt"
                                             << "/up load/my_file.txt";
    QTest::newRow("Underscore bare name") << "UnderscoreSpaces"
                                          << "my file.txt"
                                          << "my_file.txt";
    // Both '/' and '\' count as separators, and whichever comes last starts the element, as this
    // row and the next show in both orders.
    QTest::newRow("Underscore backslash last") << "UnderscoreSpaces"
                                               << "/a b/c d\\e f"
                                               << "/a b/c d\\e_f";
    QTest::newRow("Underscore slash last") << "UnderscoreSpaces"
                                           << "c d\\e f/g h"
                                           << "c d\\e f/g_h";
    // With a trailing separator the last element is empty, so nothing changes.
    QTest::newRow("Underscore trailing sep") << "UnderscoreSpaces"
                                             << "a b/"
                                             << "a b/";
    QTest::newRow("Underscore empty") << "UnderscoreSpaces"
                                      << ""
                                      << "";
}

void TstHg::paths()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QHash<QString, QString (*)(const QString &)> functions = {
        {"AddSlash", AddSlash},
        {"AddBackslash", AddBackslash},
        {"RemoveTrailingSlash", RemoveTrailingSlash},
        {"UnderscoreSpaces", UnderscoreSpaces},
    };
    // Catches a misspelled function name in a row: value() would otherwise return a null function
    // pointer, and calling it would crash.
    QVERIFY(functions.contains(function));
    QCOMPARE(functions.value(function)(input), expected);
}

void TstHg::subStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("expected");

    // A negative start counts from the end and a count of 0 means "to the end"; a negative count
    // drops that many from the end. On "index.php.lck" (13 characters), start -4 gives index 9,
    // ".lck", and count -4 keeps 9 characters, "index.php".
    const QString lck = "index.php.lck";
    QTest::newRow("last four") << lck << qsizetype(-4) << qsizetype(0) << ".lck";
    QTest::newRow("all but four") << lck << qsizetype(0) << qsizetype(-4) << "index.php";
    QTest::newRow("after first n") << lck << qsizetype(6) << qsizetype(0) << "php.lck";
    QTest::newRow("first n") << lck << qsizetype(0) << qsizetype(5) << "index";
    QTest::newRow("middle") << lck << qsizetype(6) << qsizetype(3) << "php";
    QTest::newRow("count past end") << "abc" << qsizetype(1) << qsizetype(10) << "bc";
    QTest::newRow("start past end") << "abc" << qsizetype(5) << qsizetype(0) << "";
    QTest::newRow("start at end") << "abc" << qsizetype(3) << qsizetype(1) << "";
    QTest::newRow("count too negative") << "abc" << qsizetype(0) << qsizetype(-3) << "";
    // A start before the beginning is clamped to 0: on "abc", -5 becomes 0 and count 2 gives "ab";
    // the INT_MIN row behaves the same way.
    QTest::newRow("start too negative") << "abc" << qsizetype(-5) << qsizetype(2) << "ab";
    QTest::newRow("empty text") << "" << qsizetype(-1) << qsizetype(0) << "";
    QTest::newRow("INT_MIN count") << "abc" << qsizetype(0) << qsizetype(INT_MIN) << "";
    QTest::newRow("INT_MIN start") << "abc" << qsizetype(INT_MIN) << qsizetype(1) << "a";
    // The extreme-value rows check that start plus count does not overflow: a huge count is
    // clipped to the text and a huge or lowest start yields an empty result.
    QTest::newRow("huge count") << "abc" << qsizetype(1) << std::numeric_limits<qsizetype>::max()
                                << "bc";
    QTest::newRow("huge start") << "abc" << std::numeric_limits<qsizetype>::max()
                                << std::numeric_limits<qsizetype>::max() << "";
    QTest::newRow("lowest both") << "abc" << std::numeric_limits<qsizetype>::min()
                                 << std::numeric_limits<qsizetype>::min() << "";
}

void TstHg::subStr()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, count);
    QFETCH(QString, expected);
    QCOMPARE(SubStr(text, start, count), expected);
}

void TstHg::splitExtensionList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("expected");

    // Pieces are trimmed at the outer ends, lowercased and given a leading dot; a double blank
    // produces an empty piece, which becomes a bare ".".
    QTest::newRow("blanks around") << "  Exe ZIP " << QChar(u' ') << QStringList{".exe", ".zip"};
    QTest::newRow("double blank") << "EXE ZIP  JPG" << QChar(u' ')
                                  << QStringList{".exe", ".zip", ".", ".jpg"};
    QTest::newRow("duplicates kept") << "gif GIF" << QChar(u' ') << QStringList{".gif", ".gif"};
    // A text of only blanks yields one "." entry, while an empty text leaves the list untouched
    // (see splitExtensionListLeavesListAlone).
    QTest::newRow("only blanks") << "   " << QChar(u' ') << QStringList{"."};
    QTest::newRow("other separator") << "Exe, zip" << QChar(u',') << QStringList{".exe", ".zip"};
}

void TstHg::splitExtensionList()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(QStringList, expected);
    // The list starts non-empty so the test proves SplitExtensionList replaces its contents rather
    // than appending to them.
    QStringList list{".old"};
    SplitExtensionList(text, &list, separator);
    QCOMPARE(list, expected);
}

void TstHg::splitExtensionListLeavesListAlone()
{
    QStringList list{".keep", ".me"};
    SplitExtensionList(QString(), &list);
    QCOMPARE(list, QStringList({".keep", ".me"}));
    SplitExtensionList("exe", nullptr); // no list: nothing to do, no crash
}

void TstHg::splitCommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Quotes group text with blanks and are removed, even in the middle of a word; an unclosed
    // quote runs to the end of the text.
    QTest::newRow("quoted with blank")
        << R"("C:\a b\c.txt" D:\x.txt)" << QStringList{R"(C:\a b\c.txt)", R"(D:\x.txt)"};
    QTest::newRow("single") << R"(C:\x.txt)" << QStringList{R"(C:\x.txt)"};
    QTest::newRow("single quoted") << R"("/tmp/x.txt")" << QStringList{"/tmp/x.txt"};
    // Empty text gives one empty piece, but text made only of blanks gives none, so the two cases
    // must not be merged.
    QTest::newRow("empty is one piece") << "" << QStringList{""};
    QTest::newRow("blanks only") << "   " << QStringList{};
    QTest::newRow("runs of blanks") << "  a   b " << QStringList{"a", "b"};
    QTest::newRow("quote inside name")
        << R"(/x/"my file".txt b)" << QStringList{"/x/my file.txt", "b"};
    QTest::newRow("empty quotes skipped") << R"("" a)" << QStringList{"a"};
    QTest::newRow("unclosed quote") << R"(a "b c)" << QStringList{"a", "b c"};
}

void TstHg::splitCommandLine()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitCommandLine(text), expected);
}

void TstHg::octalToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptInt>("expected");

    // Digits are weighted by powers of 8: 755 is 7*64 + 5*8 + 5 = 493, and 0644 is 384 + 32 + 4 =
    // 420.
    QTest::newRow("755") << "755" << OptInt(493);
    // The digits 8 and 9 are accepted and weighted like any other, so "89" is 8*8 + 9 = 73, not a
    // failure.
    QTest::newRow("nine taken as digit") << "9" << OptInt(9);
    QTest::newRow("89") << "89" << OptInt(8 * 8 + 9);
    QTest::newRow("empty") << "" << OptInt(0);
    QTest::newRow("leading zeros") << "0644" << OptInt(420);
    QTest::newRow("letter") << "75x" << OptInt();
    QTest::newRow("blank") << "7 5" << OptInt();
    QTest::newRow("sign") << "-7" << OptInt();
    // 17777777777 in octal is 2^31 - 1, the largest int; 20000000000 is 2^31, so it overflows and
    // gives no value.
    QTest::newRow("largest") << "17777777777" << OptInt(INT_MAX);
    QTest::newRow("overflow") << "20000000000" << OptInt();
    QTest::newRow("absurd length") << QString(5000, u'7') << OptInt();
}

void TstHg::octalToInt()
{
    QFETCH(QString, text);
    QFETCH(OptInt, expected);
    QCOMPARE(OctalToInt(text), expected);
}

void TstHg::oddInputNeverFails()
{
    // Each 12-character repetition holds three blanks, one CRLF pair and a quoted "d", which makes
    // every expected size below a simple multiple of 200000.
    const QString longText = QStringLiteral("a b\r\n/c \"d\" ").repeated(200000);
    QCOMPARE(SubStr(longText, -3, 0), longText.right(3));
    QCOMPARE(UnderscoreSpaces(longText).size(), longText.size());
    // The pieces of each repetition are "a", "b\r\n/c" and "d": CR and LF do not split, and the
    // quotes around d are removed.
    QCOMPARE(SplitCommandLine(longText).size(), 3 * 200000);
    QStringList list;
    SplitExtensionList(longText, &list);
    // The trailing blank of the last repetition is trimmed away, so 600000 blanks minus that one
    // split the text into exactly 600000 pieces.
    QCOMPARE(list.size(), 3 * 200000); // three blanks in each repetition
    QString converted = longText;
    ConvertLineBreaks(converted, lbUnix);
    // Unix mode turns each of the 200000 CRLF pairs into a single LF, removing one character per
    // repetition.
    QCOMPARE(converted.size(), longText.size() - 200000);
    // Ten thousand nines lie far beyond 64 bits, so the size is refused rather than wrapped
    // around.
    QVERIFY(!FormatFileSize(QString(10000, u'9'), true));
    QVERIFY(!OctalToInt(longText));
}

// --- Sizes ----------------------------------------------------------------------------------

void TstHg::formatFileSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withUnit");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<OptText>("expected");

    // The two locales differ only in the decimal separator, which the comma rows check.
    const QLocale dot(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    const auto row = [&](const char *name, const QString &text, bool unit, const QLocale &locale,
                         const OptText &expected) {
        QTest::newRow(name) << text << unit << locale << expected;
    };
    // Below 1024 the plain byte count is shown, with " bytes" only when withUnit is set; from 1 KB
    // up the unit is always shown ("1024" without unit still gives "1 KB").
    row("zero", "0", true, dot, "0 bytes");
    row("512 with unit", "512", true, dot, "512 bytes");
    row("512 without unit", "512", false, dot, "512");
    row("1023", "1023", true, dot, "1023 bytes");
    row("1024", "1024", false, dot, "1 KB");
    // KB values are whole numbers rounded half to even: 1536 is 1.5 KB and becomes 2, while 2560
    // is 2.5 KB and also becomes 2.
    row("1536 half to even up", "1536", true, dot, "2 KB");
    row("2560 half to even down", "2560", true, dot, "2 KB");
    row("2561 above half", "2561", true, dot, "3 KB");
    // 1048575 bytes is 1023.999 KB; it rounds to "1024 KB" and stays in KB rather than moving up
    // to MB.
    row("1048575", "1048575", true, dot, "1024 KB");
    row("1 MB", "1048576", true, dot, "1 MB");
    row("1.5 MB", "1572864", false, dot, "1.5 MB");
    row("1.5 MB comma", "1572864", false, comma, "1,5 MB");
    // From MB up, three significant digits are shown: 1179648 bytes is exactly 1.125 MB and rounds
    // half up to 1.13, and 123456789 bytes is 117.74 MB, shown as 118.
    row("1.125 MB half up", "1179648", false, dot, "1.13 MB");
    row("118 MB", "123456789", true, dot, "118 MB");
    row("999 MB", QString::number(999LL << 20), true, dot, "999 MB");
    // 999.5 MB would round to 1000 at three digits, so the next unit is used instead: 999.5 / 1024
    // = 0.97607 gives "0.976 GB", and 1000 / 1024 = 0.9766 gives 0.977.
    row("999.5 MB rounds into GB", QString::number(1048576LL * 9995 / 10), true, dot, "0.976 GB");
    row("1000 MB", QString::number(1000LL << 20), true, dot, "0.977 GB");
    row("5 GB", QString::number(5LL << 30), true, dot, "5 GB");
    row("5.5 GB comma", QString::number(11LL << 29), true, comma, "5,5 GB");
    // 10^11 bytes divided by 2^30 is 93.13, shown as "93.1 GB".
    row("100 decimal GB", "100000000000", true, dot, "93.1 GB");
    row("999 GB", QString::number(999LL << 30), true, dot, "999 GB");
    // 2^40 - 2^26 bytes is 1023.94 GB, which would round to 1024, so it is shown as 0.99994 TB,
    // which rounds to "1 TB".
    row("1023.9 GB rounds into TB", QString::number((1LL << 40) - (1LL << 26)), true, dot, "1 TB");
    row("2 TB", QString::number(2LL << 40), true, dot, "2 TB");
    row("1.5 PB", QString::number(3LL << 49), true, dot, "1.5 PB");
    // LLONG_MAX is just below 2^63 bytes, that is 8 EB, the largest input accepted.
    row("largest 64-bit", QString::number(LLONG_MAX), true, dot, "8 EB");
    row("minus one", "-1", true, dot, std::nullopt);
    row("letters", "abc", true, dot, std::nullopt);
    row("empty", "", true, dot, std::nullopt);
    // The rejected rows cover a negative size, non-digits, empty text, 2^63 (one past qint64) and
    // a fraction; all give no value.
    row("past 64 bits", "9223372036854775808", true, dot, std::nullopt);
    row("fraction", "1.5", true, dot, std::nullopt);
}

void TstHg::formatFileSize()
{
    QFETCH(QString, text);
    QFETCH(bool, withUnit);
    QFETCH(QLocale, locale);
    QFETCH(OptText, expected);
    QCOMPARE(FormatFileSize(text, withUnit, locale), expected);
    // The qint64 overload is compared as well, but only for rows whose text parses as a whole
    // number; "-1" parses, so the integer overload must also refuse negatives.
    bool isNumber = false;
    const qint64 bytes = text.toLongLong(&isNumber);
    if (isNumber)
        QCOMPARE(FormatFileSize(bytes, withUnit, locale), expected);
}

void TstHg::formatFileSizeUsesDefaultLocale()
{
    // The default locale is restored before the comparisons, so a failing QCOMPARE, which returns
    // at once, cannot leave French as the default for the following tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const OptText french = FormatFileSize(qint64(1572864), true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const OptText english = FormatFileSize(qint64(1572864), true);
    QLocale::setDefault(saved);
    QCOMPARE(french, OptText("1,5 MB"));
    QCOMPARE(english, OptText("1.5 MB"));
}

void TstHg::localFileSize()
{
    QVERIFY(SaveFileText(path("seven.txt"), "1234567"));
    QCOMPARE(LocalFileSize(path("seven.txt")), qint64(7));
    QVERIFY(SaveFileText(path("empty.txt"), QByteArray()));
    QCOMPARE(LocalFileSize(path("empty.txt")), qint64(0));
    // A folder reports 0, while a missing file or an empty name reports -1.
    QCOMPARE(LocalFileSize(m_dir.path()), qint64(0));
    QCOMPARE(LocalFileSize(path("missing.txt")), qint64(-1));
    QCOMPARE(LocalFileSize(QString()), qint64(-1));

    const QString savedCwd = QDir::currentPath();
    // The working directory is restored before comparing, for the same reason as the locale above;
    // a relative name is resolved against it.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const qint64 relative = LocalFileSize("seven.txt");
    QDir::setCurrent(savedCwd);
    QCOMPARE(relative, qint64(7));

    // A sparse file past 4 GiB must report its whole size, not the low 32 bits.
    QFile big(path("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() makes a sparse file, so no 5 GiB of data is written; on file systems without sparse
    // support the test is skipped rather than failed.
    if (!big.resize(5LL << 30))
        QSKIP("this file system cannot hold a sparse 5 GiB file");
    big.close();
    QCOMPARE(LocalFileSize(big.fileName()), 5LL << 30);
    // QLocale::c() keeps the text independent of the default locale; 5 * 2^30 bytes is exactly "5
    // GB".
    QCOMPARE(FormatFileSize(QString::number(LocalFileSize(big.fileName())), false, QLocale::c()),
             OptText("5 GB"));
    QVERIFY(big.remove());
}

// --- Files ----------------------------------------------------------------------------------

void TstHg::saveAndLoadAreByteExact()
{
    // The explicit length of 17 is needed because the literal contains a NUL byte; mixed CR/LF and
    // invalid UTF-8 bytes prove that neither line breaks nor encoding are touched.
    const QByteArray bytes("a\r\nb\0c\n\rd\xff\xfe\xc3 end\r", 17);
    QVERIFY(SaveFileText(path("exact.bin"), bytes));
    QCOMPARE(readRaw(path("exact.bin")), bytes);
    QCOMPARE(LoadFileText(path("exact.bin")), std::optional<QByteArray>(bytes));

    QVERIFY(SaveFileText(path("exact.bin"), "x")); // a shorter save leaves no old tail
    QCOMPARE(readRaw(path("exact.bin")), QByteArray("x"));
    // An empty save loads back as an empty array that is present, not as a failure.
    QVERIFY(SaveFileText(path("exact.bin"), QByteArray()));
    QCOMPARE(LoadFileText(path("exact.bin")), std::optional<QByteArray>(QByteArray()));
}

void TstHg::saveKeepsPermissionsAndFollowsLinks()
{
    const QString target = path("perm.txt");
    QVERIFY(SaveFileText(target, "old"));
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, perms));
    QVERIFY(SaveFileText(target, "new"));
    // The user bits are masked out because Qt reports them for the current user, which overlap the
    // owner bits; only the owner and group bits that were set are compared.
    const auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(target) & ~userBits, perms);

    const QString link = path("perm-link.txt");
    QVERIFY(QFile::link(target, link));
    // Saving through a symlink must leave the link in place and write the new content into its
    // target.
    QVERIFY(SaveFileText(link, "through link"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readRaw(target), QByteArray("through link"));
}

void TstHg::loadFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    // Only the missing-file row checks the system's reason text; the empty reason of the other
    // rows matches any text, so for them only the prefix with the file name is checked.
    QTest::newRow("missing") << path("nothing-here.txt") << "No such file or directory";
    QTest::newRow("folder") << m_dir.path() << "";
    QTest::newRow("empty name") << ""
                                << "";
}

void TstHg::loadFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QString error;
    QCOMPARE(LoadFileText(file, &error), std::nullopt);
    QVERIFY2(error.startsWith(QString("Cannot open file \"%1\". ").arg(file)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(LoadFileText(file), std::nullopt); // without an error text it fails the same
}

void TstHg::saveFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing folder") << path("no/such/folder/a.txt");
    QTest::newRow("is a folder") << m_dir.path();
    QTest::newRow("empty name") << "";
#ifdef Q_OS_LINUX
    if (QFileInfo::exists("/dev/full"))
        QTest::newRow("device full") << "/dev/full";
#endif
}

void TstHg::saveFailures()
{
    QFETCH(QString, file);
    QString error;
    QVERIFY(!SaveFileText(file, QByteArray(100000, 'x'), &error));
    QVERIFY2(error.startsWith(QString("Cannot write file \"%1\". ").arg(file)), qPrintable(error));
    QVERIFY(error.size() > QString("Cannot write file \"%1\". ").arg(file).size());
}

void TstHg::failedSaveKeepsOldContent()
{
#ifdef Q_OS_UNIX
    // A file-size limit makes writes fail the way a full disk does, even for root.
    QTemporaryDir dir;
    const QString file = dir.filePath("doc.txt");
    QVERIFY(SaveFileText(file, "old content\r\n"));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process by default; with
    // the signal ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool saved_ok = SaveFileText(file, QByteArray(64 * 1024, 'n'), &error);
    // The limit and the handler are restored before any check, so a failing QVERIFY cannot leave
    // the process limited to 4096 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved_ok);
    QVERIFY2(error.startsWith("Cannot write file"), qPrintable(error));
    QCOMPARE(readRaw(file), QByteArray("old content\r\n"));
    // Listing hidden files too proves the failed save left no partial or temporary file beside
    // doc.txt.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
#else
    QSKIP("needs a file-size limit");
#endif
}

void TstHg::isReadOnlyFile()
{
    // A missing file and an empty name both count as read-only.
    QVERIFY(IsReadOnlyFile(path("missing.txt")));
    QVERIFY(IsReadOnlyFile(QString()));
    const QString file = path("ro.txt");
    QVERIFY(SaveFileText(file, "x"));
    QVERIFY(!IsReadOnlyFile(file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(IsReadOnlyFile(file));
}

void TstHg::convertLineBreaks_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<LineBreakStyle>("style");
    QTest::addColumn<QByteArray>("expected");

    // Unix and Mac modes only rewrite CRLF pairs, to LF or CR respectively; a lone CR or LF is
    // left as it is.
    QTest::newRow("unix pairs only") << QByteArray("a\r\nb\rc") << lbUnix << QByteArray("a\nb\rc");
    QTest::newRow("unix lone LF kept") << QByteArray("a\n\r\n") << lbUnix << QByteArray("a\n\n");
    QTest::newRow("mac pairs only")
        << QByteArray("a\r\nb\nc\r\n") << lbMac << QByteArray("a\rb\nc\r");
    // Windows mode turns every CR, LF and CRLF into CRLF; an LF followed by CR (d\n\re) is treated
    // as one break, while \r\r\n\n\n gives four.
    QTest::newRow("windows every form")
        << QByteArray("a\rb\nc\r\nd\n\re") << lbWindows << QByteArray("a\r\nb\r\nc\r\nd\r\ne");
    QTest::newRow("windows runs") << QByteArray("\r\r\n\n\n") << lbWindows
                                  << QByteArray("\r\n\r\n\r\n\r\n");
    QTest::newRow("windows LF CR LF")
        << QByteArray("\n\r\n") << lbWindows << QByteArray("\r\n\r\n");
    QTest::newRow("unknown keeps") << QByteArray("a\r\nb\n") << lbUnknown << QByteArray("a\r\nb\n");
    // lbUnknown and any value outside the enum leave the data unchanged.
    QTest::newRow("other value keeps")
        << QByteArray("a\r\nb") << static_cast<LineBreakStyle>(7) << QByteArray("a\r\nb");
    QTest::newRow("empty") << QByteArray() << lbWindows << QByteArray();
    QTest::newRow("bytes kept") << QByteArray("\0\xff\r\n", 4) << lbUnix
                                << QByteArray("\0\xff\n", 3);
}

void TstHg::convertLineBreaks()
{
    QFETCH(QByteArray, input);
    QFETCH(LineBreakStyle, style);
    QFETCH(QByteArray, expected);
    QByteArray bytes = input;
    ConvertLineBreaks(bytes, style);
    QCOMPARE(bytes, expected);

    // Latin-1 maps each byte to exactly one character (including \xff), so the QString overload
    // can be checked against the same expected bytes.
    QString text = QString::fromLatin1(input);
    ConvertLineBreaks(text, style);
    QCOMPARE(text, QString::fromLatin1(expected));
}

// --- Folders and dialog ---------------------------------------------------------------------

void TstHg::appDataFolder()
{
    const QString folder = AppDataFolder();
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The folder is the cleaned generic data location plus "Quarnetix" with a trailing slash;
    // SpecialFolderPath returns the cleaned location without one.
    QCOMPARE(folder, QDir::cleanPath(dataRoot) + "/Quarnetix/");
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(folder).removeRecursively());
    // Each call creates the folder again if it is missing, so it reappears after the recursive
    // removal.
    QCOMPARE(AppDataFolder(), folder); // created again, parents included
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(SpecialFolderPath(QStandardPaths::GenericDataLocation), QDir::cleanPath(dataRoot));
}

void TstHg::openDialogPicksSeveralFiles()
{
    QTemporaryDir dir;
    QVERIFY(SaveFileText(dir.filePath("a.txt"), "a"));
    QVERIFY(SaveFileText(dir.filePath("b c.txt"), "b"));
    TEnOpenDialog dialog(nullptr, dir.path());
    // The Qt widget dialog is used so that its child line edit "fileNameEdit" exists and can be
    // filled in.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());

    auto *nameEdit = dialog.findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(nameEdit);
    // Names in quotes are separated by blanks, which lets "b c.txt" keep its space while two files
    // are chosen.
    nameEdit->setText(R"("a.txt" "b c.txt")");
    static_cast<QDialog &>(dialog).accept(); // QFileDialog hides its override
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QStringList chosen = dialog.selectedFiles();
    // Sorted before comparing so the check does not depend on the order in which the dialog
    // returns the files.
    chosen.sort();
    QCOMPARE(chosen, QStringList({dir.filePath("a.txt"), dir.filePath("b c.txt")}));
}

QTEST_MAIN(TstHg)
#include "tst_hg.moc"
