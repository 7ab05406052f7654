// QtPrompter: each question shown with the real Qt dialog offscreen and answered by keys.

#include "tools/inputdialog.h"
#include "tools/qtprompter.h"

#include <functional>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using B = Prompter::Button;
Q_DECLARE_METATYPE(Prompter::Icon)
Q_DECLARE_METATYPE(Prompter::Buttons)
Q_DECLARE_METATYPE(Prompter::Button)

namespace {

// Runs `answer` on the modal window once it is up. Whatever `answer` does, the window is
// closed afterwards, so a failed check cannot leave exec() waiting forever.
template<typename Dialog> void whenShown(std::function<void(Dialog *)> answer)
{
    // The prompter call blocks inside exec(), so the check must be queued before that call; a
    // zero-delay timer fires once exec() has started its event loop and the dialog is up.
    QTimer::singleShot(0, [answer] {
        // The active modal widget is the dialog the prompter just opened, so it is the one the
        // cast checks and the one closed afterwards.
        QWidget *modal = QApplication::activeModalWidget();
        // A failed check inside `answer` returns only from `answer`, so the close step below still
        // runs after it.
        if (auto *dialog = qobject_cast<Dialog *>(modal))
            answer(dialog);
        else
            QFAIL("the expected dialog is not up");
        // Rejects only when that same window is still the active modal one, so a dialog that
        // `answer` already accepted, rejected or closed is left alone.
        if (auto *left = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            left && left == modal)
            left->reject();
    });
}

// Pairs each prompter button with its QMessageBox standard button. It is used both to build the
// expected set of shown buttons and, through qtButton, the expected default.
const QList<QPair<B, int>> kButtonMap{{B::Ok, QMessageBox::Ok},
                                      {B::Cancel, QMessageBox::Cancel},
                                      {B::Yes, QMessageBox::Yes},
                                      {B::No, QMessageBox::No},
                                      {B::YesToAll, QMessageBox::YesToAll},
                                      {B::NoToAll, QMessageBox::NoToAll},
                                      {B::Abort, QMessageBox::Abort},
                                      {B::Retry, QMessageBox::Retry},
                                      {B::Ignore, QMessageBox::Ignore}};

// Linear lookup in kButtonMap. Any value not listed there, such as Prompter::NoButton, maps to
// QMessageBox::NoButton.
int qtButton(B button)
{
    for (const auto &[ours, qt] : kButtonMap) {
        if (ours == button)
            return qt;
    }
    return QMessageBox::NoButton;
}

} // namespace

