#pragma once
// LogView: the Log panel's read-only transcript, one coloured line per entry, without word
// wrap. Lines are appended as blocks at the end, so the view stays quick with 100,000 lines
// (only the lines on screen are laid out). Lines arriving in a burst (a transfer queue writes
// several a file) are gathered and added together a moment later; everything that reads the
// log adds them first. Its context menu copies or clears the log.

#include <QBasicTimer>
#include <QColor>
#include <QList>
#include <QPlainTextEdit>

class QAction;

class LogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    // Appends `text` as a new line in `colour`, puts the caret at the end and scrolls there.
    void appendLine(const QString &text, const QColor &colour);

    int lineCount() const;
    QString lineText(int index) const;
    QColor lineColour(int index) const;
    QStringList lines() const;

    // Selects all when nothing is selected, then copies the selection to the clipboard.
    void copyLog();
    // Empties the log.
    void clearLog();
    // Adds the lines gathered so far.
    void flush() const;

    QAction *copyLogAction() const { return m_copyLog; }
    QAction *clearLogAction() const { return m_clearLog; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QAction *m_copyLog;
    QAction *m_clearLog;
    struct Line
    {
        QString text;
        QColor colour;
    };
    static constexpr int kFlushIntervalMs = 50;

    bool m_empty = true; // the document's one block is still unused
    QList<Line> m_pending;
    QBasicTimer m_flushTimer;
};
