#pragma once
// ConnectionController: connects, disconnects and reconnects the one FtpClient and routes
// its events: OnConnected and OnDisconnected here (then to the subsystems' follow-ups), OnDone
// to the OperationDispatcher, the tree operations' item events to the log, host-key and
// certificate questions to the Prompter. Every question (password, trust, errors) goes
// through the Prompter. A disconnect or a new connect first lets the saving end what it has on
// the wire (the user's disconnect also what waits for the connection).
//
// A connection lost while connected is reconnected at most three times, after 1, 2 and 4
// seconds; a refused login or a refused peer ends the attempts at once. The attempts count
// until an operation succeeds again after the login. A password the server refused is asked
// for again at the next connect rather than sent once more.

#include "ftp/operationdispatcher.h"

#include <QList>
#include <QObject>
#include <QTimer>

struct CertificateInfo;
struct HostKeyInfo;
struct SecretQuestion;
struct ConnectionSite;
struct ServerAddress;

class ConnectionController : public QObject
{
    Q_OBJECT
public:
    // The password of anonymous logins.
    static const QString AnonymousPassword;

    // Connects itself to the client's events. Every reference must outlive the controller.
    ConnectionController(FtpClient &client, ConnectionState &state, FtpLog &log,
                         IConnectionFrame &frame, IConnectionSettings &settings,
                         FollowUps &followUps, Prompter &prompter, QObject *parent = nullptr);
    ~ConnectionController() override;
    // Waits before the reconnect attempts after a lost connection, in milliseconds; the
    // number of entries bounds the attempts.
    void setReconnectDelays(const QList<int> &delaysMs) { m_delaysMs = delaysMs; }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }

    OperationDispatcher &dispatcher() { return m_dispatcher; }

    // The ready test: connected and idle.
    bool Ready() const;

    // Commands.
    void ConnectCommand();       // toolbar "Connect", menu "&Connect", Enter in Host or User
    void ConnectToCurrentSite(); // a site chosen in the Site Manager, a recent file's host
    // A server address handed to the program: it goes into the Host box and is connected.
    void ConnectToAddress(const QString &address);
    void DisconnectCommand();    // toolbar "Disconnect", menu "&Disconnect"
    void AbortCommand();         // toolbar "Abort"
    void ConnectingPanelAbort(); // the connecting panel's abort image
    // The main window's close: disconnects unless a delete command is still running.
    void CloseConnection();

    // The Host and User boxes. A key other than Enter pressed in the Host box marks the
    // next text change as typing; any other change of its text is a choice of a known host.
    void HostKeyPress(bool enter);
    void HostChange(const QString &text);
    void UserChange();

    // The server time-out reaction (run by the log writer for a "421 " line).
    void ServerTimeout();

    // Client events.
    void OnConnected(int errorCode, const QString &errorText);
    void OnDisconnected();
    void OnHostKey(const HostKeyInfo &info);
    void OnCertificate(const CertificateInfo &info);
    void OnSecret(const SecretQuestion &question);

private:
    bool connectNow(); // the connect command's steps; false when it stopped early
    void handleConnected(int errorCode, const QString &errorText);
    void handleDisconnected();
    bool takePassword(const ConnectionSite &site);
    void applyAddress(const ServerAddress &address, ConnectionSite *site);
    void applyProtocol(const ConnectionSite &site);
    void applyProxy(const ConnectionSite &site);
    QString portFor(const ConnectionSite &site) const;
    void applyPort(const ConnectionSite &site);
    void applyLogin(const ConnectionSite &site);
    void AfterConnect();
    void finishDisconnected();
    bool scheduleReconnect();
    void reconnectNow();
    void stopReconnecting();

    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    IConnectionFrame &m_frame;
    IConnectionSettings &m_settings;
    FollowUps &m_followUps;
    Prompter &m_prompter;
    OperationDispatcher m_dispatcher;

    bool m_settingHost = false;    // the program sets the Host box
    bool m_suppressLookup = false; // the next Host box change comes from typing
    QList<int> m_delaysMs{1000, 2000, 4000};
    int m_attempt = 0;                // reconnect attempts made since the connection was lost
    bool m_retryAfterFailure = false; // a reconnect attempt failed and may be repeated
    QTimer m_reconnectTimer;
    QString m_refusedPassword; // the password of the last refused login, with its host and user
    QString m_refusedLogin;
    bool m_passwordRefused = false; // the connect under way follows a refused password
    QString m_explorerSite;         // the site whose local folder the Explorer was last sent to
};
