// The OpenSSH client configuration read for one host as ssh reads it.
#include "ftp/sftp/sshconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// HOME is pointed at a temporary directory, and the .ssh files are written there once. So "~" and
// "%d" in the config expand into that directory, and every row reads the same files.
class TestSshConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString ssh() const { return m_home.path() + QStringLiteral("/.ssh"); }

    // Parent folders are created first so that names like "conf.d/a.conf" work. A failing QVERIFY
    // here returns only from this helper, so the failure is recorded but the caller goes on
    // writing.
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(ssh() + u'/' + name);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME is set before anything is resolved. The config's "~" and "%d" then refer to the
        // temporary path, which resolve() later turns back into "~".
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // The first value of a key wins: Port 2222 beats the later 9999, and User anna beats "User
        // default". IdentityFile and UserKnownHostsFile collect every value. No row gets Port 1,
        // so the "Match exec" block is never applied.
        write(QStringLiteral("config"), "# the user's hosts\n"
                                        "Include conf.d/*.conf\n"
                                        "Host web\n"
                                        "    HostName 127.0.0.1\n"
                                        "    Port 2222\n"
                                        "    User anna\n"
                                        "    IdentityFile ~/.ssh/id_web\n"
                                        "    IdentityFile \"%d/.ssh/id %h\"\n"
                                        "    IdentitiesOnly yes\n"
                                        "    UserKnownHostsFile ~/.ssh/hosts_a ~/.ssh/hosts_b\n"
                                        "    Port 9999\n"
                                        "Host *.example.org !bad.example.org\n"
                                        "    User=bob\n"
                                        "    ProxyJump jump1,anna@jump2:2200\n"
                                        "    IdentityAgent ~/.ssh/agent.sock\n"
                                        "Match host 10.*\n"
                                        "    Port 2200\n"
                                        "Match exec \"true\"\n"
                                        "    Port 1\n"
                                        "Host *\n"
                                        "    ServerAliveInterval 30\n"
                                        "    ConnectTimeout 7\n"
                                        "    StrictHostKeyChecking yes\n"
                                        "    User default\n");
        write(QStringLiteral("conf.d/a.conf"), "Host inc\n  HostName 10.0.0.5\n");
        // Only names ending in ".conf" are included, so "inc" must resolve to the HostName in
        // a.conf and never to this one.
        write(QStringLiteral("conf.d/b.txt"), "Host inc\n  HostName 10.9.9.9\n");
    }

    // Each expected value is eleven fields joined by "|". An empty field or a 0 means the config
    // gave that host no value.
    void resolve_data()
    {
        QTest::addColumn<QString>("host");
        // "hostName|port|user|identityFiles|identitiesOnly|agent|jumps|alive|timeout|known|strict"
        QTest::addColumn<QString>("expected");
        QTest::newRow("alias") << "web"
                               << "127.0.0.1|2222|anna|~/.ssh/id_web,~/.ssh/id 127.0.0.1|1||"
                                  "|30|7|~/.ssh/hosts_a,~/.ssh/hosts_b|yes";
        QTest::newRow("pattern") << "a.example.org"
                                 << "|0|bob||0|~/.ssh/agent.sock|jump1,anna@jump2:2200|30|7||yes";
        // This name matches "*.example.org", but the "!" pattern on the same line rejects the
        // whole block. User therefore falls through to "default" from "Host *", and no agent or
        // jumps are set.
        QTest::newRow("negated pattern") << "bad.example.org"
                                         << "|0|default||0|||30|7||yes";
        QTest::newRow("include and match") << "inc"
                                           << "10.0.0.5|2200|default||0|||30|7||yes";
        // Host patterns ignore case, so "WEB" gets everything "web" gets.
        QTest::newRow("case of names") << "WEB"
                                       << "127.0.0.1|2222|anna|~/.ssh/id_web,~/.ssh/id "
                                          "127.0.0.1|1|||30|7|~/.ssh/hosts_a,~/.ssh/hosts_b|yes";
    }

    void resolve()
    {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        const SshHostConfig c = SshConfig::resolve(host, ssh());
        // Flattening every field into one string makes a failing row print all fields at once.
        // Numbers and the bool print as digits. The temporary home path becomes "~" so the
        // expected strings do not depend on where the directory lives.
        const QString got = QStringList{c.hostName,
                                        QString::number(c.port),
                                        c.user,
                                        c.identityFiles.join(u','),
                                        QString::number(c.identitiesOnly),
                                        c.identityAgent,
                                        c.proxyJumps.join(u','),
                                        QString::number(c.serverAliveInterval),
                                        QString::number(c.connectTimeout),
                                        c.userKnownHostsFiles.join(u','),
                                        c.strictHostKeyChecking}
                                .join(u'|')
                                .replace(m_home.path(), QStringLiteral("~"));
        QCOMPARE(got, expected);
    }

    void aliasesForCompletion()
    {
        // Only "web" is offered: "*.example.org" and "*" are patterns, and "inc" from the included
        // file is not among the aliases.
        QCOMPARE(SshConfig::hostAliases(ssh()), QStringList{QStringLiteral("web")});
        // An empty directory argument yields no aliases at all.
        QVERIFY(SshConfig::hostAliases(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSshConfig)
#include "tst_sshconfig.moc"
