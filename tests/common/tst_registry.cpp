/*
 * Tests Registry, a store of named values under RegistryKey paths of backslash-separated segments,
 * kept in a QSettings file. Each test writes into a store on a fresh file from newFile, then
 * reopened flushes it and opens a second store on a copy of its file; the checks run on both, for
 * the reason the class comment gives. Covered are key path parsing, the default file location,
 * names holding separators, percent signs or INI syntax, string, integer, bool and binary values
 * and conversions between them, deletion that spares look-alike siblings, enumeration order,
 * existence of keys and values, owner-only file permissions, and write failures.
 */
#include "common/registry.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Every check that matters is made twice: on the live store and on a copy of its file read
// afresh, because QSettings keeps types in memory that the file loses (numbers become text).
class TstRegistry : public QObject
{
    Q_OBJECT

private:
    // Holds every store file the tests create and is removed with the test object.
    QTemporaryDir m_dir;
    // Numbers the file names, so no two stores share a file.
    int m_files = 0;
    // Common parent key for the site data in most tests, built from a backslash path.
    const RegistryKey m_sites = RegistryKey(QStringLiteral("SOFTWARE\\Quarnetix\\Sites"));

    // Only builds a fresh path; the file appears once a store writes it.
    QString newFile() { return m_dir.filePath(QStringLiteral("reg%1.conf").arg(++m_files)); }

    // A second store on a copy of `reg`'s file: what the next run of the program would see.
    std::unique_ptr<Registry> reopened(Registry &reg)
    {
        // The live store's writes must be on disk before the copy; on failure nullptr is returned,
        // which the callers' QVERIFY(again) catches.
        if (!reg.flush())
            return nullptr;
        const QString copy = newFile();
        // QFile::copy does not overwrite, and newFile's name is fresh; a copy keeps the second
        // store from writing into the first store's file.
        if (!QFile::copy(reg.fileName(), copy))
            return nullptr;
        return std::make_unique<Registry>(copy);
    }

private slots:
    void initTestCase()
    {
        // Makes QStandardPaths answer with test locations, so the default store never touches the
        // user's own settings; it must precede any default-constructed Registry.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void keyPaths()
    {
        // The leading, trailing and doubled backslashes must not yield empty segments.
        const RegistryKey key(QStringLiteral("\\Software\\\\Quarnetix\\GUI\\"));
        QCOMPARE(key.segments(), (QStringList{"Software", "Quarnetix", "GUI"}));
        // child takes its argument as one segment even with a backslash and slash inside, which is
        // why the child has 4 segments and name() returns the whole text.
        const RegistryKey site = key.child(QStringLiteral("a\\b/c"));
        QCOMPARE(site.segments().size(), 4);
        QCOMPARE(site.name(), QStringLiteral("a\\b/c"));
        QCOMPARE(site.parent(), key);
        // A default-constructed key is the root.
        QVERIFY(RegistryKey().isRoot());
    }

    void userStoreIsQuarnetixConf()
    {
        // The test-mode location, not the user's own.
        Registry reg;
        // The default store is a fixed folder and file name under the generic config location.
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Quarnetix/Quarnetix.conf");
        QCOMPARE(reg.fileName(), expected);
        QVERIFY(expected.contains(QStringLiteral("qttest")));
    }

    // Each name has a special meaning to QSettings as a group separator, percent escape, reserved
    // group, type marker or INI syntax, or is empty or blank.
    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("both, doubled") << "//a\\\\b/";
        QTest::newRow("percent") << "50% off";
        QTest::newRow("escape look-alike") << "a%2Fb%5C%25%";
        QTest::newRow("lone percent") << "%";
        QTest::newRow("outer blanks") << "  My Site ";
        QTest::newRow("blank only") << " ";
        QTest::newRow("empty") << "";
        QTest::newRow("unicode") << QStringLiteral("Ünïcödé 日本 \U0001F600");
        QTest::newRow("ini specials") << "a=b;c,d#e[f]\"g\"";
        QTest::newRow("qt group name") << "General";
        QTest::newRow("at sign") << "@Variant(x)";
        QTest::newRow("dots") << "..";
        QTest::newRow("control") << "tab\there";
    }

