/*
 * Keeps an editable combo box as a list of remote directories in case-insensitive alphabetical
 * order. Each item shows the display form of a path and holds the path itself as item data. The
 * path last shown is kept in m_shownPath, so text() returns it while the box still shows its
 * display form. Text matching an entry gives that entry's path, and anything else is returned as
 * typed. Enter in the box and a picked item both emit directoryChosen.
 */
#include "remote/remotehistory.h"

#include "ftp/remotepath.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

RemoteHistory::RemoteHistory(QComboBox *box, QObject *parent)
    : QObject(parent)
    , m_box(box)
{
    m_box->setEditable(true);
    // NoInsert keeps typed text out of the entries; only AddToHistory and reset add them.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setDuplicatesEnabled(false);
    // Enter is ours: the box's own handling would report a matching entry a second time.
    m_box->installEventFilter(this);
    // An editable box sends key presses to its line edit, so both carry the filter.
    m_box->lineEdit()->installEventFilter(this);
    connect(m_box, &QComboBox::activated, this, &RemoteHistory::directoryChosen);
}

// The box shows each directory as the user reads it (RemotePath::displayText) and keeps the
// path itself beside it: the shown text's own path, and each entry's in its item data.
QString RemoteHistory::text() const
{
    if (!m_box)
        return QString();
    const QString shown = m_box->currentText();
    if (shown == RemotePath::displayText(m_shownPath))
        return m_shownPath;
    // Shown text equal to an entry's display text, case counting, gives that entry's path.
    const int index = m_box->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    return index >= 0 ? path(index) : shown; // typed by the user: plain text
}

void RemoteHistory::setText(const QString &dir)
{
    show(dir);
}

void RemoteHistory::show(const QString &dir)
{
    m_shownPath = dir;
    if (m_box)
        m_box->setEditText(RemotePath::displayText(dir));
}

QString RemoteHistory::path(int index) const
{
    const QVariant data = m_box->itemData(index);
    // An item without data stands for its own text.
    return data.isValid() ? data.toString() : m_box->itemText(index);
}

int RemoteHistory::find(const QString &dir, Qt::CaseSensitivity cs) const
{
    for (int i = 0; m_box && i < m_box->count(); ++i) {
        if (path(i).compare(dir, cs) == 0)
            return i;
    }
    return -1;
}

QStringList RemoteHistory::entries() const
{
    QStringList list;
    for (int i = 0; m_box && i < m_box->count(); ++i)
        list.append(path(i));
    return list;
}

void RemoteHistory::AddToHistory(const QString &dir)
{
    if (!m_box || dir.trimmed().isEmpty())
        return;
    int index = find(dir, Qt::CaseInsensitive);
    if (index < 0) {
        index = insertSorted(dir);
    } else if (path(index) != dir) {
        m_box->setItemText(index, RemotePath::displayText(dir));
        m_box->setItemData(index, dir);
    }
    m_box->setCurrentIndex(index);
    show(dir);
}

void RemoteHistory::reset(const QString &dir, const QStringList &bookmarks)
{
    if (!m_box)
        return;
    m_box->clear();
    for (const QString &bookmark : bookmarks) {
        if (!bookmark.trimmed().isEmpty() && find(bookmark, Qt::CaseInsensitive) < 0)
            insertSorted(bookmark);
    }
    m_box->setCurrentIndex(-1);
    show(dir);
}

void RemoteHistory::clear()
{
    if (!m_box)
        return;
    m_box->clear();
    m_box->clearEditText();
    m_shownPath.clear();
}

void RemoteHistory::removeEntry(const QString &dir)
{
    if (!m_box)
        return;
    const int index = find(dir, Qt::CaseSensitive);
    if (index < 0)
        return;
    const QString shown = m_box->currentText();
    m_box->removeItem(index);
    // removeItem can change the edit text, so the text shown before is put back.
    m_box->setEditText(shown);
}

int RemoteHistory::insertSorted(const QString &dir)
{
    int index = 0;
    // Entries equal to the new one when case is ignored stay ahead of it: with entries a and c,
    // inserting B puts it at index 1.
    while (index < m_box->count() && path(index).compare(dir, Qt::CaseInsensitive) <= 0)
        ++index;
    m_box->insertItem(index, RemotePath::displayText(dir), dir);
    return index;
}

bool RemoteHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit directoryChosen();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
