// The proxy password where no secret store answers (this test runs with an unreachable
// session bus): kept obfuscated like a site password, an older value in the clear moved there
// rather than lost, and credentials typed into the address moved out of it.
#include "app/appsettings.h"
#include "app/optiondlg.h"
#include "common/registry.h"
#include "scriptedprompter.h"
#include "sites/passwordstore.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestProxySecrets : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;

    QString newFile() { return m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_files)); }
    static QByteArray contents(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static QString plain(Registry &registry)
    {
        return registry.readString(SettingsKeys::Root, QStringLiteral("ProxyPassword"));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void keptObfuscatedWithoutStore()
    {
        const QString file = newFile();
        PasswordStore store(QStringLiteral("QuarnetixTest"));
        {
            Registry registry(file);
            registry.writeString(SettingsKeys::Root, QStringLiteral("ProxyUser"),
                                 QStringLiteral("pat"));
            ScriptedPrompter prompter;
            TOptionDlg dialog(registry, prompter, &store);
            dialog.proxyPasswordEdit()->setText(QStringLiteral("proxy-secret-42"));
        }
        QVERIFY(!store.isAvailable());
        QVERIFY(!contents(file).contains("proxy-secret-42"));
        Registry registry(file);
        QCOMPARE(plain(registry), QString());
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, &store);
        QCOMPARE(dialog.ProxyPassword(), QStringLiteral("proxy-secret-42"));
    }

    // The store did not take the older value: it is kept in use, obfuscated from then on.
    void legacyValueKeptWhenStoreRefuses()
    {
        const QString file = newFile();
        PasswordStore store(QStringLiteral("QuarnetixTest"));
        {
            Registry registry(file);
            registry.writeString(SettingsKeys::Root, QStringLiteral("ProxyUser"),
                                 QStringLiteral("pat"));
            registry.writeString(SettingsKeys::Root, QStringLiteral("ProxyPassword"),
                                 QStringLiteral("old secret"));
            ScriptedPrompter prompter;
            TOptionDlg dialog(registry, prompter, &store);
            QCOMPARE(dialog.ProxyPassword(), QStringLiteral("old secret"));
        }
        QVERIFY(!contents(file).contains("old secret"));
        Registry registry(file);
        ScriptedPrompter prompter;
        TOptionDlg dialog(registry, prompter, &store);
        QCOMPARE(dialog.ProxyPassword(), QStringLiteral("old secret"));
    }

    void credentialsInTheAddress()
    {
        const QString file = newFile();
        PasswordStore store(QStringLiteral("QuarnetixTest"));
        MainWindowSettings copies;
        {
            Registry registry(file);
            ScriptedPrompter prompter;
            TOptionDlg dialog(registry, prompter, &store);
            copies.TimeoutSeconds = 60;
            dialog.FillFromMainWindow(copies);
            dialog.proxyGroup()->setChecked(true);
            dialog.proxyEdit()->setText(QStringLiteral("http://pat:s3cr%40t@proxy.example"));
            dialog.findChild<QLineEdit *>(QStringLiteral("edProxyPort"))
                ->setText(QStringLiteral("3128"));
            QVERIFY(dialog.TakeOver(copies));
            QCOMPARE(copies.Proxy, QStringLiteral("http://proxy.example"));
            QCOMPARE(dialog.ProxyUser(), QStringLiteral("pat"));
            QCOMPARE(dialog.ProxyPassword(), QStringLiteral("s3cr@t"));
            AppSettings(registry).SaveSettings(copies, dialog, nullptr, {});
        }
        QVERIFY(!contents(file).contains("s3cr"));

        // An address saved with them by an older installation loses them on reading.
        Registry registry(file);
        registry.writeString(SettingsKeys::Root, QStringLiteral("Proxy"),
                             QStringLiteral("old:pw-in-address@proxy.example"));
        MainWindowSettings restarted;
        AppSettings(registry).LoadSettings(restarted, nullptr, nullptr);
        QCOMPARE(restarted.Proxy, QStringLiteral("proxy.example"));
    }
};

QTEST_MAIN(TestProxySecrets)
#include "tst_proxysecrets.moc"
