#pragma once
// RemoteHistory: the remote directory box (`History`), an editable drop-down whose text is
// the directory the remote list shows and whose entries, kept in alphabetical order, are the
// directories listed so far and the site's bookmarks.
//
// The box is the caller's widget; this class keeps its entries in order and reports the
// user's choices: an entry picked from the list, or Enter pressed in the box (directoryChosen).
// Directories show as the user reads them (a Latin-1 "r\xe9p" as "rép"); text() and entries()
// give the paths themselves. Read the directory through text(), never the box's text.

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QStringList>

class RemoteHistory : public QObject
{
    Q_OBJECT
public:
    explicit RemoteHistory(QComboBox *box, QObject *parent = nullptr);

    QComboBox *box() const { return m_box; }

    QString text() const;
    // Shows `dir` as the box's text without touching the entries.
    void setText(const QString &dir);
    QStringList entries() const;

    // After a successful listing: selects the entry equal to `dir` without regard to case, or
    // adds `dir` and selects it. A blank `dir` changes nothing. An entry found under other
    // case takes the listed spelling, so the box never names a directory the server did not
    // list (paths built from it address the listed directory).
    void AddToHistory(const QString &dir);

    // Empties the box, shows `dir` and adds `bookmarks` (blank ones skipped, each once).
    void reset(const QString &dir, const QStringList &bookmarks);
    // Empties text and entries.
    void clear();
    // Takes out the entry equal to `dir` (case counts); the box's text stays.
    void removeEntry(const QString &dir);

signals:
    // The user picked an entry or pressed Enter in the box; text() is the directory.
    void directoryChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Inserts `dir` at its alphabetical place; returns its index.
    int insertSorted(const QString &dir);
    void show(const QString &dir);
    QString path(int index) const;
    int find(const QString &dir, Qt::CaseSensitivity cs) const;

    QPointer<QComboBox> m_box;
    QString m_shownPath; // the path whose display text the box was last given
};
