// The Editor Options dialog on a real registry file and real editors: defaults, the values
// read and written, the font preview and Cancel, key bindings with their stored form, and
// highlighter colours reaching open documents at once.

#include "common/registry.h"
#include "documents/highlighters.h"
#include "editoroptions/editoroptions.h"
#include "editoroptions/optionwidgets.h"
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// Drives the Editor Options dialog against a fresh registry file per test and real QsciScintilla
// editors, checking what it shows, applies and stores. A test builds a Registry on a file, may
// seed values under this key, then builds a Fixture, whose TEditorOptions reads those values while
// it is constructed. The Fixture's hooks let the dialog reach the test's Document editors, the
// active one and each one's highlighter name. Stored results are checked by letting the Fixture go
// out of scope and reopening the same file with a new Registry.
const RegistryKey Editor(QStringLiteral("SOFTWARE\\Quarnetix\\Editor"));

// A document editor as the documents make them: a highlighter chosen by name.
struct Document
{
    QsciScintilla editor;
    // The name highlighterOf reports for this editor, kept as given even when no highlighter of
    // that name exists.
    QString highlighter;
    explicit Document(const QString &name = QString())
        : highlighter(name)
    {
        // When byName yields no entry, the editor stays without a lexer; the tests use such
        // documents as plain ones.
        if (const HighlighterInfo *info = Highlighters::byName(name))
            editor.setLexer(info->create(&editor));
        // Every document starts with the same one-line text, whatever its highlighter.
        editor.setText(QStringLiteral("<?php echo 1; ?>\n"));
    }
};

// Owns the dialog and its prompter and keeps non-owning pointers to documents the test declares on
// its own stack, so those must stay alive while the dialog can call the hooks. The hooks capture
// this, so a Fixture must stay where it was built.
struct Fixture
{
    Registry &registry;
    // Declared before options, so it is built first and can be handed to the options constructor.
    ScriptedPrompter prompter;
    TEditorOptions options;
    QList<Document *> documents;
    Document *active = nullptr;

    // The options constructor reads the registry, so any value a test wants read must be written
    // before the Fixture is made.
    explicit Fixture(Registry &r)
        : registry(r)
        , options(r, prompter)
    {
        // Rebuilt on each call from the current list, so documents appended later are included.
        options.hooks().documentEditors = [this] {
            QList<QsciScintilla *> editors;
            for (Document *d : documents)
                editors << &d->editor;
            return editors;
        };
        options.hooks().activeEditor = [this] { return active ? &active->editor : nullptr; };
        // Matches editors by address; an editor not in the list gets an empty name.
        options.hooks().highlighterOf = [this](QsciScintilla *editor) {
            for (Document *d : documents)
                if (&d->editor == editor)
                    return d->highlighter;
            return QString();
        };
    }
};

} // namespace

class TestEditorOptions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    // Each call names a new file, e1.conf, e2.conf and so on, so no test sees another's settings.
    QString newFile() { return m_dir.filePath(QStringLiteral("e%1.conf").arg(++m_files)); }

