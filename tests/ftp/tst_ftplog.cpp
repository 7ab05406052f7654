// The log writer's rules as one table (shown text, colour, masking, 999 notes, QuietLog, the
// time-out check), the start line, copy and clear, the tree operations' lines, and a log of
// 100,000 lines that stays usable; a burst of lines reaches the view without being read.
#include "ftp/connectionstate.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// Fixed clock time that each Rig hands to the log, so every time stamp in the rows and the start
// line can be predicted; startLine checks that the minutes and seconds, 05:07, appear in the shown
// form.
const QTime kNow(13, 5, 7);
}

// Each slot builds its own Rig, so no lines, state or time-out counts carry over from one test to
// the next.
class TestFtpLog : public QObject
{
    Q_OBJECT

private slots:
    void writer_data();
    void writer();
    void quietLogStillDetectsTimeout();
    void timeoutReactionLinesComeFirst();
    void startLine();
    void copyAndClear();
    void loopLines();
    void hundredThousandLines();
    void burstReachesTheViewUnread();

private:
    // The members are built in declaration order, so state and view exist before log is built from
    // state, and log is destroyed before both.
    struct Rig
    {
        ConnectionState state;
        LogView view;
        FtpLog log{state};
        // Counts how many times the log called its server-timeout handler; tests compare it with
        // the expected number of time-out reactions.
        int timeouts = 0;
        Rig()
        {
            // The view is attached before anything is logged, so every line written in a test
            // lands in this view.
            log.setView(&view);
            log.setClock([] { return kNow; });
            // The lambda captures this, so each reaction adds to this Rig's own counter.
            log.setServerTimeoutHandler([this] { ++timeouts; });
        }
    };
};

void TestFtpLog::writer_data()
{
    QTest::addColumn<QString>("before"); // a line written first (code 0), empty: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown"); // empty: nothing appended
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("timeouts");

    const QString none;
    // Computed with the same function the log uses, so the NOOP row depends on the time format
    // only through FtpLog.
    const QString time = FtpLog::TimeText(kNow);
    QTest::newRow("code 0 shows the text alone")
        << none << "LIST" << 0 << "LIST" << FtpLog::Black << 0;
    QTest::newRow("226 green with its code")
        << none << "Transfer complete" << 226 << "226 Transfer complete" << FtpLog::Green << 0;
    QTest::newRow("150 navy") << none << "Opening ASCII mode data connection for directory listing."
                              << 150
                              << "150 Opening ASCII mode data connection for directory listing."
                              << FtpLog::Navy << 0;
    QTest::newRow("500 red") << none << "Permission denied" << 500 << "500 Permission denied"
                             << FtpLog::Red << 0;
    QTest::newRow("999 gray without its code")
        << none << "Saving: /tmp/a.txt" << 999 << "Saving: /tmp/a.txt" << FtpLog::Gray << 0;
    // Trace: with code 0 and a leading 9, the first three characters are dropped, leaving "
    // rest", and the blanks are trimmed to "rest", shown in gray.
    QTest::newRow("code 0 text beginning with 9 loses three characters")
        << none << "9ab  rest" << 0 << "rest" << FtpLog::Gray << 0;
    QTest::newRow("code 0 text beginning with 4 is red")
        << none << "450 busy" << 0 << "450 busy" << FtpLog::Red << 0;
    QTest::newRow("code 0 text beginning with 3 is navy")
        << none << "331 need password" << 0 << "331 need password" << FtpLog::Navy << 0;
    QTest::newRow("blanks and control characters trimmed")
        << none << "\t Transfer complete \r\n"
        << 0 << "Transfer complete" << FtpLog::Black << 0;
    // Trace: "PASS secret" has 11 characters; the first five, "PASS ", are kept and 7 x's follow,
    // one more than the 6 characters that remain.
    QTest::newRow("PASS masked from the sixth character, code 0 one longer")
        << none << "PASS secret" << 0 << "PASS xxxxxxx" << FtpLog::Black << 0;
    QTest::newRow("PASS anywhere")
        << none << "USER bob PASS hunter2" << 0 << "USER xxxxxxxxxxxxxxxxx" << FtpLog::Black << 0;
    // With a code, masking starts at the sixth character of "230 PASS abc", so "230 P" is kept and
    // the 7 remaining characters become 7 x's, with no extra one.
    QTest::newRow("PASS with a code")
        << none << "PASS abc" << 230 << "230 Pxxxxxxx" << FtpLog::Green << 0;
    QTest::newRow("pass in lower case is not masked")
        << none << "Using passive mode." << 0 << "Using passive mode." << FtpLog::Black << 0;
    QTest::newRow("bare PASS") << none << "PASS" << 0 << "PASS" << FtpLog::Black << 0;
    // The row writes "noop" in lower case and still expects the time, unlike PASS, where lower
    // case is not masked.
    QTest::newRow("NOOP after the first character gets the time")
        << none << "sent noop" << 0 << "sent noop " + time << FtpLog::Black << 0;
    QTest::newRow("NOOP only at the start gets no time")
        << none << "NOOP" << 0 << "NOOP" << FtpLog::Black << 0;
    QTest::newRow("one character keeps the previous colour") << "500 failed"
                                                             << "x" << 0 << "x" << FtpLog::Red << 0;
    // A lone "9" neither loses characters nor turns gray: it shows as written, in the green that
    // "226 ok" left.
    QTest::newRow("one digit keeps the previous colour and its text")
        << "226 ok"
        << "9" << 0 << "9" << FtpLog::Green << 0;
    QTest::newRow("empty text appends nothing") << none << "  " << 0 << none << FtpLog::Black << 0;
    QTest::newRow("421 triggers the time-out reaction")
        << none << "421 Timeout." << 0 << "421 Timeout." << FtpLog::Red << 1;
    // The time-out reaction comes only from text logged with code 0; with code 500 the same words
    // are prefixed and shown in red, and the handler stays at zero.
    QTest::newRow("421 inside an error line does not")
        << none << "421 Timeout." << 500 << "500 421 Timeout." << FtpLog::Red << 0;
    // Trace: 1,048,576 'w' characters with code 550 become "550 ", 4000 'w' and one ellipsis
    // character, so the kept text does not grow with the server's reply.
    QTest::newRow("a megabyte of server words keeps a few kilobytes")
        << none << QString(1 << 20, u'w') << 550 << "550 " + QString(4000, u'w') + QChar(0x2026)
        << FtpLog::Red << 0;
    QTest::newRow("421 without the blank does not")
        << none << "4210" << 0 << "4210" << FtpLog::Red << 0;
}

