#pragma once
// HostBox: the FTP toolbar's Host box, an editable drop-down of known hosts kept in sorted
// order (case-insensitive) and showing 12 rows.

#include <QComboBox>

class HostBox : public QComboBox
{
    Q_OBJECT
public:
    explicit HostBox(QWidget *parent = nullptr);

    // Adds `host` at its sorted place unless the list holds it already (exact text) or it is
    // empty. Returns whether it was added.
    bool addHost(const QString &host);
    bool containsHost(const QString &host) const;
    // The list, in its order.
    QStringList hosts() const;

signals:
    // Enter was pressed in the box.
    void enterPressed();
};
