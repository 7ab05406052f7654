/*
 * Lists the syntax highlighters and picks one for a file name, a stored name or a menu caption.
 * build returns the entries in menu order, each with a factory that creates its Scintilla lexer,
 * and all keeps that list built once for the program's life, so the pointers the lookups return
 * stay valid. Two lexers QScintilla has no class for are defined here: Visual Basic on Scintilla's
 * own lexer, and PHP alone as a variant of the HTML lexer. The order of the list matters, because
 * ChooseFor takes the last matching entry.
 */
#include "documents/highlighters.h"

#include <QFileInfo>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

namespace {

// Scintilla's Visual Basic lexer, which QScintilla has no class for.
class LexerVisualBasic : public QsciLexer
{
public:
    using QsciLexer::QsciLexer;
    const char *language() const override { return "Visual Basic"; }
    // This name selects Scintilla's built-in lexer; the styles below follow its numbering.
    const char *lexer() const override { return "vb"; }
    bool caseSensitive() const override { return false; }
    // Braces are matched only where the lexer styled them as operators.
    int braceStyle() const override { return Operator; }
    const char *keywords(int set) const override
    {
        // Only the first keyword set has words; every other set gets null.
        if (set != 1)
            return nullptr;
        // The lexer compares lower-cased words.
        return "addressof alias and as attribute base begin binary boolean byref byte byval "
               "call case cbool cbyte ccur cdate cdbl cint clng compare const csng cstr "
               "currency cvar date debug declare defbool defbyte defcur defdate defdbl defint "
               "deflng defobj defsng defstr defvar dim do double each else elseif empty end "
               "enum eqv erase error event exit explicit false for friend function get global "
               "gosub goto if imp implements in input integer is let lib like load lock long "
               "loop lset me mod new next not nothing null object on option optional or "
               "paramarray preserve print private property public raiseevent randomize redim "
               "rem resume return rset select set single static step stop string sub then to "
               "true type typeof unload until variant wend while with withevents xor";
    }
    QColor defaultColor(int style) const override
    {
        // Five styles get their own colours; the rest take QsciLexer's defaults.
        switch (style) {
        case Comment:
            return QColor(0x00, 0x7f, 0x00);
        case Number:
            return QColor(0x00, 0x7f, 0x7f);
        case Keyword:
            return QColor(0x00, 0x00, 0x7f);
        case String:
            return QColor(0x7f, 0x00, 0x7f);
        case Preprocessor:
            return QColor(0x7f, 0x7f, 0x00);
        default:
            return QsciLexer::defaultColor(style);
        }
    }
    QString description(int style) const override
    {
        // Styles 0 to 8 are described; an empty string for any other number marks it as not a
        // style of this lexer.
        switch (style) {
        case Default:
            return QStringLiteral("Default");
        case Comment:
            return QStringLiteral("Comment");
        case Number:
            return QStringLiteral("Number");
        case Keyword:
            return QStringLiteral("Keyword");
        case String:
            return QStringLiteral("String");
        case Preprocessor:
            return QStringLiteral("Preprocessor");
        case Operator:
            return QStringLiteral("Operator");
        case Identifier:
            return QStringLiteral("Identifier");
        case Date:
            return QStringLiteral("Date");
        }
        return QString();
    }

