#pragma once
// TMRU: the recently used files, most recent first, shown in a submenu and kept in the
// registry (values MRU1, MRU2, ... under RegistryPath). Entries are document keys:
// "local@" + local path, or host "@" remote path.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QMenu>
class Registry;

class TMRU : public QObject
{
    Q_OBJECT
public:
    explicit TMRU(Registry &registry, QObject *parent = nullptr);
    // Writes the entries (SaveEntries).
    ~TMRU() override;

    int MaxItems() const { return m_maxItems; }
    // 0 stores 1, a negative value 2147483646; the list is cut to the new size.
    void setMaxItems(int maxItems);
    QString RegistryPath() const { return m_registryPath; }
    // A different path loads the entries stored there.
    void setRegistryPath(const QString &path);
    bool ShowFullPath() const { return m_showFullPath; }
    void setShowFullPath(bool on);
    QMenu *ParentMenuItem() const { return m_parent; }
    // Takes the entries out of the previous submenu and builds them in `menu`.
    void setParentMenuItem(QMenu *menu);

    const QStringList &Items() const { return m_items; }

    // Puts `entry` at the top; an equal entry (letter case aside) goes, the list keeps
    // MaxItems entries. An empty entry is ignored.
    void AddEntry(const QString &entry);
    void LoadEntries();
    // Writes MRU1 to MRUn and removes every other MRU value the key holds.
    void SaveEntries();
    void BuildMenu();

signals:
    // An entry's menu item was chosen.
    void OnClick(const QString &entry);

private:
    void clearMenu(QMenu *menu);

    Registry &m_registry;
    int m_maxItems = 4;
    QString m_registryPath;
    bool m_showFullPath = true;
    QPointer<QMenu> m_parent;
    QStringList m_items;
};
