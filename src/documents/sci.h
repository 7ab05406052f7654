#pragma once
// sci(): one Scintilla message with 64-bit positions (QScintilla's overloads take long, which
// a qint64 argument makes ambiguous).

#include <Qsci/qsciscintillabase.h>

inline qint64 sci(QsciScintillaBase &editor, unsigned int message, qint64 wParam = 0,
                  qint64 lParam = 0)
{
    return editor.SendScintilla(message, static_cast<unsigned long>(wParam),
                                static_cast<long>(lParam));
}
