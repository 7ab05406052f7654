// Version record: the texts built from the four numbers and reading the version block
// from files on disk.

#include "tools/rsfileversion.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRsFileVersion : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every test; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;

    // A file with some bytes, the block's marker + `version` + NUL, and more bytes; built at
    // run time so this executable carries no second block.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // An empty path signals failure, which readFromFile checks before reading.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(content);
        return path;
    }
    QByteArray block(const QByteArray &version)
    {
        // The explicit length of 11 keeps the embedded NUL bytes, which the plain C-string
        // constructor would stop at. The 300 trailing 0xff bytes follow the NUL that ends the
        // version text.
        return QByteArray("\x7f"
                          "ELF junk\0\0",
                          11) +
               TrsFileVersion::versionMarker() + version + QByteArray(1, '\0') +
               QByteArray(300, '\xff');
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void newRecordIsCleared()
    {
        TrsFileVersion v;
        QVERIFY(v.ShortVersion.isEmpty());
        QVERIFY(v.LongVersion.isEmpty());
        QCOMPARE(v.Major + v.Minor + v.Release + v.Build, 0);
    }

    void readFromFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("longVersion");
        QTest::addColumn<QList<int>>("numbers");

        // With release 5, the short text keeps all three numbers: "4.0.5". The build number never
        // appears in either text.
        QTest::newRow("release set") << block("4.0.5.504") << true << "4.0.5"
                                     << "4.0.5" << QList<int>{4, 0, 5, 504};
        // With release 0, the short text drops it ("4.0") while the long text keeps it ("4.0.0").
        QTest::newRow("release 0") << block("4.0.0.12") << true << "4.0"
                                   << "4.0.0" << QList<int>{4, 0, 0, 12};
        // 65535 is the largest accepted part; 65536 in the "number too big" row fails the whole
        // read.
        QTest::newRow("largest numbers")
            << block("65535.65535.65535.65535") << true << "65535.65535.65535"
            << "65535.65535.65535" << QList<int>{65535, 65535, 65535, 65535};
        // No NUL follows the numbers here; the end of the file ends the version text.
        QTest::newRow("block at end of file")
            << TrsFileVersion::versionMarker() + "2.10.0.7" << true << "2.10"
            << "2.10.0" << QList<int>{2, 10, 0, 7};
        // A stray marker without numbers is passed over for the real block behind it.
        QTest::newRow("stray marker first")
            << TrsFileVersion::versionMarker() + QByteArray("\0", 1) + block("3.1.0.9") << true
            << "3.1"
            << "3.1.0" << QList<int>{3, 1, 0, 9};

        const QList<int> zero{0, 0, 0, 0};
        // Every failing row expects the record cleared: empty texts and all four numbers 0.
        QTest::newRow("no block") << QByteArray("just text\n") << false << ""
                                  << "" << zero;
        QTest::newRow("empty file") << QByteArray() << false << ""
                                    << "" << zero;
        QTest::newRow("number too big") << block("4.0.65536.1") << false << ""
                                        << "" << zero;
        QTest::newRow("three numbers") << block("4.0.5") << false << ""
                                       << "" << zero;
        QTest::newRow("five numbers") << block("4.0.5.6.7") << false << ""
                                      << "" << zero;
        QTest::newRow("empty part") << block("4..5.6") << false << ""
                                    << "" << zero;
        QTest::newRow("letters after") << block("4.0.5.6b") << false << ""
                                       << "" << zero;
        QTest::newRow("negative") << block("4.0.-5.6") << false << ""
                                  << "" << zero;
    }

    void readFromFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QString, shortVersion);
        QFETCH(QString, longVersion);
        QFETCH(QList<int>, numbers);

        // Each row writes the same file name, so the row's content replaces the last one.
        const QString path = writeFile(QStringLiteral("version.bin"), content);
        QVERIFY(!path.isEmpty());
        TrsFileVersion v;
        QCOMPARE(v.ReadFromFile(path), ok);
        QCOMPARE(v.ShortVersion, shortVersion);
        QCOMPARE(v.LongVersion, longVersion);
        QCOMPARE((QList<int>{v.Major, v.Minor, v.Release, v.Build}), numbers);
        // GetVersionNumbers must succeed exactly when ReadFromFile does.
        QCOMPARE(TrsFileVersion::GetVersionNumbers(path).has_value(), ok);
    }

    void missingFileClearsTheRecord()
    {
        TrsFileVersion v;
        // Filling the record first proves that a failed read clears it rather than leaving earlier
        // values.
        v.ReadCompiledIn();
        QVERIFY(!v.ReadFromFile(m_dir.filePath(QStringLiteral("does-not-exist"))));
        QVERIFY(v.ShortVersion.isEmpty());
        QCOMPARE(v.Major + v.Minor + v.Release + v.Build, 0);
    }

    // The executable carries the block of the build it was linked in.
    void ownExecutableCarriesTheBuildVersion()
    {
        TrsFileVersion fromFile;
        // Reads the running test executable itself, so the block found must be the one built in.
        QVERIFY(fromFile.ReadFromFile(QCoreApplication::applicationFilePath()));
        const auto expected = TrsFileVersion::compiledInNumbers();
        QCOMPARE(fromFile.Major, int(expected[0]));
        QCOMPARE(fromFile.Minor, int(expected[1]));
        QCOMPARE(fromFile.Release, int(expected[2]));
        QCOMPARE(fromFile.Build, int(expected[3]));

        TrsFileVersion compiled;
        compiled.ReadCompiledIn();
        QCOMPARE(compiled.ShortVersion, fromFile.ShortVersion);
        QCOMPARE(compiled.LongVersion, fromFile.LongVersion);
    }
};

// Only a QCoreApplication is needed; it also supplies applicationFilePath.
QTEST_GUILESS_MAIN(TestRsFileVersion)
#include "tst_rsfileversion.moc"
