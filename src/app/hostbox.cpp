#include "app/hostbox.h"

#include <QLineEdit>
#include <QSignalBlocker>

HostBox::HostBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Typed text is the box's value at once; Enter connects and adds nothing by itself.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    setFixedWidth(175);
    lineEdit()->setPlaceholderText(tr("Host"));
    connect(lineEdit(), &QLineEdit::returnPressed, this, &HostBox::enterPressed);
}

bool HostBox::containsHost(const QString &host) const
{
    return findText(host, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
}

bool HostBox::addHost(const QString &host)
{
    if (host.isEmpty() || containsHost(host))
        return false;
    int row = 0;
    while (row < count() && QString::compare(itemText(row), host, Qt::CaseInsensitive) <= 0)
        ++row;
    // Adding to the list is no choice of a host: the edit field keeps its text, and no
    // change is reported.
    const QString shown = currentText();
    const QSignalBlocker quiet(this);
    insertItem(row, host);
    setEditText(shown);
    return true;
}

QStringList HostBox::hosts() const
{
    QStringList list;
    list.reserve(count());
    for (int row = 0; row < count(); ++row)
        list << itemText(row);
    return list;
}
