#pragma once
// TEditorOptions: the Editor Options dialog, created once at start-up. It holds the settings
// every editor shares (current-line highlighting, line numbers, tabs, word wrap, the font, the
// key bindings, the highlighters' colours and styles), reads them from the registry when it
// is made, applies them to each new editor and, on OK, to every open document, and writes them
// back when it is destroyed at the end of the run.
//
// The font lives in a hidden template editor; the key bindings are the template's list. The
// highlighters' colours live in one lexer per highlighter owned here (the "component" all
// documents of that language follow): a change shows at once in every open document of that
// language. Documents are reached through Hooks, filled by the composition root.

#include "editoroptions/keybindings.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>
#include <vector>

class DialogRunner;
class Prompter;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QsciLexer;
class QsciScintilla;
class Registry;
class ColorPickerButton;
class ShortcutEdit;

class TEditorOptions : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The editors of every open text document (image tabs have none).
        std::function<QList<QsciScintilla *>()> documentEditors;
        // The active text document's editor; null when the active tab is no text document.
        std::function<QsciScintilla *()> activeEditor;
        // The highlighter an editor was given ("SynPHP"); empty for none.
        std::function<QString(QsciScintilla *)> highlighterOf;
        // After the Editor Properties command: the window updates its command states.
        std::function<void()> refresh;
    };

    // Reads the settings (LoadSettings).
    TEditorOptions(Registry &registry, Prompter &prompter, QWidget *parent = nullptr);
    // Writes the settings (SaveSettings).
    ~TEditorOptions() override;

    Hooks &hooks() { return m_hooks; }

    void LoadSettings();
    void SaveSettings();
    // Makes one editor follow the settings.
    void ApplyToEditor(QsciScintilla *editor);
    // Fills the dialog for the document whose editor is given.
    void PrepareForEditor(QsciScintilla *editor);
    // The Editor Properties command: prepares, shows the dialog through `dialogs`, then OK
    // applies to the template and every document, Cancel restores the previewed font.
    void Execute(DialogRunner &dialogs, QsciScintilla *editor);
    // The main window's Editor Properties command, on the active document, through the runner
    // set here.
    void setDialogRunner(DialogRunner *dialogs) { m_dialogs = dialogs; }
    void EditorProperties();
    void OkClick();
    void CancelClick();
    // The font preview: chosen face and size on the template and the active document.
    void ApplyFont();

    // The template editor's font and bindings.
    QFont templateFont() const;
    const QList<KeyBinding> &bindings() const { return m_bindings; }
    // The lexer holding a highlighter's colours ("SynPHP"); null for an unknown name.
    QsciLexer *highlighter(const QString &name) const;
    // The Shortcuts page's rebuild of its list from the template's bindings.
    void ListShortcuts();

    // Controls, by their names.
    QTabWidget *pages;
    QWidget *editorPage;
    QWidget *syntaxPage;
    QWidget *shortcutsPage;
    QCheckBox *LineHighlighting;
    QCheckBox *ShowLineNumbers;
    QLineEdit *TabWidth;
    QCheckBox *TabsToSpaces;
    QCheckBox *SmartTabs;
    QCheckBox *TrimTrailingSpaces;
    QCheckBox *WordWrap;
    QFontComboBox *FontList;
    QSpinBox *FontSize;
    QLineEdit *Language;
    QLineEdit *Filetypes;
    QListWidget *Component;
    ColorPickerButton *Foreground;
    ColorPickerButton *Background;
    QCheckBox *Bold;
    QCheckBox *Italic;
    QCheckBox *Underline;
    QsciScintilla *Sample;
    QTreeWidget *ShortcutList;
    QComboBox *Command;
    ShortcutEdit *Shortcut;
    QPushButton *AddButton;
    QPushButton *ReplaceButton;
    QPushButton *RemoveButton;
    QPushButton *ResetButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;

private:
    struct Highlighter
    {
        QString name;         // "SynPHP"
        QString languageName; // "PHP"
        QString filter;
        QsciLexer *lexer; // owned (a child)
    };

    QWidget *buildEditorPage();
    QWidget *buildSyntaxPage();
    QWidget *buildShortcutsPage();
    void loadHighlighters();
    void saveHighlighters();
    int tabWidth();
    const Highlighter *highlighterOf(QsciScintilla *editor) const;
    void applyStyles(QsciScintilla *editor, const Highlighter *highlighter);
    void showAttribute();
    void changeAttribute();
    void attributeChanged(int style);
    void shortcutSelected();
    void addShortcut();
    void replaceShortcut();
    void removeShortcut();
    void resetShortcuts();

    Registry &m_registry;
    Prompter &m_prompter;
    Hooks m_hooks;
    DialogRunner *m_dialogs = nullptr;
    QsciScintilla *m_template; // hidden; carries the font
    QList<KeyBinding> m_bindings;
    std::vector<Highlighter> m_highlighters;
    const Highlighter *m_shown = nullptr; // on the Syntax Highlighting page
    std::optional<QFont> m_rememberedFont;
    int m_tabWidth = 2; // the last tab width that was a number
};
