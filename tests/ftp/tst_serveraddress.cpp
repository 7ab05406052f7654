// Server addresses as people type them into the Host box or hand them to the program.
#include "ftp/serveraddress.h"

#include <QTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        // "protocol|user|host|port|path" (protocol "-" when not given), or "error: ..."
        QTest::addColumn<QString>("expected");
        QTest::newRow("host") << "example.org"
                              << "-||example.org|0|";
        QTest::newRow("blanks") << "  example.org "
                                << "-||example.org|0|";
        QTest::newRow("host:port") << "127.0.0.1:2121"
                                   << "-||127.0.0.1|2121|";
        QTest::newRow("user@host:port") << "anna@web:2222"
                                        << "-|anna|web|2222|";
        QTest::newRow("mail user") << "anna@example.org@web"
                                   << "-|anna@example.org|web|0|";
        QTest::newRow("ipv6 port") << "[::1]:2222"
                                   << "-||::1|2222|";
        QTest::newRow("ipv6 brackets") << "[fe80::1]"
                                       << "-||fe80::1|0|";
        QTest::newRow("ipv6 bare") << "::1"
                                   << "-||::1|0|";
        QTest::newRow("sftp url") << "sftp://anna@127.0.0.1:22/var/www/index.php"
                                  << "1|anna|127.0.0.1|22|/var/www/index.php";
        QTest::newRow("sftp alias") << "sftp://web"
                                    << "1||web|0|";
        QTest::newRow("ftp url") << "ftp://127.0.0.1:2121/"
                                 << "0||127.0.0.1|2121|/";
        QTest::newRow("ftps url") << "FTPS://bob@[::1]:990/a%20b"
                                  << "2|bob|::1|990|/a b";
        QTest::newRow("escaped user") << "sftp://a%40b@host"
                                      << "1|a@b|host|0|";
        QTest::newRow("empty") << " "
                               << "error: No host name is given.";
        QTest::newRow("unknown scheme")
            << "http://example.org"
            << "error: The address http://example.org names the protocol \"http\"; Quarnetix "
               "connects with sftp://, ftp:// and ftps:// addresses.";
        QTest::newRow("port too big")
            << "127.0.0.1:99999"
            << "error: The port \"99999\" in 127.0.0.1:99999 is not a number from 1 to 65535.";
        QTest::newRow("port not a number")
            << "host:ssh"
            << "error: The port \"ssh\" in host:ssh is not a number from 1 to 65535.";
        QTest::newRow("no port") << "host:"
                                 << "error: The address host: names no port after \":\".";
        QTest::newRow("no host") << "sftp://anna@:22/x"
                                 << "error: The address sftp://anna@:22/x names no host.";
        QTest::newRow("no user") << "@host"
                                 << "error: The address @host names no user before \"@\".";
        QTest::newRow("open bracket")
            << "[::1:22"
            << "error: The address [::1:22 opens \"[\" without closing it.";
        QTest::newRow("blank in host")
            << "my host"
            << "error: The host name \"my host\" in my host cannot be a server's name.";
        QTest::newRow("password")
            << "sftp://anna:secret@web/x"
            << "error: The address sftp://…@web holds a password; enter the password when asked "
               "for it, or store it in the Site Manager.";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const std::optional<ServerAddress> address = ServerAddress::parse(text, &error);
        const QString got =
            address ? QStringList{address->protocol ? QString::number(*address->protocol)
                                                    : QStringLiteral("-"),
                                  address->user, address->host, QString::number(address->port),
                                  address->path}
                          .join(u'|')
                    : QStringLiteral("error: ") + error;
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
