// The Options dialog: OK takes the FTP page over into the main window's copies, Cancel keeps
// what the features read directly and nothing else, number checks, the proxy group toggle,
// deleting the server history and the proxy password in the secret store.

#include "app/appsettings.h"
#include "app/optiondlg.h"
#include "common/registry.h"
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"
#include "sites/passwordstore.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

// Looks a push button up by its object name anywhere among the dialog's children, so the tests can
// press "btnOK" and "btnCancel"; a wrong name gives a null pointer.
QPushButton *button(TOptionDlg &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Runs the Options command; `inside` acts on the shown dialog and ends it.
bool execute(TOptionDlg &dialog, MainWindowSettings &copies, std::function<void()> inside)
{
    // The runner stands in for the modal loop: when the dialog named "OptionDlg" is shown, it runs
    // `inside`, which must close the dialog itself, or Execute never returns.
    ScriptedDialogRunner runner;
    runner.expect(QStringLiteral("OptionDlg"), [&](QDialog &) { inside(); });
    dialog.setDialogRunner(&runner);
    const bool accepted = dialog.Execute(copies);
    // Detach the runner before it goes out of scope at the end of this function, so the dialog
    // keeps no pointer to a destroyed runner.
    dialog.setDialogRunner(nullptr);
    // True only when the dialog was accepted and the runner also reports that its expected dialog
    // really came up.
    return accepted && runner.verifyDone();
}

// Fixed baseline copies, with the proxy off and every number distinct, so each field the dialog
// shows or writes back can be told apart; the cancel test builds them a second time to compare
// against.
MainWindowSettings someCopies()
{
    MainWindowSettings copies;
    copies.FtpPort = 2121;
    copies.UseProxy = false;
    copies.Proxy = QStringLiteral("old.proxy");
    copies.ProxyPort = 8080;
    copies.TimeoutSeconds = 30;
    return copies;
}

} // namespace

class TestOptionDlg : public QObject
{
    Q_OBJECT

private:
    // Each test gets its own settings file in this directory: the prefix increment in
    // newSettingsFile names them o1.conf, o2.conf and so on, so no test sees another's settings.
    QTemporaryDir m_dir;
    int m_files = 0;
    QString newSettingsFile() { return m_dir.filePath(QStringLiteral("o%1.conf").arg(++m_files)); }

private slots:
    void initTestCase()
    {
        // Qt's test mode points the standard locations at test folders, so the user's real
        // settings are not touched.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void captionsAndPages()
    {
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quarnetix Options"));
        QCOMPARE(dialog.pages()->count(), 3);
        QCOMPARE(dialog.pages()->tabText(0), QStringLiteral("&General"));
        QCOMPARE(dialog.pages()->tabText(1), QStringLiteral("&FTP"));
        QCOMPARE(dialog.pages()->tabText(2), QStringLiteral("&Advanced"));
        QCOMPARE(dialog.hiddenFilesBox()->text(),
                 QStringLiteral("Show hidden files/folders in Explorer"));
        QCOMPARE(dialog.serverRepliesBox()->text(), QStringLiteral("Show server replies"));
        QCOMPARE(dialog.updateBox()->text(),
                 QStringLiteral("Check for updates when launching Quarnetix"));
        QCOMPARE(dialog.deleteHistoryButton()->text(), QStringLiteral("Delete FTP server history"));
        // OK is the default button, so Enter in a field accepts the dialog.
        QVERIFY(button(dialog, "btnOK")->isDefault());

        // Screenshots are only taken when this variable is set, one PNG per page, named
        // options-0.png to options-2.png.
        const QString dir = qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            dialog.show();
            for (int page = 0; page < dialog.pages()->count(); ++page) {
                dialog.pages()->setCurrentIndex(page);
                dialog.grab().save(QStringLiteral("%1/options-%2.png").arg(dir).arg(page));
            }
        }
    }

