#pragma once
// RemoteNavigation: moving between remote directories and opening entries of the remote
// list. Every move ends in a listing; which directory is shown is only known when the
// listing completes (the operation dispatch then calls AddToHistory and ParseDirItems).

#include <QObject>
#include <QPointer>
#include <QString>

class ConnectionState;
class FtpClient;
class FtpLog;
class IRemoteSettings;
class Prompter;
class QAbstractItemView;
class RemoteHistory;
class RemoteListing;
class RemoteListModel;

// The directory a change leads to. Absolute: `text`, or "/" when empty. Relative to
// `current`: ".." cuts after the last "/" of `current` without its trailing "/" ("/" when
// there is none); another text is appended after a "/" (at the root: "/" + text unless it
// starts with "/").
QString ResolveRemoteDir(const QString &current, const QString &text, bool absolute);

class RemoteNavigation : public QObject
{
    Q_OBJECT
public:
    // Every reference must outlive this object.
    RemoteNavigation(FtpClient &client, ConnectionState &state, FtpLog &log, Prompter &prompter,
                     const IRemoteSettings &settings, RemoteListing &listing,
                     RemoteListModel &model, RemoteHistory &history, QAbstractItemView *view,
                     QObject *parent = nullptr);

    // Sets RemotePath from `text`, logs "CWD " + RemotePath and lists it. Nothing while not
    // connected.
    void ChangeRemoteDir(const QString &text, bool absolute);

    // Commands.
    void Refresh();         // lists the directory the remote directory box names
    void CdUp();            // toolbar "CD UP"
    void ChangeDirectory(); // the Change Directory dialog
    void RemoteDirChosen(); // an entry picked, or Enter, in the remote directory box
    // Double-click, Enter, "&Open": the first selected folder or link is entered, the first
    // selected text file opened; selected binary files are offered for download on the way.
    void Open();

    // Splits a full remote file path at its last "/" and hands folder and name on.
    void OpenRemotePath(const QString &path, bool remote);

signals:
    // Open a remote file as a document: `folder` (as the box shows it), `name`, remote flag.
    void openDocument(const QString &folder, const QString &name, bool remote);
    // The user agreed to download the selected binary files instead.
    void downloadRequested();

private:
    // A folder or link row: enter it (links after deselecting, as actFollowLink).
    void enterRow(int row, bool link);
    // A file row; true when the walk stops here.
    bool openFileRow(int row);
    void deselect(int row);

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    const IRemoteSettings &m_settings;
    RemoteListing &m_listing;
    RemoteListModel &m_model;
    RemoteHistory &m_history;
    QPointer<QAbstractItemView> m_view;
};
