/*
 * Keeps a most-recent-first list of entry strings, shows it as actions in a submenu and stores it
 * as registry values numbered from MRU1. Every change to the list rebuilds the whole submenu
 * through BuildMenu. LoadEntries runs when the registry path changes, and SaveEntries runs on
 * destruction.
 */
#include "documents/mru.h"

#include "common/registry.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <limits>

namespace {

QString valueName(int number)
{
    return QStringLiteral("MRU%1").arg(number);
}

} // namespace

TMRU::TMRU(Registry &registry, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
{}

TMRU::~TMRU()
{
    SaveEntries();
}

void TMRU::setMaxItems(int maxItems)
{
    if (maxItems == 0)
        maxItems = 1;
    else if (maxItems < 0)
        maxItems = std::numeric_limits<int>::max() - 1;
    m_maxItems = maxItems;
    if (m_items.size() > m_maxItems) {
        m_items.resize(m_maxItems);
        BuildMenu();
    }
}

void TMRU::setRegistryPath(const QString &path)
{
    // An unchanged path does not reload, so entries added since then are not replaced by the
    // stored ones.
    if (path == m_registryPath)
        return;
    m_registryPath = path;
    LoadEntries();
}

void TMRU::setShowFullPath(bool on)
{
    m_showFullPath = on;
    BuildMenu();
}

void TMRU::setParentMenuItem(QMenu *menu)
{
    if (m_parent)
        clearMenu(m_parent);
    m_parent = menu;
    BuildMenu();
}

void TMRU::AddEntry(const QString &entry)
{
    if (entry.isEmpty())
        return;
    // Goes backwards so that removeAt does not shift entries still to be checked. E.g. with 4
    // items [a, b, c, d], adding B gives [B, a, c, d].
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        if (m_items.at(i).compare(entry, Qt::CaseInsensitive) == 0)
            m_items.removeAt(i);
    m_items.prepend(entry);
    while (m_items.size() > m_maxItems)
        m_items.removeAt(m_maxItems);
    BuildMenu();
}

void TMRU::LoadEntries()
{
    const RegistryKey key(m_registryPath);
    // An empty path or a missing key leaves the current list as it is; gaps in the stored numbers
    // are skipped, so MRU1 and MRU3 give two entries.
    if (m_registryPath.isEmpty() || !m_registry.keyExists(key))
        return;
    m_items.clear();
    for (int i = 1; i <= m_maxItems && m_items.size() < m_maxItems; ++i)
        if (m_registry.valueExists(key, valueName(i)))
            m_items.append(m_registry.readString(key, valueName(i)));
    BuildMenu();
}

void TMRU::SaveEntries()
{
    if (m_registryPath.isEmpty())
        return;
    const RegistryKey key(m_registryPath);
    // Every stored entry goes, also those after a gap, so none comes back at the next start.
    static const QRegularExpression entryName(QStringLiteral("^MRU\\d+$"));
    for (const QString &name : m_registry.valueNames(key))
        if (entryName.match(name).hasMatch())
            m_registry.deleteValue(key, name);
    for (int i = 0; i < m_items.size(); ++i)
        m_registry.writeString(key, valueName(i + 1), m_items.at(i));
}

void TMRU::clearMenu(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        menu->removeAction(action);
        // Later: the list may change while one of its items reports its choice.
        if (action->parent() == menu)
            action->deleteLater();
    }
}

void TMRU::BuildMenu()
{
    if (!m_parent)
        return;
    clearMenu(m_parent);
    if (m_items.isEmpty()) {
        QAction *empty = m_parent->addAction(tr("empty"));
        empty->setEnabled(false);
        return;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        QString caption = m_items.at(i);
        // Without the full path, only the text after the last backslash, colon or slash is shown:
        // local@/home/u/a.txt shows as a.txt.
        if (!m_showFullPath)
            caption = caption.mid(
                caption.lastIndexOf(QRegularExpression(QStringLiteral("[\\\\:/]"))) + 1);
        // The ampersand is doubled so the menu shows a literal ampersand instead of reading it as
        // a mnemonic.
        QAction *item =
            m_parent->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, i] {
            // The index is checked when the item is clicked, because the list may have shrunk
            // since the menu was built.
            if (i < m_items.size())
                emit OnClick(m_items.at(i));
        });
    }
}
