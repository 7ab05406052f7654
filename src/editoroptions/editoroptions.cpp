/*
 * Implements the editor options dialog, which has three pages: editor settings, per-language
 * syntax colours and key shortcuts. The constructor builds the pages and LoadSettings fills them
 * from the registry; the destructor writes them back through SaveSettings. Execute runs the dialog
 * for one editor: PrepareForEditor shows the syntax page only when that editor's highlighter is
 * known, then OkClick applies the options or CancelClick rolls back live font changes.
 * ApplyToEditor pushes the options onto a QsciScintilla, including the hidden m_template, which
 * holds the chosen font. Per-language colours and styles live in the lexers of m_highlighters and
 * are copied into document lexers; m_bindings holds the key bindings that the shortcuts page edits
 * by index.
 */
#include "editoroptions/editoroptions.h"

#include "common/dialogrunner.h"
#include "common/prompter.h"
#include "common/registry.h"
#include "documents/highlighters.h"
#include "editoroptions/optionwidgets.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Root key of the editor settings; each highlighter has a child key below it, and each of its
// attributes has a child key below that.
const RegistryKey EditorKey(QStringLiteral("SOFTWARE\\Quarnetix\\Editor"));
// Style numbers 0 to 127 are probed for a description.
constexpr int MaxStyle = 128;
// Marker for "no colour": fromStored returns the caller's default for it.
constexpr quint32 NoColour = 0x1FFFFFFF;
const QColor CaretLineColour(220, 255, 220);
// Item data role holding a row's index into m_bindings.
constexpr int BindingRole = Qt::UserRole;

// Colours are stored as 00BBGGRR; 0x80000000 + index names a system colour.
quint32 toStored(const QColor &colour)
{
    // E.g. red 0x12, green 0x34 and blue 0x56 are stored as 0x563412.
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

std::optional<QColor> fromStored(quint32 value, const QColor &none, const QPalette &palette)
{
    if (value == NoColour)
        return none;
    // With the top bit set, the low byte picks a palette colour; only 5 (Base) and 8 (Text) are
    // mapped, and any other index gives no colour, so the caller keeps the current one.
    if (value & 0x80000000) {
        switch (value & 0xFF) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::Text);
        default:
            return std::nullopt;
        }
    }
    // Any other value wider than 24 bits is rejected rather than cut down.
    if (value > 0xFFFFFF)
        return std::nullopt;
    // Unpacks 00BBGGRR, e.g. 0x563412 gives RGB(0x12, 0x34, 0x56).
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

// The styles of a lexer that have a name: the highlighter's attributes.
QList<int> attributes(const QsciLexer &lexer)
{
    QList<int> styles;
    // An empty description marks an unused style number.
    for (int style = 0; style < MaxStyle; ++style)
        if (!lexer.description(style).isEmpty())
            styles << style;
    return styles;
}

int styleBits(const QFont &font)
{
    // Bit 1 is bold, 2 italic, 4 underline and 8 strike-out, the same bits loadHighlighters reads
    // back from "Style"; e.g. bold and underline give 5.
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
           (font.strikeOut() ? 8 : 0);
}

QString sampleText(const QString &name)
{
    // The sample is picked by highlighter name; any name not listed gets C code.
    if (name == QLatin1String("SynPHP") || name == QLatin1String("SynMulti") ||
        name == QLatin1String("SynHTML"))
        return QStringLiteral(
            "<html>\n<!-- a comment -->\n<body class=\"page\">\n<?php\n"
            "// greet the visitor\n$name = \"World\";\necho 'Hello ' . $name . 42;\n"
            "?>\n</body>\n</html>\n");
    if (name == QLatin1String("SynCss"))
        return QStringLiteral("/* a comment */\nbody { color: #333; margin: 0 auto; }\n");
    if (name == QLatin1String("SynSQL"))
        return QStringLiteral("-- a comment\nSELECT name, 42 FROM users WHERE id = 'x';\n");
    if (name == QLatin1String("SynXML"))
        return QStringLiteral(
            "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<site name=\"a\">text</site>\n");
    if (name == QLatin1String("SynPerl") || name == QLatin1String("SynRuby"))
        return QStringLiteral("# a comment\nmy $count = 42;\nprint \"Hello $count\\n\";\n");
    if (name == QLatin1String("SynVB"))
        return QStringLiteral("' a comment\nDim count As Integer\ncount = 42\nMsgBox \"Hello\"\n");
    return QStringLiteral("/* a comment */\nint main(int argc, char **argv)\n{\n"
                          "    const char *text = \"Hello\";\n    return 42;\n}\n");
}

