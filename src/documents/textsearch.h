#pragma once
// TextSearch: finding and replacing text in the active text document. It owns the search
// state, shows the search and replace dialogs, runs searches with their wrap-around and
// messages, asks before each replacement through the Confirm Replace dialog it creates once,
// and serves the Search toolbar's quick-search box.
//
// It knows documents only as a SearchDocument (an editor and the document's SearchFromCaret
// flag), handed out by the active-document function the composition root sets.

#include "documents/editorsearch.h"
#include "documents/searchstate.h"

#include <QObject>
#include <QPointer>

#include <functional>

class DialogRunner;
class Prompter;
class QComboBox;
class QsciScintilla;
class TConfirmReplaceDialog;

// The document a search works on.
struct SearchDocument
{
    QsciScintilla *editor = nullptr;
    bool *searchFromCaret = nullptr; // the document's own flag

    explicit operator bool() const { return editor && searchFromCaret; }
};

class TextSearch : public QObject
{
    Q_OBJECT
public:
    // `dialogParent` parents the dialogs (the main window; may be null in tests).
    TextSearch(Prompter &prompter, DialogRunner &dialogs, QWidget *dialogParent,
               QObject *parent = nullptr);
    ~TextSearch() override;

    // The active tab's document; an empty SearchDocument when the active tab is no text
    // document.
    void setActiveDocument(std::function<SearchDocument()> active) { m_active = std::move(active); }
    // The Search toolbar's quick-search box.
    void setFindHistoryBox(QComboBox *box);
    // Beeps (the information sound); tests count them.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    SearchState &state() { return m_state; }
    const SearchState &state() const { return m_state; }
    TConfirmReplaceDialog *confirmDialog() const;

    // The main window's commands: Find (Ctrl+F), Replace (Ctrl+R), Search Again (F3).
    void Find();
    void Replace();
    void SearchAgain();

    void ShowSearchDialog(const SearchDocument &document, bool replace);
    void RunSearch(const SearchDocument &document, bool replace, bool backwards, bool again);
    // The question before one replacement; the hit at `position` is selected.
    EditorSearch::ReplaceAction ConfirmReplace(QsciScintilla &editor, const QString &found,
                                               const QString &replacement, qint64 position);

    // The quick-search box's reactions.
    void FindHistoryChange(const QString &text);
    void FindHistoryEnter();
    void FindHistoryExit();

signals:
    // The search text or the active document's search state changed: the window refreshes
    // (Search Again is available while a search text exists).
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorSearch::Options options(const SearchDocument &document, bool replace,
                                  bool backwards) const;
    void nothingFound(QsciScintilla &editor, const SearchDocument &document, bool replace,
                      bool backwards, bool again);
    void placeConfirmation(QsciScintilla &editor, qint64 position);

    Prompter &m_prompter;
    DialogRunner &m_dialogs;
    QPointer<QWidget> m_dialogParent;
    std::function<SearchDocument()> m_active;
    std::function<void()> m_beep;
    SearchState m_state;
    QPointer<TConfirmReplaceDialog> m_confirm; // owned; created once
    QPointer<QComboBox> m_findHistory;
    QString m_findHistoryText; // the quick-search text last acted on
};