void TestFtpLog::writer()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, shown);
    QFETCH(QColor, colour);
    QFETCH(int, timeouts);

    Rig rig;
    if (!before.isEmpty())
        rig.log.Log(before, 0);
    // Taken after the optional first line, so it is also the index the new line must have.
    const int lines = rig.view.lineCount();
    rig.log.Log(text, code);
    // Checked before the view, because rows with no shown line still count time-out reactions.
    QCOMPARE(rig.timeouts, timeouts);
    if (shown.isEmpty()) {
        QCOMPARE(rig.view.lineCount(), lines);
        return;
    }
    QCOMPARE(rig.view.lineCount(), lines + 1);
    QCOMPARE(rig.view.lineText(lines), shown);
    QCOMPARE(rig.view.lineColour(lines), colour);
}

void TestFtpLog::quietLogStillDetectsTimeout()
{
    Rig rig;
    // QuietLog hides the lines but not the 421 check: the view stays empty while the handler still
    // runs once.
    rig.state.QuietLog = true;
    rig.log.Log(QStringLiteral("DELE /a.lck"), 999);
    rig.log.Log(QStringLiteral("421 No transfer timeout: closing control connection."));
    QCOMPARE(rig.view.lineCount(), 0);
    QCOMPARE(rig.timeouts, 1);

    // While a reconnect is on its way a further 421 changes nothing.
    rig.state.QuietLog = false;
    // With a reconnect already under way, the 421 line is shown again but the handler count stays
    // at 1.
    rig.state.Activity = actReconnect;
    rig.log.Log(QStringLiteral("421 again"));
    QCOMPARE(rig.timeouts, 1);
    QCOMPARE(rig.view.lines(), QStringList{QStringLiteral("421 again")});
}

void TestFtpLog::timeoutReactionLinesComeFirst()
{
    Rig rig;
    // The handler writes its own line while the 421 is being logged; the expected order shows that
    // the reaction runs before the 421 line is added.
    rig.log.setServerTimeoutHandler([&] { rig.log.Log(QStringLiteral("reacting")); });
    rig.log.Log(QStringLiteral("421 Timeout."));
    QCOMPARE(rig.view.lines(),
             (QStringList{QStringLiteral("reacting"), QStringLiteral("421 Timeout.")}));
}

void TestFtpLog::startLine()
{
    Rig rig;
    // The expected text is built with the system locale's short date form, so the check holds
    // under any locale the tests run in.
    const QDateTime now(QDate(2024, 3, 9), kNow);
    rig.log.WriteStartLine(now);
    const QString expected = QStringLiteral("Quarnetix Log - ") +
                             QLocale::system().toString(now.date(), QLocale::ShortFormat) +
                             QLatin1Char(' ') + FtpLog::TimeText(kNow);
    QCOMPARE(rig.view.lines(), QStringList{expected});
    // Only the text of the fixed time is checked, so the result does not depend on the machine's
    // time zone.
    QVERIFY2(!FtpLog::TimeText(kNow).contains(QLatin1String("UTC")), qPrintable(expected));
    QVERIFY(FtpLog::TimeText(kNow).contains(QLatin1String("05:07")));
}

