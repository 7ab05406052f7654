/*
 * Exercises IniFile, a reader and writer of INI files, through Qt Test slots that each write a
 * temporary file with writeFile, load it, query or edit it, and check the returned values or the
 * exact bytes saved back. The fixture stands for a hand-edited file. The expected outputs require
 * a save to turn every line end into CRLF while keeping comments, blank lines, keys before the
 * first section and Latin-1 bytes as they were. Lookups must ignore case and outer blanks in
 * section and key names, take the first of duplicate sections and keys, and fall back to the given
 * default. Writes that could not be read back as written must be refused and leave the file's
 * sections and keys unchanged.
 */
#include "common/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A file as a person or another program might have left it: LF line ends, comments, blank
// lines, blanks around "=", a line that is Latin-1 rather than UTF-8.
static const QByteArray fixture = "; exported sites\n"
                                  "preamble=kept\n"
                                  "\n"
                                  "[My Site / test]\n"
                                  "Host = ftp.example.com\n"
                                  "; a comment inside\n"
                                  "User=alice\n"
                                  "\n"
                                  "[other]\n"
                                  "HOST=second\n"
                                  "Latin=caf\xe9\n";

class TstIniFile : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Numbers the files, so each writeFile call gets a fresh name (f1.ini, f2.ini, ...) and data
    // rows never see one another's edits.
    int m_files = 0;

    // Returns an empty string when the file cannot be opened or fully written; callers pass the
    // result on unchecked.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files));
        QFile file(path);
        // QFile::write returns the count written or -1, so comparing it with the size also catches
        // a short write.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // The marker can never equal an expected file content, so a file that cannot be read makes
        // the QCOMPARE fail with a visible mismatch.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private slots:
    // Runs before all other slots; every test depends on the temporary folder existing.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The first write names the section and key in other case, so it must replace the value in
    // place and keep the stored spelling "Host". The second, with outer blanks, must add Port
    // after the section's last key, before the blank line that precedes [other]. The third must
    // append a new section at the end of the file, with its backslash kept literally and no blank
    // line inserted.
    void updateKeepsEverythingElse()
    {
        const QString path = writeFile(fixture);
        IniFile ini;
        QVERIFY2(ini.load(path), qPrintable(ini.errorString()));
        QVERIFY(ini.writeString("MY SITE / TEST", "host", "new.example.com"));
        QVERIFY(ini.writeString(" my site / test ", "Port", "21"));
        QVERIFY(ini.writeString("New\\Site", "Host", "h"));
        QVERIFY2(ini.save(path), qPrintable(ini.errorString()));
        // Every LF of the fixture comes back as CRLF, and the Latin-1 byte is written unchanged.
        QCOMPARE(readFile(path), QByteArray("; exported sites\r\n"
                                            "preamble=kept\r\n"
                                            "\r\n"
                                            "[My Site / test]\r\n"
                                            "Host=new.example.com\r\n"
                                            "; a comment inside\r\n"
                                            "User=alice\r\n"
                                            "Port=21\r\n"
                                            "\r\n"
                                            "[other]\r\n"
                                            "HOST=second\r\n"
                                            "Latin=caf\xe9\r\n"
                                            "[New\\Site]\r\n"
                                            "Host=h\r\n"));
    }

    // Rows expecting "<default>" are misses; lookups also requires hasKey to be false for exactly
    // those rows.
    void lookups_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "My Site / test"
                               << "Host"
                               << "ftp.example.com";
        // Section and key both differ in case and carry outer blanks, yet must find "alice".
        QTest::newRow("case and blanks") << "  my site / TEST "
                                         << " USER "
                                         << "alice";
        QTest::newRow("key in capitals") << "other"
                                         << "host"
                                         << "second";
        // The fixture holds the single byte 0xE9 on this line, which is not valid UTF-8; the row
        // expects it read as U+00E9, i.e. as Latin-1.
        QTest::newRow("latin-1 line") << "OTHER"
                                      << "latin" << QStringLiteral("caf\u00e9");
        // User is only in the first section, so a key must not be found through another section.
        QTest::newRow("key of another section") << "other"
                                                << "User"
                                                << "<default>";
        QTest::newRow("missing section") << "missing"
                                         << "Host"
                                         << "<default>";
        // A line starting with ";" is a comment and no key, even when its whole text is asked for.
        QTest::newRow("comment is no key") << "My Site / test"
                                           << "; a comment inside"
                                           << "<default>";
        // The preamble line sits before any section header and must not be reachable, not even
        // through an empty section name.
        QTest::newRow("key before any section") << ""
                                                << "preamble"
                                                << "<default>";
    }

    void lookups()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        IniFile ini;
        QVERIFY(ini.load(writeFile(fixture)));
        QCOMPARE(ini.readString(section, key, "<default>"), expected);
        // hasKey must agree with readString: true exactly when the lookup did not fall back, which
        // holds because no fixture value equals "<default>".
        QCOMPARE(ini.hasKey(section, key), expected != "<default>");
    }

    // "b" and "B" are one section name, so [B] repeats [b]; only its first block counts and each
    // name is listed once, in file order.
    void orderAndDuplicates()
    {
        IniFile ini;
        QVERIFY(ini.load(writeFile("[b]\nk2=1\nk1=2\nK2=3\n[a]\nx=1\n[B]\nk3=4\n")));
        QCOMPARE(ini.sections(), (QStringList{"b", "a"}));
        // "K2" repeats "k2" and is dropped from the list; the first spelling of each key is kept.
        QCOMPARE(ini.keys("B"), (QStringList{"k2", "k1"}));
        QCOMPARE(ini.keys("missing"), QStringList());
        // As the profile functions do: the first section and the first key of a name count.
        QCOMPARE(ini.readString("b", "k2"), "1");
        // k3 exists only in the repeated [B] block, so it must not be found.
        QCOMPARE(ini.readString("b", "k3", "none"), "none");
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Holds the 253 characters U+0001 to U+00FF other than CR and LF.
        QString scrambled; // what a scrambled password may hold, bar the line breaks
        for (int c = 1; c < 256; ++c) {
            if (c != '\r' && c != '\n')
                scrambled += QChar(c);
        }
        QTest::newRow("slash in section") << "My Site / test"
                                          << "Host"
                                          << "h";
        // A trailing backslash in the value must survive.
        QTest::newRow("backslash in section") << "a\\b"
                                              << "Local Dir"
                                              << "C:\\x\\";
        // A "]" inside a section name and a value starting with "[" must not be taken as a header.
        QTest::newRow("bracket in section") << "x]y"
                                            << "k"
                                            << "[x]";
        // A section name that itself starts with "[" must still read back as written.
        QTest::newRow("leading bracket") << "[z"
                                         << "k"
                                         << "v";
        QTest::newRow("unicode") << QStringLiteral("Ünï 日本") << QStringLiteral("ключ")
                                 << QStringLiteral("\U0001F600");
        QTest::newRow("empty value") << "s"
                                     << "k"
                                     << "";
        // Reading trims blanks around "=" (the fixture's "Host = ftp.example.com" reads without
        // them), yet blanks written as part of a value must come back.
        QTest::newRow("outer blanks") << "s"
                                      << "k"
                                      << "  spaced  ";
        // Quotes are part of the value and must not be stripped on reading.
        QTest::newRow("quoted") << "s"
                                << "k"
                                << "\"quoted\"";
        QTest::newRow("single quoted") << "s"
                                       << "k"
                                       << "'single'";
        QTest::newRow("lone quote") << "s"
                                    << "k"
                                    << "\"";
        // ";", "=" and "#" inside section names and values must not be read as comments or
        // separators.
        QTest::newRow("specials") << "s;1=2"
                                  << "k"
                                  << "a=b;c #d";
        QTest::newRow("scrambled password") << "s"
                                            << "Password" << scrambled;
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // All rows share one path, and each save overwrites it, so a row sees only its own data.
        const QString path = m_dir.filePath("roundtrip.ini");
        IniFile out;
        QVERIFY(out.writeString(section, key, value));
        // A second key after the tested one shows that the value neither swallowed nor broke the
        // following line.
        QVERIFY(out.writeString(section, "After", "x"));
        QVERIFY(out.save(path));
        IniFile in;
        QVERIFY(in.load(path));
        // Exactly one section: the name must not have been split into more.
        QCOMPARE(in.sections(), QStringList{section});
        QCOMPARE(in.keys(section), (QStringList{key, "After"}));
        QCOMPARE(in.readString(section, key, "<default>"), value);
        QCOMPARE(in.readString(section, "After"), "x");
    }

    // Each row holds a name or value that could not be read back as one key line of one section,
    // or that would be blank or empty once trimmed.
    void unwritableNamesAndValuesRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in value") << "s"
                                     << "k"
                                     << "a\nb";
        QTest::newRow("CR in value") << "s"
                                     << "k"
                                     << "a\rb";
        QTest::newRow("equals in key") << "s"
                                       << "a=b"
                                       << "v";
        QTest::newRow("key like a section") << "s"
                                            << "[k]"
                                            << "v";
        QTest::newRow("key like a comment") << "s"
                                            << ";k"
                                            << "v";
        QTest::newRow("blank key") << "s"
                                   << "  "
                                   << "v";
        // An empty section name is refused, matching the rule that a key before any section header
        // cannot be looked up.
        QTest::newRow("empty section") << ""
                                       << "k"
                                       << "v";
        QTest::newRow("line break in section") << "a\nb"
                                               << "k"
                                               << "v";
    }

    void unwritableNamesAndValuesRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = writeFile(fixture);
        IniFile ini;
        QVERIFY(ini.load(path));
        QVERIFY(!ini.writeString(section, key, value));
        // Saving after the refused write checks that it left no partial section or key behind.
        QVERIFY(ini.save(path));
        IniFile again;
        QVERIFY(again.load(path));
        QCOMPARE(again.sections(), (QStringList{"My Site / test", "other"}));
        QCOMPARE(again.keys("My Site / test"), (QStringList{"Host", "User"}));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        // readInteger's default is -7, so -7 in this column means the text was not accepted as an
        // int.
        QTest::addColumn<int>("integer"); // with default -7
        // readBool is read with default true; only "0" gives false here, and for rows whose text
        // is no integer the result cannot tell the default from true.
        QTest::addColumn<int>("boolean"); // with default true: 1/0
        QTest::newRow("zero") << "0" << 0 << 0;
        QTest::newRow("two") << "2" << 2 << 1;
        QTest::newRow("negative") << "-1" << -1 << 1;
        QTest::newRow("blanks") << " 12 " << 12 << 1;
        QTest::newRow("word") << "abc" << -7 << 1;
        // Trailing letters make the whole text fail, not just the tail.
        QTest::newRow("digits then word") << "1x" << -7 << 1;
        QTest::newRow("empty") << "" << -7 << 1;
        // Exceeds the int maximum of 2147483647, so readInteger falls back to -7.
        QTest::newRow("beyond int") << "99999999999" << -7 << 1;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        IniFile ini;
        // The text is placed raw, blanks included, as the only key of section s.
        QVERIFY(ini.load(writeFile("[s]\nv=" + text.toUtf8() + "\n")));
        QCOMPARE(ini.readInteger("s", "v", -7), integer);
        QCOMPARE(ini.readBool("s", "v", true), bool(boolean));
        QCOMPARE(ini.readInteger("s", "missing", -7), -7);
        QVERIFY(ini.writeBool("s", "b", false));
        QVERIFY(ini.writeInteger("s", "i", -3));
        // writeBool(false) is stored as the text "0".
        QCOMPARE(ini.readString("s", "b"), "0");
        QCOMPARE(ini.readInteger("s", "i"), -3);
    }

    // Erases one section by other-case name and one key by other-case section and key; erasing a
    // missing key or section must change nothing.
    void eraseKeepsTheRest()
    {
        const QString path = writeFile(fixture);
        IniFile ini;
        QVERIFY(ini.load(path));
        ini.eraseSection("my site / test");
        ini.eraseKey("OTHER", "host");
        ini.eraseKey("other", "missing");
        ini.eraseSection("missing");
        QVERIFY(ini.save(path));
        // The erased section goes with its header, keys, comment line and the blank line after it;
        // the blank line before it stays.
        QCOMPARE(readFile(path), QByteArray("; exported sites\r\n"
                                            "preamble=kept\r\n"
                                            "\r\n"
                                            "[other]\r\n"
                                            "Latin=caf\xe9\r\n"));
        QVERIFY(!ini.hasSection("My Site / test"));
        QVERIFY(ini.writeString("My Site / test", "Host", "back")); // appended anew
        // The section written anew is appended after "other" rather than placed where it was.
        QCOMPARE(ini.sections(), (QStringList{"other", "My Site / test"}));
    }

    void lineEndsAndByteOrderMark()
    {
        // Starts with a UTF-8 byte order mark and mixes a lone CR, CRLF, LF and a last line
        // without an end.
        const QString path = writeFile("\xEF\xBB\xBF[s]\rk=1\r\n[t]\nk=2");
        IniFile ini;
        QVERIFY(ini.load(path));
        QCOMPARE(ini.sections(), (QStringList{"s", "t"}));
        QCOMPARE(ini.readString("s", "k"), "1");
        QCOMPARE(ini.readString("t", "k"), "2");
        QVERIFY(ini.save(path));
        // The save keeps the byte order mark, writes every line end as CRLF and ends the last line
        // too.
        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\n[t]\r\nk=2\r\n"));
    }

    void fileErrors()
    {
        IniFile ini;
        // Gives the object content before the failed load, so the later empty sections() shows
        // that load discarded it.
        QVERIFY(ini.writeString("s", "k", "v"));
        const QString missing = m_dir.filePath("missing.ini");
        QVERIFY(!ini.load(missing));
        // The error text must name the file that could not be read.
        QVERIFY(ini.errorString().contains(missing));
        QCOMPARE(ini.sections(), QStringList());

        // A file standing where a folder should be: the save fails even for root.
        const QString blocker = writeFile("x");
        QVERIFY(ini.writeString("s", "k", "v"));
        // The path runs through a regular file as if it were a folder, so the save must fail
        // whatever the process's permissions.
        QVERIFY(!ini.save(blocker + "/sitemanager.ini"));
        QVERIFY(!ini.errorString().isEmpty());
        // The failed save must leave the blocking file's content untouched.
        QCOMPARE(readFile(blocker), QByteArray("x"));
    }
};

// Provides a main that runs all slots under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