// Trailing blanks of the line just ended go when a line break is typed.
void trimLineBefore(QsciScintilla *editor, int added)
{
    // Scintilla reports each added character, and only a line break starts a trim.
    if (added != '\n' && added != '\r')
        return;
    // After the break the caret is on the new line, so the line just ended is the one before it;
    // on the first line there is none and the result is -1.
    const long line =
        editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                              editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)) -
        1;
    if (line < 0)
        return;
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    long keep = end;
    // Walks back from the line end over spaces and tabs; e.g. "ab  \t" (start 0, end 5) stops at
    // keep 2 and deletes 3 characters.
    while (keep > start) {
        const long c = editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, keep - 1);
        if (c != ' ' && c != '\t')
            break;
        --keep;
    }
    if (keep < end)
        editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, keep, end - keep);
}

} // namespace

TEditorOptions::TEditorOptions(Registry &registry, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_prompter(prompter)
    , m_template(new QsciScintilla(this))
{
    setWindowTitle(tr("Editor Options"));
    // The template editor is never shown; it carries the chosen font and receives ApplyToEditor
    // like a document editor.
    m_template->hide();
    m_template->setFont(QFont(QStringLiteral("Courier New"), 10));
    // Defaults are set first, so LoadSettings replaces them only when the registry holds a stored
    // set.
    m_bindings = KeyBindings::defaults();
    // One lexer per known highlighter keeps that language's colours and styles for loading, saving
    // and copying to editors.
    for (const HighlighterInfo &info : Highlighters::all())
        m_highlighters.push_back({info.name, info.languageName, info.filter, info.create(this)});

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    editorPage = buildEditorPage();
    syntaxPage = buildSyntaxPage();
    shortcutsPage = buildShortcutsPage();
    pages->addTab(editorPage, tr("&Editor"));
    pages->addTab(syntaxPage, tr("&Syntax Highlighting"));
    pages->addTab(shortcutsPage, tr("Shortcuts"));

    auto *buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QDialogButtonBox::Ok);
    CancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    OkButton->setText(tr("OK"));
    CancelButton->setText(tr("Cancel"));
    OkButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
    // The pages must exist before loading, because the settings go straight into their widgets.
    LoadSettings();
}

TEditorOptions::~TEditorOptions()
{
    // Settings are written whenever the dialog is destroyed, whichever button was pressed last.
    SaveSettings();
}

// --- Pages ----------------------------------------------------------------------------------

QWidget *TEditorOptions::buildEditorPage()
{
    auto *page = new QWidget;
    auto *options = new QGroupBox(tr("Editor Options"), page);
    auto *rows = new QVBoxLayout(options);
    auto check = [&](QCheckBox *&box, const char *name, const QString &text) {
        box = new QCheckBox(text, options);
        box->setObjectName(QLatin1String(name));
        rows->addWidget(box);
    };
    check(LineHighlighting, "LineHighlighting", tr("Highlight current line in editor"));
    check(ShowLineNumbers, "ShowLineNumbers", tr("Show line numbers"));
    check(TabsToSpaces, "TabsToSpaces", tr("Tabs to spaces"));
    check(SmartTabs, "SmartTabs", tr("Smart tabs"));
    check(TrimTrailingSpaces, "TrimTrailingSpaces", tr("Trim trailing spaces"));
    check(WordWrap, "WordWrap", tr("Word wrap"));
    TabWidth = new QLineEdit(options);
    TabWidth->setObjectName(QStringLiteral("TabWidth"));
    // Accepts up to three digits or nothing; tabWidth checks the range later.
    TabWidth->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), TabWidth));
    TabWidth->setMaximumWidth(60);
    auto *tabRow = new QHBoxLayout;
    auto *tabLabel = new QLabel(tr("Tab Width"), options);
    tabLabel->setBuddy(TabWidth);
    tabRow->addWidget(tabLabel);
    tabRow->addWidget(TabWidth);
    tabRow->addStretch();
    rows->addLayout(tabRow);

    auto *font = new QGroupBox(tr("Editor font"), page);
    auto *fontRow = new QHBoxLayout(font);
    FontList = new QFontComboBox(font);
    FontList->setObjectName(QStringLiteral("FontList"));
    FontSize = new QSpinBox(font);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 200);
    auto *sizeLabel = new QLabel(tr("Size:"), font);
    sizeLabel->setBuddy(FontSize);
    fontRow->addWidget(FontList, 1);
    fontRow->addWidget(sizeLabel);
    fontRow->addWidget(FontSize);
    // Font changes apply live only while the dialog is visible, so filling the controls before it
    // is shown does not touch any editor.
    connect(FontList, &QFontComboBox::currentFontChanged, this, [this] {
        if (isVisible())
            ApplyFont();
    });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] {
        if (isVisible())
            ApplyFont();
    });

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(options);
    layout->addWidget(font);
    layout->addStretch();
    return page;
}

