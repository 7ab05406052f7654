/*
 * Turns commands on the remote list into directory changes and document opens. Every move goes
 * through ChangeRemoteDir, which resolves the target against the directory box text from
 * RemoteHistory, stores it as the client's RemotePath, logs a CWD line and starts a listing. Open
 * walks the selected rows top to bottom and stops at the first folder, link or openable file.
 * Binary files only prompt for a download, and the walk goes on after them.
 */
#include "remote/remotenavigation.h"

#include "common/hg.h"
#include "common/prompter.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "remote/ftpfile.h"
#include "remote/remotehistory.h"
#include "remote/remotelisting.h"
#include "remote/remotelistmodel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace {

const QString Root = QStringLiteral("/");
const QString Up = QStringLiteral("..");

} // namespace

QString ResolveRemoteDir(const QString &current, const QString &text, bool absolute)
{
    // Absolute: "/pub" gives "/pub", and an empty text gives "/".
    if (absolute)
        return text.isEmpty() ? Root : text;
    if (text == Up) {
        // The current directory "/pub/docs/" is trimmed to "/pub/docs"; its last slash is at 4,
        // which gives "/pub/". A text with no slash gives "/".
        const QString trimmed = RemoveTrailingSlash(current);
        const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? Root : trimmed.left(slash + 1);
    }
    // The current directory "/pub" with "docs" gives "/pub/docs".
    if (current != Root)
        return AddSlash(current) + text;
    // At the root, "docs" becomes "/docs" and "/docs" stays as it is.
    return text.startsWith(QLatin1Char('/')) ? text : Root + text;
}

RemoteNavigation::RemoteNavigation(FtpClient &client, ConnectionState &state, FtpLog &log,
                                   Prompter &prompter, const IRemoteSettings &settings,
                                   RemoteListing &listing, RemoteListModel &model,
                                   RemoteHistory &history, QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_state(state)
    , m_log(log)
    , m_prompter(prompter)
    , m_settings(settings)
    , m_listing(listing)
    , m_model(model)
    , m_history(history)
    , m_view(view)
{}

void RemoteNavigation::ChangeRemoteDir(const QString &text, bool absolute)
{
    if (!m_state.Connected)
        return;
    // Relative moves are resolved against the box text, not against LastListedDir.
    m_client.setRemotePath(ResolveRemoteDir(m_history.text(), text, absolute));
    m_log.Log(QStringLiteral("CWD ") + m_client.RemotePath());
    // The path is passed explicitly; without it the listing would read the box, which still shows
    // the old directory.
    m_listing.ListRemoteDir(m_client.RemotePath());
}

void RemoteNavigation::Refresh()
{
    m_listing.ListRemoteDir();
}

void RemoteNavigation::CdUp()
{
    ChangeRemoteDir(Up, false);
}

void RemoteNavigation::ChangeDirectory()
{
    const std::optional<QString> dir =
        m_prompter.input(tr("Change Directory"), tr("New directory"), m_state.LastListedDir);
    // A cancelled or empty answer changes nothing.
    if (dir && !dir->isEmpty())
        ChangeRemoteDir(*dir, true);
}

void RemoteNavigation::RemoteDirChosen()
{
    const QString dir = m_history.text();
    // Picking the directory that is already listed starts no new listing.
    if (dir != m_state.LastListedDir)
        ChangeRemoteDir(dir, true);
}

void RemoteNavigation::Open()
{
    if (!m_state.Connected || m_state.Busy() || m_model.rowCount() == 0 ||
        m_state.Activity != actIdle || !m_view || !m_view->selectionModel())
        return;
    // Rows are visited top to bottom, so a selected folder or link ends the walk before any
    // selected rows below it.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (!m_view->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        const QString kind = m_model.subText(row, 3);
        if (kind == RemoteKind::Link || kind == RemoteKind::Folder) {
            enterRow(row, kind == RemoteKind::Link);
            return;
        }
        // A binary file returns false, so the next selected row is still tried.
        if (openFileRow(row))
            return;
    }
}

void RemoteNavigation::enterRow(int row, bool link)
{
    const QString caption = m_model.caption(row);
    // Links are deselected and get actFollowLink before ChangeRemoteDir starts the listing;
    // folders keep their selection.
    if (link) {
        deselect(row);
        m_state.Activity = actFollowLink;
    }
    // The parent row's caption ".." leads up one level.
    ChangeRemoteDir(caption, false);
}

bool RemoteNavigation::openFileRow(int row)
{
    const QString caption = m_model.caption(row);
    // Lower-cased to match the binary extension list, which is in lower case.
    const QString extension = ExtractFileExt(caption).toLower();
    if (IsBinaryExtension(extension, m_settings.BinaryExtensions()) &&
        !IsImageExtension(extension)) {
        const QString text = tr("Binary files can't be edited with Quarnetix.") +
                             QLatin1Char('\n') +
                             tr("Do you want to download the selected file(s) instead ?");
        // A Yes only signals the download. The walk still goes on, so each further binary file
        // asks again.
        if (m_prompter.question(m_prompter.applicationTitle(), text))
            emit downloadRequested();
        return false;
    }
    const QString folder = m_history.text();
    deselect(row);
    emit openDocument(folder, caption, true);
    return true;
}

void RemoteNavigation::deselect(int row)
{
    // deselect relies on the view and selection-model checks in Open; Rows clears every column of
    // the row.
    m_view->selectionModel()->select(m_model.index(row, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void RemoteNavigation::OpenRemotePath(const QString &path, bool remote)
{
    // With no slash, lastIndexOf gives -1, so the folder is empty and the name is the whole path.
    // "/pub/a.txt" gives "/pub/" and "a.txt".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    emit openDocument(path.left(slash + 1), path.mid(slash + 1), remote);
}
