/*
 * A trivial test that passes whenever the test target builds and runs.
 */
#include <QtTest>

class TstSanity : public QObject
{
    Q_OBJECT
private slots:
    void builds() { QVERIFY(true); }
};

QTEST_MAIN(TstSanity)
#include "tst_sanity.moc"