QWidget *TEditorOptions::buildSyntaxPage()
{
    auto *page = new QWidget;
    auto *group = new QGroupBox(tr("Syntax highlighting options"), page);
    auto *form = new QFormLayout;
    Language = new QLineEdit(group);
    Language->setReadOnly(true);
    Filetypes = new QLineEdit(group);
    Filetypes->setReadOnly(true);
    form->addRow(tr("Language"), Language);
    form->addRow(tr("Filetypes"), Filetypes);
    Component = new QListWidget(group);
    Component->setObjectName(QStringLiteral("Component"));
    Foreground = new ColorPickerButton(group);
    Foreground->setObjectName(QStringLiteral("Foreground"));
    Background = new ColorPickerButton(group);
    Background->setObjectName(QStringLiteral("Background"));
    auto *styles = new QGroupBox(tr("Styles"), group);
    auto *styleRows = new QVBoxLayout(styles);
    Bold = new QCheckBox(tr("Bold"), styles);
    Italic = new QCheckBox(tr("Italic"), styles);
    Underline = new QCheckBox(tr("Underline"), styles);
    // Any style toggle or colour pick writes the whole attribute back through changeAttribute.
    for (QCheckBox *box : {Bold, Italic, Underline}) {
        styleRows->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &TEditorOptions::changeAttribute);
    }
    connect(Foreground, &ColorPickerButton::colorChosen, this, &TEditorOptions::changeAttribute);
    connect(Background, &ColorPickerButton::colorChosen, this, &TEditorOptions::changeAttribute);
    // Selecting a component loads its current values into the pickers.
    connect(Component, &QListWidget::currentRowChanged, this, &TEditorOptions::showAttribute);

    auto *pickers = new QFormLayout;
    pickers->addRow(tr("Foreground"), Foreground);
    pickers->addRow(tr("Background"), Background);
    auto *right = new QVBoxLayout;
    right->addLayout(pickers);
    right->addWidget(styles);
    right->addStretch();
    auto *attributesRow = new QHBoxLayout;
    auto *componentColumn = new QVBoxLayout;
    componentColumn->addWidget(new QLabel(tr("Component"), group));
    componentColumn->addWidget(Component);
    attributesRow->addLayout(componentColumn, 1);
    attributesRow->addLayout(right);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    groupLayout->addLayout(attributesRow);

    Sample = new QsciScintilla(page);
    Sample->setObjectName(QStringLiteral("Sample"));
    // The sample uses the highlighter's own lexer, so changes show at once; selection colours are
    // switched off and the caret is hidden, so it reads as a static preview.
    Sample->setReadOnly(true);
    Sample->setMarginWidth(0, 0);
    Sample->setMarginWidth(1, 0);
    Sample->setCaretWidth(0);
    Sample->SendScintilla(QsciScintillaBase::SCI_SETSELFORE, 0L, 0L);
    Sample->SendScintilla(QsciScintillaBase::SCI_SETSELBACK, 0L, 0L);
    Sample->setMinimumHeight(120);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(Sample);
    return page;
}

QWidget *TEditorOptions::buildShortcutsPage()
{
    auto *page = new QWidget;
    ShortcutList = new QTreeWidget(page);
    ShortcutList->setObjectName(QStringLiteral("ShortcutList"));
    ShortcutList->setHeaderLabels({tr("Command"), tr("Key")});
    ShortcutList->setRootIsDecorated(false);
    ShortcutList->setUniformRowHeights(true);
    ShortcutList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(ShortcutList, &QTreeWidget::itemSelectionChanged, this,
            &TEditorOptions::shortcutSelected);

    auto *manage = new QGroupBox(tr("Manage Shortcut"), page);
    auto *form = new QFormLayout;
    Command = new QComboBox(manage);
    Command->setObjectName(QStringLiteral("Command"));
    Shortcut = new ShortcutEdit(manage);
    Shortcut->setObjectName(QStringLiteral("Shortcut"));
    form->addRow(tr("Command:"), Command);
    form->addRow(tr("Shortcut:"), Shortcut);
    // These buttons are not auto-default, so Enter in the form still reaches OK, the dialog's
    // default button.
    auto button = [manage](const char *name, const QString &text) {
        auto *b = new QPushButton(text, manage);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    AddButton = button("AddButton", tr("&Add"));
    ReplaceButton = button("ReplaceButton", tr("Re&place"));
    RemoveButton = button("RemoveButton", tr("&Remove"));
    ResetButton = button("ResetButton", tr("Re&set"));
    ReplaceButton->setEnabled(false);
    RemoveButton->setEnabled(false);
    connect(AddButton, &QPushButton::clicked, this, &TEditorOptions::addShortcut);
    connect(ReplaceButton, &QPushButton::clicked, this, &TEditorOptions::replaceShortcut);
    connect(RemoveButton, &QPushButton::clicked, this, &TEditorOptions::removeShortcut);
    connect(ResetButton, &QPushButton::clicked, this, &TEditorOptions::resetShortcuts);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {AddButton, ReplaceButton, RemoveButton, ResetButton})
        buttons->addWidget(b);
    auto *manageLayout = new QVBoxLayout(manage);
    manageLayout->addLayout(form);
    manageLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(ShortcutList, 1);
    layout->addWidget(manage);
    return page;
}