class TestQtPrompter : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so whatever the code under test saves
    // stays away from the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // `key` is the key pressed on the box, `qtIcon` the QMessageBox icon expected for `icon`,
    // `shownDefault` the default button the box is expected to show, and `answer` what message()
    // must return.
    void message_data()
    {
        QTest::addColumn<Prompter::Icon>("icon");
        QTest::addColumn<Prompter::Buttons>("buttons");
        QTest::addColumn<Prompter::Button>("defaultButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("qtIcon");
        QTest::addColumn<Prompter::Button>("shownDefault");
        QTest::addColumn<Prompter::Button>("answer");

        using P = Prompter;
        // Kept as int because the `key` column is declared int.
        const int enter = Qt::Key_Return, escape = Qt::Key_Escape;
        QTest::newRow("error OK, Enter") << P::Icon::Error << P::Buttons(P::Ok) << P::Ok << enter
                                         << int(QMessageBox::Critical) << P::Ok << P::Ok;
        QTest::newRow("information OK, Escape")
            << P::Icon::Information << P::Buttons(P::Ok) << P::Ok << escape
            << int(QMessageBox::Information) << P::Ok << P::Ok;
        QTest::newRow("question Yes/No, Enter")
            << P::Icon::Question << (P::Yes | P::No) << P::Yes << enter
            << int(QMessageBox::Question) << P::Yes << P::Yes;
        // Escape on a Yes/No box is expected to give No even though Yes is the default.
        QTest::newRow("question Yes/No, Escape is No")
            << P::Icon::Question << (P::Yes | P::No) << P::Yes << escape
            << int(QMessageBox::Question) << P::Yes << P::No;
        QTest::newRow("default No, Enter") << P::Icon::Warning << (P::Yes | P::No) << P::No << enter
                                           << int(QMessageBox::Warning) << P::No << P::No;
        // With Cancel offered, Escape is expected to give Cancel rather than the default Yes.
        QTest::newRow("Yes/No/Cancel, Escape is Cancel")
            << P::Icon::Warning << (P::Yes | P::No | P::Cancel) << P::Yes << escape
            << int(QMessageBox::Warning) << P::Yes << P::Cancel;
        QTest::newRow("to-all buttons, Enter")
            << P::Icon::Question << (P::Yes | P::YesToAll | P::No | P::NoToAll) << P::YesToAll
            << enter << int(QMessageBox::Question) << P::YesToAll << P::YesToAll;
        // Given no default, the box is expected to mark the first offered button, Abort, and Enter
        // returns it.
        QTest::newRow("no default given, Enter takes the first")
            << P::Icon::None << (P::Abort | P::Retry | P::Ignore) << P::NoButton << enter
            << int(QMessageBox::NoIcon) << P::Abort << P::Abort;
        // With no Cancel or No among Abort/Retry/Ignore, Escape is expected to return the default,
        // Retry.
        QTest::newRow("Abort/Retry/Ignore, Escape is the default")
            << P::Icon::Error << (P::Abort | P::Retry | P::Ignore) << P::Retry << escape
            << int(QMessageBox::Critical) << P::Retry << P::Retry;
        // The requested default Yes is not among Ok|Cancel, so the shown default is expected to
        // fall back to Ok.
        QTest::newRow("default not offered")
            << P::Icon::Question << (P::Ok | P::Cancel) << P::Yes << enter
            << int(QMessageBox::Question) << P::Ok << P::Ok;
    }

    void message()
    {
        QFETCH(Prompter::Icon, icon);
        QFETCH(Prompter::Buttons, buttons);
        QFETCH(Prompter::Button, defaultButton);
        QFETCH(int, key);
        QFETCH(int, qtIcon);
        QFETCH(Prompter::Button, shownDefault);
        QFETCH(Prompter::Button, answer);

        QtPrompter prompter;
        QMessageBox::StandardButtons shownButtons;
        QMessageBox::StandardButton shownDefaultButton = QMessageBox::NoButton;
        int shownIcon = -1;
        QString title, text;
        // Everything the box shows is captured before the key press, because the press closes the
        // box.
        whenShown<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            shownButtons = box->standardButtons();
            // Maps the default push button back to its standard-button value; this gives NoButton
            // when the default is not a standard button.
            shownDefaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key(key));
        });
        // The text is passed with a CR LF break, and the check below expects a plain LF, so the
        // prompter must normalise line breaks.
        QCOMPARE(prompter.message(icon, QStringLiteral("Quarnetix"),
                                  QStringLiteral("Line one\r\nline two"), buttons, defaultButton),
                 answer);
        QCOMPARE(title, QStringLiteral("Quarnetix"));
        QCOMPARE(text, QStringLiteral("Line one\nline two"));
        QCOMPARE(shownIcon, qtIcon);
        // Builds the expected QMessageBox mask by OR-ing the Qt value of each offered flag. For
        // example, Yes|No gives QMessageBox::Yes|QMessageBox::No.
        int expectedButtons = 0;
        for (const auto &[ours, qt] : kButtonMap) {
            if (buttons.testFlag(ours))
                expectedButtons |= qt;
        }
        QCOMPARE(int(shownButtons), expectedButtons);
        QCOMPARE(int(shownDefaultButton), qtButton(shownDefault));
    }

    // Closing the window through its close button is expected to answer like Escape, which is
    // Cancel when Cancel is offered.
    void closingTheMessageBoxIsEscape()
    {
        QtPrompter prompter;
        whenShown<QMessageBox>([](QMessageBox *box) { box->close(); });
        QCOMPARE(prompter.message(Prompter::Icon::Question, QStringLiteral("t"),
                                  QStringLiteral("Save changes?"),
                                  Prompter::Yes | Prompter::No | Prompter::Cancel, Prompter::Yes),
                 Prompter::Cancel);
    }

    // `typed` is typed into the field before `key` is pressed. `answered` says whether input()
    // returns a value at all, and `answer` is that value.
    void input_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");

        const int enter = Qt::Key_Return, escape = Qt::Key_Escape;
        QTest::newRow("typed") << ""
                               << "/pub" << enter << false << true << "/pub";
        // Accepting an empty field still yields a value (an empty string). This is distinct from
        // Escape, which yields none.
        QTest::newRow("empty OK") << ""
                                  << "" << enter << false << true << "";
        QTest::newRow("cancel") << ""
                                << "/pub" << escape << false << false << "";
        QTest::newRow("initial kept") << "index.html"
                                      << "" << enter << false << true << "index.html";
        // The expected "new.html" shows that typing replaces the initial text rather than
        // appending to it.
        QTest::newRow("initial replaced by typing")
            << "index.html"
            << "new.html" << enter << false << true << "new.html";
        QTest::newRow("password") << ""
                                  << "s3cret" << enter << true << true << "s3cret";
    }

    void input()
    {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(bool, password);
        QFETCH(bool, answered);
        QFETCH(QString, answer);

        QtPrompter prompter;
        QString caption, prompt;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // input() is expected to show a TmyDialog, so the cast in whenShown checks that dialog
        // type.
        whenShown<TmyDialog>([&](TmyDialog *dialog) {
            caption = dialog->windowTitle();
            prompt = dialog->promptLabel()->text();
            echo = dialog->edit()->echoMode();
            QTest::keyClicks(dialog->edit(), typed);
            QTest::keyClick(dialog->edit(), Qt::Key(key));
        });
        // The result is an optional; it holds a value only when the dialog was accepted.
        const auto result = prompter.input(QStringLiteral("Save as..."),
                                           QStringLiteral("File name"), initial, password);
        QCOMPARE(result.has_value(), answered);
        // Dereferenced only when a value is expected, since an empty optional has nothing to
        // compare.
        if (answered)
            QCOMPARE(*result, answer);
        QCOMPARE(caption, QStringLiteral("Save as..."));
        QCOMPARE(prompt, QStringLiteral("File name"));
        QCOMPARE(echo, password ? QLineEdit::Password : QLineEdit::Normal);
    }

    // `press` names the button object to click, and `key` is used only when `press` is empty; key
    // 0 in the button rows is never sent.
    void trustPeer_data()
    {
        QTest::addColumn<bool>("allowAlways");
        QTest::addColumn<QString>("press"); // object name of the button, or "" for Escape/Enter
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");

        using T = Prompter::Trust;
        QTest::newRow("once") << true << "trustOnce" << 0 << int(T::Once);
        QTest::newRow("always") << true << "trustAlways" << 0 << int(T::Always);
        QTest::newRow("cancel button") << true << "trustCancel" << 0 << int(T::Refuse);
        QTest::newRow("Escape") << true << "" << int(Qt::Key_Escape) << int(T::Refuse);
        // Enter gives Refuse because the Cancel button is expected to be the default.
        QTest::newRow("Enter takes Cancel") << true << "" << int(Qt::Key_Return) << int(T::Refuse);
        QTest::newRow("once, no always") << false << "trustOnce" << 0 << int(T::Once);
    }

    void trustPeer()
    {
        QFETCH(bool, allowAlways);
        QFETCH(QString, press);
        QFETCH(int, key);
        QFETCH(int, answer);

        QtPrompter prompter;
        QString text, defaultName, escapeName;
        QStringList buttonTexts;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttonTexts << b->text();
            // The default and escape buttons are identified by object name, and both are checked
            // below to be the Cancel button.
            defaultName = box->defaultButton()->objectName();
            escapeName = box->escapeButton()->objectName();
            if (press.isEmpty())
                QTest::keyClick(box, Qt::Key(key));
            else if (auto *button = box->findChild<QPushButton *>(press))
                button->click();
        });
        const auto trust = prompter.trustPeer(QStringLiteral("Unknown host key"),
                                              QStringLiteral("The server's key is not known."),
                                              QStringLiteral("SHA256:abc"), allowAlways);
        QCOMPARE(int(trust), answer);
        QCOMPARE(defaultName, QStringLiteral("trustCancel"));
        QCOMPARE(escapeName, QStringLiteral("trustCancel"));
        // The shown text is the message, a blank line, then the fingerprint.
        QCOMPARE(text, QStringLiteral("The server's key is not known.\n\nSHA256:abc"));
        // Both lists are sorted so the order in which the box lays out its buttons does not
        // matter.
        buttonTexts.sort();
        QStringList expected{QStringLiteral("Cancel"), QStringLiteral("Trust once")};
        if (allowAlways)
            expected << QStringLiteral("Always trust");
        expected.sort();
        QCOMPARE(buttonTexts, expected);
    }

    void fileDialogs()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Opening for writing creates each file empty, enough for the dialog to list and select
        // it.
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QtPrompter prompter;
        QFileDialog::Options seen;
        QString caption;

        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            // The quoted, space-separated form selects both files at once.
            dialog->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
            static_cast<QDialog *>(dialog)->accept();
        });
        const QStringList opened = prompter.openFiles(
            {QStringLiteral("Open"), dir.path(), QString(), QStringLiteral("Text (*.txt)"), true});
        QCOMPARE(caption, QStringLiteral("Open"));
        // Both files come back as full paths, in the order they were selected.
        QCOMPARE(opened, (QStringList{dir.filePath(QStringLiteral("a.txt")),
                                      dir.filePath(QStringLiteral("b.txt"))}));

        // A rejected open dialog yields an empty list.
        whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        QVERIFY(prompter.openFiles({QStringLiteral("Open"), dir.path(), {}, {}, false}).isEmpty());

        // Accepted without any selection, the save dialog returns the suggested name joined to the
        // starting folder.
        whenShown<QFileDialog>(
            [](QFileDialog *dialog) { static_cast<QDialog *>(dialog)->accept(); });
        QCOMPARE(prompter.saveFile(
                     {QStringLiteral("Save"), dir.path(), QStringLiteral("new.txt"), {}, false}),
                 dir.filePath(QStringLiteral("new.txt")));

        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            seen = dialog->options();
            static_cast<QDialog *>(dialog)->accept();
        });
        // Accepting the folder dialog unchanged returns the starting folder, and the dialog must
        // have been limited to directories.
        QCOMPARE(prompter.folder(QStringLiteral("Folder"), dir.path()), dir.path());
        QVERIFY(seen.testFlag(QFileDialog::ShowDirsOnly));
    }
};

// QTEST_MAIN creates a QApplication, which the real dialogs need.
QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
