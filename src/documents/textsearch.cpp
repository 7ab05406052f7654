/*
 * Finds and replaces text in the active editor with settings kept in one SearchState. Find and
 * Replace show a dialog filled from that state, copy the accepted choices back and run the first
 * search; SearchAgain repeats it. RunSearch builds the EditorSearch options, keeps a
 * selection-only scope in a hidden Scintilla indicator between runs, and on no hit beeps and
 * either reports the miss or wraps around once. Replacements that change text are confirmed
 * through one reused dialog placed beside the hit, and the quick-search box searches on Enter, on
 * picking an entry or on leaving it with changed text.
 */
#include "documents/textsearch.h"

#include "common/dialogrunner.h"
#include "common/prompter.h"
#include "documents/searchdialogs.h"

#include "documents/sci.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

#include <memory>

namespace {

using Sci = QsciScintillaBase;

// The selection a "Selected text only" search is confined to is marked with this hidden
// indicator, so it follows the user's edits between searches.
constexpr int ScopeIndicator = 30;

// Takes the first marked run: if position 0 is unmarked, SCI_INDICATOREND from 0 is where that run
// begins. Example: scope 10 to 25 in 100 characters gives start 10, end 25; with no mark start
// becomes 100 and the result is nullopt.
std::optional<EditorSearch::Range> readScope(QsciScintilla &editor)
{
    const qint64 length = sci(editor, Sci::SCI_GETLENGTH);
    qint64 start = 0;
    if (!sci(editor, Sci::SCI_INDICATORVALUEAT, ScopeIndicator, 0))
        start = sci(editor, Sci::SCI_INDICATOREND, ScopeIndicator, 0);
    if (start >= length)
        return std::nullopt;
    const qint64 end = sci(editor, Sci::SCI_INDICATOREND, ScopeIndicator, start);
    if (end <= start)
        return std::nullopt;
    return EditorSearch::Range{start, end};
}

void writeScope(QsciScintilla &editor, const std::optional<EditorSearch::Range> &scope)
{
    // Style and current indicator are set on each write, and the old mark is cleared over the
    // whole text before the new one is filled.
    sci(editor, Sci::SCI_INDICSETSTYLE, ScopeIndicator, Sci::INDIC_HIDDEN);
    sci(editor, Sci::SCI_SETINDICATORCURRENT, ScopeIndicator);
    sci(editor, Sci::SCI_INDICATORCLEARRANGE, 0, sci(editor, Sci::SCI_GETLENGTH));
    // An empty or missing scope leaves no mark, so the next readScope returns nullopt.
    if (scope && scope->end > scope->start)
        sci(editor, Sci::SCI_INDICATORFILLRANGE, scope->start, scope->end - scope->start);
}

} // namespace

TextSearch::TextSearch(Prompter &prompter, DialogRunner &dialogs, QWidget *dialogParent,
                       QObject *parent)
    : QObject(parent)
    , m_prompter(prompter)
    , m_dialogs(dialogs)
    , m_dialogParent(dialogParent)
    , m_beep([] { QApplication::beep(); })
    , m_confirm(new TConfirmReplaceDialog(dialogParent))
{}

TextSearch::~TextSearch()
{
    // QPointer is null once the box is gone, and then there are no filters left to remove.
    if (m_findHistory) {
        m_findHistory->removeEventFilter(this);
        m_findHistory->lineEdit()->removeEventFilter(this);
    }
    // m_confirm has the dialog parent, not this object, as parent, so it is deleted here; if that
    // parent already destroyed it, the pointer is null and delete does nothing.
    delete m_confirm.data();
}

TConfirmReplaceDialog *TextSearch::confirmDialog() const
{
    return m_confirm;
}

void TextSearch::setFindHistoryBox(QComboBox *box)
{
    m_findHistory = box;
    if (!box)
        return;
    // Which of the two gets the focus events depends on how the focus arrives.
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    connect(box->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { FindHistoryChange(m_findHistory->currentText()); });
    connect(box, &QComboBox::textActivated, this, &TextSearch::FindHistoryChange);
}

// --- Commands -------------------------------------------------------------------------------

void TextSearch::Find()
{
    if (const SearchDocument document = m_active ? m_active() : SearchDocument())
        ShowSearchDialog(document, false);
}

void TextSearch::Replace()
{
    if (const SearchDocument document = m_active ? m_active() : SearchDocument())
        ShowSearchDialog(document, true);
}

void TextSearch::SearchAgain()
{
    const SearchDocument document = m_active ? m_active() : SearchDocument();
    // Without a search text there is nothing to repeat; again=true lets nothingFound wrap around.
    if (document && !m_state.SearchText.isEmpty())
        RunSearch(document, false, m_state.Backwards, true);
}