// --- Settings -------------------------------------------------------------------------------

void TEditorOptions::LoadSettings()
{
    const Registry &r = m_registry;
    LineHighlighting->setChecked(r.readBool(EditorKey, QStringLiteral("LineHighlighting"), true));
    ShowLineNumbers->setChecked(r.readBool(EditorKey, QStringLiteral("LineNumbers"), true));
    // An empty stored width falls back to "2".
    QString width = r.readString(EditorKey, QStringLiteral("TabWidth"), QStringLiteral("2"));
    TabWidth->setText(width.isEmpty() ? QStringLiteral("2") : width);
    // Reset before tabWidth(), so stored text that is not a valid width gives 2 rather than an
    // earlier value.
    m_tabWidth = 2;
    tabWidth();
    SmartTabs->setChecked(r.readBool(EditorKey, QStringLiteral("SmartTabs"), false));
    TrimTrailingSpaces->setChecked(
        r.readBool(EditorKey, QStringLiteral("TrimTrailingSpaces"), false));
    TabsToSpaces->setChecked(r.readBool(EditorKey, QStringLiteral("TabsToSpaces"), false));
    // The template font is the base; a stored face, or a stored size above 0, overrides that part
    // of it.
    QFont font = m_template->font();
    const QString face = r.readString(EditorKey, QStringLiteral("Font"));
    if (!face.isEmpty())
        font.setFamily(face);
    const int size = r.readInteger(EditorKey, QStringLiteral("FontSize"), font.pointSize());
    if (size > 0)
        font.setPointSize(size);
    m_template->setFont(font);
    WordWrap->setChecked(r.readBool(EditorKey, QStringLiteral("Wordwrap"), false));
    // A stored set that fails to parse falls back to the defaults; with no stored value the
    // current bindings stay.
    if (r.valueExists(EditorKey, QStringLiteral("Shortcuts")))
        m_bindings = KeyBindings::fromStream(r.readBinary(EditorKey, QStringLiteral("Shortcuts")))
                         .value_or(KeyBindings::defaults());
    loadHighlighters();
}

void TEditorOptions::loadHighlighters()
{
    for (const Highlighter &h : m_highlighters) {
        // The key drops the first three characters of the name, e.g. "SynPHP" gives "PHP"; a
        // highlighter with no key keeps its lexer defaults.
        const RegistryKey key = EditorKey.child(h.name.mid(3));
        if (!m_registry.keyExists(key))
            continue;
        for (const int style : attributes(*h.lexer)) {
            const RegistryKey attribute = key.child(h.lexer->description(style));
            // A missing value gives nullopt, so each of the three values is applied only when it
            // is stored.
            auto read = [&](const char *name) -> std::optional<quint32> {
                if (!m_registry.valueExists(attribute, QLatin1String(name)))
                    return std::nullopt;
                return quint32(m_registry.readInt64(attribute, QLatin1String(name), NoColour));
            };
            // NoColour restores the lexer default; an unknown palette index leaves the current
            // colour in place.
            if (const auto value = read("Background"))
                if (const auto colour = fromStored(*value, h.lexer->defaultPaper(style), palette()))
                    h.lexer->setPaper(*colour, style);
            if (const auto value = read("Foreground"))
                if (const auto colour = fromStored(*value, h.lexer->defaultColor(style), palette()))
                    h.lexer->setColor(*colour, style);
            if (const auto value = read("Style")) {
                QFont font = h.lexer->font(style);
                font.setBold(*value & 1);
                font.setItalic(*value & 2);
                font.setUnderline(*value & 4);
                font.setStrikeOut(*value & 8);
                h.lexer->setFont(font, style);
            }
        }
    }
}