    // Scintilla's SCE_B_* numbers.
    enum { Default, Comment, Number, Keyword, String, Preprocessor, Operator, Identifier, Date };
};

// PHP alone (Scintilla's "phpscript"): the HTML lexer's PHP styles without the HTML around.
class LexerPhpScript : public QsciLexerHTML
{
public:
    using QsciLexerHTML::QsciLexerHTML;
    // Keeps the HTML lexer's styles and colours but names Scintilla's PHP-only lexer.
    const char *language() const override { return "PHP"; }
    const char *lexer() const override { return "phpscript"; }
};

// Each call of the returned function creates a new lexer with the given parent.
template<class L> std::function<QsciLexer *(QObject *)> make()
{
    return [](QObject *parent) -> QsciLexer * { return new L(parent); };
}

// Order is menu order and also decides ChooseFor: ".php" appears in both the PHP and the
// multi-highlighter filters, so a .php file gets SynMulti, the later one; ".htm" likewise picks
// SynMulti over SynHTML.
QList<HighlighterInfo> build()
{
    return {
        {QStringLiteral("SynJava"), QStringLiteral("Java"),
         QStringLiteral("Java Files (*.java)|*.java"), make<QsciLexerJava>()},
        {QStringLiteral("SynPerl"), QStringLiteral("Perl"),
         QStringLiteral("Perl Files (*.pl;*.pm;*.cgi)|*.pl;*.pm;*.cgi"), make<QsciLexerPerl>()},
        {QStringLiteral("SynCss"), QStringLiteral("Cascading Style Sheet"),
         QStringLiteral("Cascading Stylesheets (*.css)|*.css"), make<QsciLexerCSS>()},
        {QStringLiteral("SynSQL"), QStringLiteral("SQL"), QStringLiteral("SQL Files (*.sql)|*.sql"),
         make<QsciLexerSQL>()},
        {QStringLiteral("SynXML"), QStringLiteral("XML"),
         QStringLiteral(
             "XML Files (*.xml;*.xsd;*.xsl;*.xslt;*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd"),
         make<QsciLexerXML>()},
        {QStringLiteral("SynVB"), QStringLiteral("Visual Basic"),
         QStringLiteral("Visual Basic Files (*.bas)|*.bas"), make<LexerVisualBasic>()},
        {QStringLiteral("SynCpp"), QStringLiteral("C/C++"),
         QStringLiteral("C/C++ Files (*.c;*.cpp;*.h;*.hpp)|*.c;*.cpp;*.h;*.hpp"),
         make<QsciLexerCPP>()},
        {QStringLiteral("SynRuby"), QStringLiteral("Ruby"),
         QStringLiteral("Ruby Files (*.rb;*.rbw)|*.rb;*.rbw"), make<QsciLexerRuby>()},
        {QStringLiteral("SynJavaScriptSyn"), QStringLiteral("JavaScript"),
         QStringLiteral("Javascript Files (*.js)|*.js"), make<QsciLexerJavaScript>()},
        {QStringLiteral("SynPHP"), QStringLiteral("PHP"),
         QStringLiteral("PHP Files (*.php;*.php5;*.phtml;*.inc)|*.php;*.php5;*.phtml;*.inc"),
         make<LexerPhpScript>()},
        {QStringLiteral("SynHTML"), QStringLiteral("HTML"),
         QStringLiteral("HTML Documents (*.htm;*.html)|*.htm;*.html"), make<QsciLexerHTML>()},
        // HTML with embedded PHP, JavaScript and XML: Scintilla's HTML lexer switches between
        // them by itself.
        {QStringLiteral("SynMulti"), QStringLiteral("General Multi-Highlighter"),
         QStringLiteral("HTML Documents (*.htm;*.html;)|*.htm;*.html|PHP Files "
                        "(*.php,*.php5,*.php4,*.phtml,*.inc)|*.php;*.php5;*.php4;*.phtml;*.inc"),
         make<QsciLexerHTML>()},
    };
}

} // namespace

namespace Highlighters {

const QList<HighlighterInfo> &all()
{
    // Built on the first call only; later calls return the same list.
    static const QList<HighlighterInfo> list = build();
    return list;
}

const HighlighterInfo *ChooseFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // A name without a suffix has none, unless it ends in a dot; then ext is ".", which every
    // filter text holds, so the last entry is chosen.
    if (suffix.isEmpty() && !fileName.endsWith(u'.'))
        return nullptr;
    // The extension is lower-cased with its dot and looked up as a substring of the whole filter
    // text, captions included.
    const QString ext = u'.' + suffix.toLower();
    const HighlighterInfo *chosen = nullptr;
    // The loop does not stop at a match, so the last matching entry wins.
    for (const HighlighterInfo &h : all())
        if (h.filter.contains(ext))
            chosen = &h;
    return chosen;
}

const HighlighterInfo *byName(const QString &name)
{
    // Names are compared exactly, case included; the first match is returned.
    for (const HighlighterInfo &h : all())
        if (h.name == name)
            return &h;
    return nullptr;
}

const HighlighterInfo *byLanguage(const QString &languageName)
{
    for (const HighlighterInfo &h : all())
        if (h.languageName == languageName)
            return &h;
    return nullptr;
}

bool IsHtmlLike(const QString &name)
{
    // Names the three HTML-based entries; any other name, including an unknown one, gives false.
    return name == QLatin1String("SynHTML") || name == QLatin1String("SynPHP") ||
           name == QLatin1String("SynMulti");
}

} // namespace Highlighters
