// The one conversion between a server's name bytes and the program's QString paths: every byte
// string comes back unchanged, names read as the user expects, and local names stay safe.

#include "ftp/listparser.h"
#include "ftp/localname.h"
#include "ftp/localpath.h"
#include "ftp/remotepath.h"

#include <QRandomGenerator>
#include <QtTest>

class TstRemotePath : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void everyByteStringRoundTrips();
    void typedTextReachesTheServerAsUtf8();
    void listingNameLimit();
};

void TstRemotePath::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // displayText
    QTest::addColumn<bool>("plainUtf8"); // the text is the UTF-8 decoding, without escapes
    QTest::newRow("ascii") << QByteArray("/srv/a b.txt") << QStringLiteral("/srv/a b.txt") << true;
    QTest::newRow("utf-8") << QByteArray("/r\xc3\xa9p/\xe2\x82\xac") << QStringLiteral("/rép/€")
                           << true;
    QTest::newRow("astral utf-8") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("😀") << true;
    QTest::newRow("latin-1") << QByteArray("/r\xe9p/f\xe9.txt") << QStringLiteral("/rép/fé.txt")
                             << false;
    QTest::newRow("mixed segments")
        << QByteArray("/\xc3\xbc/\xfc") << QStringLiteral("/ü/ü") << false;
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a\u00e2\u0082")
                                  << false;
    QTest::newRow("overlong slash")
        << QByteArray("\xc0\xaf") << QStringLiteral("\u00c0\u00af") << false;
    QTest::newRow("utf-16 surrogate")
        << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u0080") << false;
    // The escape characters' own UTF-8 is escaped byte by byte, or it would come back as one
    // byte.
    QTest::newRow("escape range in utf-8")
        << QByteArray("\xef\x9f\xa9") << QStringLiteral("\u00ef\u009f\u00a9") << false;
}

void TstRemotePath::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(bool, plainUtf8);
    const QString text = RemotePath::fromBytes(bytes);
    QCOMPARE(RemotePath::toBytes(text), bytes);
    QCOMPARE(RemotePath::displayText(text), shown);
    QCOMPARE(text == QString::fromUtf8(bytes), plainUtf8);
    // A download's local name has the server's bytes on a file system that keeps them, else
    // it is the shown name.
    const QByteArray name = bytes.mid(bytes.lastIndexOf('/') + 1);
    const QString local = LocalName::fromRemote(RemotePath::fromBytes(name));
    if (LocalPath::keepsBytes())
        QCOMPARE(LocalPath::toBytes(local), name);
    else
        QVERIFY(std::none_of(local.begin(), local.end(), RemotePath::isEscape));
}

void TstRemotePath::everyByteStringRoundTrips()
{
    QRandomGenerator rng(17);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(rng.bounded(1, 24), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        QCOMPARE(RemotePath::toBytes(RemotePath::fromBytes(bytes)), bytes);
    }
}

void TstRemotePath::typedTextReachesTheServerAsUtf8()
{
    const QString typed = QStringLiteral("/neu/Müller €.txt");
    QCOMPARE(RemotePath::toBytes(typed), typed.toUtf8());
    QCOMPARE(RemotePath::fromBytes(typed.toUtf8()), typed);
    QCOMPARE(RemotePath::displayText(typed), typed);
}

void TstRemotePath::listingNameLimit()
{
    DirItems items(2);
    items[0].rawName = "short";
    items[1].rawName = QByteArray(64 * 1024, 'n');
    QVERIFY(ListingProblem(items, QStringLiteral("/d")).isEmpty());
    items[1].rawName += 'n';
    QCOMPARE(ListingProblem(items, QStringLiteral("/d")),
             QStringLiteral("The listing of /d holds a name longer than 65536 bytes; the "
                            "listing was refused."));
}

QTEST_GUILESS_MAIN(TstRemotePath)
#include "tst_remotepath.moc"