void TEditorOptions::SaveSettings()
{
    Registry &r = m_registry;
    r.writeBool(EditorKey, QStringLiteral("LineHighlighting"), LineHighlighting->isChecked());
    r.writeBool(EditorKey, QStringLiteral("LineNumbers"), ShowLineNumbers->isChecked());
    // The raw text is written even when tabWidth rejected it.
    r.writeString(EditorKey, QStringLiteral("TabWidth"), TabWidth->text());
    r.writeBool(EditorKey, QStringLiteral("TabsToSpaces"), TabsToSpaces->isChecked());
    r.writeBool(EditorKey, QStringLiteral("SmartTabs"), SmartTabs->isChecked());
    r.writeBool(EditorKey, QStringLiteral("TrimTrailingSpaces"), TrimTrailingSpaces->isChecked());
    const QFont font = m_template->font();
    r.writeString(EditorKey, QStringLiteral("Font"), font.family());
    r.writeInteger(EditorKey, QStringLiteral("FontSize"), font.pointSize());
    r.writeBool(EditorKey, QStringLiteral("Wordwrap"), WordWrap->isChecked());
    r.writeBinary(EditorKey, QStringLiteral("Shortcuts"), KeyBindings::toStream(m_bindings));
    saveHighlighters();
}

void TEditorOptions::saveHighlighters()
{
    for (const Highlighter &h : m_highlighters) {
        // Every attribute of every highlighter is written, whether or not it was loaded.
        const RegistryKey key = EditorKey.child(h.name.mid(3));
        for (const int style : attributes(*h.lexer)) {
            const RegistryKey attribute = key.child(h.lexer->description(style));
            // Colours are written as plain RGB, so a palette-index value read earlier is saved as
            // the colour it resolved to.
            m_registry.writeInt64(attribute, QStringLiteral("Background"),
                                  toStored(h.lexer->paper(style)));
            m_registry.writeInt64(attribute, QStringLiteral("Foreground"),
                                  toStored(h.lexer->color(style)));
            m_registry.writeInt64(attribute, QStringLiteral("Style"),
                                  styleBits(h.lexer->font(style)));
        }
    }
}

// Text that is not a number (or no sensible width) keeps the width last used.
int TEditorOptions::tabWidth()
{
    bool ok = false;
    const int width = TabWidth->text().toInt(&ok);
    // E.g. "4" gives 4, while "0", "300" or "" keep m_tabWidth.
    if (ok && width >= 1 && width <= 256)
        m_tabWidth = width;
    return m_tabWidth;
}

// --- Applying -------------------------------------------------------------------------------

QFont TEditorOptions::templateFont() const
{
    return m_template->font();
}

QsciLexer *TEditorOptions::highlighter(const QString &name) const
{
    for (const Highlighter &h : m_highlighters)
        if (h.name == name)
            return h.lexer;
    return nullptr;
}

const TEditorOptions::Highlighter *TEditorOptions::highlighterOf(QsciScintilla *editor) const
{
    // The hook names the editor's highlighter; with no hook, or a name no highlighter has, the
    // result is nullptr.
    const QString name = m_hooks.highlighterOf ? m_hooks.highlighterOf(editor) : QString();
    for (const Highlighter &h : m_highlighters)
        if (h.name == name)
            return &h;
    return nullptr;
}