private slots:
    void defaultsWithoutStoredSettings()
    {
        Registry registry(newFile());
        Fixture f(registry);
        TEditorOptions &o = f.options;
        QCOMPARE(o.windowTitle(), QStringLiteral("Editor Options"));
        QVERIFY(o.LineHighlighting->isChecked());
        QVERIFY(o.ShowLineNumbers->isChecked());
        QCOMPARE(o.TabWidth->text(), QStringLiteral("2"));
        for (QCheckBox *off : {o.TabsToSpaces, o.SmartTabs, o.TrimTrailingSpaces, o.WordWrap})
            QVERIFY2(!off->isChecked(), qPrintable(off->objectName()));
        QCOMPARE(o.templateFont().family(), QStringLiteral("Courier New"));
        QCOMPARE(o.templateFont().pointSize(), 10);
        QCOMPARE(o.bindings(), KeyBindings::defaults());
        // Guards against an empty default list, which would let the comparison above pass
        // trivially.
        QVERIFY(KeyBindings::defaults().size() > 50);
    }

    // Stored values come back; an empty tab width is 2; a missing SmartTabs touches nothing
    // else; all values are written at the end.
    void storedValuesAndTheirGaps()
    {
        // The same file is opened twice: once to seed and edit, once to read what the dialog
        // wrote.
        const QString file = newFile();
        {
            Registry registry(file);
            registry.writeBool(Editor, QStringLiteral("LineHighlighting"), false);
            // An empty string rather than a missing value, so the blank-width case is read.
            registry.writeString(Editor, QStringLiteral("TabWidth"), QString());
            registry.writeBool(Editor, QStringLiteral("TabsToSpaces"), true);
            // The stored name is spelled Wordwrap, yet it drives the WordWrap box.
            registry.writeBool(Editor, QStringLiteral("Wordwrap"), true);
            registry.writeString(Editor, QStringLiteral("Font"), QStringLiteral("Monospace"));
            registry.writeInteger(Editor, QStringLiteral("FontSize"), 13);
            // Declared after registry, so at the closing brace it is destroyed first and writes
            // its values into a registry that still exists.
            Fixture f(registry);
            QVERIFY(!f.options.LineHighlighting->isChecked());
            QCOMPARE(f.options.TabWidth->text(), QStringLiteral("2"));
            // SmartTabs was never written, so it shows its default while the stored neighbours
            // keep their values.
            QVERIFY(!f.options.SmartTabs->isChecked());
            QVERIFY(f.options.TabsToSpaces->isChecked());
            QVERIFY(f.options.WordWrap->isChecked());
            QCOMPARE(f.options.templateFont().family(), QStringLiteral("Monospace"));
            QCOMPARE(f.options.templateFont().pointSize(), 13);
            // Changed only in the widgets; the values reach the registry when the Fixture is
            // destroyed.
            f.options.TabWidth->setText(QStringLiteral("4"));
            f.options.SmartTabs->setChecked(true);
        }
        Registry registry(file);
        QCOMPARE(registry.readString(Editor, QStringLiteral("TabWidth")), QStringLiteral("4"));
        // A checked box is stored as the integer 1.
        QCOMPARE(registry.readInteger(Editor, QStringLiteral("SmartTabs")), 1);
        // LineNumbers was never set, yet its default is written too.
        QCOMPARE(registry.readInteger(Editor, QStringLiteral("LineNumbers")), 1);
        QVERIFY(registry.valueExists(Editor, QStringLiteral("Shortcuts")));
        // Every PHP highlighter attribute gets its own subkey although no colour was changed.
        const QStringList attributes = registry.subkeys(Editor.child(QStringLiteral("PHP")));
        QVERIFY(attributes.size() > 10);
        for (const char *value : {"Background", "Foreground", "Style"})
            QVERIFY(
                registry.valueExists(Editor.child(QStringLiteral("PHP")).child(attributes.first()),
                                     QLatin1String(value)));
    }

    // OK applies to every document; a tab width that is no number keeps the last one.
    void okAppliesToEveryDocument()
    {
        Registry registry(newFile());
        Fixture f(registry);
        // a has no highlighter and b is PHP, so OK must reach editors with and without a lexer.
        Document a, b(QStringLiteral("SynPHP"));
        f.documents = {&a, &b};
        f.options.WordWrap->setChecked(true);
        f.options.TabWidth->setText(QStringLiteral("8"));
        f.options.OkClick();
        for (Document *d : f.documents) {
            QCOMPARE(d->editor.wrapMode(), QsciScintilla::WrapWord);
            QCOMPARE(d->editor.tabWidth(), 8);
            QVERIFY(d->editor.marginLineNumbers(0));
        }
        // A blank width cannot be parsed, so the 8 applied before stays.
        f.options.TabWidth->setText(QString());
        f.options.OkClick();
        QCOMPARE(a.editor.tabWidth(), 8);

        // Trailing blanks of a line go when the line is ended, only with the option on.
        for (const bool trim : {true, false}) {
            f.options.TrimTrailingSpaces->setChecked(trim);
            f.options.OkClick();
            a.editor.setText(QStringLiteral("abc  \t"));
            // LF line ends make the expected text the same on every platform.
            a.editor.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_LF);
            // The caret goes to the end, so the new line ends the line holding the trailing space
            // and tab.
            a.editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
            a.editor.SendScintilla(QsciScintillaBase::SCI_NEWLINE);
            QCOMPARE(a.editor.text(), trim ? QStringLiteral("abc\n") : QStringLiteral("abc  \t\n"));
        }
    }

    // Cancel gives the active document its previous font back; a changed box stays changed.
    void cancelAfterFontChange()
    {
        Registry registry(newFile());
        Fixture f(registry);
        Document doc;
        f.documents = {&doc};
        f.active = &doc;
        // Gives the document the template font, size 10, so Cancel has a known font to restore.
        f.options.ApplyToEditor(&doc.editor);
        ScriptedDialogRunner runner;
        int previewSize = 0;
        // Runs when Execute shows the dialog named TEditorOptions; it plays the user's actions and
        // closes with Cancel.
        runner.expect(QStringLiteral("TEditorOptions"), [&](QDialog &) {
            f.options.FontSize->setValue(17); // each change previews on the active document
            // 17 stepped down once gives 16, the size the preview must show.
            f.options.FontSize->stepDown();
            previewSize = doc.editor.font().pointSize();
            f.options.WordWrap->setChecked(true);
            f.options.CancelButton->click();
        });
        f.options.Execute(runner, &doc.editor);
        QVERIFY2(runner.verifyDone(), runner.failures());
        QCOMPARE(previewSize, 16);
        // Cancel undoes the preview: the editor is back at 10 and the template font never changed.
        QCOMPARE(doc.editor.font().pointSize(), 10);
        QCOMPARE(f.options.templateFont().pointSize(), 10);
        // Cancel does not reset the widgets, so the box stays checked.
        QVERIFY(f.options.WordWrap->isChecked());
        // 1 is the lowest size: stepping down from it leaves 1.
        f.options.FontSize->setValue(1);
        f.options.FontSize->stepDown();
        QCOMPARE(f.options.FontSize->value(), 1);
    }

    // The Syntax page shows only for a document with a highlighter and is then selected; each
    // PrepareForEditor call sets the pages again.
    void pagesFollowTheDocument()
    {
        Registry registry(newFile());
        Fixture f(registry);
        Document plain, php(QStringLiteral("SynPHP"));
        f.documents = {&plain, &php};
        f.options.PrepareForEditor(&php.editor);
        const int syntax = f.options.pages->indexOf(f.options.syntaxPage);
        QVERIFY(f.options.pages->isTabVisible(syntax));
        QCOMPARE(f.options.pages->currentIndex(), syntax);
        // The label shows the language, PHP, not the highlighter name SynPHP.
        QCOMPARE(f.options.Language->text(), QStringLiteral("PHP"));
        f.options.PrepareForEditor(&plain.editor);
        QVERIFY(!f.options.pages->isTabVisible(syntax));
        QCOMPARE(f.options.pages->currentWidget(), f.options.editorPage);
        // Preparing twice must not list the commands a second time.
        QCOMPARE(f.options.Command->count(), KeyBindings::commands().size()); // listed once
        QCOMPARE(f.options.Command->findText(QStringLiteral("LineDelete")) >= 0, true);
    }

    // A colour chosen for an attribute shows at once in every open document of that
    // language, not in others, and is stored at the end.
    void colourReachesOpenDocuments()
    {
        const QString file = newFile();
        const QColor red(200, 10, 20);
        {
            Registry registry(file);
            Fixture f(registry);
            Document one(QStringLiteral("SynPHP")), two(QStringLiteral("SynPHP")),
                css(QStringLiteral("SynCss"));
            f.documents = {&one, &two, &css};
            f.options.PrepareForEditor(&one.editor);
            f.options.Component->setCurrentRow(0);
            // The row's UserRole holds the lexer style number the attribute stands for.
            const int style = f.options.Component->currentItem()->data(Qt::UserRole).toInt();
            // The colour is applied at once through the hooks, without OK.
            f.options.Foreground->choose(red);
            QCOMPARE(one.editor.lexer()->color(style), red);
            QCOMPARE(two.editor.lexer()->color(style), red);
            // css has a CSS lexer, so the same style number stays untouched there.
            QVERIFY(css.editor.lexer()->color(style) != red);
            // A document opened later gets it too.
            Document three(QStringLiteral("SynPHP"));
            f.documents << &three;
            f.options.ApplyToEditor(&three.editor);
            QCOMPARE(three.editor.lexer()->color(style), red);
        }
        Registry registry(file);
        Fixture g(registry);
        QsciLexer *php = g.options.highlighter(QStringLiteral("SynPHP"));
        const QString first = php->description(0).isEmpty() ? QString() : php->description(0);
        // Stored as red in the low byte, green shifted by 8, blue by 16: 200 + 2560 + 1310720 =
        // 1313480.
        QCOMPARE(registry.readInt64(Editor.child(QStringLiteral("PHP")).child(first),
                                    QStringLiteral("Foreground")),
                 qint64(200 | 10 << 8 | 20 << 16));
        QCOMPARE(php->color(0), red);
    }

    // Add, Replace, Remove: a key in use is refused; after Remove the rows still lead to
    // their own bindings; a new binding works in an editor and survives a restart.
    void shortcuts()
    {
        const QString file = newFile();
        const QKeyCombination ctrlK(Qt::ControlModifier, Qt::Key_K);
        {
            Registry registry(file);
            Fixture f(registry);
            f.prompter.setTitle(QStringLiteral("Quarnetix"));
            TEditorOptions &o = f.options;
            o.PrepareForEditor(nullptr);
            const int count = o.bindings().size();
            QCOMPARE(o.ShortcutList->topLevelItemCount(), count);
            // No row is selected yet, so Remove starts disabled.
            QVERIFY(!o.RemoveButton->isEnabled());

            o.Command->setCurrentIndex(o.Command->findText(QStringLiteral("LineDelete")));
            // Ctrl+Z is already bound to Undo, so Add must show the error the prompter expects and
            // add nothing.
            o.Shortcut->setKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Z)); // Undo's
            f.prompter.expectError(QStringLiteral("Shortcut already exists"));
            o.AddButton->click();
            QCOMPARE(o.bindings().size(), count);
            o.Shortcut->setKey(ctrlK);
            o.AddButton->click();
            QCOMPARE(o.bindings().size(), count + 1);

            // Remove the first row; the next row keeps pointing at its own binding.
            o.ShortcutList->setCurrentItem(o.ShortcutList->topLevelItem(0));
            QVERIFY(o.RemoveButton->isEnabled());
            o.RemoveButton->click();
            QVERIFY(!o.RemoveButton->isEnabled());
            QCOMPARE(o.bindings().size(), count);
            for (int i = 0; i < o.ShortcutList->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = o.ShortcutList->topLevelItem(i);
                // Each row's UserRole is an index into bindings(); after a removal the indices
                // must be renumbered or rows would name the wrong binding.
                const KeyBinding &b = o.bindings().at(row->data(0, Qt::UserRole).toInt());
                QCOMPARE(row->text(0), KeyBindings::commandName(b.command));
                QCOMPARE(row->text(1), KeyBindings::keyText(b.key));
            }
            QVERIFY2(f.prompter.verifyDone(), f.prompter.failures());
        }
        Registry registry(file);
        Fixture g(registry);
        QVERIFY(KeyBindings::indexOfKey(g.options.bindings(), ctrlK) >= 0);
        Document doc;
        doc.editor.setText(QStringLiteral("one\ntwo\n"));
        g.options.ApplyToEditor(&doc.editor);
        // Key events need a shown, exposed window to be delivered.
        doc.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doc.editor));
        QTest::keyClick(&doc.editor, Qt::Key_K, Qt::ControlModifier);
        // The caret starts on the first line, so Ctrl+K, bound to LineDelete, removes one.
        QCOMPARE(doc.editor.text(), QStringLiteral("two\n"));
    }

    void shortcutFieldAddsAlt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        // A plain or Shift key gets Alt added; a Ctrl key is kept as pressed; a modifier alone is
        // no key and compares as 0.
        QTest::newRow("alone") << int(Qt::Key_B) << 0 << (Qt::ALT | Qt::Key_B).toCombined();
        QTest::newRow("shift") << int(Qt::Key_B) << int(Qt::ShiftModifier)
                               << (Qt::ALT | Qt::SHIFT | Qt::Key_B).toCombined();
        QTest::newRow("ctrl") << int(Qt::Key_B) << int(Qt::ControlModifier)
                              << (Qt::CTRL | Qt::Key_B).toCombined();
        QTest::newRow("modifier alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 0;
    }
    void shortcutFieldAddsAlt()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        const QKeyCombination got = ShortcutEdit::fromPress(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ShortcutEdit::isKey(got) ? got.toCombined() : 0, expected);
        QCOMPARE(ShortcutEdit().key(), QKeyCombination(Qt::AltModifier, Qt::Key_A));
    }

    // A damaged or foreign Shortcuts value gives the defaults, whole.
    void damagedShortcutsValue_data()
    {
        QTest::addColumn<QByteArray>("value");
        // A valid stream of two bindings from which each damaged row below is made by cutting,
        // appending or overwriting bytes.
        const QByteArray good = KeyBindings::toStream(
            {{int(QsciCommand::LineDelete), QKeyCombination(Qt::ControlModifier, Qt::Key_K)},
             {int(QsciCommand::Undo), QKeyCombination(Qt::ControlModifier, Qt::Key_Z)}});
        QTest::newRow("truncated") << good.left(good.size() - 3);
        QTest::newRow("trailing bytes") << good + "x";
        QTest::newRow("foreign") << QByteArray::fromHex("0200000026000200000000002600");
        QTest::newRow("empty") << QByteArray();
        QByteArray version = good;
        version[4] = 9;
        QTest::newRow("other version") << version;
        QByteArray count = good;
        count[6] = char(0xff);
        count[9] = char(0x7f);
        QTest::newRow("huge count") << count;
        QByteArray command = good;
        command[10] = 1;
        command[11] = 0;
        QTest::newRow("unknown command") << command;
        QByteArray twice = good;
        twice.replace(14, 4, good.mid(22, 4));
        QTest::newRow("key twice") << twice;
    }
    void damagedShortcutsValue()
    {
        QFETCH(QByteArray, value);
        Registry registry(newFile());
        registry.writeBinary(Editor, QStringLiteral("Shortcuts"), value);
        Fixture f(registry);
        // Any damage gives the full default list, not the part read before it.
        QCOMPARE(f.options.bindings(), KeyBindings::defaults());
    }
};

// Creates the application the widget tests need and runs each private slot as a test.
QTEST_MAIN(TestEditorOptions)
#include "tst_editoroptions.moc"
