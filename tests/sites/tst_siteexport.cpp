// The export file: every exported field comes back through an import, passwords survive
// whatever bytes their scrambled form holds, files of older installations still import,
// and an existing file keeps what the export does not write.
#include "sites/siteexport.h"
#include "sitetestsupport.h"

#include <QStandardPaths>
#include <QtTest>

class TstSiteExport : public QObject
{
    Q_OBJECT

private:
    // Temporary settings area that every test function draws its file paths from; it is shared by
    // all test functions in this class.
    SettingsFiles m_files;
    // Counts the files handed out so that each newIni call names a fresh file: the first call
    // gives export1.ini and the second gives export2.ini. No test then reads a file that another
    // test wrote.
    int m_count = 0;
    // The same key is passed to both ExportSites and ImportSites, so a scrambled password written
    // here can be read back by the import.
    const QByteArray m_key = DefaultPasswordKey();

    QString newIni() { return m_files.path(QStringLiteral("export%1.ini").arg(++m_count)); }

    // A file that cannot be opened yields an empty array instead of failing. A check such as
    // contains() then simply finds nothing.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns true only when the file opened and every byte was written. A short write counts as
    // failure.
    static bool writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static SitePtr site(const QString &name, bool savePw, const QString &password)
    {
        auto s = std::make_shared<TSite>();
        s->Name = name;
        s->Host = name + QStringLiteral(".example");
        s->User = QStringLiteral("user of ") + name;
        s->Password = password;
        s->LocalDir = QStringLiteral("/srv/local dir/");
        s->RemoteDir = QStringLiteral("/www");
        s->SavePw = savePw;
        s->Anonymous = true;
        s->LocalBackup = true;
        s->OldAccount = true;
        s->PassiveMode = true;
        s->FTPType = ftSftp;
        s->Bookmarks = {QStringLiteral("/www/a")};
        s->Port = QStringLiteral("2222");
        s->ServerURL = QStringLiteral("http://") + name + QStringLiteral(".example/");
        s->ServerRoot = QStringLiteral("/www");
        s->ServerPreview = true;
        s->KeyFile = QStringLiteral("/keys/id_ed25519");
        return s;
    }

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the user's own settings are left
        // alone.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_files.isValid());
    }

    void exportThenImport()
    {
        // The password adds a space, a non-ASCII letter, a double quote and an equals sign to the
        // line breaks that passwordWithLineBreaks yields for this key. These characters would
        // break a plain key=value line if written unencoded.
        const QString password = passwordWithLineBreaks(m_key) + QStringLiteral(" \u00fc\"=");
        QVERIFY(password.size() > 5);
        // The second site does not save its password and has a slash in its name. Both cases must
        // survive the round trip.
        const std::vector<SitePtr> sites = {site("Alpha", true, password),
                                            site("Beta/Gamma", false, "typed, not saved")};
        const QString path = newIni();
        QVERIFY(ExportSites(sites, path, m_key));

        const QByteArray bytes = readAll(path);
        QVERIFY(!bytes.contains("typed, not saved"));
        // Only the PasswordB64 key may carry a password. No plain Password entry is written.
        QVERIFY(!bytes.contains("Password="));
        const QList<QByteArray> lines = bytes.split('\n');
        // The file uses CRLF line ends, so splitting on '\n' leaves the '\r' on each line. The
        // first section must be the first site.
        QCOMPARE(lines.value(0), QByteArray("[Alpha]\r"));
        QStringList keys;
        // Collects the key names of the first section only and stops at the next '[' header. The
        // comparison below then checks their exact order.
        for (qsizetype i = 1; i < lines.size() && !lines.at(i).startsWith('['); ++i) {
            if (lines.at(i).contains('='))
                keys.append(QString::fromUtf8(lines.at(i).left(lines.at(i).indexOf('='))));
        }
        QCOMPARE(keys,
                 (QStringList{"Host", "User", "PasswordB64", "LocalDir", "RemoteDir", "SavePw",
                              "Anonym", "LocalBackup", "OldAccount", "FTPType", "Port",
                              "ServerPreview", "ServerURL", "ServerRoot", "KeyFile"}));

        // The import returns the sites in file order, so index i here matches index i of the
        // exported list.
        const std::vector<SitePtr> imported = ImportSites(path, m_key);
        QCOMPARE(imported.size(), size_t(2));
        for (size_t i = 0; i < 2; ++i) {
            const TSite &in = *imported[i];
            const TSite &out = *sites[i];
            QCOMPARE(in.Name, out.Name);
            QCOMPARE(in.Host, out.Host);
            QCOMPARE(in.User, out.User);
            // Beta's typed password was not exported because SavePw is false, so it comes back
            // empty.
            QCOMPARE(in.Password, out.SavePw ? out.Password : QString());
            QCOMPARE(in.LocalDir, out.LocalDir);
            QCOMPARE(in.RemoteDir, out.RemoteDir);
            QCOMPARE(in.SavePw, out.SavePw);
            QCOMPARE(in.Anonymous, true);
            QCOMPARE(in.LocalBackup, true);
            QCOMPARE(in.FTPType, quint8(ftSftp));
            QCOMPARE(in.Port, out.Port);
            QCOMPARE(in.ServerPreview, true);
            QCOMPARE(in.ServerURL, out.ServerURL);
            QCOMPARE(in.ServerRoot, out.ServerRoot);
            QCOMPARE(in.KeyFile, out.KeyFile);
            QCOMPARE(in.OldAccount, false); // not read back
            QCOMPARE(in.PassiveMode, true); // not exported: a new site's default
            QVERIFY(in.Bookmarks.isEmpty());
        }
    }

    void existingFileKeepsTheRest()
    {
        const QString path = newIni();
        // The existing file holds a comment, an unrelated section, and an Alpha section with a
        // stale Password, a key the export never writes, and a Host that the export will replace.
        QVERIFY(writeAll(path, "; my notes\r\n[Other]\r\nHost=keep.me\r\n"
                               "[Alpha]\r\nPassword=stale\r\nCustom=stays\r\nHost=old\r\n"));
        // The site is named "alpha" in lower case. The checks below show that it reuses the
        // existing [Alpha] section in place, keeping that header.
        QVERIFY(ExportSites({site("alpha", false, QString())}, path, m_key));
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith("; my notes\r\n[Other]\r\nHost=keep.me\r\n[Alpha]\r\n"));
        QVERIFY(bytes.contains("Custom=stays\r\n"));
        QVERIFY(bytes.contains("Host=alpha.example\r\n"));
        // The stale plain Password entry is removed from the section, while Custom survives.
        QVERIFY(!bytes.contains("stale"));
        QVERIFY(!bytes.contains("Host=old"));
    }

    void nothingToExport()
    {
        const QString missing = newIni();
        // An empty list counts as success and creates no file at all.
        QVERIFY(ExportSites({}, missing, m_key));
        QVERIFY(!QFile::exists(missing));
    }

    void fileWithoutSections()
    {
        const QString path = newIni();
        QVERIFY(writeAll(path, "; nothing here\r\nHost=stray\r\n"));
        // Keys outside any section are ignored. A file that does not exist also gives an empty
        // list rather than an error.
        QVERIFY(ImportSites(path, m_key).empty());
        QVERIFY(ImportSites(m_files.path("does-not-exist.ini"), m_key).empty());
    }

    // Older installations wrote the scrambled bytes as they were.
    void olderFiles_data()
    {
        // Each row gives the raw password bytes and a spelling of the SavePw key. The three
        // spellings differ only in case, so the import must match key names case-insensitively.
        QTest::addColumn<QByteArray>("scrambled");
        QTest::addColumn<QByteArray>("savePwKey");
        // One row holds ScramblePassword's output for "secret"; the other two rows hold bytes that
        // are not valid UTF-8 and bytes that are valid UTF-8.
        QTest::newRow("ascii") << ScramblePassword("secret", DefaultPasswordKey(), true)
                               << QByteArray("SavePW");
        QTest::newRow("not utf-8") << QByteArray("a\x91\xfe\xe4z") << QByteArray("savepw");
        QTest::newRow("valid utf-8") << QByteArray("ab\xc3\xa9"
                                                   "cd")
                                     << QByteArray("SAVEPW");
    }

    void olderFiles()
    {
        QFETCH(QByteArray, scrambled);
        QFETCH(QByteArray, savePwKey);
        const QString path = newIni();
        // Every key is written in lower case, and password holds the raw scrambled bytes instead
        // of a PasswordB64 value.
        QVERIFY(writeAll(path, "[Old Site]\r\nhost=old.example\r\npassword=" + scrambled + "\r\n" +
                                   savePwKey + "=1\r\nftptype=2\r\n"));
        const std::vector<SitePtr> sites = ImportSites(path, m_key);
        QCOMPARE(sites.size(), size_t(1));
        QCOMPARE(sites[0]->Name, QStringLiteral("Old Site"));
        QCOMPARE(sites[0]->Host, QStringLiteral("old.example"));
        // The expected password is computed from the same bytes with ScramblePassword (last
        // argument false) and PasswordFromBytes. The check therefore holds whatever the bytes are.
        QCOMPARE(sites[0]->Password, PasswordFromBytes(ScramblePassword(scrambled, m_key, false)));
        QVERIFY(sites[0]->SavePw);
        // ftptype=2 must map to ftFtps.
        QCOMPARE(sites[0]->FTPType, quint8(ftFtps));
        // The file names no passive mode, so the new-site default applies.
        QVERIFY(sites[0]->PassiveMode);
    }

    // A file that names the mode is believed.
    void passiveModeWhenPresent()
    {
        const QString path = newIni();
        // One section says 0 and the other says 1. The import must take each value as written and
        // not apply the default.
        QVERIFY(writeAll(path, "[Active]\r\nHost=a.example\r\nPassiveMode=0\r\n"
                               "[Passive]\r\nHost=p.example\r\nPassiveMode=1\r\n"));
        const std::vector<SitePtr> sites = ImportSites(path, m_key);
        QCOMPARE(sites.size(), size_t(2));
        QVERIFY(!sites[0]->PassiveMode);
        QVERIFY(sites[1]->PassiveMode);
    }
};

QTEST_GUILESS_MAIN(TstSiteExport)
#include "tst_siteexport.moc"