void TEditorOptions::ApplyToEditor(QsciScintilla *editor)
{
    if (!editor)
        return;
    // 1. The gutter: line numbers, as wide as the last line number needs. Text changes are
    // not reported while no assistive technology listens (linesChanged stays silent), so the
    // width follows the UI updates, which come after every change, and is set only when the
    // number of digits changed.
    editor->setMarginLineNumbers(0, ShowLineNumbers->isChecked());
    // The margin is one digit wider than the line count, e.g. 1234 lines give 4 digits and room
    // for "99999"; the digit count is cached on the editor, so update events resize the margin
    // only when it changes.
    const auto sizeGutter = [editor, on = ShowLineNumbers->isChecked()](bool always) {
        const int digits = on ? int(QString::number(editor->lines()).size()) : 0;
        if (!always && editor->property("gutterDigits").toInt() == digits)
            return;
        editor->setProperty("gutterDigits", digits);
        editor->setMarginWidth(0, on ? QString(digits + 1, QLatin1Char('9')) : QString());
    };
    // Earlier handlers from this dialog are dropped first, so repeated calls never stack them.
    QObject::disconnect(editor, SIGNAL(SCN_UPDATEUI(int)), this, nullptr);
    if (ShowLineNumbers->isChecked())
        connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this,
                [sizeGutter] { sizeGutter(false); });
    // 2. The font; a highlighter's styles take it too, keeping their own weight and slant.
    const QFont font = m_template->font();
    editor->setFont(font);
    editor->setMarginsFont(font);
    // 3. The line holding the caret.
    editor->setCaretLineVisible(LineHighlighting->isChecked());
    editor->setCaretLineBackgroundColor(CaretLineColour);
    // 4. Tabs: smart tabs indent to the next level inside leading white space.
    editor->setTabIndents(SmartTabs->isChecked());
    editor->setBackspaceUnindents(SmartTabs->isChecked());
    editor->setTabWidth(tabWidth());
    editor->setIndentationsUseTabs(!TabsToSpaces->isChecked());
    // Same as the gutter handler: at most one trim handler per editor, and none when trimming is
    // off.
    QObject::disconnect(editor, SIGNAL(SCN_CHARADDED(int)), this, nullptr);
    if (TrimTrailingSpaces->isChecked())
        connect(editor, &QsciScintillaBase::SCN_CHARADDED, this,
                [editor](int added) { trimLineBefore(editor, added); });
    // 5. Word wrap.
    editor->setWrapMode(WordWrap->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    // Lexer styles copy the template font, so they are set after the editor font and before the
    // gutter is sized.
    applyStyles(editor, highlighterOf(editor));
    // The gutter is measured in the margin's font, so only once every font is in place.
    sizeGutter(true);
    // 6. The key bindings.
    if (editor != m_template) {
        KeyBindings::apply(*editor, m_bindings);
        editor->setProperty("keyBindings", KeyBindings::toStream(m_bindings));
    }
}

// The editor's lexer takes the colours and styles of its highlighter and the editor's font.
void TEditorOptions::applyStyles(QsciScintilla *editor, const Highlighter *h)
{
    // With no lexer there is nothing to style; the editor's font was already set directly.
    QsciLexer *lexer = editor->lexer();
    if (!lexer)
        return;
    const QFont font = m_template->font();
    lexer->setDefaultFont(font);
    for (const int style : attributes(*lexer)) {
        QFont styleFont = font;
        // Weight, slant and lines come from the highlighter's lexer when there is one, else from
        // the editor's own lexer, so only family and size change.
        const QFont own = (h ? h->lexer : lexer)->font(style);
        styleFont.setBold(own.bold());
        styleFont.setItalic(own.italic());
        styleFont.setUnderline(own.underline());
        styleFont.setStrikeOut(own.strikeOut());
        lexer->setFont(styleFont, style);
        // Colours are copied only into a separate lexer; an editor that uses the highlighter's
        // lexer itself already has them.
        if (h && h->lexer != lexer) {
            lexer->setColor(h->lexer->color(style), style);
            lexer->setPaper(h->lexer->paper(style), style);
        }
    }
}

void TEditorOptions::ApplyFont()
{
    // The font from before the first live change is kept once, so Cancel returns to it after any
    // number of changes.
    if (!m_rememberedFont)
        m_rememberedFont = m_template->font();
    QFont font = m_template->font();
    font.setFamily(FontList->currentFont().family());
    // An empty size box leaves the point size as it was.
    if (!FontSize->text().isEmpty())
        font.setPointSize(FontSize->value());
    m_template->setFont(font);
    if (QsciScintilla *active = m_hooks.activeEditor ? m_hooks.activeEditor() : nullptr)
        ApplyToEditor(active);
}

void TEditorOptions::OkClick()
{
    // The template comes first, so it holds the accepted options; then every open document
    // follows.
    ApplyToEditor(m_template);
    if (m_hooks.documentEditors)
        for (QsciScintilla *editor : m_hooks.documentEditors())
            ApplyToEditor(editor);
    // The options were accepted, so nothing is left to roll back.
    m_rememberedFont.reset();
}

void TEditorOptions::CancelClick()
{
    // No live font change happened, so there is nothing to undo.
    if (!m_rememberedFont)
        return;
    // Signals are blocked so that restoring the controls does not call ApplyFont again.
    const QSignalBlocker quietList(FontList);
    const QSignalBlocker quietSize(FontSize);
    FontList->setCurrentFont(*m_rememberedFont);
    FontSize->setValue(m_rememberedFont->pointSize());
    QFont font = *m_rememberedFont;
    m_template->setFont(font);
    if (QsciScintilla *active = m_hooks.activeEditor ? m_hooks.activeEditor() : nullptr)
        ApplyToEditor(active);
}

