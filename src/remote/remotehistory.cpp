#include "remote/remotehistory.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

RemoteHistory::RemoteHistory(QComboBox *box, QObject *parent)
    : QObject(parent)
    , m_box(box)
{
    m_box->setEditable(true);
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setDuplicatesEnabled(false);
    // Enter is ours: the box's own handling would report a matching entry a second time.
    m_box->installEventFilter(this);
    m_box->lineEdit()->installEventFilter(this);
    connect(m_box, &QComboBox::activated, this, &RemoteHistory::directoryChosen);
}

QString RemoteHistory::text() const
{
    return m_box ? m_box->currentText() : QString();
}

void RemoteHistory::setText(const QString &dir)
{
    if (m_box)
        m_box->setEditText(dir);
}

QStringList RemoteHistory::entries() const
{
    QStringList list;
    for (int i = 0; m_box && i < m_box->count(); ++i)
        list.append(m_box->itemText(i));
    return list;
}

void RemoteHistory::AddToHistory(const QString &dir)
{
    if (!m_box || dir.trimmed().isEmpty())
        return;
    int index = m_box->findText(dir, Qt::MatchFixedString);
    if (index < 0)
        index = insertSorted(dir);
    else if (m_box->itemText(index) != dir)
        m_box->setItemText(index, dir);
    m_box->setCurrentIndex(index);
    m_box->setEditText(m_box->itemText(index));
}

void RemoteHistory::reset(const QString &dir, const QStringList &bookmarks)
{
    if (!m_box)
        return;
    m_box->clear();
    for (const QString &bookmark : bookmarks) {
        if (!bookmark.trimmed().isEmpty() && m_box->findText(bookmark, Qt::MatchFixedString) < 0)
            insertSorted(bookmark);
    }
    m_box->setCurrentIndex(-1);
    m_box->setEditText(dir);
}

void RemoteHistory::clear()
{
    if (!m_box)
        return;
    m_box->clear();
    m_box->clearEditText();
}

void RemoteHistory::removeEntry(const QString &dir)
{
    if (!m_box)
        return;
    const int index = m_box->findText(dir, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    const QString shown = m_box->currentText();
    m_box->removeItem(index);
    m_box->setEditText(shown);
}

int RemoteHistory::insertSorted(const QString &dir)
{
    int index = 0;
    while (index < m_box->count() && m_box->itemText(index).compare(dir, Qt::CaseInsensitive) <= 0)
        ++index;
    m_box->insertItem(index, dir);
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
