// The transfers' rules without a server: which remote names may become local files, the
// progress texts, and the queue's rows and counter (100,000 rows included).

#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/localname.h"
#include "transfers/transferdisplay.h"
#include "transfers/transferqueue.h"
#include "transfers/transferstatus.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Holds in memory what the display and the queue write to the status bar, so the tests can read it
// back. It has seven text panels, indexed 0 to 6, plus the bar's shown flag and last maximum.
// refreshCommands and showQueuePanel do nothing.
struct Status : ITransferStatus
{
    QString panel[7];
    bool bar = false;
    qint64 maximum = -1; // the bar's last maximum; 0: busy, no known end
    // An index outside 0–6 would go past the array; the code under test is expected to use only
    // 0–6.
    QString text(int index) const override { return panel[index]; }
    void setText(int index, const QString &text) override { panel[index] = text; }
    void showProgressBar(bool shown) override { bar = shown; }
    void setProgress(qint64, qint64 max) override { maximum = max; }
    void refreshCommands() override {}
    void showQueuePanel() override {}
};

} // namespace

class TstTransferParts : public QObject
{
    Q_OBJECT

private slots:
    void localNames_data();
    void localNames();
    void amounts_data();
    void amounts();
    void rateAfterTwoSeconds();
    void progressWithoutTrueTotal();
    void queueRows();
    void queueSortedByHeader();
    void manyRows();
    void queueViewFitsFollowsAndEscapes();
};

// Each row pairs a remote name with whether it may become a local file name.
void TstTransferParts::localNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "index.html" << true;
    QTest::newRow("blank inside") << "my page.html" << true;
    QTest::newRow("dots inside") << "a..b.txt" << true;
    QTest::newRow("unicode") << QString::fromUtf8("Grüße.txt") << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("self") << "." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("climbs") << "../escape.txt" << false;
    QTest::newRow("slash") << "a/b.txt" << false;
    QTest::newRow("backslash") << "a\\b.txt" << false;
    // \x01 is a control character, so the name is refused even though it has no separator.
    QTest::newRow("control") << QStringLiteral("ctl\x01name") << false;
    QTest::newRow("newline") << QStringLiteral("a\nb") << false;
#ifdef Q_OS_WIN
    // On Windows these names are refused; on other systems they are plain names.
    const bool notWindows = false;
#else
    const bool notWindows = true;
#endif
    // Windows opens these as devices or drops the trailing dot; elsewhere they are names.
    QTest::newRow("device") << "CON" << notWindows;
    QTest::newRow("device with extension") << "lpt1.txt" << notWindows;
    QTest::newRow("aux") << "aux.txt" << notWindows;
    QTest::newRow("trailing dot") << "dot." << notWindows;
    QTest::newRow("trailing blank") << "blank " << notWindows;
}

// An unsafe name must also come with a problem text that quotes the name itself.
void TstTransferParts::localNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(LocalName::isSafe(name), safe);
    if (!safe)
        QVERIFY(LocalName::problem(name).contains(name));
}

// The amounts are in KB, cut down by integer division by 1024, with a trailing blank. 500 bytes
// gives 0, 2047 gives 1 and 4096 gives 4. For 5 GiB, 5·2^30/1024 = 5242880, which needs qint64
// positions.
void TstTransferParts::amounts_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("small file") << qint64(500) << qint64(500) << "0/0 KB ";
    QTest::newRow("cut down") << qint64(2047) << qint64(4096) << "1/4 KB ";
    QTest::newRow("beyond 4 GiB") << qint64(5) * 1024 * 1024 * 1024
                                  << qint64(6) * 1024 * 1024 * 1024 << "5242880/6291456 KB ";
}

void TstTransferParts::amounts()
{
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(TransferDisplay::amountText(position, total), text);
}