void TEditorOptions::Execute(DialogRunner &dialogs, QsciScintilla *editor)
{
    PrepareForEditor(editor);
    // OK applies the options everywhere; any other result rolls back live font changes.
    if (dialogs.exec(*this) == QDialog::Accepted)
        OkClick();
    else
        CancelClick();
}

void TEditorOptions::EditorProperties()
{
    QsciScintilla *editor = m_hooks.activeEditor ? m_hooks.activeEditor() : nullptr;
    // Needs both an active editor and a dialog runner, else nothing happens.
    if (!editor || !m_dialogs)
        return;
    Execute(*m_dialogs, editor);
    if (m_hooks.refresh)
        m_hooks.refresh();
}

// --- Preparing --------------------------------------------------------------------------------

void TEditorOptions::PrepareForEditor(QsciScintilla *editor)
{
    // m_shown is the highlighter whose attributes the syntax page edits; with none, that page is
    // hidden.
    m_shown = editor ? highlighterOf(editor) : nullptr;
    const int syntaxIndex = pages->indexOf(syntaxPage);
    pages->setTabVisible(syntaxIndex, m_shown != nullptr);
    if (m_shown) {
        pages->setCurrentIndex(syntaxIndex);
        Sample->setLexer(m_shown->lexer);
        Sample->setText(sampleText(m_shown->name));
        Language->setText(m_shown->languageName);
        Filetypes->setText(m_shown->filter.toLower());
        // Blocked while refilling, so showAttribute is not called on a half-built list; it is
        // called once afterwards.
        const QSignalBlocker quiet(Component);
        Component->clear();
        for (const int style : attributes(*m_shown->lexer)) {
            auto *item = new QListWidgetItem(m_shown->lexer->description(style), Component);
            // Each row stores its style number, since unnamed styles leave gaps.
            item->setData(Qt::UserRole, style);
        }
        Component->setCurrentRow(0);
        showAttribute();
    } else {
        Sample->setLexer(nullptr);
        pages->setCurrentWidget(editorPage);
    }
    if (editor) {
        // The editor's own stored bindings replace the dialog's when they parse; otherwise the
        // current set stays.
        const auto own = KeyBindings::fromStream(editor->property("keyBindings").toByteArray());
        if (own)
            m_bindings = *own;
    }
    ListShortcuts();
    Command->clear();
    for (const int command : KeyBindings::commands())
        Command->addItem(KeyBindings::commandName(command), command);
    // Blocked so that setting the font controls for display does not count as a live change.
    const QSignalBlocker quietList(FontList);
    const QSignalBlocker quietSize(FontSize);
    FontList->setCurrentFont(m_template->font());
    FontSize->setValue(m_template->font().pointSize());
}

// --- Syntax highlighting page -----------------------------------------------------------------

void TEditorOptions::showAttribute()
{
    QListWidgetItem *item = Component->currentItem();
    if (!m_shown || !item)
        return;
    const int style = item->data(Qt::UserRole).toInt();
    Background->setColor(m_shown->lexer->paper(style));
    Foreground->setColor(m_shown->lexer->color(style));
    const QFont font = m_shown->lexer->font(style);
    Bold->setChecked(font.bold());
    Italic->setChecked(font.italic());
    Underline->setChecked(font.underline());
}

void TEditorOptions::changeAttribute()
{
    QListWidgetItem *item = Component->currentItem();
    if (!m_shown || !item)
        return;
    const int style = item->data(Qt::UserRole).toInt();
    QsciLexer *lexer = m_shown->lexer;
    lexer->setPaper(Background->color(), style);
    lexer->setColor(Foreground->color(), style);
    QFont font = lexer->font(style);
    font.setBold(Bold->isChecked());
    font.setItalic(Italic->isChecked());
    font.setUnderline(Underline->isChecked());
    lexer->setFont(font, style);
    attributeChanged(style);
}

// Every open document of the shown highlighter's language follows at once.
void TEditorOptions::attributeChanged(int style)
{
    if (!m_hooks.documentEditors)
        return;
    for (QsciScintilla *editor : m_hooks.documentEditors()) {
        QsciLexer *lexer = editor->lexer();
        // Skips editors with no lexer, the shown lexer itself and editors of another highlighter;
        // font family and size stay as they are.
        if (!lexer || lexer == m_shown->lexer || highlighterOf(editor) != m_shown)
            continue;
        lexer->setColor(m_shown->lexer->color(style), style);
        lexer->setPaper(m_shown->lexer->paper(style), style);
        QFont font = lexer->font(style);
        const QFont own = m_shown->lexer->font(style);
        font.setBold(own.bold());
        font.setItalic(own.italic());
        font.setUnderline(own.underline());
        lexer->setFont(font, style);
    }
}

