#pragma once
// EditorSearch: the editor's search-and-replace operation on a QsciScintilla, with the
// options the search commands combine. It finds, selects and replaces; the caller decides
// options, start, wrap-around and messages.
//
// Plain text goes through Scintilla's own search; regular expressions use Scintilla's C++11
// engine (std::regex, ECMAScript grammar), matched within one line at a time. Replacements
// of a regular expression may name its groups as \0 to \9.

#include <QFlags>
#include <QString>

#include <functional>

class QsciScintilla;

namespace EditorSearch {

enum Option {
    Replace = 0x1,       // replace the hit(s)
    ReplaceAll = 0x2,    // every hit of the scope, not only the first
    Prompt = 0x4,        // ask the handler before each replacement
    Backwards = 0x8,     // towards the start of the text
    MatchCase = 0x10,    // letter case must match
    EntireScope = 0x20,  // the whole scope, else from the caret
    SelectedOnly = 0x40, // the scope is the selection (ignored without one)
    WholeWord = 0x80,    // whole words only
    RegularExpression = 0x100,
};
Q_DECLARE_FLAGS(Options, Option)

enum class ReplaceAction { Replace, Skip, ReplaceAll, Cancel };

// Asked for each hit while prompting; the hit is selected and visible when it is asked.
// `position` is the hit's start in the document.
using ReplaceTextHandler =
    std::function<ReplaceAction(const QString &found, const QString &replacement, qint64 position)>;

struct Result
{
    int hits = 0;  // hits found (a hit the handler skipped still counts)
    QString error; // why the regular expression is invalid; no search then
};

// A range of the document [start, end), in bytes.
struct Range
{
    qint64 start = 0;
    qint64 end = 0;
};

// Searches `editor` for `search` and, with Replace, replaces hits with `replacement`. Without
// Replace the first hit in the search direction is selected (the caret at its far end in the
// search direction). A whole replace run is one undo step; afterwards the caret stands after
// the last replacement. With SelectedOnly, `scope` (when given) names the range to search
// instead of the current selection; it is updated as replacements change its length.
Result SearchReplace(QsciScintilla &editor, const QString &search, const QString &replacement,
                     Options options, const ReplaceTextHandler &onReplace = {},
                     Range *scope = nullptr);

// The error a regular expression gives, empty when it is valid.
QString RegularExpressionError(const QString &pattern);

} // namespace EditorSearch

Q_DECLARE_OPERATORS_FOR_FLAGS(EditorSearch::Options)
