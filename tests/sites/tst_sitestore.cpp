// Site records in the registry: read defaults, the round trip through a restart, bookmarks,
// password scrambling and the secret store (the real one, under scripts/run-tests).
#include "sites/sitestore.h"
#include "sitetestsupport.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

// Each test builds its own registry file from m_files, so no test sees another's site records;
// only m_passwords and m_log carry over from one test to the next.
class TstSiteStore : public QObject
{
    Q_OBJECT

private:
    // Source of a fresh registry file for each test (newFile) and of a second Registry over the
    // same saved data (reopen), which stands for a restart of the program.
    SettingsFiles m_files;
    // One password store for the whole run, opened under testService; cleanupTestCase removes
    // every site entry the tests may have left in it.
    PasswordStore m_passwords{testService};
    // Every line a SiteStore reports through logger(), as "code text". It is not cleared between
    // tests, so the emptiness check in passwordsInSecretStore holds for everything logged up to
    // that point in the run.
    QStringList m_log;

    // Hands each SiteStore a sink that formats its reports into m_log; the lambda captures this,
    // so it must not be kept past the test object's life.
    SiteLogFunction logger()
    {
        return [this](const QString &text, int code) {
            m_log.append(QStringLiteral("%1 %2").arg(code).arg(text));
        };
    }

    // Writes a QVariantMap as raw registry values: an Int variant becomes an integer value,
    // anything else goes through toString and is stored as a string. So {"Port", 21} is stored as
    // an integer and {"SavePw", "yes?"} as a string, which is how loadDefaults feeds the store
    // values of the wrong kind.
    static void writeValues(Registry &reg, const RegistryKey &key, const QVariantMap &values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it->typeId() == QMetaType::Int)
                reg.writeInteger(key, it.key(), it->toInt());
            else
                reg.writeString(key, it.key(), it->toString());
        }
    }

    // A record in which nearly every field differs from its default, so a field that fails to
    // round trip shows up in saveAndReload. Anonymous is set to true only so the reload can show
    // it comes back false.
    static TSite fullSite(const QString &name)
    {
        TSite site;
        site.Name = name;
        site.Host = QStringLiteral("ftp.example.org");
        site.User = QStringLiteral("bob");
        site.LocalDir = QStringLiteral("/home/bob/www/");
        site.RemoteDir = QStringLiteral("/htdocs");
        site.Anonymous = true;
        site.LocalBackup = true;
        site.PassiveMode = true;
        site.FTPType = ftFtps;
        // Not in sorted order, so the reload check can tell the stored order from a sorted one.
        site.Bookmarks = {QStringLiteral("/htdocs/b"), QStringLiteral("/htdocs/a")};
        site.Port = QStringLiteral("2121");
        site.ServerURL = QStringLiteral("http://example.org/");
        site.ServerRoot = QStringLiteral("/htdocs");
        site.ServerPreview = true;
        site.KeyFile = QStringLiteral("/home/bob/.ssh/id_ed25519");
        return site;
    }