// --- Shortcuts page ---------------------------------------------------------------------------

void TEditorOptions::ListShortcuts()
{
    const QList<QTreeWidgetItem *> selected = ShortcutList->selectedItems();
    // Keeps the selected row's position, not its binding, so the same row position is selected
    // again after the rebuild.
    const int position =
        selected.isEmpty() ? -1 : ShortcutList->indexOfTopLevelItem(selected.first());
    const QSignalBlocker quiet(ShortcutList);
    ShortcutList->clear();
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < m_bindings.size(); ++i) {
        auto *row = new QTreeWidgetItem({KeyBindings::commandName(m_bindings.at(i).command),
                                         KeyBindings::keyText(m_bindings.at(i).key)});
        // Each row stores its binding's index, because sorting by name breaks the link between row
        // order and m_bindings order.
        row->setData(0, BindingRole, i);
        rows << row;
    }
    // Case-insensitive by command name; the sort is stable, so bindings of one command keep their
    // list order.
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    ShortcutList->addTopLevelItems(rows);
    if (position >= 0 && position < rows.size())
        ShortcutList->setCurrentItem(rows.at(position));
    // Signals were blocked, so the buttons and fields are brought up to date by hand.
    shortcutSelected();
}

void TEditorOptions::shortcutSelected()
{
    const QList<QTreeWidgetItem *> selected = ShortcutList->selectedItems();
    ReplaceButton->setEnabled(!selected.isEmpty());
    RemoveButton->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    const KeyBinding &binding = m_bindings.at(selected.first()->data(0, BindingRole).toInt());
    Command->setCurrentIndex(Command->findData(binding.command));
    Shortcut->setKey(binding.key);
}

void TEditorOptions::addShortcut()
{
    // Needs a chosen command and a real key; a key already bound to any command is refused.
    if (Command->currentIndex() < 0 || !ShortcutEdit::isKey(Shortcut->key()))
        return;
    if (KeyBindings::indexOfKey(m_bindings, Shortcut->key()) >= 0) {
        m_prompter.error(m_prompter.applicationTitle(), tr("Shortcut already exists"));
        return;
    }
    m_bindings.append({Command->currentData().toInt(), Shortcut->key()});
    ListShortcuts();
}

void TEditorOptions::replaceShortcut()
{
    const QList<QTreeWidgetItem *> selected = ShortcutList->selectedItems();
    if (selected.isEmpty() || !ShortcutEdit::isKey(Shortcut->key()))
        return;
    const int index = selected.first()->data(0, BindingRole).toInt();
    const int other = KeyBindings::indexOfKey(m_bindings, Shortcut->key());
    // A binding may keep its own key; only a match with another binding counts as a clash.
    if (other >= 0 && other != index) {
        m_prompter.error(m_prompter.applicationTitle(), tr("Shortcut already exists"));
        return;
    }
    // Only the selected binding's key changes, and its row text is updated in place without a
    // rebuild, so the row order stays.
    m_bindings[index].key = Shortcut->key();
    selected.first()->setText(1, KeyBindings::keyText(Shortcut->key()));
}

void TEditorOptions::removeShortcut()
{
    const QList<QTreeWidgetItem *> selected = ShortcutList->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = selected.first()->data(0, BindingRole).toInt();
    // Removal shifts every later binding down by one; e.g. removing index 2 turns stored indices 3
    // and 5 into 2 and 4.
    m_bindings.removeAt(index);
    const QSignalBlocker quiet(ShortcutList);
    delete selected.first();
    // The rows after the removed binding lead to their bindings' new positions.
    for (int i = 0; i < ShortcutList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ShortcutList->topLevelItem(i);
        const int position = row->data(0, BindingRole).toInt();
        if (position > index)
            row->setData(0, BindingRole, position - 1);
    }
    ShortcutList->clearSelection();
    // No row is selected any more, so the fields are cleared and Replace and Remove are disabled.
    Shortcut->setKey(QKeyCombination::fromCombined(0));
    Command->setCurrentIndex(-1);
    ReplaceButton->setEnabled(false);
    RemoveButton->setEnabled(false);
}

void TEditorOptions::resetShortcuts()
{
    // Replaces every binding, including ones the user added.
    m_bindings = KeyBindings::defaults();
    ListShortcuts();
}
