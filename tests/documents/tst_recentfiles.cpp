// The recently used files: order and reuse, the registry values, the menu, and choosing an
// entry: a local file, a server file of the current host reopened from a real server, and a
// file of another host after the question.

#include "common/dialogrunner.h"
#include "common/registry.h"
#include "documents/documentmanager.h"
#include "documents/mru.h"
#include "documents/recentfiles.h"
#include "fakedocumentframe.h"
#include "remotetestkit.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using FtpTestKit::Kind;
using RemoteTestKit::Harness;

namespace {

const QString MruPath = QStringLiteral("SOFTWARE\\Quarnetix\\MRU");
const RegistryKey MruKey(MruPath);

// Dialog runner that never shows a dialog and answers each one as rejected, so DocumentManager can
// run without a user and any dialog it opens counts as cancelled.
class NoDialogs : public DialogRunner
{
public:
    int exec(QDialog &) override { return QDialog::Rejected; }
};

// Collects the action texts in menu order, which lets a test see exactly what the MRU menu shows,
// including the doubled "&".
QStringList captions(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << action->text();
    return texts;
}

// Site follow-ups that record every host asked for and answer with `known`, so a test can make the
// site lookup fail by setting it to false.
struct RecordingSites : ISiteFollowUps
{
    QStringList selected;
    // Answer of SelectSiteByHost: true stands for a site of that host being found.
    bool known = true;
    bool SelectSiteByHost(const QString &host) override
    {
        selected << host;
        return known;
    }
    // Does nothing; no test here looks at bookmarks.
    void StoreBookmarks() override {}
};

} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; newFile gives each test its own registry
    // file in it, so stored values never carry over between tests.
    QTemporaryDir m_dir;
    int m_files = 0;
    // The counter is incremented before use, so the first call gives m1.conf, the next m2.conf,
    // and so on.
    QString newFile() { return m_dir.filePath(QStringLiteral("m%1.conf").arg(++m_files)); }

