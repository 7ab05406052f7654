// Finding and replacing in a real editor: the dialogs filled and accepted synchronously,
// Search Again with its wrap-around, selection-only scopes, the confirmation per hit, the
// histories and the quick-search box.

#include "documents/searchdialogs.h"
#include "documents/textsearch.h"
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace {

// The prompter's title; the invalid-expression error is expected under it.
const QString Title = QStringLiteral("Quarnetix 1.0");

// One editor and one TextSearch wired to a scripted prompter and dialog runner: every message and
// dialog must be queued in advance, and done() checks that all of them were used.
struct Fixture
{
    QsciScintilla editor;
    // Shared with TextSearch through SearchDocument: Find sets it, and the Search Again tests set
    // it to start from the caret.
    bool fromCaret = false;
    ScriptedPrompter prompter;
    ScriptedDialogRunner dialogs;
    TextSearch search{prompter, dialogs, nullptr};
    int beeps = 0;

    explicit Fixture(const QString &text)
    {
        editor.setUtf8(true);
        editor.setText(text);
        editor.setModified(false);
        prompter.setTitle(Title);
        // Counts beeps instead of sounding them, so tests can compare the count.
        search.setBeep([this] { ++beeps; });
        // The active document is always this editor together with its fromCaret flag.
        search.setActiveDocument([this] { return SearchDocument{&editor, &fromCaret}; });
    }
    SearchDocument document() { return {&editor, &fromCaret}; }
    // Scintilla positions are byte offsets; the texts checked with them here are ASCII, so bytes
    // and characters agree.
    qint64 caret() { return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
    qint64 selStart() { return editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART); }
    void select(qint64 from, qint64 to)
    {
        // SCI_SETSEL takes anchor then caret, so `to` is where the caret ends up and select(a, a)
        // leaves no selection.
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from),
                             static_cast<long>(to));
    }
    // Queues the search dialog (the replace dialog when `replace`): `fill` sets its
    // controls, then OK.
    void expectDialog(std::function<void(TTextSearchDialog &)> fill, bool replace = false)
    {
        // The handler is queued under the dialog's class name; the replace dialog is handled
        // through its TTextSearchDialog part, so `fill` can set the shared fields and cast further
        // for the replace text.
        dialogs.expect(QLatin1String(replace ? "TTextReplaceDialog" : "TTextSearchDialog"),
                       [fill](QDialog &dialog) {
                           auto &search = static_cast<TTextSearchDialog &>(dialog);
                           fill(search);
                           search.btnOK->click();
                       });
    }
    // Queues an answer to the confirmation: the button is clicked only when the question
    // is the expected one (else the dialog is left to close as Cancel).
    void expectConfirm(const QString &found, QPushButton *TConfirmReplaceDialog::*button)
    {
        // The question quotes the found text; on a mismatch nothing is clicked, so a wrong hit
        // shows up as a cancelled run.
        dialogs.expect(QStringLiteral("TConfirmReplaceDialog"), [found, button](QDialog &dialog) {
            auto &confirm = static_cast<TConfirmReplaceDialog &>(dialog);
            if (confirm.lblConfirmation->text() ==
                QStringLiteral("Replace this occurence of \"%1\"?").arg(found))
                (confirm.*button)->click();
        });
    }
    // Both scripts must be used up completely.
    bool done() { return prompter.verifyDone() && dialogs.verifyDone(); }
};

} // namespace

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void findSelectsTheFirstHitOfTheWholeText()
    {
        Fixture f(QStringLiteral("one Two two\ntwo"));
        f.editor.setCursorPosition(1, 3); // the end: the first search covers the whole text
        f.expectDialog([](TTextSearchDialog &d) { d.setSearchText(QStringLiteral("two")); });
        f.search.Find();
        // The search ignores case by default, so the first hit is "Two" at offset 4.
        QCOMPARE(f.editor.selectedText(), QStringLiteral("Two"));
        QCOMPARE(f.selStart(), 4);
        QVERIFY(f.fromCaret);
        QCOMPARE(f.search.state().SearchText, QStringLiteral("two"));
        QVERIFY2(f.done(), f.prompter.failures());
    }

    // Search Again goes on from the caret, wraps to the start once, and says "not found"
    // only when the wrapped search finds nothing either.
    void searchAgainWrapsOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("expectedStart"); // -1: nothing found
        QTest::addColumn<int>("beeps");
        // "ab x ab x ab" has hits at 0, 5 and 10; going forward from 3 the next one starts at 5.
        QTest::newRow("next hit") << "ab x ab x ab" << false << 3 << 5 << 0;
        // From the end nothing is left, so the search wraps to 0 and beeps once.
        QTest::newRow("wraps to the first") << "ab x ab x ab" << false << 12 << 0 << 1;
        // Going backwards from 10, the hit at 10 would end past the caret, so the previous one, at
        // 5, is chosen.
        QTest::newRow("backwards previous") << "ab x ab x ab" << true << 10 << 5 << 0;
        QTest::newRow("backwards wraps to the last") << "ab x ab x ab" << true << 0 << 10 << 1;
        // No hit before or after the wrap: one beep for the wrap, one for "not found", and the
        // message.
        QTest::newRow("no hit at all") << "xyz" << false << 1 << -1 << 2;
    }
    void searchAgainWrapsOnce()
    {
        QFETCH(QString, text);
        QFETCH(bool, backwards);
        QFETCH(int, caret);
        QFETCH(int, expectedStart);
        QFETCH(int, beeps);
        Fixture f(text);
        f.search.state().SearchText = QStringLiteral("ab");
        f.search.state().Backwards = backwards;
        f.fromCaret = true;
        f.select(caret, caret);
        // The information message is queued only for the row without a hit; any other message
        // would make done() fail.
        if (expectedStart < 0)
            f.prompter.expectInformation(QStringLiteral("\"ab\" not found."));
        f.search.SearchAgain();
        if (expectedStart >= 0) {
            QCOMPARE(f.selStart(), expectedStart);
            QCOMPARE(f.editor.selectedText(), QStringLiteral("ab"));
        }
        QCOMPARE(f.beeps, beeps);
        QVERIFY2(f.done(), f.prompter.failures());
    }

    // The quick path over the raw bytes finds what Scintilla's own search finds, letter case,
    // whole words and characters outside ASCII included.
    void findAgreesWithScintilla_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("options");
        using namespace EditorSearch;
        // EntireScope alone is the base option, with none of the flags set.
        const int none = int(EntireScope);
        QTest::newRow("case folded") << "xx NeEdLe needle"
                                     << "needle" << none;
        QTest::newRow("match case") << "xx NeEdLe needle"
                                    << "needle" << (none | int(MatchCase));
        QTest::newRow("whole word") << "needles needle_ needle."
                                    << "needle" << (none | int(WholeWord));
        // Non-ASCII letters in the text: the row only requires the quick path to agree with
        // Scintilla, whether Scintilla finds a hit or not.
        QTest::newRow("kelvin sign") << "\u212Aey key"
                                     << "KEY" << none;
        QTest::newRow("long s") << "\u017Fun sun"
                                << "SUN" << none;
        QTest::newRow("umlaut needle") << "\u00DCber \u00FCber"
                                       << "\u00FCBER" << none;
        QTest::newRow("backwards") << "ab AB ab"
                                   << "ab" << (none | int(Backwards));
    }
    void findAgreesWithScintilla()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, options);
        QsciScintilla editor;
        editor.setUtf8(true);
        editor.setText(text);
        const QByteArray bytes = needle.toUtf8();
        const bool backwards = options & EditorSearch::Backwards;
        int flags = 0;
        if (options & EditorSearch::MatchCase)
            flags |= QsciScintillaBase::SCFIND_MATCHCASE;
        if (options & EditorSearch::WholeWord)
            flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
        // The reference result: Scintilla's own target search over the whole text with the same
        // flags, the target running from end to start when searching backwards.
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
        const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, backwards ? length : 0L,
                             backwards ? 0L : length);
        const long expected = editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                                   (unsigned long)bytes.size(), bytes.constData());
        // The caret starts at the same end as the reference target, so SearchReplace searches the
        // same range in the same direction.
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, backwards ? length : 0L);
        // With an empty replacement it stops at the first hit and selects it, so at most one hit
        // is expected, at the reference offset.
        const auto result =
            EditorSearch::SearchReplace(editor, needle, QString(), EditorSearch::Options(options));
        QCOMPARE(result.hits, expected >= 0 ? 1 : 0);
        if (expected >= 0)
            QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), expected);
    }

    // Inside a selection the search goes from hit to hit and then only beeps: no message,
    // no wrap-around out of the selection.
    void selectionOnlySearchAgainBeeps()
    {
        Fixture f(QStringLiteral("ab ab\nab ab\nab"));
        // In "ab ab\nab ab\nab" the hits are at 0, 3, 6, 9 and 12; the one at 9 runs past 10, so
        // only 3 and 6 lie inside.
        f.select(3, 10); // "ab\nab a": two hits inside, more outside
        f.expectDialog([](TTextSearchDialog &d) {
            d.setSearchText(QStringLiteral("ab"));
            d.setSearchInSelectionOnly(true);
        });
        f.search.Find();
        QCOMPARE(f.selStart(), 3);
        // From the first hit the next one inside the selection starts at 6.
        f.search.SearchAgain();
        QCOMPARE(f.selStart(), 6);
        QCOMPARE(f.beeps, 0);
        // No third hit fits inside the selection: one beep, and no message is queued.
        f.search.SearchAgain();
        QCOMPARE(f.beeps, 1);
        QCOMPARE(f.caret(), 8); // the last hit's end: the selection collapsed forward
        QVERIFY2(f.done(), f.prompter.failures());
    }

    // Yes, No, Yes to all: each answer does what it says, the run is one undo step, and a
    // replacement equal to the hit is never asked about.
    void replaceAsksPerHit()
    {
        Fixture f(QStringLiteral("cat cat cat cat cat"));
        f.expectDialog(
            [](TTextSearchDialog &d) {
                d.setSearchText(QStringLiteral("cat"));
                static_cast<TTextReplaceDialog &>(d).setReplaceText(QStringLiteral("dog"));
            },
            true);
        // Replace, Skip, then Replace all: the first cat is replaced, the second skipped, and the
        // last three are replaced without further questions.
        f.expectConfirm(QStringLiteral("cat"), &TConfirmReplaceDialog::btnReplace);
        f.expectConfirm(QStringLiteral("cat"), &TConfirmReplaceDialog::btnSkip);
        f.expectConfirm(QStringLiteral("cat"), &TConfirmReplaceDialog::btnReplaceAll);
        f.search.Replace();
        QCOMPARE(f.editor.text(), QStringLiteral("dog cat dog dog dog"));
        QCOMPARE(f.search.state().ReplaceText, QStringLiteral("dog"));
        // A single undo restores the whole text, so the run was one undo step.
        f.editor.undo();
        QCOMPARE(f.editor.text(), QStringLiteral("cat cat cat cat cat"));
        QVERIFY2(f.done(), f.prompter.failures());

        Fixture g(QStringLiteral("cat cat"));
        g.expectDialog(
            [](TTextSearchDialog &d) {
                d.setSearchText(QStringLiteral("cat"));
                static_cast<TTextReplaceDialog &>(d).setReplaceText(QStringLiteral("cat"));
            },
            true);
        // With a replacement equal to the hit, no confirmation is queued: nothing is asked, the
        // text is left unmodified, and no beep sounds.
        g.search.Replace();
        QCOMPARE(g.editor.text(), QStringLiteral("cat cat"));
        QVERIFY(!g.editor.isModified());
        QCOMPARE(g.beeps, 0);
        QVERIFY2(g.done(), g.prompter.failures());

        Fixture h(QStringLiteral("cat cat cat"));
        h.expectDialog(
            [](TTextSearchDialog &d) {
                d.setSearchText(QStringLiteral("cat"));
                static_cast<TTextReplaceDialog &>(d).setReplaceText(QStringLiteral("c"));
            },
            true);
        h.expectConfirm(QStringLiteral("cat"), &TConfirmReplaceDialog::btnReplace);
        // Cancel on the second question stops the run; the shorter replacement moved the later
        // hits, yet the second one was still found and shown in the question.
        h.expectConfirm(QStringLiteral("cat"), &TConfirmReplaceDialog::btnCancel);
        h.search.Replace();
        QCOMPARE(h.editor.text(), QStringLiteral("c cat cat"));
        QVERIFY2(h.done(), h.prompter.failures());
    }

    void regularExpressions()
    {
        Fixture f(QStringLiteral("id=12 id=345 x=7"));
        f.expectDialog(
            [](TTextSearchDialog &d) {
                d.setSearchText(QStringLiteral("id=(\\d+)"));
                d.setSearchRegularExpression(true);
                // "\1" in the replacement stands for the first group, here the digits.
                static_cast<TTextReplaceDialog &>(d).setReplaceText(QStringLiteral("n:\\1"));
            },
            true);
        // The confirmation shows the whole match, "id=12"; Replace all then does the rest.
        f.expectConfirm(QStringLiteral("id=12"), &TConfirmReplaceDialog::btnReplaceAll);
        f.search.Replace();
        QCOMPARE(f.editor.text(), QStringLiteral("n:12 n:345 x=7"));

        // The box starts cleared; the state keeps the expression for Search Again.
        bool boxWasClear = false;
        // The handler only reads the box and doesn't accept, so the dialog closes as cancelled.
        f.dialogs.expect(QStringLiteral("TTextSearchDialog"), [&](QDialog &dialog) {
            boxWasClear = !static_cast<TTextSearchDialog &>(dialog).SearchRegularExpression();
        });
        f.search.Find();
        QVERIFY(boxWasClear);
        QVERIFY(f.search.state().RegularExpression);
        // After the replacement only "x=7" has a letter followed by "=" and a digit.
        f.search.state().SearchText = QStringLiteral("[a-z]=\\d");
        f.select(0, 0);
        f.search.SearchAgain();
        QCOMPARE(f.editor.selectedText(), QStringLiteral("x=7"));

        f.search.state().SearchText = QStringLiteral("(unclosed");
        // The message's text is checked through asked() below rather than here.
        f.prompter.expectMessage(Prompter::Icon::Error, Title, QString(), Prompter::Ok,
                                 Prompter::Ok);
        f.search.SearchAgain();
        QCOMPARE(f.prompter.asked().size(), 1);
        QVERIFY(f.prompter.asked().constFirst().text.startsWith(
            QStringLiteral("Invalid regular expression: ")));
        // The invalid expression stays as the search text.
        QCOMPARE(f.search.state().SearchText, QStringLiteral("(unclosed"));
    }

    void dialogFillsFromSelectionAndState_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("shown");
        // A selection within one line becomes the search text shown.
        QTest::newRow("one-line selection") << 4 << 7 << "abc";
        // A selection across a line break is not used; the last search text is shown instead.
        QTest::newRow("two-line selection") << 4 << 10 << "last";
        QTest::newRow("no selection") << 4 << 4 << "last";
    }
    void dialogFillsFromSelectionAndState()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, shown);
        Fixture f(QStringLiteral("xyz abc\nabc"));
        f.search.state().SearchText = QStringLiteral("last");
        f.search.state().Backwards = true;
        f.search.state().MatchCase = true;
        f.search.state().WholeWords = true;
        f.select(from, to);
        QString text;
        bool backward = false, caseSensitive = false, whole = false;
        // The handler only records what the dialog shows and doesn't click OK.
        f.dialogs.expect(QStringLiteral("TTextSearchDialog"), [&](QDialog &dialog) {
            auto &d = static_cast<TTextSearchDialog &>(dialog);
            text = d.SearchText();
            backward = d.rbBackward->isChecked();
            caseSensitive = d.cbSearchCaseSensitive->isChecked();
            whole = d.cbSearchWholeWords->isChecked();
        });
        f.search.Find();
        QCOMPARE(text, shown);
        // The direction and option boxes reflect the state's settings.
        QVERIFY(backward && caseSensitive && whole);
        QCOMPARE(f.search.state().SearchText, QStringLiteral("last")); // Cancel changes nothing
    }

    // Ten distinct texts at most, the latest first; an old one chosen again (in any letter
    // case) moves to the top.
    void historyKeepsTenDistinctTexts()
    {
        Fixture f(QStringLiteral("text"));
        // Nothing is found in "text", so every search also queues its "not found" message.
        const auto searchFor = [&f](const QString &text) {
            f.expectDialog([text](TTextSearchDialog &d) { d.setSearchText(text); });
            f.prompter.expectInformation(QStringLiteral("\"%1\" not found.").arg(text));
            f.search.Find();
        };
        // Eleven searches: the oldest, w1, drops out of the ten kept.
        for (int i = 1; i <= 11; ++i)
            searchFor(QStringLiteral("w%1").arg(i));
        QStringList expected;
        for (int i = 11; i >= 2; --i)
            expected << QStringLiteral("w%1").arg(i);
        QCOMPARE(SearchState::splitHistory(f.search.state().SearchHistory), expected);
        // The history is one string with CRLF between entries: ten entries, nine separators.
        QCOMPARE(f.search.state().SearchHistory.count(QStringLiteral("\r\n")), 9);

        // "W5" matches "w5" ignoring case; the new spelling replaces it and moves to the top.
        searchFor(QStringLiteral("W5"));
        expected.removeOne(QStringLiteral("w5"));
        expected.prepend(QStringLiteral("W5"));
        QCOMPARE(SearchState::splitHistory(f.search.state().SearchHistory), expected);
        QVERIFY2(f.done(), f.prompter.failures());

        QStringList offered;
        // The dialog offers the same list in the same order; the handler doesn't accept, so the
        // state stays as it is.
        f.dialogs.expect(QStringLiteral("TTextSearchDialog"), [&](QDialog &dialog) {
            offered = static_cast<TTextSearchDialog &>(dialog).SearchTextHistory();
        });
        f.search.Find();
        QCOMPARE(offered, expected);
    }

    // Typing into the quick-search box and leaving it searches forward from the start.
    void quickSearchBox()
    {
        Fixture f(QStringLiteral("alpha beta\nbeta"));
        // Backwards is set in the state, yet the quick search still goes forward.
        f.search.state().Backwards = true;
        QWidget window;
        auto *box = new QComboBox(&window);
        box->setEditable(true);
        auto *other = new QLineEdit(&window);
        f.search.setFindHistoryBox(box);
        other->setFocus();
        window.show();
        window.activateWindow();
        // Focus changes take effect only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Offset 15 is the end of the text.
        f.select(15, 15);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(f.caret(), 0); // entering the box moved the caret to the start
        QTest::keyClicks(box->lineEdit(), QStringLiteral("beta"));
        // Leaving the box starts the search; QTRY waits for the focus change to be handled.
        other->setFocus();
        QTRY_COMPARE(f.editor.selectedText(), QStringLiteral("beta"));
        // The first "beta" from the start, at 6, in spite of Backwards.
        QCOMPARE(f.selStart(), 6);
        QCOMPARE(f.search.state().SearchText, QStringLiteral("beta"));
        QVERIFY2(f.done(), f.prompter.failures());
    }
};

QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
