#pragma once

class QsciScintillaBase;

// QScintilla reports every insertion, deletion and caret move to Qt accessibility as a character
// offset counted from the start of the document: work in proportion to the caret's position on
// every key, even when no assistive technology listens (a keystroke in the middle of 100 MB took
// seconds). While none is active, editors attached here skip those reports; as soon as one
// becomes active they give them again, with QScintilla's full text interface.
//
// While no assistive technology is active, QsciScintilla::textChanged and linesChanged are not
// emitted for attached editors (they ride on the same notification); modificationChanged,
// cursorPositionChanged and selectionChanged are unaffected.
namespace EditorAccessibility {

void attach(QsciScintillaBase *editor);

// Called when Qt's accessibility becomes active or inactive.
void assistiveTechnologyChanged(bool active);

} // namespace EditorAccessibility