private slots:
    // Qt's test mode points QStandardPaths at test locations, keeping the user's real settings out
    // of these tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The latest first; the same entry in other letter case replaces the old one; the
    // eleventh pushes out the oldest; the menu shows "&" as it is.
    void orderReuseAndMenu()
    {
        Registry registry(newFile());
        TMRU mru(registry);
        mru.setMaxItems(10);
        QMenu menu;
        // An action already in the menu: setParentMenuItem must drop it and show one disabled
        // "empty" item while the list has no entries.
        menu.addAction(QStringLiteral("left over"));
        mru.setParentMenuItem(&menu);
        QCOMPARE(captions(menu), QStringList{QStringLiteral("empty")});
        QVERIFY(!menu.actions().constFirst()->isEnabled());

        // Ten distinct entries fill the list to its limit of ten, with f10 first and f1 last.
        for (int i = 1; i <= 10; ++i)
            mru.AddEntry(QStringLiteral("local@/w/f%1.txt").arg(i));
        // Differs from f3 only in letter case: it replaces the old entry and moves to the top in
        // its new spelling, so the count stays at ten.
        mru.AddEntry(QStringLiteral("LOCAL@/w/F3.txt"));
        QCOMPARE(mru.Items().size(), 10);
        QCOMPARE(mru.Items().constFirst(), QStringLiteral("LOCAL@/w/F3.txt"));
        QVERIFY(!mru.Items().contains(QStringLiteral("local@/w/f3.txt")));
        // With ten entries held, a new distinct one drops the oldest, f1, which leaves f2 as the
        // last entry.
        mru.AddEntry(QStringLiteral("host@/srv/a&b.php")); // the eleventh distinct
        QCOMPARE(mru.Items().size(), 10);
        QVERIFY(!mru.Items().contains(QStringLiteral("local@/w/f1.txt")));
        QCOMPARE(mru.Items().constLast(), QStringLiteral("local@/w/f2.txt"));
        // An empty entry is ignored and the list keeps its ten entries.
        mru.AddEntry(QString());
        QCOMPARE(mru.Items().size(), 10);

        // Flushes deferred deletions so actions scheduled with deleteLater are gone before the
        // menu is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList shown = captions(menu);
        QCOMPARE(shown.size(), 10);
        // The caption doubles "&" so the menu shows it literally rather than as a mnemonic;
        // OnClick below still hands over the stored text with a single "&".
        QCOMPARE(shown.constFirst(), QStringLiteral("host@/srv/a&&b.php"));
        QString chosen;
        connect(&mru, &TMRU::OnClick, this, [&](const QString &entry) { chosen = entry; });
        menu.actions().constFirst()->trigger();
        QCOMPARE(chosen, QStringLiteral("host@/srv/a&b.php"));
    }

    // MRU1, MRU2 and MRU4 load as three entries in order; storing them leaves no MRU4.
    void registryValues()
    {
        Registry registry(newFile());
        // MRU3 is missing and MRU12 lies past the limit of ten: the gap is skipped rather than
        // ending the load, and MRU12 is not loaded.
        registry.writeString(MruKey, QStringLiteral("MRU1"), QStringLiteral("local@/a"));
        registry.writeString(MruKey, QStringLiteral("MRU2"), QStringLiteral("local@/b"));
        registry.writeString(MruKey, QStringLiteral("MRU4"), QStringLiteral("h@/d"));
        registry.writeString(MruKey, QStringLiteral("MRU12"), QStringLiteral("h@/beyond"));
        {
            // The block ends this TMRU's life, so the checks after it see what it left in the
            // registry.
            TMRU mru(registry);
            mru.setMaxItems(10);
            // Setting the path is what loads the stored values; the limit is set before it, so it
            // is in force while loading.
            mru.setRegistryPath(MruPath);
            QCOMPARE(mru.Items(),
                     (QStringList{QStringLiteral("local@/a"), QStringLiteral("local@/b"),
                                  QStringLiteral("h@/d")}));
        }
        // Stored again renumbered from MRU1 without gaps: the third entry moves from MRU4 to MRU3,
        // and both MRU4 and MRU12 are gone.
        QCOMPARE(
            registry.valueNames(MruKey),
            (QStringList{QStringLiteral("MRU1"), QStringLiteral("MRU2"), QStringLiteral("MRU3")}));
        QCOMPARE(registry.readString(MruKey, QStringLiteral("MRU3")), QStringLiteral("h@/d"));

        // A fresh store keeps the list as it is (no key: nothing to load).
        Registry empty(newFile());
        // The entry is added before a path is set; the key doesn't exist in this file, so loading
        // replaces nothing.
        TMRU mru(empty);
        mru.AddEntry(QStringLiteral("local@/x"));
        mru.setRegistryPath(MruPath);
        QCOMPARE(mru.Items(), QStringList{QStringLiteral("local@/x")});
    }

    // Each row gives the value passed to setMaxItems and the value MaxItems then reports: zero
    // becomes 1, a negative value becomes 2147483646 (one below the int maximum), and 2 stays 2.
    void maxItems_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -5 << 2147483646;
        QTest::newRow("two") << 2 << 2;
    }
    void maxItems()
    {
        QFETCH(int, set);
        QFETCH(int, stored);
        Registry registry(newFile());
        TMRU mru(registry);
        for (const char *entry : {"local@/a", "local@/b", "local@/c"})
            mru.AddEntry(QLatin1String(entry));
        mru.setMaxItems(set);
        QCOMPARE(mru.MaxItems(), stored);
        // The list is cut to the new limit: one entry for zero, two for two, and all three for the
        // negative row.
        QCOMPARE(mru.Items().size(), qMin(3, stored));
    }

    // A local entry opens the file; an entry of another host asks first: No changes
    // nothing, Yes selects that host's site and connects with the path pending.
    void choosingEntries()
    {
        // A real file on disk, so the local entry has something to open.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("page.html")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<p>hi</p>") > 0);
        file.close();

        FtpClient client;
        ConnectionState state;
        FtpLog log(state);
        ScriptedPrompter prompter;
        prompter.setTitle(QStringLiteral("Quarnetix"));
        NoDialogs dialogs;
        QTabWidget pages;
        FakeDocumentFrame frame;
        DocumentManager documents(&pages, frame, client, state, log, prompter, dialogs,
                                  folder.path());
        FollowUps followUps;
        RecordingSites sites;
        followUps.setSites(&sites);
        int connects = 0;
        // RecentFiles gets its collaborators in one aggregate: the current host name, a connect
        // callback counted in `connects`, a getter for the connected account (empty here), and a
        // site selector by account that records the account's Url and answers from sites.known.
        RecentFiles recent({documents, followUps, state, prompter,
                            [] { return QStringLiteral("current.example"); }, [&] { ++connects; },
                            [] { return Endpoint(); },
                            [&sites](const Endpoint &account) {
                                sites.selected << account.Url();
                                return sites.known;
                            }});

        // "local@" followed by a path is a local file: it opens at once, with no question asked.
        recent.MRUClick(QStringLiteral("local@") + file.fileName());
        QCOMPARE(documents.Documents().size(), 1);
        QCOMPARE(documents.ActiveDocument()->FileName, QStringLiteral("page.html"));

        const QString question = QStringLiteral(
            "File was opened from server: other.example\nWould you like to connect to that "
            "server now and open the file?");
        // The entry's host differs from the current host, so MRUClick asks first; No must leave
        // the sites, the connection count and the pending file untouched.
        prompter.expectQuestion(question, Prompter::No);
        recent.MRUClick(QStringLiteral("other.example@/var/www/index.php"));
        QVERIFY(sites.selected.isEmpty());
        QCOMPARE(connects, 0);
        QVERIFY(state.PendingOpenFile.isEmpty());

        prompter.expectQuestion(question, Prompter::Yes);
        // Yes selects the site by host, sets ReturnDir to the file's folder with its trailing
        // slash and PendingOpenFile to the full path, and then connects once.
        recent.MRUClick(QStringLiteral("other.example@/var/www/index.php"));
        QCOMPARE(sites.selected, QStringList{QStringLiteral("other.example")});
        QCOMPARE(state.ReturnDir, QStringLiteral("/var/www/"));
        QCOMPARE(state.PendingOpenFile, QStringLiteral("/var/www/index.php"));
        QCOMPARE(connects, 1);

        // No site of that host any more: said plainly, no connection to another server.
        sites.known = false;
        state.PendingOpenFile.clear();
        prompter.expectQuestion(question, Prompter::Yes);
        prompter.expectError(
            QStringLiteral("No site of the Site Manager has the host other.example."));
        recent.MRUClick(QStringLiteral("other.example@/var/www/index.php"));
        QCOMPARE(connects, 1);
        QVERIFY(state.PendingOpenFile.isEmpty());

        // An entry with the account goes through the site of that account.
        sites.known = true;
        sites.selected.clear();
        // An entry in account form: the question names scheme, encoded user, host and port, and
        // the site is chosen by that account's Url instead of by host; "%40" stays encoded in
        // both.
        const QString entry = QStringLiteral("sftp://web%40shop@other.example:2222/var/www/a.php");
        prompter.expectQuestion(QStringLiteral("File was opened from server: sftp://web%40shop@"
                                               "other.example:2222\nWould you like to connect to "
                                               "that server now and open the file?"),
                                Prompter::Yes);
        recent.MRUClick(entry);
        QCOMPARE(sites.selected,
                 QStringList{QStringLiteral("sftp://web%40shop@other.example:2222")});
        QCOMPARE(state.PendingOpenFile, QStringLiteral("/var/www/a.php"));
        QCOMPARE(connects, 2);
        // Fails if any queued question or error was never asked.
        QVERIFY2(prompter.verifyDone(), prompter.failures());
    }

    // The stored form of an account reads back as the same account, whatever its user name
    // holds; a host-only entry of an older version is no account.
    void accountEntries_data()
    {
        QTest::addColumn<QString>("entry");
        // The protocol is the enum as an int; -1 marks a row where FromUrl returns no account and
        // the other columns go unused.
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::newRow("ftp") << "ftp://tester@127.0.0.1:2121/page.php" << 0 << "127.0.0.1" << 2121
                             << "tester"
                             << "/page.php";
        // Reserved characters in the user name are percent-encoded; FromUrl decodes them and Url
        // encodes them again, so the text comes back unchanged.
        QTest::newRow("user with @ : / %")
            << "ftps://a%40b%3Ac%2Fd%25e@h.example:21/x/y" << 2 << "h.example" << 21 << "a@b:c/d%e"
            << "/x/y";
        // The IPv6 host is written in brackets; the host field holds it without them.
        QTest::newRow("IPv6") << "sftp://u@[::1]:22/home/u/f" << 1 << "::1" << 22 << "u"
                              << "/home/u/f";
        // The host@path form is not an account, and neither is the http scheme.
        QTest::newRow("older host-only entry") << "127.0.0.1@/page.php" << -1 << "" << 0 << ""
                                               << "";
        QTest::newRow("unknown scheme") << "http://u@h:80/p" << -1 << "" << 0 << ""
                                        << "";
    }
    void accountEntries()
    {
        QFETCH(QString, entry);
        QFETCH(int, protocol);
        QString rest;
        // FromUrl puts whatever follows the account part, here the path, into `rest`.
        const std::optional<Endpoint> account = Endpoint::FromUrl(entry, &rest);
        QCOMPARE(account.has_value(), protocol >= 0);
        if (!account)
            return;
        QTEST(int(account->protocol), "protocol");
        QTEST(account->host, "host");
        QTEST(account->port, "port");
        QTEST(account->user, "user");
        QTEST(rest, "path");
        // Url followed by the rest must rebuild the entry exactly, so for these rows Url undoes
        // FromUrl.
        QCOMPARE(account->Url() + rest, entry);
    }

    // A server file opened once, closed, and chosen from the menu comes back from the server
    // through the current connection.
    void serverEntryReopens()
    {
        Harness h(Kind::Ftp);
        START_SERVER(h);
        const QByteArray page("<?php echo 'again'; ?>\n");
        QDir home(h.server.home());
        QVERIFY(home.mkpath(QStringLiteral("site")));
        QFile out(home.filePath(QStringLiteral("site/index.php")));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(page) == page.size());
        out.close();
        h.server.giveHomeToAccount();
        QVERIFY(h.connect());

        QTemporaryDir temp;
        NoDialogs dialogs;
        QTabWidget pages;
        FakeDocumentFrame frame;
        frame.remoteDir = [&h] { return h.browser->RemoteDirText(); };
        DocumentManager documents(&pages, frame, h.client, h.state, h.log, h.prompter, dialogs,
                                  temp.path());
        h.followUps.setDocuments(&documents);
        QObject::connect(h.browser.get(), &RemoteBrowser::openDocument, &documents,
                         &DocumentManager::OpenDocument);
        Registry registry(newFile());
        TMRU mru(registry);
        mru.setMaxItems(10);
        QMenu menu;
        mru.setParentMenuItem(&menu);
        // Every key the frame is asked to remember goes into the MRU, so opening the server file
        // below adds its entry.
        frame.addRecent = [&mru](const QString &key) { mru.AddEntry(key); };
        // The current host matches the server's address, so choosing the entry asks nothing: the
        // no-op connect and the empty site selector go unused, and verifyDone at the end fails on
        // any unexpected question.
        RecentFiles recent({documents,
                            h.followUps,
                            h.state,
                            h.prompter,
                            [] { return QStringLiteral("127.0.0.1"); },
                            [] {},
                            [&documents] { return documents.ConnectedAccount(); },
                            {}});
        // Menu clicks go straight to MRUClick.
        QObject::connect(&mru, &TMRU::OnClick, &recent, &RecentFiles::MRUClick);

        const QString folder = h.path(QStringLiteral("site"));
        QVERIFY(h.go(folder));
        QVERIFY(h.run([&] {
            documents.OpenDocument(h.browser->RemoteDirText(), QStringLiteral("index.php"), true);
        }));
        // The stored entry is the live connection's account Url followed by the remote folder and
        // the file name.
        const Endpoint account = Endpoint::OfClient(h.client);
        QVERIFY(account.port > 0 && account.host == QStringLiteral("127.0.0.1"));
        QCOMPARE(mru.Items(), QStringList{account.Url() + folder + QStringLiteral("/index.php")});
        // With no document left open, the one that shows up after the click can only have come
        // from the menu entry.
        QVERIFY(documents.CloseDocument(documents.ActiveDocument()));
        QCOMPARE(documents.Documents().size(), 0);

        // Triggering the entry fetches the file again through the current connection; the editor
        // must then hold exactly the server's bytes.
        QVERIFY(h.run([&] { menu.actions().constFirst()->trigger(); }));
        QCOMPARE(documents.Documents().size(), 1);
        TMyTab *tab = documents.ActiveDocument();
        QVERIFY(tab->FromServer);
        QCOMPARE(tab->Editor->text().toUtf8(), page);
        // `documents` is destroyed before `h`, so the follow-ups drop their pointer to it first.
        h.followUps.setDocuments(nullptr);
        QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    }
};

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
