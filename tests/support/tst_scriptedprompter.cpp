/*
 * Tests the scripted prompter that flow tests use in place of real dialogs: prompts are scripted
 * up front, each prompt asked is checked against the script, and mismatches are collected as text
 * in failures() instead of failing at once. The cases check that a matching script returns its
 * scripted answers and records each prompt, that a mismatch is reported with both texts and
 * answered with Cancel, and that prompts of another kind, unscripted prompts and unused script
 * entries are all reported.
 */
#include "scriptedprompter.h"

#include <QtTest>

// Flow tests rely on the scripted prompter to notice a wrong or missing question; these
// cases make sure it does, and that it answers like a user who cancels when it does.
class TstScriptedPrompter : public QObject
{
    Q_OBJECT

private slots:
    void matchingScriptAnswers()
    {
        ScriptedPrompter p;
        p.setTitle("Quarnetix 1.0");
        p.expectQuestion("Delete file ?", Prompter::Yes);
        p.expectInput("New folder", "Name:", QString("docs"));
        p.expectSaveFile("/tmp/sitemanager.ini");
        p.expectTrustPeer(Prompter::Trust::Once);
        // The caption matches setTitle(), and the scripted Yes turns into true.
        QVERIFY(p.question("Quarnetix 1.0", "Delete file ?"));
        QCOMPARE(p.input("New folder", "Name:", "x"), std::optional<QString>("docs"));
        QCOMPARE(p.saveFile({"Export", "", "sitemanager.ini", "SiteManager Export (*.ini)"}),
                 "/tmp/sitemanager.ini");
        QCOMPARE(p.trustPeer("Host key", "SHA256:abc", "details", true), Prompter::Trust::Once);
        QVERIFY2(p.verifyDone(), p.failures());
        // Each prompt is recorded in order, with its default button, the input's initial text as
        // `details` and the save request.
        QCOMPARE(p.asked().size(), 4);
        QCOMPARE(p.asked().at(0).defaultButton, Prompter::Yes);
        QCOMPARE(p.asked().at(1).details, "x");
        QCOMPARE(p.asked().at(2).request.fileName, "sitemanager.ini");
    }

    void mismatchRecordedAndCancelled()
    {
        ScriptedPrompter p;
        // The scripted text ends in CR and the asked one in LF, so the two differ only in their
        // last character.
        p.expectMessage(Prompter::Icon::Question, "T", "Save changes?\r",
                        Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel,
                        Prompter::Yes);
        const Prompter::Button answer =
            p.message(Prompter::Icon::Question, "T", "Save changes?\n",
                      Prompter::Buttons(Prompter::Yes) | Prompter::No | Prompter::Cancel);
        QCOMPARE(answer, Prompter::Cancel);
        QVERIFY(!p.ok());
        const QString failures = QString::fromUtf8(p.failures());
        QVERIFY2(failures.contains("\"Save changes?\\r\"") &&
                     failures.contains("\"Save changes?\\n\""),
                 p.failures());
        // The report names the first differing character by its code, 13 for CR.
        QVERIFY2(failures.contains("character 13"), p.failures());
    }

    void wrongKindUnexpectedAndLeftOver()
    {
        ScriptedPrompter p;
        p.expectInput("Caption", "Prompt", QString("text"));
        // An error asked while an input is expected is reported as another kind, yet the input
        // stays queued.
        p.error("T", "Boom"); // another kind: the input stays queued
        QCOMPARE(p.pending(), 1);
        QCOMPARE(p.folder("Select a directory", "/"), QString());
        // verifyDone() reports the leftover input as never asked and afterwards nothing is
        // pending.
        QVERIFY(!p.verifyDone());
        const QString failures = QString::fromUtf8(p.failures());
        QVERIFY2(failures.contains("another kind"), p.failures());
        QVERIFY2(failures.contains("never asked"), p.failures());
        QCOMPARE(p.pending(), 0);

        ScriptedPrompter empty;
        // With nothing scripted, a message returns its given default (Ok here), an input returns
        // nullopt, and the prompt is reported as not expected.
        QCOMPARE(empty.message(Prompter::Icon::Warning, "T", "?", Prompter::Ok, Prompter::Ok),
                 Prompter::Ok);
        QCOMPARE(empty.input("C", "P"), std::nullopt);
        QVERIFY(QString::fromUtf8(empty.failures()).contains("not expected"));
    }
};

QTEST_GUILESS_MAIN(TstScriptedPrompter)
#include "tst_scriptedprompter.moc"
