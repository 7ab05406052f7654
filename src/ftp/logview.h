#pragma once
// LogView: the Log panel's read-only transcript, one coloured line per entry, without word
// wrap. Lines are appended as blocks at the end, so the view stays quick with 100,000 lines
// (only the new block is laid out). Its context menu copies or clears the log.

#include <QColor>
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

    QAction *copyLogAction() const { return m_copyLog; }
    QAction *clearLogAction() const { return m_clearLog; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAction *m_copyLog;
    QAction *m_clearLog;
    bool m_empty = true; // the document's one block is still unused
};
