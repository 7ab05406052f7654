// Without a secret store (this test runs with an unreachable session bus) a saved password
// stays in the registry, scrambled, survives a restart byte for byte, and the log says
// once that it is only obfuscated.
#include "scriptedprompter.h"
#include "sites/sitemanager.h"
#include "sites/sitestore.h"
#include "sitetestsupport.h"

#include <QCheckBox>
#include <QStandardPaths>
#include <QtTest>

class TstPasswordFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void scrambledInRegistry()
    {
        SettingsFiles files;
        QStringList log;
        const SiteLogFunction logger = [&log](const QString &text, int code) {
            log.append(QStringLiteral("%1 %2").arg(code).arg(text));
        };
        PasswordStore passwords(testService);
        const QString password = passwordWithLineBreaks(DefaultPasswordKey()) + u'\u00e9';
        QVERIFY(password.size() > 1);

        Registry reg(files.newFile());
        {
            SiteStore store(reg, passwords, logger);
            for (const QString &name : {QStringLiteral("one"), QStringLiteral("two")}) {
                TSite site;
                site.Name = name;
                site.Host = QStringLiteral("h");
                site.SavePw = true;
                site.Password = password;
                store.SaveSite(site);
            }
        }
        QVERIFY(!passwords.isAvailable());
        const QString stored = reg.readString(SiteKey("one"), "Password");
        QCOMPARE(stored, ScrambledToText(ScramblePassword(PasswordBytes(password),
                                                          DefaultPasswordKey(), true)));
        QVERIFY(!SettingsFiles::contents(reg).contains(password.toUtf8()));

        auto next = files.reopen(reg);
        SiteStore store(*next, passwords, logger);
        const std::vector<SitePtr> sites = store.LoadAllSites();
        QCOMPARE(sites.size(), size_t(2));
        for (const SitePtr &site : sites)
            QCOMPARE(site->Password, password);
        QCOMPARE(next->readString(SiteKey("two"), "Password"), stored); // still there
        QCOMPARE(log, QStringList{QStringLiteral("999 ") + SiteStore::fallbackNote()});
    }

    // Without a store a new site does not save its password unless the user ticks the box,
    // and the first tick says plainly what that means.
    void savePasswordUntickedAndWarned()
    {
        SettingsFiles files;
        Registry reg(files.newFile());
        PasswordStore passwords(testService);
        ScriptedPrompter prompter;
        TSiteManager dialog(reg, passwords, prompter);
        dialog.show();
        QCheckBox *save = dialog.findChild<QCheckBox *>(QStringLiteral("savePW"));
        QVERIFY(save);
        QVERIFY(!save->isChecked());
        save->setChecked(true);
        dialog.NewClick();
        QVERIFY(!save->isChecked());

        prompter.expectMessage(Prompter::Icon::Warning, QString(),
                               "No secret store is available on this system. A saved password "
                               "is kept in the settings file, only obfuscated: anyone who can "
                               "read that file can recover it.",
                               Prompter::Ok, Prompter::Ok);
        save->click();
        QVERIFY(save->isChecked());
        save->click();
        save->click(); // once per run
        QVERIFY(save->isChecked());
        QVERIFY2(prompter.verifyDone(), prompter.failures());
    }
};

QTEST_MAIN(TstPasswordFallback)
#include "tst_passwordfallback.moc"