void TextSearch::ShowSearchDialog(const SearchDocument &document, bool replace)
{
    QsciScintilla &editor = *document.editor;
    QWidget *parent = m_dialogParent ? m_dialogParent.data() : editor.window();
    std::unique_ptr<TTextSearchDialog> dialog;
    TTextReplaceDialog *replaceDialog = nullptr;
    if (replace)
        dialog.reset(replaceDialog = new TTextReplaceDialog(parent));
    else
        dialog = std::make_unique<TTextSearchDialog>(parent);

    dialog->setSearchBackwards(m_state.Backwards);
    dialog->setSearchCaseSensitive(m_state.MatchCase);
    dialog->setSearchFromCursor(m_state.FromCaret);
    dialog->setSearchInSelectionOnly(m_state.SelectionOnly);
    dialog->setSearchTextHistory(SearchState::splitHistory(m_state.SearchHistory));
    int lineFrom, indexFrom, lineTo, indexTo;
    editor.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // A selection on one line is offered as the search text; a selection spanning lines leaves the
    // last search text in place.
    const bool oneLineSelection = editor.hasSelectedText() && lineFrom == lineTo;
    dialog->setSearchText(oneLineSelection ? editor.selectedText() : m_state.SearchText);
    if (replaceDialog) {
        replaceDialog->setReplaceTextHistory(SearchState::splitHistory(m_state.ReplaceHistory));
        replaceDialog->setReplaceText(m_state.ReplaceText);
    }
    dialog->setSearchWholeWords(m_state.WholeWords);
    dialog->setSearchRegularExpression(false); // never carried over from the last search

    if (m_dialogs.exec(*dialog) != QDialog::Accepted)
        return;
    m_state.Backwards = dialog->SearchBackwards();
    m_state.MatchCase = dialog->SearchCaseSensitive();
    m_state.FromCaret = dialog->SearchFromCursor();
    m_state.SelectionOnly = dialog->SearchInSelectionOnly();
    m_state.WholeWords = dialog->SearchWholeWords();
    m_state.RegularExpression = dialog->SearchRegularExpression();
    m_state.SearchText = dialog->SearchText();
    m_state.SearchHistory = SearchState::joinHistory(dialog->SearchTextHistory());
    if (replaceDialog) {
        m_state.ReplaceText = replaceDialog->ReplaceText();
        m_state.ReplaceHistory = SearchState::joinHistory(replaceDialog->ReplaceTextHistory());
    }
    dialog.reset();
    *document.searchFromCaret = m_state.FromCaret;
    // After the first run the document's flag is set, so SearchAgain goes on from the caret
    // instead of searching the entire scope again.
    if (!m_state.SearchText.isEmpty()) {
        RunSearch(document, replace, m_state.Backwards, false);
        *document.searchFromCaret = true;
    }
    emit stateChanged();
}

EditorSearch::Options TextSearch::options(const SearchDocument &document, bool replace,
                                          bool backwards) const
{
    using namespace EditorSearch;
    Options options;
    if (replace)
        options |= Option::Replace | ReplaceAll | Prompt;
    if (backwards)
        options |= Backwards;
    if (m_state.MatchCase)
        options |= MatchCase;
    if (!*document.searchFromCaret)
        options |= EntireScope;
    if (m_state.SelectionOnly)
        options |= SelectedOnly;
    if (m_state.WholeWords)
        options |= WholeWord;
    if (m_state.RegularExpression)
        options |= RegularExpression;
    return options;
}

void TextSearch::RunSearch(const SearchDocument &document, bool replace, bool backwards, bool again)
{
    QsciScintilla &editor = *document.editor;
    EditorSearch::Options options = this->options(document, replace, backwards);

    // A search confined to the selection: the first search takes the whole selection as its
    // scope; later ones go on from the caret inside that scope.
    std::optional<EditorSearch::Range> scope;
    if (m_state.SelectionOnly) {
        // Search Again reads the scope the previous run left; a first search, or a scope that is
        // gone, takes the current selection and searches all of it.
        if (again)
            scope = readScope(editor);
        if (!scope && editor.hasSelectedText()) {
            scope = EditorSearch::Range{sci(editor, Sci::SCI_GETSELECTIONSTART),
                                        sci(editor, Sci::SCI_GETSELECTIONEND)};
            options |= EditorSearch::EntireScope;
        }
    }

    const auto confirm = [this, &editor](const QString &found, const QString &replacement,
                                         qint64 position) {
        return ConfirmReplace(editor, found, replacement, position);
    };
    const EditorSearch::Result result =
        EditorSearch::SearchReplace(editor, m_state.SearchText, m_state.ReplaceText, options,
                                    confirm, scope ? &*scope : nullptr);
    // The scope is written back after every selection-only run, which clears the mark when there
    // was none.
    if (m_state.SelectionOnly)
        writeScope(editor, scope);
    // An invalid regular expression is reported, and no beep or wrap-around follows.
    if (!result.error.isEmpty()) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("Invalid regular expression: %1").arg(result.error));
        return;
    }
    if (result.hits == 0)
        nothingFound(editor, document, replace, backwards, again);
}

