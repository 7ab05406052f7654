/*
 * Keeps the shared connection state's busy flag and offers read-only helpers over the connection.
 * SetBusy changes the flag and notifies listeners through busyChanged. ConnectionReady asks the
 * client for its state. FtpOperationName and ActivityName turn the two fixed code sets into
 * readable names.
 */
#include "ftp/connectionstate.h"

#include "ftp/ftpclient.h"

ConnectionState::ConnectionState(QObject *parent)
    : QObject(parent)
{}

void ConnectionState::SetBusy(bool on)
{
    // Repeating the current value returns here, so SetBusy(true) called twice emits busyChanged
    // only once.
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged(on);
}

bool ConnectionReady(const FtpClient &client)
{
    // Only StateConnected counts as ready; every other client state gives false.
    return client.ConnectionState() == FtpClient::StateConnected;
}

QString FtpOperationName(FtpOperationCode code)
{
    switch (code) {
    case opNone:
        return QStringLiteral("opNone");
    case opList:
        return QStringLiteral("opList");
    case opDownload:
        return QStringLiteral("opDownload");
    case opUpload:
        return QStringLiteral("opUpload");
    case opDelete:
        return QStringLiteral("opDelete");
    case opMakeDir:
        return QStringLiteral("opMakeDir");
    case opRemoveDir:
        return QStringLiteral("opRemoveDir");
    case opRename:
        return QStringLiteral("opRename");
    case opMove:
        return QStringLiteral("opMove");
    case opPermissions:
        return QStringLiteral("opPermissions");
    case opDisconnect:
        return QStringLiteral("opDisconnect");
    case opMakeDirBeforeUpload:
        return QStringLiteral("opMakeDirBeforeUpload");
    case opSaveCheck:
        return QStringLiteral("opSaveCheck");
    }
    // A code cast from a value with no enumerator, such as 1 or 10, matches no case and comes back
    // as its number, "1" or "10".
    return QString::number(int(code));
}

QString ActivityName(ActivityCode code)
{
    switch (code) {
    case actIdle:
        return QStringLiteral("actIdle");
    case actSaveUpload:
        return QStringLiteral("actSaveUpload");
    case actQueue:
        return QStringLiteral("actQueue");
    case actConnecting:
        return QStringLiteral("actConnecting");
    case actDisconnected:
        return QStringLiteral("actDisconnected");
    case actReconnect:
        return QStringLiteral("actReconnect");
    case actUploadSelection:
        return QStringLiteral("actUploadSelection");
    case actDeleteList:
        return QStringLiteral("actDeleteList");
    case actPermissionsList:
        return QStringLiteral("actPermissionsList");
    case actLockBeforeOpen:
        return QStringLiteral("actLockBeforeOpen");
    case actUnlock:
        return QStringLiteral("actUnlock");
    case actUnlockAll:
        return QStringLiteral("actUnlockAll");
    case actFollowLink:
        return QStringLiteral("actFollowLink");
    }
    // Values between the fixed codes, such as 4 or 7, come back as "4" or "7".
    return QString::number(int(code));
}
