#include "ftp/logview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimerEvent>

#include <utility>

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
    m_pending.append({text, colour});
    // A caret the user put elsewhere goes back to the end with this line, at once.
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() || !caret.atEnd()) {
        flush();
        return;
    }
    if (!m_flushTimer.isActive())
        m_flushTimer.start(kFlushIntervalMs, this);
}

void LogView::flush() const
{
    auto *self = const_cast<LogView *>(this);
    self->m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    const QList<Line> lines = std::exchange(self->m_pending, {});
    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // One edit for all the lines: the layout then sees a change spanning blocks and leaves
    // them to be laid out when painted, instead of shaping every line (most never show).
    end.beginEditBlock();
    QTextCharFormat format;
    for (const Line &line : lines) {
        format.setForeground(line.colour);
        if (m_empty)
            self->m_empty = false;
        else
            end.insertBlock(QTextBlockFormat(), format);
        end.insertText(line.text, format);
    }
    end.endEditBlock();
    // A caret at the end moves along with text inserted there; only a caret the user put
    // elsewhere needs to be set again.
    if (!caretAtEnd)
        self->setTextCursor(end);
    // Scrolling to the last line is all ensureCursorVisible() would do here, without
    // measuring the cursor's rectangle.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_flushTimer.timerId())
        flush();
    else
        QPlainTextEdit::timerEvent(event);
}

int LogView::lineCount() const
{
    flush();
    return m_empty ? 0 : document()->blockCount();
}

QString LogView::lineText(int index) const
{
    flush();
    if (index < 0 || index >= lineCount())
        return QString();
    return document()->findBlockByNumber(index).text();
}

QColor LogView::lineColour(int index) const
{
    flush();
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
    flush();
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
    flush();
    if (!textCursor().hasSelection())
        selectAll();
    copy();
}

void LogView::clearLog()
{
    m_pending.clear();
    m_flushTimer.stop();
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