    void namesRoundTrip()
    {
        QFETCH(QString, name);
        // The name is used three ways: as a site key, as a value name inside that site's
        // Bookmarks, and as a value name in the sibling site "other".
        Registry reg(newFile());
        const RegistryKey site = m_sites.child(name);
        reg.writeString(site, QStringLiteral("Host"), QStringLiteral("h"));
        reg.writeString(site.child(QStringLiteral("Bookmarks")), name, QStringLiteral("/dir"));
        reg.writeString(m_sites.child(QStringLiteral("other")), name, QStringLiteral("v"));

        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        // The same checks run on the live store and on the reopened copy.
        for (Registry *r : {&reg, again.get()}) {
            QStringList sites = r->subkeys(m_sites);
            // The site list must hold the name once beside "other", whatever separators the name
            // contains.
            QCOMPARE(sites.size(), 2); // no stray keys split off at "/" or "\\"
            QVERIFY(sites.removeOne(name));
            QCOMPARE(sites, QStringList{"other"});
            QVERIFY(r->keyExists(site));
            QCOMPARE(r->readString(site, QStringLiteral("Host")), QStringLiteral("h"));
            QCOMPARE(r->valueNames(site.child(QStringLiteral("Bookmarks"))), QStringList{name});
            QCOMPARE(r->readString(site.child(QStringLiteral("Bookmarks")), name),
                     QStringLiteral("/dir"));
            QCOMPARE(r->valueNames(m_sites.child(QStringLiteral("other"))), QStringList{name});
            QVERIFY(r->valueExists(m_sites.child(QStringLiteral("other")), name));
        }
    }