void TestFtpLog::copyAndClear()
{
    Rig rig;
    rig.log.Log(QStringLiteral("first"));
    rig.log.Log(QStringLiteral("Transfer complete"), 226);
    QCOMPARE(rig.view.copyLogAction()->text(), QStringLiteral("&Copy Log to Clipboard"));
    QCOMPARE(rig.view.clearLogAction()->text(), QStringLiteral("Clear Log"));

    // Nothing selected: the whole log.
    rig.view.copyLogAction()->trigger();
    // With nothing selected the whole log is copied, its lines joined by newlines and the code
    // prefix kept.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first\n226 Transfer complete"));

    // A selection: only that.
    QTextCursor cursor = rig.view.textCursor();
    cursor.setPosition(0);
    // Selects characters 0 to 5 of the first block, exactly "first", to show that CopyLog copies
    // the selection alone.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    rig.view.setTextCursor(cursor);
    rig.log.CopyLog();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first"));
    // A new line puts the caret back at the end.
    rig.log.Log(QStringLiteral("next"));
    // Logging moves the caret to the end and drops the selection, so a later copy takes the whole
    // log again.
    QVERIFY(rig.view.textCursor().atEnd());
    QVERIFY(!rig.view.textCursor().hasSelection());

    rig.view.clearLogAction()->trigger();
    QCOMPARE(rig.view.lineCount(), 0);
    rig.log.Log(QStringLiteral("after"));
    QCOMPARE(rig.view.lines(), QStringList{QStringLiteral("after")});
}

void TestFtpLog::loopLines()
{
    Rig rig;
    rig.state.Activity = actDeleteList;
    // Under actDeleteList, the last argument picks the command: 1 gives "DELE" and 0 gives "RMD",
    // each followed by the remote path.
    rig.log.LoopItem(QString(), QStringLiteral("/a/b.txt"), 1);
    rig.log.LoopItem(QString(), QStringLiteral("/a/sub"), 0);
    rig.state.Activity = actQueue;
    // Under actQueue only the remote path is shown; the local path passed first does not appear.
    rig.log.LoopItem(QStringLiteral("/tmp/x"), QStringLiteral("/a/x"), 1);
    rig.state.Activity = actIdle;
    // Under actIdle the item writes nothing, so the expected list has no line for "/a/y".
    rig.log.LoopItem(QString(), QStringLiteral("/a/y"), 1);
    rig.log.LoopError(QString(), QStringLiteral("/a/z"), 1, 8, QStringLiteral("Permission denied"));
    QCOMPARE(rig.view.lines(),
             (QStringList{QStringLiteral("DELE /a/b.txt"), QStringLiteral("RMD /a/sub"),
                          QStringLiteral("Transfering: /a/x"),
                          QStringLiteral("LoopError: Permission denied")}));
}

void TestFtpLog::hundredThousandLines()
{
    Rig rig;
    rig.view.resize(600, 300);
    rig.view.show();
    for (int i = 0; i < 100000; ++i)
        rig.log.Log(QStringLiteral("Transfering: /srv/www/file%1.php").arg(i), i % 2 ? 0 : 226);
    QCOMPARE(rig.view.lineCount(), 100000);
    QCOMPARE(rig.view.lineText(99999), QStringLiteral("Transfering: /srv/www/file99999.php"));
    QCOMPARE(rig.view.lineColour(99998), FtpLog::Green);
    QCOMPARE(rig.view.lineColour(99999), FtpLog::Black);
    // The last line is in view and the caret at the end.
    QApplication::processEvents();
    QCOMPARE(rig.view.verticalScrollBar()->value(), rig.view.verticalScrollBar()->maximum());
    QVERIFY(rig.view.verticalScrollBar()->maximum() > 0);
    QVERIFY(rig.view.textCursor().atEnd());
    rig.view.clearLogAction()->trigger();
    QCOMPARE(rig.view.lineCount(), 0);
}

// Lines written in a burst are gathered; they reach the document by themselves, in order,
// with the last one scrolled into view, even when nothing reads the log.
void TestFtpLog::burstReachesTheViewUnread()
{
    Rig rig;
    rig.view.resize(600, 100);
    rig.view.show();
    // Nothing reads the view inside this loop, so the lines can only reach the document through
    // the event loop.
    for (int i = 0; i < 50; ++i)
        rig.log.Log(QStringLiteral("line %1").arg(i), i % 2 ? 0 : 226);
    QTextDocument *document = rig.view.document();
    // Polls, spinning the event loop, until all 50 blocks are present or the default wait runs
    // out.
    QVERIFY(QTest::qWaitFor([&] { return document->blockCount() == 50; }));
    QCOMPARE(document->firstBlock().text(), QStringLiteral("226 line 0"));
    QCOMPARE(document->lastBlock().text(), QStringLiteral("line 49"));
    QApplication::processEvents();
    QCOMPARE(rig.view.verticalScrollBar()->value(), rig.view.verticalScrollBar()->maximum());
    QVERIFY(rig.view.verticalScrollBar()->maximum() > 0);
}

// QTEST_MAIN creates a QApplication, which the widgets and the clipboard in these tests need.
QTEST_MAIN(TestFtpLog)
#include "tst_ftplog.moc"
