#include "ftp/logview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

LogView::LogView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_copyLog(new QAction(tr("&Copy Log to Clipboard"), this))
    , m_clearLog(new QAction(tr("Clear Log"), this))
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth); // long replies and paths stay readable
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false); // a transcript has no undo; it would only hold memory
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_copyLog->setObjectName(QStringLiteral("mCopyLog"));
    m_clearLog->setObjectName(QStringLiteral("mClearLog"));
    connect(m_copyLog, &QAction::triggered, this, &LogView::copyLog);
    connect(m_clearLog, &QAction::triggered, this, &LogView::clearLog);
}

void LogView::appendLine(const QString &text, const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    // A caret at the end moves along with text inserted there; only a caret the user put
    // elsewhere needs to be set again, which is the costly part of an append.
    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (m_empty)
        m_empty = false;
    else
        end.insertBlock(QTextBlockFormat(), format);
    end.insertText(text, format);
    if (!caretAtEnd)
        setTextCursor(end);
    // Scrolling to the last line is all ensureCursorVisible() would do here, without
    // measuring the cursor's rectangle.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int LogView::lineCount() const
{
    return m_empty ? 0 : document()->blockCount();
}

QString LogView::lineText(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    return document()->findBlockByNumber(index).text();
}

QColor LogView::lineColour(int index) const
{
    if (index < 0 || index >= lineCount())
        return QColor();
    const QTextBlock block = document()->findBlockByNumber(index);
    const QTextBlock::iterator fragment = block.begin();
    if (!fragment.atEnd())
        return fragment.fragment().charFormat().foreground().color();
    return block.charFormat().foreground().color();
}

QStringList LogView::lines() const
{
    QStringList all;
    if (m_empty)
        return all;
    all.reserve(document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        all << block.text();
    return all;
}

void LogView::copyLog()
{
    if (!textCursor().hasSelection())
        selectAll();
    copy();
}

void LogView::clearLog()
{
    clear();
    m_empty = true;
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(m_copyLog);
    menu.addAction(m_clearLog);
    menu.exec(event->globalPos());
}
