/*
 * Reading and writing are inverse paths through these functions. On read, `decode` strips a
 * byte-order mark and picks the encoding, `DetectLineBreaks` picks the line-break style, and
 * `setEditorBytes` loads the body into the editor. On write, `bytesToWrite` takes the bytes back
 * with `editorBytes`, optionally rewrites every line break, and puts the mark back.
 */
#include "documents/documenttext.h"

#include <Qsci/qsciscintilla.h>

namespace DocumentText {

namespace {
const QByteArray Bom("\xEF\xBB\xBF", 3);

int scintillaEolMode(LineBreakStyle style)
{
    switch (style) {
    case lbUnix:
        return QsciScintillaBase::SC_EOL_LF;
    case lbMac:
        return QsciScintillaBase::SC_EOL_CR;
    default:
        return QsciScintillaBase::SC_EOL_CRLF;
    }
}
} // namespace

Decoded decode(const QByteArray &bytes)
{
    Decoded d;
    // The mark is split off only when the rest is valid UTF-8. For example, EF BB BF followed by
    // FF keeps all four bytes and becomes Latin1, so the mark bytes appear as characters.
    if (bytes.startsWith(Bom) && QByteArrayView(bytes).sliced(3).isValidUtf8()) {
        d.body = bytes.sliced(3);
        d.encoding = DocumentEncoding::Utf8Bom;
    } else {
        d.body = bytes;
        // Empty input counts as valid UTF-8, so it becomes Utf8.
        d.encoding =
            QByteArrayView(bytes).isValidUtf8() ? DocumentEncoding::Utf8 : DocumentEncoding::Latin1;
    }
    return d;
}

LineBreakStyle DetectLineBreaks(const QByteArray &text)
{
    const qsizetype lf = text.indexOf('\n');
    // Only the first LF decides the style: "a\r\nb\n" gives lbWindows, and an LF at index 0 gives
    // lbUnix.
    if (lf >= 0)
        return (lf == 0 || text.at(lf - 1) != '\r') ? lbUnix : lbWindows;
    return text.contains('\r') ? lbMac : lbUnknown;
}

void setEditorBytes(QsciScintilla &editor, const QByteArray &body, DocumentEncoding encoding,
                    LineBreakStyle lineBreaks)
{
    editor.setUtf8(encoding != DocumentEncoding::Latin1);
    // Undo collection is off while loading, so the load itself cannot be undone.
    editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // One extra byte is reserved for Scintilla's terminating NUL, so appending does not regrow the
    // buffer.
    editor.SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                         static_cast<unsigned long>(body.size() + 1));
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(body.size()),
                         body.constData());
    editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The EOL mode only affects line breaks typed later; the loaded ones stay as they are.
    editor.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, scintillaEolMode(lineBreaks));
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    editor.setModified(false);
}

QByteArray editorBytes(const QsciScintilla &editor)
{
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The character pointer gives the whole buffer in one piece without a copy by Scintilla.
    const auto *data = static_cast<const char *>(
        editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // A null pointer gives an empty array.
    return data ? QByteArray(data, length) : QByteArray();
}

QByteArray convertAllLineBreaks(const QByteArray &text, LineBreakStyle style)
{
    QByteArray eol;
    switch (style) {
    case lbWindows:
        eol = "\r\n";
        break;
    case lbUnix:
        eol = "\n";
        break;
    case lbMac:
        eol = "\r";
        break;
    default:
        return text;
    }
    QByteArray out;
    // The extra sixteenth leaves room for growth when LF turns into CR LF.
    out.reserve(text.size() + text.size() / 16);
    const char *p = text.constData();
    const char *end = p + text.size();
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        // CR LF is consumed as one break, so "a\r\n\rb" with lbUnix gives "a\n\nb".
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
        out.append(eol);
    }
    return out;
}

QByteArray bytesToWrite(const TMyTab &tab)
{
    if (!tab.Editor)
        return QByteArray();
    QByteArray bytes = editorBytes(*tab.Editor);
    // Without this flag the bytes stay exactly as the editor holds them.
    if (tab.ConvertLineBreaksOnWrite)
        bytes = convertAllLineBreaks(bytes, tab.LineBreaks);
    if (tab.Encoding == DocumentEncoding::Utf8Bom)
        bytes.prepend(Bom);
    return bytes;
}

} // namespace DocumentText
