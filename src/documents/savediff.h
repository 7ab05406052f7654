#pragma once
// SaveDiffDialog: the differences between the server's copy of a file and the text about to
// be saved over it, line by line: lines only the server has in red ("-"), lines only the
// editor has in green ("+"), a few unchanged lines around each change for orientation.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QTextEdit;

namespace SaveDiff {

struct Line
{
    enum Kind { Same, Removed, Added, Skipped };
    Kind kind = Same;
    QString text; // Skipped: how many unchanged lines are left out
};

// The line differences from `before` to `after` (their own line breaks ignored), with at most
// `context` unchanged lines kept around each change.
QList<Line> lines(const QByteArray &before, const QByteArray &after, int context = 3);

} // namespace SaveDiff

class SaveDiffDialog : public QDialog
{
    Q_OBJECT
public:
    SaveDiffDialog(const QString &fileName, const QByteArray &serverCopy, const QByteArray &ours,
                   QWidget *parent = nullptr);
    QTextEdit *view() const { return m_view; }

private:
    QTextEdit *m_view;
};
