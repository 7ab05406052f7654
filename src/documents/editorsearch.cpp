/*
 * Runs the editor's find and replace over the bytes Scintilla holds. SearchReplace works out the
 * scope and the starting point, then builds a Finder that either hands each search to Scintilla or
 * prefilters plain ASCII needles with Boyer-Moore-Horspool and lets Scintilla confirm each
 * candidate. It then either selects the first hit, walks the hits one at a time with optional
 * prompting, or passes the rest to replaceRest, which splices the remaining replacements into one
 * modification. The Finder constructor sets the editor's search flags, and each target search
 * after that uses them. Replacements of one run share one undo action, closed at the end.
 */
#include "documents/editorsearch.h"

#include "documents/sci.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace EditorSearch {

namespace {

using Sci = QsciScintillaBase;

// The editor holds bytes: UTF-8, or one byte per character.
QByteArray encode(const QsciScintilla &editor, const QString &text)
{
    return editor.isUtf8() ? text.toUtf8() : text.toLatin1();
}

// SCI_GETRANGEPOINTER exposes the bytes of [start, end) as one contiguous block; they are copied
// out and decoded the same way encode encoded them.
QString textAt(QsciScintilla &editor, qint64 start, qint64 end)
{
    const char *bytes =
        reinterpret_cast<const char *>(sci(editor, Sci::SCI_GETRANGEPOINTER, start, end - start));
    const QByteArray raw(bytes, end - start);
    return editor.isUtf8() ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

// The C++11 flag makes Scintilla use std::regex, the same engine RegularExpressionError checks
// patterns with.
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

// Finds the needle between two positions. Scintilla's own search walks the text character by
// character (about 1.8 s through 100 MB); a plain ASCII needle is looked for with
// Boyer-Moore-Horspool over the raw bytes instead, and each candidate is confirmed by
// Scintilla on its own few bytes, so letter case and whole words follow Scintilla's rules.
class Finder
{
public:
    Finder(QsciScintilla &editor, const QByteArray &needle, const QByteArray &replacement,
           Options options, Range range)
        : m_editor(editor)
        , m_needle(needle)
        , m_matchCase(options & MatchCase)
    {
        // Set once here; every SCI_SEARCHINTARGET in scintillaFind and expand's tag reads depend
        // on these flags.
        sci(editor, Sci::SCI_SETSEARCHFLAGS, searchFlags(options));
        // The byte search is only taken where it cannot miss a hit Scintilla would find: for a
        // case-blind UTF-8 search, characters outside ASCII can fold to k, s or i, so it needs the
        // scope's bytes and the replacement to be free of those sequences. For example, a
        // case-blind "ask" falls back to Scintilla if the scope holds one of them, while "bar"
        // never does.
        m_fast = !(options & RegularExpression) && isAscii(needle) &&
                 (m_matchCase || !editor.isUtf8() || !foldsFromUnicode(needle) ||
                  (!holdsUnicodeFolds(rangeBytes(range.start, range.end - range.start)) &&
                   !holdsUnicodeFolds(replacement)));
    }

    // The first hit between `from` and `to` (from > to: backwards), or -1; `end` its end.
    qint64 find(qint64 from, qint64 to, qint64 &end)
    {
        if (!m_fast)
            return scintillaFind(from, to, end);
        const bool backwards = from > to;
        qint64 low = qMin(from, to);
        qint64 high = qMax(from, to);
        // Each candidate is confirmed by Scintilla on exactly the needle's bytes; a rejected one
        // narrows the window past it. Backwards, with a 2-byte needle rejected at 10, high becomes
        // 11, so the next candidate must end by 11 and start by 9.
        while (high - low >= m_needle.size()) {
            const qint64 candidate =
                backwards ? lastCandidate(low, high) : firstCandidate(low, high);
            if (candidate < 0)
                return -1;
            if (scintillaFind(candidate, candidate + m_needle.size(), end) == candidate)
                return candidate;
            (backwards ? high : low) = backwards ? candidate + m_needle.size() - 1 : candidate + 1;
        }
        return -1;
    }

private:
    static bool isAscii(const QByteArray &bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    }
    // Letters that a character outside ASCII folds to (the Kelvin sign to k, the long s to
    // s, the dotted and dotless I to i).
    static bool foldsFromUnicode(const QByteArray &needle)
    {
        return std::any_of(needle.begin(), needle.end(), [](char c) {
            const char l = char(std::tolower(uchar(c)));
            return l == 'k' || l == 's' || l == 'i';
        });
    }
    static bool holdsUnicodeFolds(QByteArrayView bytes)
    {
        for (const char *sequence : {"\xE2\x84\xAA", "\xC5\xBF", "\xC4\xB0", "\xC4\xB1"})
            if (bytes.indexOf(QByteArrayView(sequence)) >= 0)
                return true;
        return false;
    }
    // The pointer covers only [start, start + length); every caller keeps the length inside the
    // document.
    QByteArrayView rangeBytes(qint64 start, qint64 length)
    {
        return {
            reinterpret_cast<const char *>(sci(m_editor, Sci::SCI_GETRANGEPOINTER, start, length)),
            length};
    }
    // The target range bounds the search; the target end after a hit gives its end, which with a
    // regular expression can differ from the needle's length.
    qint64 scintillaFind(qint64 from, qint64 to, qint64 &end)
    {
        sci(m_editor, Sci::SCI_SETTARGETRANGE, from, to);
        const qint64 found = m_editor.SendScintilla(Sci::SCI_SEARCHINTARGET,
                                                    static_cast<unsigned long>(m_needle.size()),
                                                    m_needle.constData());
        // end is -1 when nothing was found.
        end = found >= 0 ? sci(m_editor, Sci::SCI_GETTARGETEND) : -1;
        return found;
    }
    // ASCII letters folded to lower case, every other byte as it is.
    static uchar fold(char c)
    {
        static const auto table = [] {
            std::array<uchar, 256> t{};
            for (int i = 0; i < 256; ++i)
                t[i] = uchar(i >= 'A' && i <= 'Z' ? i + 32 : i);
            return t;
        }();
        return table[uchar(c)];
    }
    // same and hash must agree: bytes that compare equal need equal hashes, so the case-blind hash
    // folds too.
    bool same(char a, char b) const { return m_matchCase ? a == b : fold(a) == fold(b); }
    std::size_t hash(char c) const { return m_matchCase ? uchar(c) : fold(c); }

    qint64 firstCandidate(qint64 low, qint64 high)
    {
        // The whole window is viewed in place, so a search reads the document without copying it.
        const QByteArrayView bytes = rangeBytes(low, high - low);
        const std::boyer_moore_horspool_searcher searcher(
            m_needle.begin(), m_needle.end(), [this](char c) { return hash(c); },
            [this](char a, char b) { return same(a, b); });
        const auto hit = std::search(bytes.begin(), bytes.end(), searcher);
        return hit == bytes.end() ? -1 : low + (hit - bytes.begin());
    }
    qint64 lastCandidate(qint64 low, qint64 high)
    {
        const QByteArrayView bytes = rangeBytes(low, high - low);
        // Searching the reversed needle over the reversed bytes finds the last occurrence first.
        const std::string reversed(m_needle.rbegin(), m_needle.rend());
        const std::boyer_moore_horspool_searcher searcher(
            reversed.begin(), reversed.end(), [this](char c) { return hash(c); },
            [this](char a, char b) { return same(a, b); });
        const auto hit = std::search(bytes.rbegin(), bytes.rend(), searcher);
        // An offset d from rbegin means the match ends d bytes before high. With high 100, d 5 and
        // a 3-byte needle, the hit is 92 to 95.
        return hit == bytes.rend() ? -1 : high - (hit - bytes.rbegin()) - m_needle.size();
    }

    QsciScintilla &m_editor;
    QByteArray m_needle;
    bool m_matchCase;
    bool m_fast = false;
};

// Selects a hit with the caret at its far end in the search direction, and shows it.
void selectHit(QsciScintilla &editor, qint64 start, qint64 end, bool backwards)
{
    // The line of the hit's start is unfolded and scrolled into view by the caret policy.
    const qint64 line = sci(editor, Sci::SCI_LINEFROMPOSITION, start);
    sci(editor, Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
    // SCI_SETSEL takes anchor then caret, so a backwards hit leaves the caret at its start.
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
        // A given scope with positive length wins and is clamped to the document; an empty one
        // falls back to the selection.
        if (scope && scope->end > scope->start)
            return {qBound<qint64>(0, scope->start, length), qBound<qint64>(0, scope->end, length)};
        const qint64 start = sci(editor, Sci::SCI_GETSELECTIONSTART);
        const qint64 end = sci(editor, Sci::SCI_GETSELECTIONEND);
        if (end > start)
            return {start, end};
        // Clearing the flag in the caller's options also keeps SearchReplace from adjusting scope
        // afterwards.
        options &= ~SelectedOnly; // nothing selected: the whole text
    }
    return {0, length};
}

// The replacement for the hit a regular-expression search just found: \0 to \9 name the
// match and its groups; \a \b \f \n \r \t \v \\ are escapes; any other backslash stays.
QByteArray expand(QsciScintilla &editor, const QByteArray &replacement, qint64 found, qint64 hitEnd)
{
    QByteArray out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const char c = replacement.at(i);
        // A backslash that ends the replacement is kept as it is.
        if (c != '\\' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement.at(++i);
        if (next >= '0' && next <= '9') {
            // \0 copies the whole hit straight from the text, which is still unchanged while the
            // hits are collected.
            if (next == '0') {
                out += QByteArray(reinterpret_cast<const char *>(
                                      sci(editor, Sci::SCI_GETRANGEPOINTER, found, hitEnd - found)),
                                  hitEnd - found);
            } else {
                // The first call returns the group's length, the second fills a buffer with room
                // for the terminator, which truncate then drops.
                const qint64 length = sci(editor, Sci::SCI_GETTAG, next - '0', 0);
                QByteArray tag(length + 1, '\0');
                editor.SendScintilla(Sci::SCI_GETTAG, static_cast<unsigned long>(next - '0'),
                                     tag.data());
                tag.truncate(length);
                out += tag;
            }
            continue;
        }
        // Pairs of escape letter and the character it stands for, each letter at an even offset;
        // "n" is found at offset 6 and gives the newline after it.
        static const char escapes[] = "a\ab\bf\fn\nr\rt\tv\v\\\\";
        const char *escape = std::strchr(escapes, next);
        // An odd offset means next matched a produced character rather than a letter; the
        // terminator is excluded because strchr finds it for '\0'.
        if (escape && (escape - escapes) % 2 == 0 && next != '\0') {
            out += escape[1];
        } else {
            out += '\\';
            // The byte after the kept backslash is read again as ordinary text, so "\x" stays
            // "\x".
            --i;
        }
    }
    return out;
}

// Replaces every hit from `pos` to the end of `range` (its start when searching backwards)
// in one modification of the text: Scintilla pays for each modification with work that grows
// with the document, so 100,000 single replacements would take minutes. Returns the hits.
int replaceRest(QsciScintilla &editor, Finder &finder, const QByteArray &replacement, bool regex,
                bool backwards, Range &range, qint64 pos, qint64 &lastReplaced)
{
    struct Hit
    {
        qint64 start;
        qint64 end;
        QByteArray with;
    };
    std::vector<Hit> hits;
    // Nothing is changed while hits are gathered, so positions stay valid and expand reads the
    // tags of the search just made.
    while (backwards ? pos >= range.start : pos <= range.end) {
        qint64 hitEnd = 0;
        const qint64 found = finder.find(pos, backwards ? range.start : range.end, hitEnd);
        if (found < 0)
            break;
        hits.push_back(
            {found, hitEnd, regex ? expand(editor, replacement, found, hitEnd) : replacement});
        if (backwards) {
            // An empty hit moves one character on, else it would be found again; at the scope's
            // edge it ends the walk.
            if (hitEnd == found && found <= range.start)
                break;
            pos = hitEnd == found ? sci(editor, Sci::SCI_POSITIONBEFORE, found) : found;
        } else {
            if (hitEnd == found && hitEnd >= range.end)
                break;
            pos = hitEnd == found ? sci(editor, Sci::SCI_POSITIONAFTER, hitEnd) : hitEnd;
        }
    }
    if (hits.empty())
        return 0;
    // Hits found backwards come in descending order; the splice below needs them ascending.
    if (backwards)
        std::reverse(hits.begin(), hits.end());
    const char *text = reinterpret_cast<const char *>(sci(editor, Sci::SCI_GETCHARACTERPOINTER));
    const qint64 first = hits.front().start;
    const qint64 last = hits.back().end;
    QByteArray out;
    // The size is an estimate: expanded regular-expression replacements can be longer or shorter.
    out.reserve(last - first + qint64(hits.size()) * replacement.size());
    qint64 copied = first;
    for (const Hit &hit : hits) {
        // The text between hits is copied unchanged, so the one replacement of [first, last)
        // rebuilds it. Hits at 10-13 and 20-23 replaced by "xy" give "xy", the 7 bytes from 13 to
        // 20, "xy": 11 bytes in place of 13.
        out.append(text + copied, hit.start - copied);
        out += hit.with;
        copied = hit.end;
    }
    sci(editor, Sci::SCI_SETTARGETRANGE, first, last);
    editor.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(out.size()),
                         out.constData());
    // In that example range.end moves by 11 - 13 = -2.
    range.end += out.size() - (last - first);
    // Forward, the caret goes after the whole spliced block; backwards, after the replacement of
    // the lowest hit, the last one found.
    lastReplaced = backwards ? first + hits.front().with.size() : first + out.size();
    return int(hits.size());
}

} // namespace