// A total below the position (a size the server got wrong) is no total: the amount alone
// shows, and the bar says it is busy instead of staying empty. A folder's bar is busy
// throughout.
void TstTransferParts::progressWithoutTrueTotal()
{
    // No server is involved: the display works on a bare ConnectionState and the recording Status.
    ConnectionState state;
    Status status;
    TransferDisplay display(state, status);
    display.StartTransferDisplay();
    // A position of 4,849,664 bytes (4736 KB) against a total of 500 means the total is false. So
    // the amount shows alone, and maximum 0 puts the bar into busy mode.
    display.OnProgress(4736 * 1024, 500);
    QCOMPARE(status.panel[4], QStringLiteral("4736 KB "));
    QCOMPARE(status.maximum, 0);
    // Here the total exceeds the position, so it counts again: the text is 1/4 KB and the bar's
    // maximum is the total.
    display.OnProgress(2047, 4096);
    QCOMPARE(status.panel[4], QStringLiteral("1/4 KB "));
    QCOMPARE(status.maximum, 4096);

    // A whole folder: the bar stays busy, the amount is the file's in transfer.
    display.StartTransferDisplay(true);
    QCOMPARE(status.maximum, 0);
    display.OnProgress(10 * 1024, 0);
    QCOMPARE(status.panel[4], QStringLiteral("10 KB "));
    // The amount uses the file's real total, but the bar's maximum stays 0.
    display.OnProgress(2047, 4096);
    QCOMPARE(status.panel[4], QStringLiteral("1/4 KB "));
    QCOMPARE(status.maximum, 0);
}

void TstTransferParts::rateAfterTwoSeconds()
{
    // The C locale makes the rate print with a decimal point, as "5.0".
    QLocale::setDefault(QLocale::c());
    ConnectionState state;
    Status status;
    TransferDisplay display(state, status);
    qint64 now = 1000;
    // The clock is replaced by `now`, so each step controls the elapsed milliseconds exactly.
    display.setClock([&now] { return now; });
    display.StartTransferDisplay();
    // StartTransferDisplay marks the state busy, shows the bar and sets panel 3 to "0".
    QVERIFY(state.Busy());
    QVERIFY(status.bar);
    QCOMPARE(status.panel[3], QStringLiteral("0"));

    now = 3000; // exactly two seconds: no rate yet
    display.OnProgress(10240, 40960);
    QCOMPARE(status.panel[4], QStringLiteral("10/40 KB "));
    QCOMPARE(status.panel[5], QString());
    display.OnProgress(0, 0); // no total: ignored
    QCOMPARE(status.panel[4], QStringLiteral("10/40 KB "));

    now = 5000; // 4 s after the sample: 20 KB in 4 s
    display.OnProgress(20480, 40960);
    QCOMPARE(status.panel[5], QStringLiteral("5.0 KB/s "));
    now = 7500; // the sample moved: 10 KB in 2.5 s
    display.OnProgress(30720, 40960);
    QCOMPARE(status.panel[5], QStringLiteral("4.0 KB/s "));

    // Panel 6 and Activity are preset so the test can see EndTransferDisplay clear the counter and
    // set the activity back to idle.
    status.panel[6] = QStringLiteral("1/2 files transfered");
    state.Activity = actQueue;
    display.EndTransferDisplay();
    QCOMPARE(state.Activity, actIdle);
    QVERIFY(!state.Busy());
    QVERIFY(!status.bar);
    QCOMPARE(status.panel[4] + status.panel[5] + status.panel[6], QString());
}

// Upload rows take the local size and a destination without blanks in its name; missing
// files keep "-1"; refused rows are failed at once and count for no run; "Delete all
// finished items" leaves the rest.
void TstTransferParts::queueRows()
{
    // The 3000-byte file is listed as "3 KB". The queue's size text is not cut down the way
    // amountText cuts 3000 to 2.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("new page.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();

    FtpClient client;
    ConnectionState state;
    FtpLog log(state);
    FollowUps followUps;
    Status status;
    TransferDisplay display(state, status);
    TransferQueue queue(client, state, log, followUps, display, status);
    // false makes this an upload row. Its size "-1" is replaced by the local file's size, and the
    // blank in the destination name becomes an underscore.
    queue.QueueTransfer(file.fileName(), QStringLiteral("/site/new page.html"),
                        QStringLiteral("-1"), false, QStringLiteral("file"));
    // gone.txt does not exist, so nothing replaces the "-1".
    queue.QueueTransfer(dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("/site/gone.txt"),
                        QStringLiteral("-1"), false, QStringLiteral("file"));
    // A request that carries a problem text becomes a row that has failed already. Its tooltip is
    // "failed: " followed by the problem.
    queue.QueueTransfers(
        {TransferRequest{QStringLiteral("/site/../x"), dir.filePath("x"), QStringLiteral("1"), true,
                         QStringLiteral("file"), LocalName::problem(QStringLiteral("../x"))}});
    const TransferQueueModel &model = queue.model();
    QCOMPARE(model.count(), 3);
    QCOMPARE(model.at(0).destination, QStringLiteral("/site/new_page.html"));
    QCOMPARE(model.at(0).sizeText, QStringLiteral("3 KB"));
    QCOMPARE(model.at(1).sizeText, QStringLiteral("-1"));
    QCOMPARE(model.at(2).state, QueueRow::Failed);
    QCOMPARE(
        model.data(model.index(2, TransferQueueModel::StateColumn), Qt::ToolTipRole).toString(),
        QStringLiteral("failed: ") + LocalName::problem(QStringLiteral("../x")));
    QCOMPARE(model.data(model.index(0, TransferQueueModel::DirectionColumn)).toString(),
             QStringLiteral("upload"));
    // Three rows are queued, yet the counter says 0/2, because the refused row is not counted.
    QCOMPARE(queue.counterText(), QStringLiteral("0/2 files transfered"));

    // Not connected: the rows wait, nothing starts.
    queue.StartQueue();
    QVERIFY(!queue.running());
    QCOMPARE(model.at(0).state, QueueRow::Waiting);

    // The failed row counts as finished and goes. The two waiting rows stay.
    queue.DeleteFinished();
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.at(1).destination, QStringLiteral("/site/gone.txt"));
}

