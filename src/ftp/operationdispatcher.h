#pragma once
// OperationDispatcher: what follows each completed client operation. The client raises one
// OnDone for every operation; the dispatcher logs the outcome and calls the follow-up of the
// subsystem that started it, chosen by the two state codes (FtpOperation, Activity).
//
// A failed operation logs only the client's error (code 500), never a success line; its
// follow-up still runs, so multi-step commands go on with their next entry. Once every
// follow-up of the outcome has run, the subsystems that wait for an idle connection hear
// Settled, the transfers before the saving.

#include <QCoreApplication>
#include <QString>

class FtpClient;
class FtpLog;
class ConnectionState;
class IConnectionFrame;
class IConnectionSettings;
class FollowUps;
class Prompter;

class OperationDispatcher
{
    Q_DECLARE_TR_FUNCTIONS(OperationDispatcher)

public:
    // Every reference must outlive the dispatcher.
    OperationDispatcher(FtpClient &client, ConnectionState &state, FtpLog &log,
                        IConnectionFrame &frame, IConnectionSettings &settings,
                        FollowUps &followUps, Prompter &prompter);

    // Removes a folder emptied by the delete command (the operation this dispatch starts
    // itself): sets opRemoveDir and calls RemoveDir. Its completion takes that folder out of
    // the remote directory box's list.
    void StartRemoveDir(const QString &path);

    // The client's OnDone.
    void OnDone(int errorCode, const QString &errorText);
    // The end of an event's handling: the waiting subsystems may take the connection.
    void Settled();

private:
    void logListing(bool ok);
    void listDone(bool ok, bool linkToFile);
    void downloadDone(bool ok, const QString &errorText);
    void uploadDone(bool ok, const QString &errorText);
    void deleteDone();
    void removeDirDone(bool ok);

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    IConnectionFrame &m_frame;
    IConnectionSettings &m_settings;
    FollowUps &m_followUps;
    Prompter &m_prompter;
    QString m_removedDir; // the folder of the RemoveDir in flight
};