    void okTakesTheFtpPageOver()
    {
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        // Empty the extension text before the dialog runs, so OK has to put the default list back.
        dialog.binaryFilesEdit()->setPlainText(QString());
        MainWindowSettings copies = someCopies();
        const bool ok = execute(dialog, copies, [&] {
            QCOMPARE(dialog.pages()->currentIndex(), 0); // the General page first
            // These fields are filled from the copies before the dialog is shown, for example
            // FtpPort 2121 becomes "2121".
            QCOMPARE(dialog.portEdit()->text(), QStringLiteral("2121"));
            QCOMPARE(dialog.proxyPortEdit()->text(), QStringLiteral("8080"));
            QCOMPARE(dialog.timeOutEdit()->text(), QStringLiteral("30"));
            // UseProxy is false in the copies, so the proxy group starts unchecked and its fields
            // stay disabled until the group is checked.
            QVERIFY(!dialog.proxyEdit()->isEnabled());
            dialog.proxyGroup()->setChecked(true);
            QVERIFY(dialog.proxyEdit()->isEnabled());
            dialog.proxyEdit()->setText(QStringLiteral("new.proxy"));
            dialog.proxyPortEdit()->setText(QStringLiteral("3128"));
            dialog.portEdit()->setText(QStringLiteral("990"));
            dialog.timeOutEdit()->setText(QStringLiteral("15"));
            button(dialog, "btnOK")->click();
        });
        QVERIFY(ok);
        QCOMPARE(copies.UseProxy, true);
        QCOMPARE(copies.Proxy, QStringLiteral("new.proxy"));
        QCOMPARE(copies.ProxyPort, 3128);
        // FtpPort is a quint16, so the expected value is cast to match the type QCOMPARE checks.
        QCOMPARE(copies.FtpPort, quint16(990));
        QCOMPARE(copies.TimeoutSeconds, 15);
        // An emptied extension text gets the default list back.
        QCOMPARE(dialog.BinaryFiles(), DefaultBinaryFiles);
        // The copies get the default text split into its separate extensions.
        QCOMPARE(copies.BinaryExtensions.size(), 22);
        QVERIFY(prompter.verifyDone());
    }

    void cancelKeepsOnlyWhatFeaturesReadDirectly_data()
    {
        // Escape and the Cancel button must both reject the dialog in the same way.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelKeepsOnlyWhatFeaturesReadDirectly()
    {
        QFETCH(bool, escape);
        const QString file = newSettingsFile();
        Registry registry(file);
        ScriptedPrompter prompter;
        // Held by pointer so it can be destroyed before the settings file is opened a second time
        // below.
        auto dialog = std::make_unique<TOptionDlg>(registry, prompter, nullptr);
        MainWindowSettings copies = someCopies();
        const bool ok = execute(*dialog, copies, [&] {
            dialog->trayBox()->setChecked(true);
            dialog->teamDevBox()->setChecked(true);
            dialog->hiddenFilesBox()->setChecked(true);
            dialog->binaryFilesEdit()->setPlainText(QStringLiteral("ISO"));
            dialog->idleEdit()->setText(QStringLiteral("300"));
            dialog->proxyGroup()->setChecked(true);
            dialog->proxyEdit()->setText(QStringLiteral("cancelled.proxy"));
            dialog->proxyPortEdit()->setText(QStringLiteral("1"));
            dialog->proxyUserEdit()->setText(QStringLiteral("kept"));
            dialog->proxyPasswordEdit()->setText(QStringLiteral("kept too"));
            dialog->portEdit()->setText(QStringLiteral("1"));
            dialog->timeOutEdit()->setText(QStringLiteral("1"));
            // The update box is switched off, so a kept edit shows up as false.
            dialog->updateBox()->setChecked(false);
            if (escape)
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
            else
                button(*dialog, "btnCancel")->click();
        });
        // A rejected dialog makes execute return false.
        QVERIFY(!ok);
        // The main window's copies are untouched.
        const MainWindowSettings before = someCopies();
        QCOMPARE(copies.FtpPort, before.FtpPort);
        QCOMPARE(copies.UseProxy, before.UseProxy);
        QCOMPARE(copies.Proxy, before.Proxy);
        QCOMPARE(copies.ProxyPort, before.ProxyPort);
        QCOMPARE(copies.TimeoutSeconds, before.TimeoutSeconds);
        // What the features read from the dialog keeps the edits.
        QCOMPARE(dialog->TrayIcon(), true);
        QCOMPARE(dialog->TeamDev(), true);
        QCOMPARE(dialog->HiddenFiles(), true);
        QCOMPARE(dialog->BinaryFiles(), QStringLiteral("ISO"));
        QCOMPARE(dialog->IdleSeconds(), 300);
        QCOMPARE(dialog->ProxyUser(), QStringLiteral("kept"));
        QCOMPARE(dialog->ProxyPassword(), QStringLiteral("kept too"));
        QCOMPARE(dialog->UpdateMode(), false);
        // The connection fields show the values in force again, so program end does not
        // store the cancelled proxy.
        QCOMPARE(dialog->proxyGroup()->isChecked(), false);
        QCOMPARE(dialog->proxyEdit()->text(), QStringLiteral("old.proxy"));
        QCOMPARE(dialog->portEdit()->text(), QStringLiteral("2121"));

        // Save as at program end, then reload into fresh settings: the proxy must still be the old
        // one, while ProxyUser and TeamDev come back as edited.
        AppSettings(registry).SaveSettings(copies, *dialog, nullptr, {});
        // Destroy the dialog before the same file is opened again.
        dialog.reset();
        Registry reread(file);
        MainWindowSettings restarted;
        // A default-built struct, so every value checked below comes from the file.
        AppSettings(reread).LoadSettings(restarted, nullptr, nullptr);
        QCOMPARE(restarted.UseProxy, false);
        QCOMPARE(restarted.Proxy, QStringLiteral("old.proxy"));
        QCOMPARE(restarted.ProxyPort, 8080);
        QCOMPARE(reread.readString(SettingsKeys::Root, QStringLiteral("ProxyUser")),
                 QStringLiteral("kept"));
        QCOMPARE(reread.readBool(SettingsKeys::Misc, QStringLiteral("TeamDev")), true);
        // Without a secret store the password is not written anywhere.
        QCOMPARE(reread.readString(SettingsKeys::Root, QStringLiteral("ProxyPassword")), QString());
    }

    void badNumberStopsOkAndTakesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // 70000 is above 65535, the largest quint16 port; the other rows are empty text, letters,
        // a negative number and a word.
        QTest::newRow("port too big") << "edPort"
                                      << "70000";
        QTest::newRow("port empty") << "edPort"
                                    << "";
        QTest::newRow("proxy port") << "edProxyPort"
                                    << "x1";
        QTest::newRow("time out") << "edTimeOut"
                                  << "-3";
        QTest::newRow("idle") << "edIdle"
                              << "soon";
    }

    void badNumberStopsOkAndTakesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        // The prompter expects the bad text quoted in the error, for example "\"70000\" is not a
        // valid number." for the first row.
        prompter.setTitle(QStringLiteral("Quarnetix 9.9"));
        prompter.expectError(QStringLiteral("\"%1\" is not a valid number.").arg(text));
        TOptionDlg dialog(registry, prompter, nullptr);
        MainWindowSettings copies = someCopies();
        bool stayedOpen = false;
        const bool ok = execute(dialog, copies, [&] {
            // Turn the proxy on and edit it first, so the test shows that a refused OK takes
            // nothing over, not even the fields that were valid.
            dialog.proxyGroup()->setChecked(true);
            dialog.proxyEdit()->setText(QStringLiteral("new.proxy"));
            dialog.findChild<QLineEdit *>(field)->setText(text);
            button(dialog, "btnOK")->click();
            // Read right after OK: still visible means the bad number kept the dialog open.
            stayedOpen = dialog.isVisible();
            // Cancel then closes it, so Execute returns and the copies can be checked.
            button(dialog, "btnCancel")->click();
        });
        QVERIFY(!ok);
        QVERIFY(stayedOpen);
        QCOMPARE(copies.UseProxy, false);
        QCOMPARE(copies.Proxy, QStringLiteral("old.proxy"));
        QVERIFY2(prompter.verifyDone(), prompter.failures());
    }

    void proxyOffKeepsTheProxyCopies()
    {
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        MainWindowSettings copies = someCopies();
        // The group starts checked, so unchecking it is a real change.
        copies.UseProxy = true;
        execute(dialog, copies, [&] {
            dialog.proxyEdit()->setText(QStringLiteral("typed.proxy"));
            dialog.proxyGroup()->setChecked(false);
            button(dialog, "btnOK")->click();
        });
        // With the proxy off, OK clears UseProxy but keeps the old proxy address instead of the
        // typed one.
        QCOMPARE(copies.UseProxy, false);
        QCOMPARE(copies.Proxy, QStringLiteral("old.proxy"));
    }

    void clickOnTheProxyGroupToggles()
    {
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, nullptr);
        // Open the FTP page, so the proxy group is on screen and can receive a real mouse click.
        dialog.pages()->setCurrentIndex(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QGroupBox *group = dialog.proxyGroup();
        // A point three pixels inside the group's bottom-right corner; the next check proves no
        // child widget covers it, so the click lands on the group itself.
        const QPoint empty(group->width() - 3, group->height() - 3);
        QVERIFY(!group->childAt(empty));
        QTest::mouseClick(group, Qt::LeftButton, {}, empty);
        QVERIFY(group->isChecked());
        // The proxy fields follow the group's checked state both ways.
        QVERIFY(dialog.proxyUserEdit()->isEnabled());
        QTest::mouseClick(group, Qt::LeftButton, {}, empty);
        QVERIFY(!group->isChecked());
        QVERIFY(!dialog.proxyUserEdit()->isEnabled());
    }

    void deleteServerHistoryAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("deleted");
        // Ok leads to one serverHistoryDeleted signal; Cancel leads to none.
        QTest::newRow("ok") << int(Prompter::Ok) << 1;
        QTest::newRow("cancel") << int(Prompter::Cancel) << 0;
    }

    void deleteServerHistoryAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, deleted);
        Registry registry(newSettingsFile());
        ScriptedPrompter prompter;
        // The prompter checks the question's icon, title, text and buttons, then gives back the
        // answer from the data row.
        prompter.expectMessage(Prompter::Icon::Question, QStringLiteral("Quarnetix"),
                               QStringLiteral("Are you sure you want to delete the FTP server "
                                              "history ?"),
                               Prompter::Buttons(Prompter::Ok) | Prompter::Cancel,
                               Prompter::Button(answer));
        TOptionDlg dialog(registry, prompter, nullptr);
        // Counts the signal, so the test shows whether the history was really deleted.
        QSignalSpy spy(&dialog, &TOptionDlg::serverHistoryDeleted);
        dialog.deleteHistoryButton()->click();
        QCOMPARE(spy.count(), deleted);
        QVERIFY2(prompter.verifyDone(), prompter.failures());
    }

    // Needs a secret service (scripts/run-tests starts one); skipped without.
    void proxyPasswordLivesInTheSecretStore()
    {
        // A new service name on every run, so entries from earlier runs or other tests cannot mix
        // in.
        PasswordStore store(QStringLiteral("QuarnetixTest-") + QUuid::createUuid().toString(),
                            10000);
        QString probe;
        // A probe read tells whether a secret store is reachable here; if it is not, the test is
        // skipped.
        if (store.read(QStringLiteral("probe"), &probe) == PasswordStore::Result::Unavailable)
            QSKIP("no secret store on this desktop");

        const QString file = newSettingsFile();
        {
            // The first registry and dialog live only in this block, so they are destroyed before
            // the file and the store are checked.
            Registry registry(file);
            // A password left in the clear by an older installation moves into the store.
            registry.writeString(SettingsKeys::Root, QStringLiteral("ProxyUser"),
                                 QStringLiteral("pat"));
            registry.writeString(SettingsKeys::Root, QStringLiteral("ProxyPassword"),
                                 QStringLiteral("old secret"));
            ScriptedPrompter prompter;
            TOptionDlg dialog(registry, prompter, &store);
            // Built with a store, the dialog reads the password left in the clear and removes it
            // from the settings file.
            QCOMPARE(dialog.ProxyPassword(), QStringLiteral("old secret"));
            QCOMPARE(registry.readString(SettingsKeys::Root, QStringLiteral("ProxyPassword")),
                     QString());
            // Set a new password; after the dialog is destroyed it is found in the store under
            // "proxy", not in the file.
            dialog.proxyPasswordEdit()->setText(QStringLiteral("new secret"));
        }
        Registry registry(file);
        QCOMPARE(registry.readString(SettingsKeys::Root, QStringLiteral("ProxyPassword")),
                 QString());
        QString stored;
        QCOMPARE(store.read(QStringLiteral("proxy"), &stored), PasswordStore::Result::Ok);
        QCOMPARE(stored, QStringLiteral("new secret"));
        {
            ScriptedPrompter prompter;
            TOptionDlg dialog(registry, prompter, &store);
            QCOMPARE(dialog.ProxyPassword(), QStringLiteral("new secret"));
            // Clearing the field removes the entry from the store once the dialog is destroyed, so
            // the read below finds nothing.
            dialog.proxyPasswordEdit()->clear();
        }
        QCOMPARE(store.read(QStringLiteral("proxy"), &stored), PasswordStore::Result::NotFound);
    }
};

// Creates the application and runs the private slots in order, with initTestCase first.
QTEST_MAIN(TestOptionDlg)
#include "tst_optiondlg.moc"