private slots:
    void initTestCase()
    {
        // Qt's test mode points the standard locations at test-only directories, so nothing here
        // touches the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_files.isValid());
    }

    void rotateByte_data()
    {
        // A positive count rotates right, a negative one left, and the count is taken modulo 8: 9
        // acts as 1, 8 and 0 leave the byte unchanged, and -130 is a left turn by 2 (130 = 16 × 8
        // + 2), taking 0x11 (00010001) to 0x44 (01000100).
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("right 1") << 0x01 << 1 << 0x80;
        QTest::newRow("left 1") << 0x80 << -1 << 0x01;
        QTest::newRow("right 9 = right 1") << 0x01 << 9 << 0x80;
        QTest::newRow("left 9 = left 1") << 0x01 << -9 << 0x02;
        QTest::newRow("zero") << 0xA5 << 0 << 0xA5;
        QTest::newRow("full turn") << 0x81 << 8 << 0x81;
        // 0x03 rotated right by 2 moves its two low bits to the top: 00000011 becomes 11000000,
        // 0xC0.
        QTest::newRow("right 2") << 0x03 << 2 << 0xC0;
        QTest::newRow("left 2") << 0x03 << -2 << 0x0C;
        QTest::newRow("left 130") << 0x11 << -130 << 0x44;
    }

    void rotateByte()
    {
        QFETCH(int, value);
        QFETCH(int, count);
        QFETCH(int, expected);
        // The value is passed as quint8, so only its low eight bits count; the result is cast to
        // int to compare with the int column.
        QCOMPARE(int(RotateByte(quint8(value), count)), expected);
    }

    void scrambleKnownValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("scrambled");
        // Key "A": S = 65, k = 65, r = 130 mod 8 = 2; odd positions right, even left.
        QTest::newRow("one-letter key")
            << QByteArray("\x01\x01") << QByteArray("A") << QByteArray("\x40\x04");
        // Empty key: S = 0, k = position.
        QTest::newRow("empty key")
            << QByteArray("\x01\x01") << QByteArray() << QByteArray("\x80\x04");
        // An empty text scrambles to an empty array.
        QTest::newRow("empty text") << QByteArray() << DefaultPasswordKey() << QByteArray();
    }

    void scrambleKnownValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, scrambled);
        // Scrambling with true and unscrambling with false must be exact inverses. With key "A"
        // both positions turn by 2: 0x01 right by 2 is 0x40, 0x01 left by 2 is 0x04, and
        // unscrambling turns them back.
        QCOMPARE(ScramblePassword(text, key, true), scrambled);
        QCOMPARE(ScramblePassword(scrambled, key, false), text);
    }

    void scrambleRoundTrip()
    {
        // The default key is 13 bytes; texts run from 0 to 39 bytes, so they are shorter than, as
        // long as and longer than it.
        QCOMPARE(DefaultPasswordKey().size(), 13);
        // A fixed seed makes every run draw the same texts, so a failure repeats.
        QRandomGenerator random(4711);
        // Keys under test: the default, empty, one byte, and 26 bytes starting with bytes above
        // 0x7f, which are negative as char.
        const QList<QByteArray> keys = {DefaultPasswordKey(), QByteArray(), QByteArray("k"),
                                        QByteArray("\xff\xfe\x80 long key of 26 letters")};
        for (const QByteArray &key : keys) {
            for (int length = 0; length < 40; ++length) {
                // Uninitialized is enough because the next loop overwrites every byte.
                QByteArray text(length, Qt::Uninitialized);
                for (char &c : text)
                    c = char(random.bounded(1, 256)); // any byte but zero
                const QByteArray scrambled = ScramblePassword(text, key, true);
                QCOMPARE(scrambled.size(), text.size());
                // The inputs never hold a zero byte, so this checks that scrambling does not
                // produce one either.
                QVERIFY(!scrambled.contains('\0'));
                // Length 0 is included, so the empty-text round trip is checked with every key.
                QCOMPARE(ScramblePassword(scrambled, key, false), text);
            }
        }
    }

    void passwordKeySetting()
    {
        // A new file holds no Options key, so PasswordKey falls back to the default key.
        Registry reg(m_files.newFile());
        QCOMPARE(PasswordKey(reg), DefaultPasswordKey());
        // A PasswordKey string under the Options key replaces the default and is read back as its
        // bytes.
        reg.writeString(RegistryKey(QStringLiteral("SOFTWARE\\Quarnetix\\Options")),
                        QStringLiteral("PasswordKey"), QStringLiteral("another key!!"));
        QCOMPARE(PasswordKey(reg), QByteArray("another key!!"));
    }

    void loadDefaults_data()
    {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oldAccount");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("localBackup");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("ftpType");
        QTest::addColumn<QString>("port");

        // A password scrambled with the default key, in stored text form, so the SavePw 0 row
        // stores a readable password and still expects an empty one.
        const QString scrambled =
            ScrambledToText(ScramblePassword("secret", DefaultPasswordKey(), true));
        // With no Name value the site takes its name from Host and is marked as an old account;
        // here the registry key is also named after the host.
        QTest::newRow("name from host")
            << "ftp.example.com" << QVariantMap{{"Host", "ftp.example.com"}} << "ftp.example.com"
            << true << "" << false << false << 0 << "";
        // An empty Name falls back to Host, not to the key name "Work", yet OldAccount stays
        // false.
        QTest::newRow("empty name value")
            << "Work" << QVariantMap{{"Name", ""}, {"Host", "h.example"}} << "h.example" << false
            << "" << false << false << 0 << "";
        QTest::newRow("SavePw 0 ignores the password")
            << "A" << QVariantMap{{"Name", "A"}, {"SavePw", 0}, {"Password", scrambled}} << "A"
            << false << "" << false << false << 0 << "";
        // LocalBackup 1 without a LocalDir loads as false; the next row gives a LocalDir and keeps
        // it true.
        QTest::newRow("no LocalDir forces LocalBackup off")
            << "B" << QVariantMap{{"Name", "B"}, {"LocalBackup", 1}, {"LocalDir", ""}} << "B"
            << false << "" << false << false << 0 << "";
        QTest::newRow("LocalBackup with LocalDir")
            << "C" << QVariantMap{{"Name", "C"}, {"LocalBackup", 1}, {"LocalDir", "/tmp/"}} << "C"
            << false << "" << true << false << 0 << "";
        QTest::newRow("passive mode stored")
            << "D" << QVariantMap{{"Name", "D"}, {"PassiveMode", 1}, {"FTPType", 1}} << "D" << false
            << "" << false << true << 1 << "";
        // Strings where integers are expected load as defaults (SavePw off, FTPType 0, passive
        // off), while the integer Port 21 still comes back as the text "21".
        QTest::newRow("unreadable values") << "E"
                                           << QVariantMap{{"Name", "E"},
                                                          {"SavePw", "yes?"},
                                                          {"FTPType", "sftp"},
                                                          {"PassiveMode", "x"},
                                                          {"Port", 21}}
                                           << "E" << false << "" << false << false << 0 << "21";
        // An FTPType of 7 loads as 0.
        QTest::newRow("protocol out of range") << "F" << QVariantMap{{"Name", "F"}, {"FTPType", 7}}
                                               << "F" << false << "" << false << false << 0 << "";
    }

    void loadDefaults()
    {
        QFETCH(QString, keyName);
        QFETCH(QVariantMap, values);
        Registry reg(m_files.newFile());
        // The values are written before the store is created, so LoadAllSites meets them as
        // existing records.
        writeValues(reg, SiteKey(keyName), values);
        SiteStore store(reg, m_passwords, logger());
        const std::vector<SitePtr> sites = store.LoadAllSites();
        // Each row writes exactly one site key, so exactly one record must load.
        QCOMPARE(sites.size(), size_t(1));
        const TSite &site = *sites.front();
        QTEST(site.Name, "name");
        QTEST(site.OldAccount, "oldAccount");
        QTEST(site.Password, "password");
        QTEST(site.LocalBackup, "localBackup");
        QTEST(site.PassiveMode, "passive");
        QTEST(int(site.FTPType), "ftpType");
        QTEST(site.Port, "port");
        // No row stores a readable non-zero SavePw, ServerPreview or any bookmark, so these three
        // stay at their defaults in every row.
        QVERIFY(!site.SavePw);
        QVERIFY(!site.ServerPreview);
        QVERIFY(site.Bookmarks.isEmpty());
    }

    // Every stored field comes back after a restart; names with "/" and "\" stay one site.
    void saveAndReload_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "My Site";
        // A name holding "/" or "\" must be stored as one subkey with exactly that name, not split
        // into nested keys; the subkeys check in saveAndReload proves it.
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "c\\d";
    }

    void saveAndReload()
    {
        QFETCH(QString, name);
        Registry reg(m_files.newFile());
        SiteStore store(reg, m_passwords, logger());
        TSite site = fullSite(name);
        store.SaveSite(site);

        // reopen gives a second Registry over what the first one saved, standing in for a restart;
        // the new SiteStore reads only from it.
        auto next = m_files.reopen(reg);
        QVERIFY(next);
        // Exactly one subkey under the sites key, named as the site, whatever characters the name
        // holds.
        QCOMPARE(next->subkeys(SitesKey()), QStringList{name});
        SiteStore nextStore(*next, m_passwords, logger());
        const std::vector<SitePtr> sites = nextStore.LoadAllSites();
        QCOMPARE(sites.size(), size_t(1));
        const TSite &loaded = *sites.front();
        QCOMPARE(loaded.Name, name);
        QCOMPARE(loaded.Host, site.Host);
        QCOMPARE(loaded.User, site.User);
        QCOMPARE(loaded.LocalDir, site.LocalDir);
        QCOMPARE(loaded.RemoteDir, site.RemoteDir);
        QCOMPARE(loaded.LocalBackup, true);
        QCOMPARE(loaded.PassiveMode, true);
        QCOMPARE(loaded.FTPType, quint8(ftFtps));
        QCOMPARE(loaded.Bookmarks, site.Bookmarks); // stored order
        QCOMPARE(loaded.Port, site.Port);
        QCOMPARE(loaded.ServerURL, site.ServerURL);
        QCOMPARE(loaded.ServerRoot, site.ServerRoot);
        QCOMPARE(loaded.ServerPreview, true);
        QCOMPARE(loaded.KeyFile, site.KeyFile);
        QCOMPARE(loaded.Anonymous, false); // never stored in the registry
        // OldAccount is false because a Name value was saved.
        QCOMPARE(loaded.OldAccount, false);
    }

    void emptyBookmarkList()
    {
        Registry reg(m_files.newFile());
        SiteStore store(reg, m_passwords, logger());
        TSite site = fullSite(QStringLiteral("S"));
        store.SaveSite(site);

        TSite fresh = fullSite(QStringLiteral("S")); // as imported: no bookmarks
        fresh.Bookmarks.clear();
        // Saving with BookmarksEdited unset leaves the stored bookmarks alone, so a record without
        // bookmarks does not wipe them; both values remain.
        store.SaveSite(fresh);
        QCOMPARE(reg.valueNames(BookmarksKey("S")).size(), 2);

        fresh.BookmarksEdited = true; // the user removed them all
        // With BookmarksEdited set, an empty list removes the whole bookmarks key, while the site
        // key itself stays.
        store.SaveBookmarks(fresh);
        QVERIFY(!reg.keyExists(BookmarksKey("S")));
        QVERIFY(reg.keyExists(SiteKey("S")));
    }

    void deleteSiteKey()
    {
        Registry reg(m_files.newFile());
        SiteStore store(reg, m_passwords, logger());
        TSite one = fullSite(QStringLiteral("one"));
        TSite two = fullSite(QStringLiteral("two"));
        store.SaveSite(one);
        store.SaveSite(two);
        // Deleting one site also removes its bookmarks key and leaves the other site's key in
        // place.
        store.DeleteSiteKey(one);
        QCOMPARE(reg.subkeys(SitesKey()), QStringList{"two"});
        QVERIFY(!reg.keyExists(BookmarksKey("one")));
    }

    // With a secret store the password lives there and the registry value stays empty; a
    // scrambled value left by an older installation moves into the store.
    void passwordsInSecretStore()
    {
        // Without a session bus there is no secret store, so the test is skipped rather than
        // failed.
        if (!hasSessionBus())
            QSKIP("needs a session bus with a secret store (scripts/run-tests)");
        // The password holds a non-ASCII letter, so it must pass unchanged through the secret
        // store and the scrambled registry form.
        const QString password =
            QStringLiteral("p\u00e4ss ") + passwordWithLineBreaks(DefaultPasswordKey());
        Registry reg(m_files.newFile());
        {
            SiteStore store(reg, m_passwords, logger());
            TSite site = fullSite(QStringLiteral("kept"));
            site.SavePw = true;
            site.Password = password;
            store.SaveSite(site);
        }
        // The "unset" default tells a missing value from an empty one: the Password value must
        // exist and be empty.
        QCOMPARE(reg.readString(SiteKey("kept"), "Password", "unset"), QString());
        QString inStore;
        QCOMPARE(m_passwords.read(PasswordStore::siteKey("kept"), &inStore),
                 PasswordStore::Result::Ok);
        QCOMPARE(inStore, password);

        // An older installation's scrambled value.
        reg.writeInteger(SiteKey("old"), "SavePw", 1);
        reg.writeString(SiteKey("old"), "Name", "old");
        reg.writeString(SiteKey("old"), "Host", "old.example");
        // Turned into bytes with PasswordBytes, scrambled with the default key and stored in text
        // form, the shape the load step must recognise and move into the store.
        reg.writeString(
            SiteKey("old"), "Password",
            ScrambledToText(ScramblePassword(PasswordBytes(password), DefaultPasswordKey(), true)));
        auto next = m_files.reopen(reg);
        SiteStore store(*next, m_passwords, logger());
        const std::vector<SitePtr> sites = store.LoadAllSites();
        // Both records load, and each yields the clear password, one read from the store and one
        // unscrambled from the registry.
        QCOMPARE(sites.size(), size_t(2));
        for (const SitePtr &site : sites)
            QCOMPARE(site->Password, password);
        // After loading, the old scrambled value is blanked in the registry and the password is
        // found in the store.
        QCOMPARE(next->readString(SiteKey("old"), "Password", "unset"), QString());
        QCOMPARE(m_passwords.read(PasswordStore::siteKey("old"), &inStore),
                 PasswordStore::Result::Ok);
        QCOMPARE(inStore, password);
        QVERIFY(m_log.isEmpty()); // no fallback note with a working store

        // Not saving the password any more, or deleting the site, removes it from the store.
        sites[0]->SavePw = false;
        // sites[0] gets SavePw off and sites[1] is deleted; the check below looks up both names,
        // so it holds whichever order LoadAllSites returns them in.
        store.SaveSite(*sites[0]);
        store.DeleteSiteKey(*sites[1]);
        for (const QString &name : {QStringLiteral("kept"), QStringLiteral("old")})
            QCOMPARE(m_passwords.read(PasswordStore::siteKey(name), &inStore),
                     PasswordStore::Result::NotFound);
    }

    void cleanupTestCase()
    {
        // Removes the secrets under every site name used in this file, so no entry remains in the
        // store after the run.
        if (hasSessionBus())
            removeSecrets(m_passwords,
                          {"kept", "old", "My Site", "a/b", "c\\d", "S", "one", "two"});
    }
};

// Runs the tests with a core application and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstSiteStore)
#include "tst_sitestore.moc"
