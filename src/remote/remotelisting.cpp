#include "remote/remotelisting.h"

#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftperrors.h"
#include "ftp/ftplog.h"
#include "ftp/remotepath.h"
#include "remote/remotelistmodel.h"

#include <QHash>

namespace {

const QString LockSuffix = QStringLiteral(".lck");

// Step 3.3 for an entry that is neither folder nor link; false for a lock file, whose name
// then went to `lockNames`.
bool decideFile(TFTPFile &file, bool teamDevelopment, const QStringList &binaryExtensions,
                QStringList &lockNames)
{
    const QString &name = file.ItemName;
    if (teamDevelopment && name.endsWith(LockSuffix, Qt::CaseSensitive)) {
        lockNames.append(name.chopped(LockSuffix.size()));
        return false;
    }
    file.ImageIndex = FileIcon(name, binaryExtensions);
    file.Kind = RemoteKind::File;
    return true;
}

} // namespace

ParsedListing BuildListing(const DirItems &items, const QString &directory, bool teamDevelopment,
                           const QStringList &binaryExtensions)
{
    ParsedListing listing;
    listing.records.reserve(items.size());
    // Every entry is read, however many there are.
    for (const DirItem &item : items) {
        if (item.rawName == ".")
            continue;
        auto file = std::make_shared<TFTPFile>();
        // The lossless text of the bytes: paths made from it address this very entry.
        file->ItemName = RemotePath::fromBytes(item.rawName);
        file->RawName = item.rawName;
        file->Size = item.size;
        file->Modified = item.modified;
        file->Attributes = item.permissions;
        file->Directory = directory;
        const bool parent = item.rawName == "..";
        if (item.type == DirItem::Folder) {
            file->Kind = RemoteKind::Folder;
            file->ImageIndex = parent ? RemoteIcon::ParentEntry : RemoteIcon::Folder;
        } else if (item.type == DirItem::Link || item.permissions.startsWith(QLatin1Char('l'))) {
            file->Kind = RemoteKind::Link;
            file->ImageIndex = RemoteIcon::Link;
            file->LinkTarget = item.linkTarget;
        } else if (!decideFile(*file, teamDevelopment, binaryExtensions, listing.lockNames)) {
            continue;
        }
        file->ItemOwner = item.owner;
        file->ItemGroup = item.group;
        if (parent) {
            listing.serverSentParent = true;
            listing.records.prepend(std::move(file));
        } else {
            listing.records.append(std::move(file));
        }
    }
    return listing;
}

RemoteListing::RemoteListing(FtpClient &client, ConnectionState &state, FtpLog &log,
                             RemoteListModel &model, const IRemoteSettings &settings,
                             std::function<QString()> directoryText, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_state(state)
    , m_log(log)
    , m_model(model)
    , m_settings(settings)
    , m_directoryText(std::move(directoryText))
{}

void RemoteListing::ListRemoteDir(const std::optional<QString> &path)
{
    if (!ConnectionReady(m_client)) {
        // A refresh after the connection went (an abort, a dropped server) says why it
        // shows nothing new; a busy connection lists when its work is done.
        if (m_client.ConnectionState() == FtpClient::StateDisconnected)
            m_log.Log(FtpErrorText(FtpError::NotConnected), 999);
        return;
    }
    m_state.SetBusy(true);
    m_client.setRemotePath(path ? *path : m_directoryText());
    // The dispatch writes the listing's transcript once the outcome is known.
    m_state.FtpOperation = opList;
    // A permission walk must see links as links to leave them alone.
    if (m_state.Activity == actPermissionsList)
        m_client.ListDirMarkingLinks();
    else
        m_client.ListDir();
}

void RemoteListing::ParseDirItems(bool show)
{
    ParseItems(m_client.DirItems(), show);
}

void RemoteListing::ParseItems(const DirItems &items, bool show)
{
    m_store.clear();
    ParsedListing listing = BuildListing(items, m_directoryText(), m_settings.TeamDevelopment(),
                                         m_settings.BinaryExtensions());
    m_store = std::move(listing.records);
    if (show) {
        showRecords(listing.serverSentParent);
        markLockedFiles(listing.lockNames);
    }
    m_state.SetBusy(false);
}

void RemoteListing::showRecords(bool serverSentParent)
{
    // Frozen rather than disabled: disabling would take the keyboard focus from the list.
    if (m_view)
        m_view->setUpdatesEnabled(false);
    m_model.setRecords(m_store, !serverSentParent && m_directoryText() != QLatin1String("/"));
    if (m_view)
        m_view->setUpdatesEnabled(true);
    emit clearTransferPanels();
    emit rowsReplaced();
}

void RemoteListing::markLockedFiles(const QStringList &lockNames)
{
    if (lockNames.isEmpty())
        return;
    // The first row of each case-folded caption, so many locks cost one pass over the rows.
    QHash<QString, int> firstRow;
    for (int row = m_model.rowCount() - 1; row >= 0; --row)
        firstRow.insert(m_model.caption(row).toCaseFolded(), row);
    for (const QString &name : lockNames) {
        const auto found = firstRow.constFind(name.toCaseFolded());
        if (found != firstRow.constEnd())
            m_model.setImageIndex(found.value(), RemoteIcon::LockedFile);
    }
}