QString RegularExpressionError(const QString &pattern)
{
    try {
        // Only validates: the regex built here is thrown away, and the error text is taken as
        // local 8-bit.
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
    // An empty needle returns no hits and changes nothing.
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
    // Prompting needs a handler; without one the run replaces without asking.
    bool prompt = (options & Prompt) && onReplace;

    Range range = scopeRange(editor, options, scope);
    // From the caret: it is clamped into the scope and becomes the start, or the end backwards.
    // Scope 0 to 500 with the caret at 120 gives 120 to 500.
    if (!(options & EntireScope)) {
        const qint64 caret =
            qBound(range.start, qint64(sci(editor, Sci::SCI_GETCURRENTPOS)), range.end);
        (backwards ? range.end : range.start) = caret;
    }
    // Kept so the scope's growth can be passed back to the caller at the end.
    const qint64 scopeEnd = range.end;
    // Built after the range is narrowed, so the fast-path check reads only the part searched.
    Finder finder(editor, needle, replaceBytes, options, range);

    bool undoOpen = false;
    qint64 lastReplaced = -1;
    qint64 pos = backwards ? range.end : range.start;
    while (backwards ? pos >= range.start : pos <= range.end) {
        if (replace && all && !prompt) {
            // Silent from here on: the rest goes in one modification.
            if (!undoOpen) {
                sci(editor, Sci::SCI_BEGINUNDOACTION);
                undoOpen = true;
            }
            result.hits += replaceRest(editor, finder, replaceBytes, regex, backwards, range, pos,
                                       lastReplaced);
            break;
        }
        qint64 hitEnd = 0;
        const qint64 found = finder.find(pos, backwards ? range.start : range.end, hitEnd);
        if (found < 0)
            break;
        // Counted before the handler answers, so a skipped hit still counts.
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
        // The hit is uncounted and found again by replaceRest, which starts from it: backwards
        // from its end, forward from its start.
        if (action == ReplaceAction::ReplaceAll) {
            // This hit and the rest, silently: search again from this hit.
            prompt = false;
            all = true;
            --result.hits;
            pos = backwards ? hitEnd : found;
            continue;
        }
        qint64 after = hitEnd; // where the hit, or its replacement, ends
        if (action != ReplaceAction::Skip) {
            if (!undoOpen) {
                sci(editor, Sci::SCI_BEGINUNDOACTION);
                undoOpen = true;
            }
            sci(editor, Sci::SCI_SETTARGETRANGE, found, hitEnd);
            // SCI_REPLACETARGETRE expands group references from the search just made; the written
            // length may differ from the replacement's.
            const qint64 written =
                editor.SendScintilla(regex ? Sci::SCI_REPLACETARGETRE : Sci::SCI_REPLACETARGET,
                                     (unsigned long)replaceBytes.size(), replaceBytes.constData());
            after = found + written;
            // Later hits sit after the replacement, so the scope's end moves by the change in
            // length.
            range.end += written - (hitEnd - found);
            lastReplaced = after;
        }
        // Without ReplaceAll a single hit is replaced or skipped, then the run ends.
        if (!all)
            break;
        if (backwards) {
            // An empty hit steps back one character, else it would be found again.
            pos = hitEnd == found ? sci(editor, Sci::SCI_POSITIONBEFORE, found) : found;
            if (hitEnd == found && found <= range.start)
                break;
        } else {
            pos = after;
            // An empty hit steps one character past the replacement so it is not found again, and
            // stops at the scope's end.
            if (hitEnd == found) {
                if (after >= range.end)
                    break;
                pos = sci(editor, Sci::SCI_POSITIONAFTER, after);
            }
        }
    }
    // The caret is moved only when something was written inside the undo action.
    if (undoOpen) {
        sci(editor, Sci::SCI_ENDUNDOACTION);
        sci(editor, Sci::SCI_GOTOPOS, lastReplaced);
    }
    // Passes the scope's change in length back so a caller keeping the selection range stays in
    // step.
    if (scope && (options & SelectedOnly))
        scope->end += range.end - scopeEnd;
    return result;
}

} // namespace EditorSearch
