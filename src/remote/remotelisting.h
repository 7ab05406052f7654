#pragma once
// Listing a remote directory in two steps: ListRemoteDir asks the client for a listing and
// returns at once; when it completes, the operation dispatch calls ParseDirItems, which turns
// the client's DirItems into TFTPFile records (the listing store) and the remote list's rows.

#include "ftp/diritems.h"
#include "remote/ftpfile.h"

#include <QAbstractItemView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class ConnectionState;
class FtpClient;
class FtpLog;
class RemoteListModel;

// The settings the remote list reads, owned elsewhere (Options dialog, main window).
class IRemoteSettings
{
public:
    virtual ~IRemoteSettings() = default;
    // The Options setting "Team development": ".lck" files are lock marks, not rows.
    virtual bool TeamDevelopment() const = 0;
    // The binary extension list: ".exe", ".zip", ... in lower case.
    virtual QStringList BinaryExtensions() const = 0;
};

// The records of one listing, in store order: "." dropped, ".." first, the rest as the
// client delivered them; with team development on, lock files are not records but names.
struct ParsedListing
{
    QList<FTPFilePtr> records;
    QStringList lockNames; // names of the locked files (the ".lck" file names cut short)
    bool serverSentParent = false;
};

// Steps 1-3 of ParseDirItems: the records of `items`, each with `directory` as Directory.
ParsedListing BuildListing(const DirItems &items, const QString &directory, bool teamDevelopment,
                           const QStringList &binaryExtensions);

class RemoteListing : public QObject
{
    Q_OBJECT
public:
    // `directoryText` reads the remote directory box. Every reference must outlive this.
    RemoteListing(FtpClient &client, ConnectionState &state, FtpLog &log, RemoteListModel &model,
                  const IRemoteSettings &settings, std::function<QString()> directoryText,
                  QObject *parent = nullptr);

    // The view showing the model: frozen while the rows are replaced.
    void setView(QAbstractItemView *view) { m_view = view; }

    // Lists `path`, or with none the directory the remote directory box names. Does nothing
    // unless the client is connected and idle.
    void ListRemoteDir(const std::optional<QString> &path = std::nullopt);

    // Reads the client's DirItems into the store and, with `show`, into the remote list,
    // marks locked files, and ends the busy state.
    void ParseDirItems(bool show);
    // ParseDirItems over `items` instead of the client's.
    void ParseItems(const DirItems &items, bool show);

    // The records of the last parsed listing.
    const QList<FTPFilePtr> &store() const { return m_store; }

signals:
    // The rows were replaced: the status bar's transfer panels (3, 4, 5) are to be cleared.
    void clearTransferPanels();
    void rowsReplaced();

private:
    void showRecords(bool serverSentParent);
    void markLockedFiles(const QStringList &lockNames);

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    RemoteListModel &m_model;
    const IRemoteSettings &m_settings;
    std::function<QString()> m_directoryText;
    QPointer<QAbstractItemView> m_view;
    QList<FTPFilePtr> m_store;
};
