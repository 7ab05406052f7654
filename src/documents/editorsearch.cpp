#include "documents/editorsearch.h"

#include "documents/sci.h"

#include <Qsci/qsciscintilla.h>

#include <regex>

namespace EditorSearch {

namespace {

using Sci = QsciScintillaBase;

// The editor holds bytes: UTF-8, or one byte per character.
QByteArray encode(const QsciScintilla &editor, const QString &text)
{
    return editor.isUtf8() ? text.toUtf8() : text.toLatin1();
}

QString textAt(QsciScintilla &editor, qint64 start, qint64 end)
{
    const char *bytes =
        reinterpret_cast<const char *>(sci(editor, Sci::SCI_GETRANGEPOINTER, start, end - start));
    const QByteArray raw(bytes, end - start);
    return editor.isUtf8() ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

int searchFlags(Options options)
{
    int flags = 0;
    if (options & MatchCase)
        flags |= Sci::SCFIND_MATCHCASE;
    if (options & WholeWord)
        flags |= Sci::SCFIND_WHOLEWORD;
    if (options & RegularExpression)
        flags |= Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX;
    return flags;
}

// Selects a hit with the caret at its far end in the search direction, and shows it.
void selectHit(QsciScintilla &editor, qint64 start, qint64 end, bool backwards)
{
    const qint64 line = sci(editor, Sci::SCI_LINEFROMPOSITION, start);
    sci(editor, Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
    if (backwards)
        sci(editor, Sci::SCI_SETSEL, end, start);
    else
        sci(editor, Sci::SCI_SETSEL, start, end);
}

// The range the run covers, before the caret is taken into account.
Range scopeRange(QsciScintilla &editor, Options &options, const Range *scope)
{
    const qint64 length = sci(editor, Sci::SCI_GETLENGTH);
    if (options & SelectedOnly) {
        if (scope && scope->end > scope->start)
            return {qBound<qint64>(0, scope->start, length), qBound<qint64>(0, scope->end, length)};
        const qint64 start = sci(editor, Sci::SCI_GETSELECTIONSTART);
        const qint64 end = sci(editor, Sci::SCI_GETSELECTIONEND);
        if (end > start)
            return {start, end};
        options &= ~SelectedOnly; // nothing selected: the whole text
    }
    return {0, length};
}

} // namespace

QString RegularExpressionError(const QString &pattern)
{
    try {
        std::regex(pattern.toStdString(), std::regex::ECMAScript);
    } catch (const std::regex_error &error) {
        return QString::fromLocal8Bit(error.what());
    }
    return {};
}

Result SearchReplace(QsciScintilla &editor, const QString &search, const QString &replacement,
                     Options options, const ReplaceTextHandler &onReplace, Range *scope)
{
    Result result;
    if (search.isEmpty())
        return result;
    const bool regex = options & RegularExpression;
    if (regex) {
        result.error = RegularExpressionError(search);
        if (!result.error.isEmpty())
            return result;
    }
    const QByteArray needle = encode(editor, search);
    const QByteArray replaceBytes = encode(editor, replacement);
    const bool backwards = options & Backwards;
    const bool replace = options & Replace;
    bool all = options & ReplaceAll;
    bool prompt = (options & Prompt) && onReplace;

    Range range = scopeRange(editor, options, scope);
    if (!(options & EntireScope)) {
        const qint64 caret =
            qBound(range.start, qint64(sci(editor, Sci::SCI_GETCURRENTPOS)), range.end);
        (backwards ? range.end : range.start) = caret;
    }
    const qint64 scopeEnd = range.end;
    sci(editor, Sci::SCI_SETSEARCHFLAGS, searchFlags(options));

    bool undoOpen = false;
    qint64 lastReplaced = -1;
    qint64 pos = backwards ? range.end : range.start;
    while (backwards ? pos >= range.start : pos <= range.end) {
        sci(editor, Sci::SCI_SETTARGETRANGE, pos, backwards ? range.start : range.end);
        const qint64 found = editor.SendScintilla(Sci::SCI_SEARCHINTARGET,
                                                  (unsigned long)needle.size(), needle.constData());
        if (found < 0)
            break;
        const qint64 hitEnd = sci(editor, Sci::SCI_GETTARGETEND);
        ++result.hits;
        if (!replace) {
            selectHit(editor, found, hitEnd, backwards);
            break;
        }
        ReplaceAction action = ReplaceAction::Replace;
        if (prompt) {
            selectHit(editor, found, hitEnd, backwards);
            action = onReplace(textAt(editor, found, hitEnd), replacement, found);
        }
        if (action == ReplaceAction::Cancel)
            break;
        if (action == ReplaceAction::ReplaceAll) {
            prompt = false;
            all = true;
        }
        qint64 after = hitEnd; // where the hit, or its replacement, ends
        if (action != ReplaceAction::Skip) {
            if (!undoOpen) {
                sci(editor, Sci::SCI_BEGINUNDOACTION);
                undoOpen = true;
            }
            sci(editor, Sci::SCI_SETTARGETRANGE, found, hitEnd);
            const qint64 written =
                editor.SendScintilla(regex ? Sci::SCI_REPLACETARGETRE : Sci::SCI_REPLACETARGET,
                                     (unsigned long)replaceBytes.size(), replaceBytes.constData());
            after = found + written;
            range.end += written - (hitEnd - found);
            lastReplaced = after;
        }
        if (!all)
            break;
        if (backwards) {
            // An empty hit steps back one character, else it would be found again.
            pos = hitEnd == found ? sci(editor, Sci::SCI_POSITIONBEFORE, found) : found;
            if (hitEnd == found && found <= range.start)
                break;
        } else {
            pos = after;
            if (hitEnd == found) {
                if (after >= range.end)
                    break;
                pos = sci(editor, Sci::SCI_POSITIONAFTER, after);
            }
        }
    }
    if (undoOpen) {
        sci(editor, Sci::SCI_ENDUNDOACTION);
        sci(editor, Sci::SCI_GOTOPOS, lastReplaced);
    }
    if (scope && (options & SelectedOnly))
        scope->end += range.end - scopeEnd;
    return result;
}

} // namespace EditorSearch
