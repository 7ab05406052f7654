#pragma once
// ConnectionState: the connection's shared state in one place (the flags, texts and the two
// state codes of the operation in flight and of the multi-step activity). The connection
// controller owns it; every subsystem reads and writes its part here.

#include <QObject>
#include <QString>

class FtpClient;

// The client operation in flight. Set immediately before the client call, never reset after;
// the values are fixed.
enum FtpOperationCode : quint8 {
    opNone = 0,
    opList = 2,
    opDownload = 3,
    opUpload = 4,
    opDelete = 5,
    opMakeDir = 6,
    opRemoveDir = 7,
    opRename = 8,
    opMove = 9,
    opPermissions = 11,
    opDisconnect = 12,
    opMakeDirBeforeUpload = 13,
    opSaveCheck = 14, // a save looks at the server's copy first (its facts, or the copy itself)
};

// The multi-step activity in progress; the values are fixed.
enum ActivityCode : quint8 {
    actIdle = 0,
    actSaveUpload = 1,
    actQueue = 2,
    actConnecting = 3,
    actDisconnected = 5,
    actReconnect = 6,
    actUploadSelection = 8,
    actDeleteList = 11,
    actPermissionsList = 12,
    actLockBeforeOpen = 14,
    actUnlock = 15,
    actUnlockAll = 16,
    actFollowLink = 18,
};

class ConnectionState : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionState(QObject *parent = nullptr);

    bool Connected = false; // a login succeeded and no disconnect came since
    FtpOperationCode FtpOperation = opNone;
    ActivityCode Activity = actIdle;
    QString Password;               // for the next login; memory only
    QString LastListedDir;          // of the last successful listing (or a move/upload destination)
    QString ReturnDir;              // to change to when the next connection or activity completes
    QString PendingOpenFile;        // remote file to open after the next successful listing
    bool PendingDisconnect = false; // a disconnect waits for the lock files to be removed
    bool QuietLog = false;          // the log writer writes nothing while set

    // Copies of the Options proxy values.
    bool UseProxy = false;
    QString ProxyHost;
    int ProxyPort = 0;

    // An operation runs: mirrored by the Abort button and the wait cursor (busyChanged).
    bool Busy() const { return m_busy; }
    // No effect when unchanged; otherwise sets Busy and emits busyChanged.
    void SetBusy(bool on);

signals:
    void busyChanged(bool busy);

private:
    bool m_busy = false;
};

// The ready test: the client is connected and idle (`ConnectionState` 4).
bool ConnectionReady(const FtpClient &client);

// The name of a code ("opList", "actQueue"), for diagnostics and test messages.
QString FtpOperationName(FtpOperationCode code);
QString ActivityName(ActivityCode code);
