// The Site Manager dialog driven offscreen as a user would: buttons clicked, fields typed,
// sites clicked in the list; checked against the registry file, the field colours and the
// exact message texts. Passwords go to the real secret store under scripts/run-tests.
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"
#include "sites/sitecommands.h"
#include "sites/sitemanager.h"
#include "sitetestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The background colour of a field that a failed save marks. Tests compare the Base palette colour
// against it.
const QColor lightRed(255, 200, 200);

// Item texts in display order, used to compare whole lists at once.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->text());
    return result;
}

void click(QAbstractButton *button)
{
    // Fails when the button is hidden, so a test cannot press a control the user could not see.
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

void type(QLineEdit *field, const QString &text)
{
    // Clears the field, then types key by key, so validators and text-change handlers run as they
    // would for a user. This is why FTPPort drops letters.
    field->clear();
    QTest::keyClicks(field, text);
}

// Every field's value and every button's state, by object name: what the user sees.
QVariantMap formState(QWidget *dialog)
{
    // Named line edits, buttons and group boxes are recorded. Combo boxes and list widgets are
    // recorded even without a name. A button maps to [checked, enabled], and a list maps to its
    // count of selected items under "<name>.selected".
    QVariantMap state;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        if (!edit->objectName().isEmpty())
            state[edit->objectName()] = edit->text();
    for (QAbstractButton *box : dialog->findChildren<QAbstractButton *>())
        if (!box->objectName().isEmpty())
            state[box->objectName()] = QVariantList{box->isChecked(), box->isEnabled()};
    for (QGroupBox *group : dialog->findChildren<QGroupBox *>())
        if (!group->objectName().isEmpty())
            state[group->objectName()] = group->isChecked();
    for (QComboBox *combo : dialog->findChildren<QComboBox *>())
        state[combo->objectName()] = combo->currentIndex();
    for (QListWidget *list : dialog->findChildren<QListWidget *>())
        state[list->objectName() + QStringLiteral(".selected")] = list->selectedItems().size();
    return state;
}

void clickItem(QListWidget *list, const QString &text, int occurrence = 0)
{
    // Matches whole texts only. The occurrence argument picks among equal texts, and the check
    // fails with the text when there are too few matches.
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(items.size() > occurrence, qPrintable(text));
    const QRect rect = list->visualItemRect(items.at(occurrence));
    // Clicks the item's centre in the viewport, so the list's own selection handling runs, as it
    // would for a real click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TstSiteManager : public QObject
{
    Q_OBJECT

private:
    SettingsFiles m_files;
    QTemporaryDir m_home;
    // Passwords go to the secret store under the test service name. cleanup removes them again.
    PasswordStore m_passwords{testService};
    // Stands in for every message, question and file dialog. Each test scripts the answers, and
    // cleanup checks that every expected prompt was consumed.
    ScriptedPrompter m_prompter;
    // A fresh settings file for each test, created in init.
    std::unique_ptr<Registry> m_reg;
    std::unique_ptr<Registry> m_nextReg; // the next run's settings, where a test restarts
    std::unique_ptr<TSiteManager> m_dlg;
    QStringList m_log;

    SiteLogFunction logger()
    {
        // Log entries take the form "<code> <text>": code 0 with "Added /x" becomes "0 Added /x",
        // which is the form bookmarkDirectoryCommand compares.
        return [this](const QString &text, int code) {
            m_log.append(QStringLiteral("%1 %2").arg(code).arg(text));
        };
    }

    // A site stored as an earlier run left it.
    void seed(const QString &name, const QString &host, const QString &user,
              const QStringList &bookmarks = {})
    {
        // Writes the site through SiteStore, the same path the dialog reads back, with the
        // bookmarks given.
        SiteStore store(*m_reg, m_passwords);
        TSite site;
        site.Name = name;
        site.Host = host;
        site.User = user;
        site.Bookmarks = bookmarks;
        store.SaveSite(site);
    }

    TSiteManager &open(Registry *reg = nullptr)
    {
        // Assigning m_dlg destroys any earlier dialog. The dialog uses m_reg unless a test passes
        // the registry of a simulated next run.
        m_dlg =
            std::make_unique<TSiteManager>(reg ? *reg : *m_reg, m_passwords, m_prompter, logger());
        m_prompter.setTitle(QStringLiteral("Quarnetix 1.0"));
        m_dlg->show();
        return *m_dlg;
    }

    const SiteManagerUi &ui() const { return m_dlg->ui(); }

    QStringList bookmarksStored(const QString &site) const
    {
        // Reads the bookmark values in the registry's own order. This can differ from the sorted
        // list that the dialog displays.
        QStringList dirs;
        for (const QString &value : m_reg->valueNames(BookmarksKey(site)))
            dirs.append(m_reg->readString(BookmarksKey(site), value));
        return dirs;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_files.isValid());
        // The OpenSSH configuration the dialog reads is this test's own.
        QVERIFY(m_home.isValid());
        // HOME points at a temporary directory, so the dialog reads this test's ~/.ssh/config.
        // This must be set before any dialog is opened.
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    void init()
    {
        // A new file for each test, so sites seeded by one test never appear in another.
        m_reg = std::make_unique<Registry>(m_files.newFile());
        m_prompter.reset();
        m_log.clear();
    }

    void cleanup()
    {
        // A scripted prompt that was never asked for fails the test here, even when the test body
        // passed.
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        // Secrets can only be removed when a session bus exists. The list of sites is taken from
        // the registry before the dialog goes.
        if (hasSessionBus())
            removeSecrets(m_passwords, m_reg->subkeys(SitesKey()));
        // The dialog is released before m_nextReg, the registry that a restarting test opened it
        // on.
        m_dlg.reset();
        m_nextReg.reset();
    }

    void activation()
    {
        // With one stored site and nothing clicked, the dialog opens in new-site mode. Delete and
        // Duplicate stay disabled, and Export and Import stay hidden until setExportImportVisible.
        seed("Alpha", "a.example", "ann");
        open();
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("SiteManager"));
        QCOMPARE(m_dlg->property("helpContext").toInt(), 1001);
        QCOMPARE(texts(ui().SiteListBox), QStringList{"Alpha"});
        QVERIFY(!m_dlg->hasSelectedSite());
        QVERIFY(m_dlg->newSiteMode());
        QVERIFY(ui().New->isEnabled());
        QVERIFY(!ui().Delete->isEnabled());
        QVERIFY(!ui().Duplicate->isEnabled());
        QVERIFY(!ui().Export->isVisible());
        QVERIFY(!ui().Import->isVisible());
        QCOMPARE(ui().FTPType->currentText(), QStringLiteral("Standard FTP"));
        QCOMPARE(ui().Pages->currentIndex(), 0);
        QVERIFY(ui().Connect->isDefault());
        QVERIFY(ui().Connect->font().bold());
        // Save password starts ticked only where a secret store is available.
        QCOMPARE(ui().savePW->isChecked(), m_passwords.hasStore());
        // Local backup stays disabled while the local directory is empty.
        QVERIFY(!ui().LocalBackup->isEnabled());
        QCOMPARE(ui().Password->echoMode(), QLineEdit::Password);
    }

    // The form of the first showing is the one New gives, field by field, also after a site
    // whose settings differ (passive mode off, SFTP, no safe upload) was shown.
    void firstStartMatchesNew()
    {
        open();
        QVERIFY(ui().PassiveMode->isChecked());
        // A snapshot of the untouched first form, to compare against the form after New.
        const QVariantMap first = formState(m_dlg.get());

        {
            // The other site differs from the new-site defaults in passive mode, protocol, safe
            // upload and preview. The comparison below therefore shows that New resets each of
            // these.
            SiteStore store(*m_reg, m_passwords);
            TSite other;
            other.Name = "Other";
            other.Host = "o.example";
            other.User = "olga";
            other.FTPType = ftSftp;
            other.PassiveMode = false;
            other.SafeUpload = false;
            other.ServerPreview = true;
            store.SaveSite(other);
        }
        // Reopening the same file simulates the next run, which sees the site saved above.
        m_nextReg = m_files.reopen(*m_reg);
        open(m_nextReg.get());
        clickItem(ui().SiteListBox, "Other");
        QVERIFY(!ui().PassiveMode->isChecked());
        click(ui().New);
        const QVariantMap afterNew = formState(m_dlg.get());
        // Keys are compared first so that a field present in only one snapshot shows up. Each
        // value is then checked with its name in the failure message.
        QCOMPARE(afterNew.keys(), first.keys());
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            QVERIFY2(afterNew.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The site used last is selected and shown when the next run opens the dialog, unless
    // the dialog is opened to add the present connection.
    void lastSiteShownNextRun()
    {
        seed("Alpha", "a.example", "ann", {"/a"});
        seed("Beta", "b.example", "bea", {"/b"});
        open();
        // Clicking a site is enough to record it as the one used last. No save happens.
        clickItem(ui().SiteListBox, "Beta");

        m_nextReg = m_files.reopen(*m_reg);
        open(m_nextReg.get());
        QCOMPARE(m_dlg->selectedSite()->Name, QStringLiteral("Beta"));
        QCOMPARE(ui().Host->text(), QStringLiteral("b.example"));
        QCOMPARE(ui().User->text(), QStringLiteral("bea"));
        QCOMPARE(m_dlg->bookmarkList(), QStringList{"/b"});
        QVERIFY(!m_dlg->newSiteMode());
        const QList<QAbstractButton *> buttons{ui().New, ui().Delete, ui().Duplicate, ui().Connect};
        for (QAbstractButton *button : buttons)
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));

        // Built without open so that fillFromConnection runs before the dialog is shown. The
        // connection's values then replace the last-used site, and nothing is selected.
        m_dlg = std::make_unique<TSiteManager>(*m_nextReg, m_passwords, m_prompter, logger());
        m_dlg->fillFromConnection("c.example", "cy", "pw", QString(), "/srv");
        m_dlg->show();
        QVERIFY(!m_dlg->hasSelectedSite());
        QCOMPARE(ui().Host->text(), QStringLiteral("c.example"));
    }

    // Connect on a site not saved yet saves it and closes with the OK result.
    void connectSavesNewSite()
    {
        open();
        type(ui().Name, "Fresh");
        type(ui().Host, "f.example");
        type(ui().User, "fay");
        // In new-site mode Connect saves the typed site first and closes only if that save
        // succeeds.
        click(ui().Connect);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        QCOMPARE(m_reg->subkeys(SitesKey()), QStringList{"Fresh"});
        // The new site stores passive mode as on, because that is the default the form starts
        // with.
        QVERIFY(m_reg->readBool(SiteKey("Fresh"), "PassiveMode"));
        QCOMPARE(m_dlg->currentSite().Host, QStringLiteral("f.example"));
    }

    void saveValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        // Rows follow the order of the checks, and the first failing field wins. With everything
        // empty, only the site name is reported and only Name turns red.
        QTest::addColumn<QString>("localDir"); // "missing" and "existing" stand for folders
        QTest::addColumn<QString>("message");  // empty: the site saves
        QTest::addColumn<QString>("redField");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "missing"
                                   << "Please enter a site name !"
                                   << "Name";
        QTest::newRow("no host") << "S"
                                 << ""
                                 << ""
                                 << ""
                                 << "Please enter a host name !"
                                 << "Host";
        QTest::newRow("no user") << "S"
                                 << "h"
                                 << ""
                                 << ""
                                 << "Please enter a user name"
                                 << "User";
        QTest::newRow("missing local dir")
            << "S"
            << "h"
            << "u"
            << "missing"
            << "Local directory does not exist - please enter an existing directory."
            << "LocalDir";
        // An empty local directory is accepted; only a directory that is given but does not exist
        // is refused.
        QTest::newRow("empty local dir") << "S"
                                         << "h"
                                         << "u"
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("existing local dir") << "S"
                                            << "h"
                                            << "u"
                                            << "existing"
                                            << ""
                                            << "";
    }

    void saveValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, localDir);
        QFETCH(QString, message);
        QFETCH(QString, redField);
        QTemporaryDir existing;
        // Replaces the placeholders: "missing" becomes a path under the test area that is never
        // created, and "existing" becomes a temporary directory that lives until this function
        // returns.
        if (localDir == QLatin1String("missing"))
            localDir = m_files.path(QStringLiteral("no/such/dir"));
        else if (localDir == QLatin1String("existing"))
            localDir = existing.path();

        open();
        // A failure first, so the colour is seen to go back as well as to come.
        m_prompter.expectError(QStringLiteral("Please enter a site name !"));
        click(ui().Save);
        QCOMPARE(ui().Name->palette().color(QPalette::Base), lightRed);

        type(ui().Name, name);
        type(ui().Host, host);
        type(ui().User, user);
        type(ui().LocalDir, localDir);
        // Only failing rows script an error. A prompt on a row that should save would fail
        // verifyDone below.
        if (!message.isEmpty())
            m_prompter.expectError(message);
        click(ui().Save);
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        // Exactly the named field is red. An empty redField means every field, including Name from
        // the first failure, has gone back to normal.
        for (QLineEdit *field : {ui().Name, ui().Host, ui().User, ui().LocalDir}) {
            const bool red = field->objectName() == redField;
            QCOMPARE(field->palette().color(QPalette::Base) == lightRed, red);
        }
        QCOMPARE(m_reg->subkeys(SitesKey()), message.isEmpty() ? QStringList{"S"} : QStringList());
        if (message.isEmpty()) {
            QCOMPARE(texts(ui().SiteListBox), QStringList{"S"});
            QVERIFY(m_dlg->hasSelectedSite());
            QVERIFY(!m_dlg->newSiteMode());
            // A saved directory gains a trailing slash, so "/tmp/x" is stored and shown as
            // "/tmp/x/". An empty field stays empty.
            const QString stored = localDir.isEmpty() ? QString() : localDir + u'/';
            QCOMPARE(ui().LocalDir->text(), stored);
            QCOMPARE(m_reg->readString(SiteKey("S"), "LocalDir"), stored);
        }
    }

    // A site made in the dialog comes back in the next run with every field; its password
    // is in the secret store and nowhere in the settings file.
    void newSiteSurvivesRestart()
    {
        QTemporaryDir local;
        open();
        click(ui().New);
        type(ui().Name, "Home");
        type(ui().Host, "home.example");
        type(ui().User, "me");
        type(ui().Password, "pw-4711-secret");
        // Ticked explicitly, because the tick starts set only where a secret store answers.
        ui().savePW->setChecked(true); // ticked already where a secret store answers
        type(ui().RemoteDir, "/var/www");
        // Local backup becomes usable only once a local directory is typed.
        QVERIFY(!ui().LocalBackup->isEnabled());
        type(ui().LocalDir, local.path());
        QVERIFY(ui().LocalBackup->isEnabled());
        ui().LocalBackup->setChecked(true);
        ui().Pages->setCurrentIndex(1);
        // The combo index is set from the ftSftp value, so the entries follow the order of those
        // values.
        ui().FTPType->setCurrentIndex(ftSftp);
        type(ui().FTPPort, "2x2");
        QCOMPARE(ui().FTPPort->text(), QStringLiteral("22")); // letters are not taken
        ui().PassiveMode->setChecked(true);
        type(ui().KeyFile, "/keys/id_ed25519");
        ui().ServerPreview->setChecked(true);
        type(ui().ServerURL, "http://home.example/");
        type(ui().ServerRoot, "/var/www");
        click(ui().Save);
        for (QAbstractButton *button :
             QList<QAbstractButton *>{ui().New, ui().Delete, ui().Duplicate, ui().Connect})
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        // The dialog's view of the saved site, compared field by field against the next run below.
        const TSite saved = m_dlg->currentSite();
        QCOMPARE(saved.LocalDir, local.path() + u'/');

        m_nextReg = m_files.reopen(*m_reg);
        QVERIFY(m_nextReg);
        open(m_nextReg.get());
        clickItem(ui().SiteListBox, "Home");
        const TSite loaded = m_dlg->currentSite();
        for (const auto &[a, b] : {std::pair{loaded.Name, saved.Name},
                                   {loaded.Host, saved.Host},
                                   {loaded.User, saved.User},
                                   {loaded.Password, saved.Password},
                                   {loaded.LocalDir, saved.LocalDir},
                                   {loaded.RemoteDir, saved.RemoteDir},
                                   {loaded.Port, saved.Port},
                                   {loaded.ServerURL, saved.ServerURL},
                                   {loaded.ServerRoot, saved.ServerRoot},
                                   {loaded.KeyFile, saved.KeyFile}})
            QCOMPARE(a, b);
        QCOMPARE(loaded.Password, QStringLiteral("pw-4711-secret"));
        QVERIFY(loaded.SavePw && loaded.LocalBackup && loaded.PassiveMode && loaded.ServerPreview);
        QCOMPARE(loaded.FTPType, quint8(ftSftp));

        // Without a session bus the password checks against the secret store are skipped; the
        // round-trip checks above have already run.
        if (!hasSessionBus())
            QSKIP("the secret store needs a session bus (scripts/run-tests)");
        QVERIFY(!SettingsFiles::contents(*m_reg).contains("pw-4711"));
        // The default "unset" is not returned, so the key exists and holds an empty value rather
        // than the password.
        QCOMPARE(m_reg->readString(SiteKey("Home"), "Password", "unset"), QString());
        QString inStore;
        QCOMPARE(m_passwords.read(PasswordStore::siteKey("Home"), &inStore),
                 PasswordStore::Result::Ok);
        QCOMPARE(inStore, QStringLiteral("pw-4711-secret"));
        // Nothing was logged, so storing the password raised no error.
        QVERIFY(m_log.isEmpty());
    }

    void renameRemovesOldKey()
    {
        seed("Old", "h.example", "u", {"/x", "/y"});
        open();
        clickItem(ui().SiteListBox, "Old");
        type(ui().Name, "Renamed");
        // Saving under a new name moves the settings and bookmarks to the new key and leaves no
        // key under the old name.
        click(ui().Save);
        QCOMPARE(m_reg->subkeys(SitesKey()), QStringList{"Renamed"});
        QCOMPARE(bookmarksStored("Renamed"), (QStringList{"/x", "/y"}));
        QCOMPARE(texts(ui().SiteListBox), QStringList{"Renamed"});
        // The list selection and the record being edited stay the same object after the rename.
        QCOMPARE(m_dlg->selectedSite(), m_dlg->currentRecord());
    }

    void duplicate()
    {
        seed("Alpha", "a.example", "ann", {"/a"});
        open();
        clickItem(ui().SiteListBox, "Alpha");
        // Kept to show that duplicating leaves the original record's name unchanged.
        const SitePtr original = m_dlg->currentRecord();
        click(ui().Duplicate);
        // The copy takes the name "Copy of " plus the original's name, and is stored with the host
        // and bookmarks it copied.
        QCOMPARE(texts(ui().SiteListBox), (QStringList{"Alpha", "Copy of Alpha"}));
        QCOMPARE(m_reg->subkeys(SitesKey()), (QStringList{"Alpha", "Copy of Alpha"}));
        QCOMPARE(bookmarksStored("Copy of Alpha"), QStringList{"/a"});
        QCOMPARE(m_reg->readString(SiteKey("Copy of Alpha"), "Host"), QStringLiteral("a.example"));
        QCOMPARE(original->Name, QStringLiteral("Alpha"));
        QCOMPARE(ui().Name->text(), QStringLiteral("Alpha")); // fields not reloaded
        // The copy is selected in the list, while the form still shows the original's fields.
        QCOMPARE(m_dlg->selectedSite()->Name, QStringLiteral("Copy of Alpha"));
        QCOMPARE(m_dlg->currentRecord(), m_dlg->selectedSite());

        // A second copy takes a free name instead of the first copy's key.
        clickItem(ui().SiteListBox, "Alpha");
        click(ui().Duplicate);
        // The name "Copy of Alpha" is taken, so the next copy gets " (2)" appended.
        QCOMPARE(m_reg->subkeys(SitesKey()),
                 (QStringList{"Alpha", "Copy of Alpha", "Copy of Alpha (2)"}));
        QCOMPARE(ui().SiteListBox->count(), 3);
    }

    void deleteSite()
    {
        seed("Gone", "g.example", "u", {"/g"});
        open();
        clickItem(ui().SiteListBox, "Gone");
        QVERIFY(ui().Delete->isEnabled());
        // Deleting the only site empties the list and returns the dialog to new-site mode.
        click(ui().Delete);
        QVERIFY(m_reg->subkeys(SitesKey()).isEmpty());
        QCOMPARE(ui().SiteListBox->count(), 0);
        QVERIFY(!ui().Delete->isEnabled());
        QVERIFY(ui().Name->text().isEmpty());
        QVERIFY(m_dlg->newSiteMode());
        QVERIFY(ui().Connect->isEnabled()); // saves the new site first
    }

    void selectSiteByHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("selected"); // empty: nothing changes
        // Rows seed the same three sites. An empty selected value means the form must keep what
        // the user typed.
        QTest::newRow("no match") << "other.example"
                                  << "";
        QTest::newRow("one match") << "one.example"
                                   << "A";
        // Both C and B use this host. C is expected even though B was seeded after it.
        QTest::newRow("two matches: the later") << "two.example"
                                                << "C";
        // Host matching is case-sensitive, so an upper-case host finds nothing.
        QTest::newRow("case counts") << "ONE.example"
                                     << "";
    }

    void selectSiteByHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, selected);
        // Each user is "user " plus the lower-cased name, and the check at the end relies on this.
        seed("C", "two.example", "user c");
        seed("A", "one.example", "user a");
        seed("B", "two.example", "user b");
        open();
        // Typed before the lookup, so a failed lookup is seen to leave the form alone.
        type(ui().User, "typed");
        m_dlg->SelectSiteByHost(host);
        if (selected.isEmpty()) {
            QVERIFY(!m_dlg->hasSelectedSite());
            QCOMPARE(ui().User->text(), QStringLiteral("typed"));
            return;
        }
        QCOMPARE(m_dlg->selectedSite()->Name, selected);
        QCOMPARE(ui().Name->text(), selected);
        QCOMPARE(ui().User->text(), QStringLiteral("user ") + selected.toLower());
        QVERIFY(!m_dlg->newSiteMode());
    }

    void bookmarks()
    {
        seed("A", "a.example", "u", {"/b", "/a"});
        seed("B", "b.example", "u");
        open();
        clickItem(ui().SiteListBox, "A");
        // The dialog shows bookmarks sorted, while the record below keeps the order they were
        // stored in.
        QCOMPARE(m_dlg->bookmarkList(), (QStringList{"/a", "/b"})); // sorted
        // Removing a path that is not present changes neither the shown list nor the record.
        m_dlg->RemoveBookmark("/not/there");
        QCOMPARE(m_dlg->bookmarkList(), (QStringList{"/a", "/b"}));
        QCOMPARE(m_dlg->currentRecord()->Bookmarks, (QStringList{"/b", "/a"}));

        // Page index 2 is the one holding the bookmark controls.
        ui().Pages->setCurrentIndex(2);
        // Add is enabled only while the edit field holds text; after adding, the field clears and
        // Add disables again.
        QVERIFY(!ui().BookmarkAdd->isEnabled());
        type(ui().BookmarkEdit, "/c");
        QVERIFY(ui().BookmarkAdd->isEnabled());
        click(ui().BookmarkAdd);
        QVERIFY(ui().BookmarkEdit->text().isEmpty());
        QVERIFY(!ui().BookmarkAdd->isEnabled());
        QCOMPARE(bookmarksStored("A"), (QStringList{"/b", "/a"})); // nothing stored yet

        // Bookmarks reach the registry only through StoreBookmarks, and then in the sorted order
        // shown.
        m_dlg->StoreBookmarks();
        QCOMPARE(bookmarksStored("A"), (QStringList{"/a", "/b", "/c"}));
        // Switching to B and back to A shows the stored list is per site and reloads with the
        // site.
        clickItem(ui().SiteListBox, "B");
        QVERIFY(m_dlg->bookmarkList().isEmpty());
        clickItem(ui().SiteListBox, "A");
        QCOMPARE(m_dlg->bookmarkList(), (QStringList{"/a", "/b", "/c"}));

        // Removing every bookmark and storing removes them for good.
        ui().Pages->setCurrentIndex(2);
        QVERIFY(!ui().BookmarkRemove->isEnabled());
        for (int i = 0; i < 3; ++i) {
            // Always clicks the first remaining entry, because each removal shortens the list.
            clickItem(ui().Bookmarks, m_dlg->bookmarkList().first());
            QVERIFY(ui().BookmarkRemove->isEnabled());
            click(ui().BookmarkRemove);
        }
        QVERIFY(!ui().BookmarkRemove->isEnabled());
        m_dlg->StoreBookmarks();
        // With no bookmarks left, storing removes the bookmarks key itself; the next run confirms
        // that none come back.
        QVERIFY(!m_reg->keyExists(BookmarksKey("A")));
        m_nextReg = m_files.reopen(*m_reg);
        open(m_nextReg.get());
        clickItem(ui().SiteListBox, "A");
        QVERIFY(m_dlg->bookmarkList().isEmpty());
    }

    void fieldsAndClosing()
    {
        seed("A", "a.example", "u");
        open();
        type(ui().User, "bob");
        // The Anonymous toggle replaces the user with "anonymous" and, when toggled off, restores
        // the name typed before it.
        ui().Anonymous->click();
        QCOMPARE(ui().User->text(), QStringLiteral("anonymous"));
        ui().Anonymous->click();
        QCOMPARE(ui().User->text(), QStringLiteral("bob"));

        // The folder dialog returns a path without a slash, and the field shows it with one
        // appended.
        m_prompter.expectFolder(m_files.path("picked"), QStringLiteral("Select a directory"));
        click(ui().LocalDirBrowse);
        QCOMPARE(ui().LocalDir->text(), m_files.path("picked/"));
        QVERIFY(ui().LocalBackup->isEnabled());
        ui().LocalBackup->setChecked(true);
        ui().LocalDir->clear();
        QVERIFY(!ui().LocalBackup->isEnabled());
        QVERIFY(ui().LocalBackup->isChecked()); // the tick stays

        ui().Pages->setCurrentIndex(1);
        type(ui().FTPPort, "21");
        // Letters and a minus sign typed after "21" are refused, so the port stays "21".
        QTest::keyClicks(ui().FTPPort, "abc-");
        QCOMPARE(ui().FTPPort->text(), QStringLiteral("21"));
        // The key file applies only to SFTP and is enabled only once that protocol is chosen.
        QVERIFY(!ui().KeyFile->isEnabled());
        ui().FTPType->setCurrentIndex(ftSftp);
        QVERIFY(ui().KeyFile->isEnabled());

        // Nothing selected: the new site would be saved first, and the save says what it lacks.
        m_prompter.expectError(QStringLiteral("Please enter a site name !"));
        click(ui().Connect);
        QVERIFY(m_dlg->isVisible());
        // The failed save stored nothing, so A is still the only site.
        QVERIFY(m_reg->subkeys(SitesKey()) == QStringList{"A"});
        clickItem(ui().SiteListBox, "A");
        // Escape rejects the dialog. Shown again with A selected, Connect accepts at once because
        // the site is already stored.
        QTest::keyClick(ui().Host, Qt::Key_Escape);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
        m_dlg->show();
        click(ui().Connect);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    }

    void exportAndImport()
    {
        {
            // Alpha is stored with a saved password and a bookmark, which the import below must
            // not disturb.
            SiteStore store(*m_reg, m_passwords);
            TSite alpha;
            alpha.Name = QStringLiteral("Alpha");
            alpha.Host = QStringLiteral("a.example");
            alpha.User = QStringLiteral("ann");
            alpha.SavePw = true;
            alpha.Password = QStringLiteral("a-pw");
            alpha.Bookmarks = {QStringLiteral("/kept")};
            store.SaveSite(alpha);
        }
        seed("Beta", "b.example", "ben");
        open();
        m_dlg->setExportImportVisible(true);
        clickItem(ui().SiteListBox, "Beta");
        // Beta is saved with savePW off, so its typed password must not reach the export.
        type(ui().Password, "typed-only"); // the user chose not to save it
        ui().savePW->setChecked(false);
        click(ui().Save);

        const QString path = m_files.path("sites.ini");
        // Export first asks for the file, then warns with the exact text, answered with Ok.
        m_prompter.expectSaveFile(path, QStringLiteral("Export all SiteManager items"));
        m_prompter.expectMessage(
            Prompter::Icon::Warning, QString(),
            path + " holds the saved passwords, only obfuscated: anyone who can read the file "
                   "can recover them. Keep it private and delete it when it is no longer needed.",
            Prompter::Ok, Prompter::Ok);
        click(ui().Export);
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        // Of the permission bits, only the owner's read and write remain set on the exported file.
        QCOMPARE(QFile::permissions(path) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
        // The entry before the last one asked is the save dialog, since the warning came last. Its
        // suggested name is sitemanager.ini.
        QCOMPARE(m_prompter.asked().at(m_prompter.asked().size() - 2).request.fileName,
                 QStringLiteral("sitemanager.ini"));
        QFile exported(path);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        QVERIFY(bytes.contains("[Alpha]") && bytes.contains("[Beta]"));
        QVERIFY(!bytes.contains("typed-only"));

        // Imported again: added under free names, the stored sites untouched.
        m_prompter.expectOpenFiles({m_files.path("sites")}); // the default extension
        click(ui().Import);
        // Imported sites whose names are taken get " (2)" appended. The stored Alpha keeps its own
        // bookmark.
        QCOMPARE(texts(ui().SiteListBox), (QStringList{"Alpha", "Alpha (2)", "Beta", "Beta (2)"}));
        QCOMPARE(bookmarksStored("Alpha"), QStringList{"/kept"});
        QCOMPARE(m_reg->subkeys(SitesKey()).size(), 4);
        clickItem(ui().SiteListBox, "Alpha (2)");
        // The copy of Alpha brings back the saved password and the ticked savePW; the copy of Beta
        // comes back without either.
        QCOMPARE(ui().Password->text(), QStringLiteral("a-pw"));
        QCOMPARE(ui().Host->text(), QStringLiteral("a.example"));
        QVERIFY(ui().savePW->isChecked());
        clickItem(ui().SiteListBox, "Beta (2)");
        QCOMPARE(ui().Password->text(), QString());
        QVERIFY(!ui().savePW->isChecked());

        // A file without sections adds nothing; cancelling does nothing.
        const QString empty = m_files.path("empty.ini");
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("; no sites\r\n");
        file.close();
        m_prompter.expectOpenFiles({empty});
        click(ui().Import);
        // An empty list stands for a cancelled open dialog; neither the empty file nor the cancel
        // adds a site.
        m_prompter.expectOpenFiles({});
        click(ui().Import);
        QCOMPARE(ui().SiteListBox->count(), 4);
    }

    void exportWithoutSites()
    {
        open();
        m_dlg->setExportImportVisible(true);
        const QString path = m_files.path("nothing.ini");
        // Only the file dialog is scripted. With no sites, export writes no file and shows no
        // warning.
        m_prompter.expectSaveFile(path);
        click(ui().Export);
        QVERIFY(!QFile::exists(path));
    }

    void bookmarkDirectoryCommand()
    {
        seed("A", "a.example", "u");
        open();
        // The commands act on the dialog and report through the same logger as the tests.
        TSiteCommands commands(*m_dlg, logger());
        commands.BookmarkDirectory("/www/new");
        // With no site selected, BookmarkDirectory does nothing and logs nothing.
        QVERIFY(m_log.isEmpty()); // no site selected
        clickItem(ui().SiteListBox, "A");
        commands.BookmarkDirectory("/www/new");
        QCOMPARE(m_dlg->bookmarkList(), QStringList{"/www/new"});
        QCOMPARE(m_dlg->currentRecord()->Bookmarks, QStringList{"/www/new"});
        // The same path in other case removes the bookmark, so matching ignores case. The log
        // keeps the case as passed.
        commands.BookmarkDirectory("/WWW/New");
        QVERIFY(m_dlg->bookmarkList().isEmpty());
        QVERIFY(m_dlg->currentRecord()->Bookmarks.isEmpty());
        QCOMPARE(m_log, (QStringList{"0 Added /www/new to the directory bookmarks",
                                     "0 Removed /WWW/New from the directory bookmarks"}));
    }

    void openAndAddCommands()
    {
        seed("A", "a.example", "ann");
        open();
        // Hidden so that the scripted runner, not the test, decides when the dialog is shown.
        m_dlg->hide();
        TSiteCommands commands(*m_dlg, logger());
        ScriptedDialogRunner dialogs;
        commands.setDialogRunner(&dialogs);
        QSignalSpy chosen(&commands, &TSiteCommands::connectChosen);
        QFont font(m_dlg->font());
        font.setPointSize(17);

        // Each expect scripts what happens while the runner shows the named dialog. Opened through
        // the commands, the dialog shows Export and Import.
        dialogs.expect(QStringLiteral("TSiteManager"), [this](QDialog &) {
            QVERIFY(ui().Export->isVisible() && ui().Import->isVisible());
            clickItem(ui().SiteListBox, "A");
            type(ui().Password, "typed");
            click(ui().Connect);
        });
        // OpenSiteManager applies the given font and, after Connect, emits connectChosen once with
        // host, user and the password as typed.
        QVERIFY(commands.OpenSiteManager(font));
        QCOMPARE(m_dlg->font().pointSize(), 17);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0), (QVariantList{"a.example", "ann", "typed"}));

        // Protocol and savePW are changed beforehand, so the check below shows that adding a
        // connection resets the form to the new-site defaults.
        ui().FTPType->setCurrentIndex(ftFtps);
        ui().savePW->setChecked(false);
        dialogs.expect(QStringLiteral("TSiteManager"), [this](QDialog &) {
            QVERIFY(!m_dlg->hasSelectedSite());
            QVERIFY(m_dlg->newSiteMode());
            QVERIFY(ui().Name->text().isEmpty());
            QCOMPARE(ui().Host->text(), QStringLiteral("b.example"));
            QCOMPARE(ui().User->text(), QStringLiteral("bob"));
            QCOMPARE(ui().Password->text(), QStringLiteral("pw"));
            QCOMPARE(ui().LocalDir->text(), QStringLiteral("/home/bob/"));
            QCOMPARE(ui().RemoteDir->text(), QStringLiteral("/srv"));
            QCOMPARE(ui().savePW->isChecked(), m_passwords.hasStore());
            QCOMPARE(ui().FTPType->currentIndex(), int(ftStandard));
            QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        });
        // Escape makes AddToSiteManager return false without emitting connectChosen.
        QVERIFY(!commands.AddToSiteManager("b.example", "bob", "pw", "/home/bob/", "/srv", font));
        QCOMPARE(chosen.size(), 1);
        QVERIFY2(dialogs.verifyDone(), dialogs.failures());
        // ShowAtStartup is true only for the combination (true, false).
        QVERIFY(TSiteCommands::ShowAtStartup(true, false));
        QVERIFY(!TSiteCommands::ShowAtStartup(true, true));
        QVERIFY(!TSiteCommands::ShowAtStartup(false, false));
    }

    // Forgetting a trust decision removes exactly the entries of the host and port in the
    // fields, in the store of the site's protocol, after a question; nothing else.
    void forgetTrustedPeer_data()
    {
        // An empty port with SFTP stands for port 22; the effective port appears in the question
        // and selects the line to drop.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("effectivePort");
        QTest::newRow("sftp host key") << int(ftSftp) << "2222"
                                       << "host key" << 2222;
        QTest::newRow("sftp default port") << int(ftSftp) << ""
                                           << "host key" << 22;
        QTest::newRow("ftps certificate") << int(ftFtps) << "990"
                                          << "certificate" << 990;
    }

    void forgetTrustedPeer()
    {
        QFETCH(int, type);
        QFETCH(QString, port);
        QFETCH(QString, what);
        QFETCH(int, effectivePort);
        QTemporaryDir dir;
        const QString knownHosts = dir.filePath(QStringLiteral("known_hosts"));
        const QString certificates = dir.filePath(QStringLiteral("certificates"));
        // Host keys for a non-default port use the "[host]:port" form, while port 22 uses the bare
        // host; a third line names another host. Certificates are listed as "host:port".
        const QByteArray hostLines = "[127.0.0.1]:2222 ssh-ed25519 AAAA\n"
                                     "127.0.0.1 ssh-ed25519 BBBB\n"
                                     "[other.example]:2222 ssh-ed25519 CCCC\n";
        const QByteArray certificateLines = "127.0.0.1:990 AA:BB sha256//x=\n"
                                            "127.0.0.1:21 CC:DD sha256//y=\n";
        const auto write = [](const QString &file, const QByteArray &bytes) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const auto read = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QVERIFY(write(knownHosts, hostLines) && write(certificates, certificateLines));

        // Both trust files are supplied through callables that return this test's temporary paths.
        open().setTrustFiles({[&] { return knownHosts; }, [&] { return certificates; }});
        ui().FTPType->setCurrentIndex(ftStandard);
        // Standard FTP has no trust store, so the button is disabled until SFTP or FTPS is chosen.
        QVERIFY(!ui().ForgetTrust->isEnabled());
        ui().FTPType->setCurrentIndex(type);
        QVERIFY(ui().ForgetTrust->isEnabled());
        ui().Host->setText(QStringLiteral("127.0.0.1"));
        ui().FTPPort->setText(port);
        const QString question = QStringLiteral("Forget the trusted %1 of 127.0.0.1 (port %2)?\n"
                                                "The next connection asks again before it "
                                                "trusts the server.")
                                     .arg(what)
                                     .arg(effectivePort);
        // Answering No must leave both files byte for byte unchanged.
        m_prompter.expectQuestion(question, Prompter::No);
        ui().ForgetTrust->click();
        QCOMPARE(read(knownHosts), hostLines);
        QCOMPARE(read(certificates), certificateLines);

        m_prompter.expectQuestion(question, Prompter::Yes);
        ui().ForgetTrust->click();
        QByteArrayList hosts = hostLines.split('\n');
        QByteArrayList certs = certificateLines.split('\n');
        if (type == ftFtps)
            certs.removeAt(0);
        else
            hosts.removeAt(effectivePort == 22 ? 1 : 0);
        QCOMPARE(read(knownHosts), hosts.join('\n'));
        QCOMPARE(read(certificates), certs.join('\n'));

        // Asked again, nothing is left to forget, and the user is told.
        m_prompter.expectQuestion(question, Prompter::Yes);
        m_prompter.expectInformation(QStringLiteral("No %1 of 127.0.0.1 (port %2) was trusted.")
                                         .arg(what)
                                         .arg(effectivePort));
        ui().ForgetTrust->click();
    }

    // The hosts of ~/.ssh/config complete the Host field, and an SFTP site shows what it takes
    // from there: only what its own fields leave empty.
    void sshConfigHostsAndWhatASiteInherits()
    {
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral(".ssh"))));
        QFile config(m_home.filePath(QStringLiteral(".ssh/config")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The web alias sets host, port, user, key and jump host; gate is listed together with a
        // pattern and sets only a user.
        config.write("Host web\n  HostName www.example.org\n  Port 2222\n  User anna\n"
                     "  IdentityFile ~/.ssh/id_web\n  ProxyJump gate\nHost gate *.example.org\n"
                     "  User gatekeeper\n");
        config.close();
        open();
        QCompleter *completer = ui().Host->completer();
        QVERIFY(completer);
        completer->setCompletionPrefix(QStringLiteral("w"));
        // The completer offers the config's host aliases, so the prefix "w" completes to "web".
        QCOMPARE(completer->currentCompletion(), QStringLiteral("web"));

        ui().Pages->setCurrentIndex(0);
        ui().Host->setText(QStringLiteral("web"));
        QVERIFY(!ui().SshInherits->isVisible()); // a standard FTP site
        ui().FTPType->setCurrentIndex(ftSftp);
        QVERIFY(ui().SshInherits->isVisible());
        // The label lists what the site takes from the config, with "~" in the key expanded from
        // HOME.
        QCOMPARE(ui().SshInherits->text(),
                 QStringLiteral("From ~/.ssh/config: host www.example.org, port 2222, user anna, "
                                "key %1/.ssh/id_web, through gate")
                     .arg(m_home.path()));
        // Filling User and Port drops both from the label, even though port 22 is explicit.
        type(ui().User, QStringLiteral("bob"));
        ui().FTPPort->setText(QStringLiteral("22"));
        QCOMPARE(ui().SshInherits->text(),
                 QStringLiteral("From ~/.ssh/config: host www.example.org, key %1/.ssh/id_web, "
                                "through gate")
                     .arg(m_home.path()));
        // A host with no entry in the config hides the label.
        ui().Host->setText(QStringLiteral("elsewhere.org"));
        QVERIFY(!ui().SshInherits->isVisible());
        // Removed because m_home is shared by every test function, so later tests would otherwise
        // read this config.
        QVERIFY(QFile::remove(config.fileName()));
    }
};

QTEST_MAIN(TstSiteManager)
#include "tst_sitemanager.moc"