void TextSearch::nothingFound(QsciScintilla &editor, const SearchDocument &document, bool replace,
                              bool backwards, bool again)
{
    m_beep();
    // The selection collapses to its start when searching backwards and to its end otherwise.
    const qint64 start = sci(editor, Sci::SCI_GETSELECTIONSTART);
    const qint64 end = sci(editor, Sci::SCI_GETSELECTIONEND);
    sci(editor, Sci::SCI_SETEMPTYSELECTION, backwards ? start : end);
    // A first search reports the miss; a repeated one wraps instead, running with again=false so a
    // second miss ends in the message rather than wrapping again. A selection-only repeat only
    // beeps.
    if (!again) {
        m_prompter.information(m_prompter.applicationTitle(),
                               tr("\"%1\" not found.").arg(m_state.SearchText));
    } else if (!m_state.SelectionOnly) {
        // Wrap around once: from the start of the text, or from its end when searching
        // backwards (from the start a backward search could find nothing).
        sci(editor, Sci::SCI_GOTOPOS, backwards ? sci(editor, Sci::SCI_GETLENGTH) : 0);
        RunSearch(document, replace, backwards, false);
    }
}

EditorSearch::ReplaceAction TextSearch::ConfirmReplace(QsciScintilla &editor, const QString &found,
                                                       const QString &replacement, qint64 position)
{
    using EditorSearch::ReplaceAction;
    // An identical replacement changes nothing, so it is skipped without asking.
    if (found == replacement)
        return ReplaceAction::Skip;
    m_confirm->PrepareShow(found);
    m_confirm->adjustSize();
    placeConfirmation(editor, position);
    switch (m_dialogs.exec(*m_confirm)) {
    case TConfirmReplaceDialog::Yes:
        return ReplaceAction::Replace;
    case TConfirmReplaceDialog::No:
        return ReplaceAction::Skip;
    case TConfirmReplaceDialog::YesToAll:
        return ReplaceAction::ReplaceAll;
    // Any other result, such as closing the dialog, cancels the replacing.
    default:
        return ReplaceAction::Cancel;
    }
}

// Beside the hit without covering it: below its line, or above it when the line lies in the
// lower third of the editor; horizontally at the hit, kept inside the editor.
void TextSearch::placeConfirmation(QsciScintilla &editor, qint64 position)
{
    const QPoint hit = editor.viewport()->mapToGlobal(
        QPoint(int(sci(editor, Sci::SCI_POINTXFROMPOSITION, 0, position)),
               int(sci(editor, Sci::SCI_POINTYFROMPOSITION, 0, position))));
    const QRect area(editor.mapToGlobal(QPoint(0, 0)), editor.size());
    const int lineHeight =
        int(sci(editor, Sci::SCI_TEXTHEIGHT, sci(editor, Sci::SCI_LINEFROMPOSITION, position)));
    const QSize size = m_confirm->size();
    int left;
    // A dialog wider than the editor is centred on it; otherwise it starts at the hit and is
    // pulled left to stay inside. Example: editor at x 0, width 800, dialog 300 wide, hit at x 650
    // gives left 500.
    if (size.width() >= area.width())
        left = area.left() - (size.width() - area.width()) / 2;
    else
        left = qMin(hit.x(), area.left() + area.width() - size.width());
    const int lineBottom = hit.y() + lineHeight;
    // A line ending below two thirds of the editor's height puts the dialog 4 pixels above the
    // line, otherwise 4 pixels below it. Example: editor top 0, height 600 gives a threshold of
    // 400, so a line ending at 420 puts it above.
    const int top = lineBottom > area.top() + qRound(area.height() * 2 / 3.0)
                        ? hit.y() - size.height() - 4
                        : lineBottom + 4;
    m_confirm->move(left, top);
}

// --- The quick-search box -------------------------------------------------------------------

void TextSearch::FindHistoryChange(const QString &text)
{
    // Stored even without a document, so FindHistoryExit does not act again on an unchanged box.
    m_findHistoryText = text;
    const SearchDocument document = m_active ? m_active() : SearchDocument();
    if (!document)
        return;
    m_state.SearchText = text;
    if (!text.isEmpty()) // an empty box has nothing to look for
        RunSearch(document, false, false, false);
    emit stateChanged();
}

void TextSearch::FindHistoryEnter()
{
    // Entering the box moves the caret to the text's start, so a quick search running from the
    // caret starts at the top.
    if (const SearchDocument document = m_active ? m_active() : SearchDocument())
        sci(*document.editor, Sci::SCI_GOTOPOS, 0);
}

void TextSearch::FindHistoryExit()
{
    // Leaving the box searches only when its text differs from the one last acted on, so Enter
    // followed by a focus change does not search twice.
    if (m_findHistory && m_findHistory->currentText() != m_findHistoryText)
        FindHistoryChange(m_findHistory->currentText());
}

bool TextSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (m_findHistory && (watched == m_findHistory || watched == m_findHistory->lineEdit())) {
        if (event->type() == QEvent::FocusIn)
            FindHistoryEnter();
        else if (event->type() == QEvent::FocusOut)
            FindHistoryExit();
    }
    return QObject::eventFilter(watched, event);
}
