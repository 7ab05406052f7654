#pragma once
// The syntax highlighters: one Scintilla lexer per language, with the language name the
// Syntax Highlighting menu shows and the filter text whose extensions choose it.

#include <QString>
#include <QStringList>

#include <functional>

class QsciLexer;
class QObject;

struct HighlighterInfo
{
    QString name;         // "SynPHP"
    QString languageName; // "PHP": the menu caption
    QString filter;       // "PHP Files (*.php;...)|*.php;..."
    std::function<QsciLexer *(QObject *parent)> create;
};

namespace Highlighters {

// Every highlighter in menu order.
const QList<HighlighterInfo> &all();

// The highlighter chosen for a file name: the last one whose filter text holds the file's
// lower-cased extension (with its dot); null without a match or without an extension.
const HighlighterInfo *ChooseFor(const QString &fileName);

// By name ("SynMulti") or by language name ("PHP"); null when there is none.
const HighlighterInfo *byName(const QString &name);
const HighlighterInfo *byLanguage(const QString &languageName);

// The highlighters after which Ctrl+Space and Ctrl+Enter insert HTML.
bool IsHtmlLike(const QString &name);

} // namespace Highlighters