// The list shows the queue in queue order until a header is clicked; sizes sort by bytes
// whatever their text, a third click goes back to queue order, and a selection made in a
// sorted list deletes the rows the user sees selected.
void TstTransferParts::queueSortedByHeader()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x')); // shown as "3 KB"
    file.close();

    FtpClient client;
    ConnectionState state;
    FtpLog log(state);
    FollowUps followUps;
    Status status;
    TransferDisplay display(state, status);
    TransferQueue queue(client, state, log, followUps, display, status);
    QTreeView view;
    queue.setView(&view);
    view.resize(800, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Builds download rows (true) whose size text is given directly and not read from disk.
    const auto request = [](const char *name, const char *size) {
        return TransferRequest{QStringLiteral("/r/") + QLatin1String(name),
                               QStringLiteral("/tmp/") + QLatin1String(name),
                               QLatin1String(size),
                               true,
                               QStringLiteral("file"),
                               QString()};
    };
    // In queue order the sizes are b 900, c 20, big.html 3000 (shown "3 KB") and a 1500.
    queue.QueueTransfers({request("b", "900"), request("c", "20")});
    queue.QueueTransfer(file.fileName(), QStringLiteral("/site/big.html"), QStringLiteral("-1"),
                        false, QStringLiteral("file"));
    queue.QueueTransfers({request("a", "1500")});
    // Reads the rows as the view shows them, through whatever sorting it applies, reduced to file
    // names.
    const auto shown = [&view] {
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            names << QFileInfo(view.model()->index(row, 0).data().toString()).fileName();
        return names;
    };
    QHeaderView *header = view.header();
    QCOMPARE(shown(), (QStringList{"b", "c", "big.html", "a"}));
    // Clicks 5 px inside the Size section of the header.
    const auto clickSize = [header] {
        const int column = TransferQueueModel::SizeColumn;
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickSize();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(TransferQueueModel::SizeColumn));
    // Sorted by bytes: c 20 < b 900 < a 1500 < big.html 3000. As text, "3 KB" would not sort last.
    const QStringList bySize{"c", "b", "a", "big.html"};
    // The first click may sort either way, so a descending result is reversed before it is
    // compared.
    QCOMPARE(header->sortIndicatorOrder() == Qt::AscendingOrder
                 ? shown()
                 : QStringList(shown().crbegin(), shown().crend()),
             bySize);
    // The second click reverses the order and the third removes the sort: the section is -1 and
    // the queue order comes back.
    clickSize();
    clickSize();
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(shown(), (QStringList{"b", "c", "big.html", "a"}));

    // The selection is made on a view row of the sorted list, so DeleteSelected has to map it back
    // to a queue row to remove /r/a.
    clickSize();
    const int aRow = int(shown().indexOf(QStringLiteral("a")));
    view.selectionModel()->select(view.model()->index(aRow, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    queue.DeleteSelected();
    QCOMPARE(queue.model().count(), 3);
    for (int row = 0; row < queue.model().count(); ++row)
        QVERIFY(queue.model().at(row).source != QStringLiteral("/r/a"));
}

// No 16-bit counter: 100,000 rows count right, and a row is found again after removals.
void TstTransferParts::manyRows()
{
    FtpClient client;
    ConnectionState state;
    FtpLog log(state);
    FollowUps followUps;
    Status status;
    TransferDisplay display(state, status);
    TransferQueue queue(client, state, log, followUps, display, status);
    QList<TransferRequest> requests;
    // 100,000 rows go past 65,535, so a 16-bit counter would show a wrong total.
    for (int i = 0; i < 100000; ++i)
        requests.append({QStringLiteral("/r/f%1").arg(i), QStringLiteral("/tmp/f%1").arg(i),
                         QStringLiteral("1"), true, QStringLiteral("file"), QString()});
    queue.QueueTransfers(requests);
    QCOMPARE(queue.model().count(), 100000);
    QCOMPARE(queue.counterText(), QStringLiteral("0/100000 files transfered"));
    const quint64 id = queue.model().at(70000).id;
    // All three removed rows lie before row 70000, so its row moves up by 3 to 69997. rowOf finds
    // it by its id.
    queue.model().removeRowList({0, 5, 69999});
    QCOMPARE(queue.model().rowOf(id), 69997);
    QCOMPARE(queue.model().at(69997).source, QStringLiteral("/r/f70000"));
}

// At the width the panel has in the default window the fixed columns fit their texts and
// State is in sight; control characters in names show as escapes; new rows are scrolled to.
void TstTransferParts::queueViewFitsFollowsAndEscapes()
{
    FtpClient client;
    ConnectionState state;
    FtpLog log(state);
    FollowUps followUps;
    Status status;
    TransferDisplay display(state, status);
    TransferQueue queue(client, state, log, followUps, display, status);
    QTreeView view;
    queue.setView(&view);
    // A 640×160 view is used for both checks: whether the fixed columns fit their widest texts
    // within that width, and whether the 300 rows below overflow the list so it has to scroll.
    view.resize(640, 160);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHeaderView *header = view.header();
    const QFontMetrics metrics = view.fontMetrics();
    // Gives the widest text expected in each fixed column. The size column's widest is a ten-digit
    // byte count.
    const struct
    {
        int column;
        QString widest;
    } fixed[] = {{TransferQueueModel::DirectionColumn, "download"},
                 {TransferQueueModel::SizeColumn, "4294967296"},
                 {TransferQueueModel::TypeColumn, "folder"},
                 {TransferQueueModel::StateColumn, "transfering..."}};
    // Each fixed column must be at least its widest text plus 8 px, and its right edge must lie
    // inside the viewport.
    for (const auto &f : fixed) {
        QVERIFY2(header->sectionSize(f.column) >= metrics.horizontalAdvance(f.widest) + 8,
                 qPrintable(f.widest));
        QVERIFY(header->sectionViewportPosition(f.column) + header->sectionSize(f.column) <=
                view.viewport()->width());
    }

    queue.QueueTransfers({TransferRequest{QStringLiteral("/r/ctl\x01name\u202Etxt"),
                                          QStringLiteral("/tmp/new\nline"), QStringLiteral("1"),
                                          true, QStringLiteral("file"), QString()}});
    const QAbstractItemModel *shown = view.model();
    QCOMPARE(shown->index(0, TransferQueueModel::SourceColumn).data().toString(),
             QStringLiteral("/r/ctl\\x01name\\u202Etxt"));
    QCOMPARE(shown->index(0, TransferQueueModel::DestinationColumn).data().toString(),
             QStringLiteral("/tmp/new\\x0Aline"));

    // 300 new rows overflow the 160-px view. The wait succeeds once the last row intersects the
    // viewport, which means the view has scrolled down to it.
    QList<TransferRequest> many;
    for (int i = 0; i < 300; ++i)
        many.append(TransferRequest{QStringLiteral("/r/%1").arg(i),
                                    QStringLiteral("/tmp/%1").arg(i), QStringLiteral("1"), true,
                                    QStringLiteral("file"), QString()});
    queue.QueueTransfers(many);
    QVERIFY(QTest::qWaitFor([&] {
        return view.viewport()->rect().intersects(
            view.visualRect(shown->index(shown->rowCount() - 1, 0)));
    }));
}

QTEST_MAIN(TstTransferParts)
#include "tst_transferparts.moc"