    void stringValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // Unlike the INI tests, CR and LF are included, so 255 characters from U+0001 to U+00FF
        // must round-trip.
        QString allBytes; // a scrambled password may hold any character but NUL
        for (int c = 1; c < 256; ++c)
            allBytes += QChar(c);
        QTest::newRow("empty") << "";
        QTest::newRow("outer blanks") << "  spaced  ";
        QTest::newRow("comma") << "a, b";
        QTest::newRow("quotes") << "\"quoted\"";
        QTest::newRow("at") << "@at";
        // Text shaped like a QSettings type marker must come back as plain text, not as a
        // converted value.
        QTest::newRow("qt type marker") << "@ByteArray(x)";
        QTest::newRow("line break") << "line\r\nbreak";
        QTest::newRow("bytes 1-255") << allBytes;
        QTest::newRow("unicode") << QStringLiteral("日本 \U0001F600");
        // "true" and "0042" must come back as the same text, not as a bool or a number.
        QTest::newRow("bool word") << "true";
        QTest::newRow("number text") << "0042";
    }

    void stringValuesRoundTrip()
    {
        QFETCH(QString, value);
        Registry reg(newFile());
        reg.writeString(m_sites, QStringLiteral("Password"), value);
        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        // "default" is never a row's value, so falling back would fail the comparison.
        QCOMPARE(reg.readString(m_sites, QStringLiteral("Password"), "default"), value);
        QCOMPARE(again->readString(m_sites, QStringLiteral("Password"), "default"), value);
    }

    // kind: how the value is written ("string", "int", "bool", "binary", "none").
    // int and bool: what readInteger / readBool give, or nothing for "the default".
    void typedReads_data()
    {
        // text is the value to write, turned into an int, a bool or Latin-1 bytes according to
        // kind.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("integer");
        QTest::addColumn<std::optional<bool>>("boolean");
        QTest::addColumn<std::optional<QString>>("string");
        const std::optional<int> noInt;
        const std::optional<bool> noBool;
        const std::optional<QString> noString;
        QTest::newRow("missing") << "none"
                                 << "" << noInt << noBool << noString;
        QTest::newRow("text abc") << "string"
                                  << "abc" << noInt << noBool << std::optional<QString>("abc");
        QTest::newRow("empty text") << "string"
                                    << "" << noInt << noBool << std::optional<QString>("");
        // A number stored as text must also read as integer 12 and as bool true.
        QTest::newRow("number as text")
            << "string"
            << "12" << std::optional<int>(12) << std::optional<bool>(true)
            << std::optional<QString>("12");
        // Too large for an int, so readInteger falls back, yet readBool still gives true under
        // both defaults.
        QTest::newRow("beyond int") << "string"
                                    << "99999999999" << noInt << std::optional<bool>(true)
                                    << std::optional<QString>("99999999999");
        // Neither an integer nor a bool word, so every typed read falls back to its default.
        QTest::newRow("mixed") << "string"
                               << "12abc" << noInt << noBool << std::optional<QString>("12abc");
        QTest::newRow("int 0") << "int"
                               << "0" << std::optional<int>(0) << std::optional<bool>(false)
                               << std::optional<QString>("0");
        QTest::newRow("int -5") << "int"
                                << "-5" << std::optional<int>(-5) << std::optional<bool>(true)
                                << std::optional<QString>("-5");
        QTest::newRow("bool true") << "bool"
                                   << "1" << std::optional<int>(1) << std::optional<bool>(true)
                                   << std::optional<QString>("1");
        QTest::newRow("bool false") << "bool"
                                    << "0" << std::optional<int>(0) << std::optional<bool>(false)
                                    << std::optional<QString>("0");
        // The word "true" reads as a bool but not as an integer.
        QTest::newRow("word true")
            << "string"
            << "true" << noInt << std::optional<bool>(true) << std::optional<QString>("true");
        // A binary value exists, but only readBinary returns it; integer, bool and string reads
        // fall back.
        QTest::newRow("binary") << "binary"
                                << "12" << noInt << noBool << noString;
    }

    void typedReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(std::optional<int>, integer);
        QFETCH(std::optional<bool>, boolean);
        QFETCH(std::optional<QString>, string);
        const QString v = QStringLiteral("V");
        Registry reg(newFile());
        // Gives the store content even for the "none" row, so reopened has a file to copy.
        reg.writeString(m_sites, QStringLiteral("other"), QStringLiteral("x")); // file exists
        if (kind == "string")
            reg.writeString(m_sites, v, text);
        else if (kind == "int")
            reg.writeInteger(m_sites, v, text.toInt());
        else if (kind == "bool")
            reg.writeBool(m_sites, v, text == "1");
        else if (kind == "binary")
            reg.writeBinary(m_sites, v, text.toLatin1());
        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        for (Registry *r : {&reg, again.get()}) {
            QCOMPARE(r->valueExists(m_sites, v), kind != "none");
            // Each typed read is made with two different defaults, so a fallback can't pass by
            // chance: for "mixed", 42 and -1 must both come back.
            QCOMPARE(r->readInteger(m_sites, v, 42), integer.value_or(42));
            QCOMPARE(r->readInteger(m_sites, v, -1), integer.value_or(-1));
            QCOMPARE(r->readBool(m_sites, v, true), boolean.value_or(true));
            QCOMPARE(r->readBool(m_sites, v, false), boolean.value_or(false));
            QCOMPARE(r->readString(m_sites, v, "dflt"), string.value_or("dflt"));
            // Only a value written as binary is readable as bytes; a value written as text, even
            // "12", gives the default.
            const QByteArray binary = kind == "binary" ? text.toLatin1() : "dflt";
            QCOMPARE(r->readBinary(m_sites, v, "dflt"), binary);
        }
    }

    void numbersAndBinaryRoundTrip()
    {
        Registry reg(newFile());
        // Spells out 16 bytes: NUL, 0x01, 0xFF, CR, LF and the 11 characters of "@ByteArray(". The
        // explicit size is needed because the literal starts with NUL.
        const QByteArray bytes("\0\x01\xff\r\n@ByteArray(", 16);
        reg.writeBinary(m_sites, QStringLiteral("Shortcuts"), bytes);
        // An empty binary value differs from a missing one: readBinary must return it empty, not
        // "dflt".
        reg.writeBinary(m_sites, QStringLiteral("Empty"), QByteArray());
        // -9000000000 is below the int minimum, so readInteger must fall back to 7 while readInt64
        // gets it exactly.
        reg.writeInt64(m_sites, QStringLiteral("Big"), Q_INT64_C(-9000000000));
        reg.writeInteger(m_sites, QStringLiteral("Min"), std::numeric_limits<int>::min());
        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        for (Registry *r : {&reg, again.get()}) {
            QCOMPARE(r->readBinary(m_sites, QStringLiteral("Shortcuts")), bytes);
            QCOMPARE(r->readBinary(m_sites, QStringLiteral("Empty"), "dflt"), QByteArray());
            QCOMPARE(r->readInt64(m_sites, QStringLiteral("Big")), Q_INT64_C(-9000000000));
            QCOMPARE(r->readInteger(m_sites, QStringLiteral("Big"), 7), 7);
            QCOMPARE(r->readInteger(m_sites, QStringLiteral("Min")),
                     std::numeric_limits<int>::min());
        }
    }

    // Only key "a" and its Bookmarks subkey may go; siblings "ab" (same prefix), "a/b" (slash
    // after the name), "A" (other case) and a value named "a" in the parent must stay.
    void deleteKeyLeavesSiblings()
    {
        Registry reg(newFile());
        const RegistryKey a = m_sites.child(QStringLiteral("a"));
        reg.writeString(a, QStringLiteral("Host"), QStringLiteral("h"));
        reg.writeString(a.child(QStringLiteral("Bookmarks")), QStringLiteral("Bookmark0"), "/x");
        reg.writeString(m_sites.child(QStringLiteral("ab")), QStringLiteral("Host"), "h2");
        reg.writeString(m_sites.child(QStringLiteral("a/b")), QStringLiteral("Host"), "h3");
        reg.writeString(m_sites.child(QStringLiteral("A")), QStringLiteral("Host"), "h4");
        reg.writeString(m_sites, QStringLiteral("a"), QStringLiteral("a value named a"));

        reg.deleteKey(a);

        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        for (Registry *r : {&reg, again.get()}) {
            QVERIFY(!r->keyExists(a));
            QVERIFY(!r->keyExists(a.child(QStringLiteral("Bookmarks"))));
            // "A" and "a" are distinct keys, so case matters when matching the key to delete.
            QCOMPARE(r->subkeys(m_sites), (QStringList{"A", "a/b", "ab"}));
            QCOMPARE(r->readString(m_sites, QStringLiteral("a")), "a value named a");
            QCOMPARE(r->readString(m_sites.child(QStringLiteral("a/b")), "Host"), "h3");
        }
    }

    // A key may hold a value and a subkey of the same name; deleting the value must leave the
    // subkey, and deleting a missing value must do nothing.
    void deleteValueLeavesSubkeyOfSameName()
    {
        Registry reg(newFile());
        const RegistryKey site = m_sites.child(QStringLiteral("s"));
        reg.writeString(site, QStringLiteral("Bookmarks"), QStringLiteral("a value"));
        reg.writeString(site, QStringLiteral("Host"), QStringLiteral("h"));
        reg.writeString(site.child(QStringLiteral("Bookmarks")), QStringLiteral("Bookmark0"), "/");

        reg.deleteValue(site, QStringLiteral("Bookmarks"));
        reg.deleteValue(site, QStringLiteral("missing"));

        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        for (Registry *r : {&reg, again.get()}) {
            QCOMPARE(r->valueNames(site), QStringList{"Host"});
            QCOMPARE(r->subkeys(site), QStringList{"Bookmarks"});
            QCOMPARE(r->readString(site.child(QStringLiteral("Bookmarks")), "Bookmark0"), "/");
        }
    }

    void enumerationOrder()
    {
        Registry reg(newFile());
        const RegistryKey bookmarks = m_sites.child(QStringLiteral("s")).child("Bookmarks");
        QStringList written;
        // Twelve values cover the case where text order would put Bookmark10 and Bookmark11 right
        // after Bookmark1.
        for (int i = 0; i < 12; ++i) {
            written.append(QStringLiteral("Bookmark%1").arg(i));
            reg.writeString(bookmarks, written.last(), QString::number(i));
        }
        for (const char *name : {"gamma", "Beta", "alpha", "site 10", "site 9"})
            reg.writeString(m_sites.child(QLatin1String(name)), QStringLiteral("Host"), "h");

        const std::unique_ptr<Registry> again = reopened(reg);
        QVERIFY(again);
        for (Registry *r : {&reg, again.get()}) {
            QCOMPARE(r->valueNames(bookmarks), written);
            // Subkeys come back ignoring case and with digit runs compared as numbers: "Beta"
            // between "alpha" and "gamma", "site 9" before "site 10".
            QCOMPARE(r->subkeys(m_sites),
                     (QStringList{"alpha", "Beta", "gamma", "s", "site 9", "site 10"}));
        }
    }

    void keyExistence()
    {
        Registry reg(newFile());
        const RegistryKey misc(QStringLiteral("SOFTWARE\\Quarnetix\\Misc"));
        // The root exists even in a store with nothing written.
        QVERIFY(reg.keyExists(RegistryKey()));
        QVERIFY(!reg.keyExists(misc));
        QVERIFY(!reg.valueExists(misc, QStringLiteral("TeamDev")));
        QCOMPARE(reg.subkeys(misc), QStringList());
        QCOMPARE(reg.valueNames(misc), QStringList());
        reg.writeBool(misc, QStringLiteral("TeamDev"), true);
        // Writing a value creates its key and the key's parent without separate calls.
        QVERIFY(reg.keyExists(misc));
        QVERIFY(reg.keyExists(misc.parent()));
        QVERIFY(!reg.valueExists(misc.parent(), QStringLiteral("Misc"))); // a key, not a value
        QVERIFY(!reg.keyExists(misc.child(QStringLiteral("TeamDev"))));   // a value, not a key
        // Deleting the root clears the whole store.
        reg.deleteKey(RegistryKey());
        QVERIFY(!reg.keyExists(misc));
    }

    // The file may hold scrambled passwords: only its user may read it, from the first write
    // on, and an older file left readable by others is tightened.
    void storeIsPrivate()
    {
        // Returns the nine permission bits, or -1 when stat fails, so a missing path fails the
        // comparison rather than passing.
        const auto mode = [](const QString &path) {
            struct stat st
            {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                         : -1;
        };
        // The folder does not exist yet, so the first flush must create it owner-only (0700) along
        // with the file (0600).
        const QString folder = m_dir.filePath(QStringLiteral("private/Quarnetix"));
        const QString file = folder + QStringLiteral("/Quarnetix.conf");
        {
            // The inner scope destroys the first store before the file's permissions are widened
            // and it is opened again.
            Registry reg(file);
            reg.writeString(m_sites, QStringLiteral("Password"), QStringLiteral("scrambled"));
            QVERIFY(reg.flush());
        }
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(file), 0600);

        // Makes the file group- and world-readable to stand for an older file.
        QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOther |
                                                QFileDevice::ReadGroup));
        Registry reg(file);
        // Opening the store alone must already restore 0600, before any write.
        QCOMPARE(mode(file), 0600);
        QCOMPARE(reg.readString(m_sites, QStringLiteral("Password")), QStringLiteral("scrambled"));
        reg.writeString(m_sites, QStringLiteral("User"), QStringLiteral("me"));
        QVERIFY(reg.flush());
        // A rewrite through flush must keep the file at 0600.
        QCOMPARE(mode(file), 0600);
    }

    void unwritableStoreReportsButKeepsValues()
    {
        // A file standing where the folder should be: nothing can be written, even as root.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through a regular file as if it were a folder, so no flush can create it.
        Registry reg(blocker + QStringLiteral("/sub/reg.conf"));
        reg.writeInteger(m_sites, QStringLiteral("FTPPort"), 2121);
        QVERIFY(!reg.flush());
        QCOMPARE(reg.status(), QSettings::AccessError);
        // After the failed flush the written value is still readable from memory, while an
        // unwritten name still falls back to its default.
        QCOMPARE(reg.readInteger(m_sites, QStringLiteral("FTPPort"), 21), 2121);
        QCOMPARE(reg.readInteger(m_sites, QStringLiteral("Other"), 21), 21);
    }
};

// Provides a main that runs all slots under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstRegistry)
#include "tst_registry.moc"
