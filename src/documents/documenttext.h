#pragma once
// The byte-exact text layer between a file's bytes and the editor. Scintilla stores bytes, so
// the editor is handed the file's bytes as they are (through length-aware calls, so NUL
// bytes survive) and gives them back the same way; nothing is decoded and re-encoded. Valid
// UTF-8 is shown as UTF-8 (a byte-order mark is kept aside), anything else one character per
// byte (Latin-1). Each line keeps its own line break; new lines get the document's style.

#include "common/hg.h"
#include "documents/mytab.h"

#include <QByteArray>

class QsciScintilla;

namespace DocumentText {

// The file's bytes split for the editor.
struct Decoded
{
    QByteArray body; // what the editor shows, without a byte-order mark
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

Decoded decode(const QByteArray &bytes);

// The style of the first line break: CR LF, LF or CR; lbUnknown without any.
LineBreakStyle DetectLineBreaks(const QByteArray &text);

// Replaces the editor's text with `body`, in the encoding given, and sets the editor's style
// for new lines; clears the undo history and the modified flag.
void setEditorBytes(QsciScintilla &editor, const QByteArray &body, DocumentEncoding encoding,
                    LineBreakStyle lineBreaks);

// The editor's text as bytes, exactly as Scintilla holds them.
QByteArray editorBytes(const QsciScintilla &editor);

// The bytes to write for a text document: the byte-order mark it was read with, then the
// editor's bytes, with every line break turned into the document's style only when the
// Linebreaks menu asked for it. An unedited document gives back the bytes it was read from.
QByteArray bytesToWrite(const TMyTab &tab);

// Every line break (CR LF, lone CR, lone LF) turned into `style`; lbUnknown changes nothing.
QByteArray convertAllLineBreaks(const QByteArray &text, LineBreakStyle style);

} // namespace DocumentText
