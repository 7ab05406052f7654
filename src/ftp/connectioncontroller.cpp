/*
 * Runs the FTP client's connection life: connecting from the host box or a stored site; logging in
 * with a password, a key file or anonymously; handling the result; disconnecting; and reconnecting
 * after a lost connection or a retryable failure, in a timed series of attempts. Commands and
 * host-box events come from the frame, and the client's signals come back through slots wired in
 * the constructor. The shared ConnectionState carries Activity, FtpOperation, Password and
 * ReturnDir between steps. FtpOperation set to opDisconnect before a close marks it as requested.
 */
#include "ftp/connectioncontroller.h"

#include "common/prompter.h"
#include "ftp/connectionhooks.h"
#include "ftp/connectionstate.h"
#include "ftp/endpoint.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/serveraddress.h"

#include <QCoreApplication>
#include <QLocale>
#include <QScopedValueRollback>

// Sent as the password of an anonymous FTP or FTPS login when the user has given none.
const QString ConnectionController::AnonymousPassword = QStringLiteral("quarnetix@example.com");

namespace {

// Errors after which another attempt may succeed once the server is back; a refused login
// or peer would only be refused again.
bool worthRetrying(int errorCode)
{
    switch (errorCode) {
    case FtpError::HostNotFound:
    case FtpError::ConnectionRefused:
    case FtpError::TimedOut:
    case FtpError::ConnectionLost:
        return true;
    default:
        return false;
    }
}

TrustAnswer toTrustAnswer(Prompter::Trust trust)
{
    // Refuse, and any value outside the three, falls through to a refusal.
    switch (trust) {
    case Prompter::Trust::Once:
        return TrustAnswer::TrustOnce;
    case Prompter::Trust::Always:
        return TrustAnswer::TrustAlways;
    case Prompter::Trust::Refuse:
        break;
    }
    return TrustAnswer::Refuse;
}

QString loginId(const QString &host, const QString &user)
{
    // Joins host and user with a newline, so two logins compare equal only when both parts match.
    return host + QLatin1Char('\n') + user;
}

bool usesKeyFile(const ConnectionSite &site)
{
    // Only an SFTP site (FTPType 1) that names a key file logs in by key.
    return site.FTPType == 1 && !site.KeyFile.isEmpty();
}

} // namespace

ConnectionController::ConnectionController(FtpClient &client, ConnectionState &state, FtpLog &log,
                                           IConnectionFrame &frame, IConnectionSettings &settings,
                                           FollowUps &followUps, Prompter &prompter,
                                           QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_state(state)
    , m_log(log)
    , m_frame(frame)
    , m_settings(settings)
    , m_followUps(followUps)
    , m_prompter(prompter)
    , m_dispatcher(client, state, log, frame, settings, followUps, prompter)
{
    // Single-shot: scheduleReconnect starts each attempt's wait explicitly, with that attempt's
    // own delay.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ConnectionController::reconnectNow);
    connect(&client, &FtpClient::OnConnected, this, &ConnectionController::OnConnected);
    connect(&client, &FtpClient::OnDisconnected, this, &ConnectionController::OnDisconnected);
    connect(&client, &FtpClient::OnDone, this, [this](int code, const QString &text) {
        // A reconnect counts as a success only once the connection does work again; a server
        // that logs us in and then stalls every time does not reconnect for ever.
        if (code == 0)
            m_attempt = 0;
        m_dispatcher.OnDone(code, text);
    });
    connect(&client, &FtpClient::OnTrace, &log, [&log](const QString &line) { log.Log(line); });
    connect(&client, &FtpClient::OnLoopItem, &log, &FtpLog::LoopItem);
    connect(&client, &FtpClient::OnLoopError, &log, &FtpLog::LoopError);
    connect(&client, &FtpClient::OnHostKey, this, &ConnectionController::OnHostKey);
    connect(&client, &FtpClient::OnCertificate, this, &ConnectionController::OnCertificate);
    connect(&client, &FtpClient::OnSecret, this, &ConnectionController::OnSecret);
    // The log's server-timeout detection calls back here; the destructor clears the handler so the
    // log cannot call a destroyed controller.
    log.setServerTimeoutHandler([this] { ServerTimeout(); });
}

ConnectionController::~ConnectionController()
{
    m_log.setServerTimeoutHandler({});
}

bool ConnectionController::Ready() const
{
    return ConnectionReady(m_client);
}

// --- Connect ------------------------------------------------------------------------------

void ConnectionController::ConnectCommand()
{
    // A connect by the user cancels any pending automatic reconnect and resets its attempt count
    // before starting.
    stopReconnecting();
    connectNow();
}

bool ConnectionController::connectNow()
{
    // Starts only from idle or disconnected and returns false otherwise, which lets reconnectNow
    // give up.
    if (m_state.Activity != actIdle && m_state.Activity != actDisconnected)
        return false;
    m_frame.ShowLogPanel();
    // While still connected, a connect becomes disconnect-then-connect. actReconnect tells
    // handleDisconnected to call connectNow again once the close is reported, and opDisconnect
    // keeps the close from counting as a lost connection.
    if (m_state.Connected) {
        // A save waiting for the connection stays queued: it uploads only when the new
        // connection is to its own server account, else it says so.
        m_followUps.saving().BeforeConnectionEnds(false);
        if (Ready())
            m_log.Log(tr("Reconnecting - disconnect first..."));
        m_state.Activity = actReconnect;
        m_state.FtpOperation = opDisconnect;
        m_client.Disconnect();
        return true;
    }
    const QString host = m_frame.HostText();
    if (host.trimmed().isEmpty()) {
        m_prompter.error(m_prompter.applicationTitle(), tr("Please enter a host name first!"));
        return false;
    }
    QString error;
    const std::optional<ServerAddress> address = ServerAddress::parse(host, &error);
    if (!address) {
        m_prompter.error(m_prompter.applicationTitle(), error);
        return false;
    }
    // Overrides taken from the address change only this local copy of the site.
    ConnectionSite site = m_settings.CurrentSite();
    applyAddress(*address, &site);
    if (!takePassword(site))
        return false;
    // Protocol, proxy, port and login are all set before Connect. applyLogin sets the host name
    // from the raw box text, so the parsed host is set last to replace it.
    m_state.SetBusy(true);
    m_log.Log(tr("Connecting to: ") + host);
    m_frame.ShowConnecting(true);
    m_state.Activity = actConnecting;
    applyProtocol(site);
    applyProxy(site);
    applyPort(site);
    applyLogin(site);
    m_client.setHostName(address->host);
    m_client.Connect();
    return true;
}

void ConnectionController::applyAddress(const ServerAddress &address, ConnectionSite *site)
{
    // What the typed address names wins over the current site's values.
    if (address.protocol)
        site->FTPType = *address.protocol;
    // A port of 0 or less means the address named none.
    if (address.port > 0)
        site->Port = QString::number(address.port);
    if (!address.user.isEmpty() && address.user != m_frame.UserText())
        m_frame.SetUserText(address.user);
    // A folder named in the address is where the first listing goes; a reconnect keeps the
    // folder the user was in.
    if (!address.path.isEmpty() && m_state.ReturnDir.isEmpty() && !m_state.Connected)
        m_state.ReturnDir = address.path;
}

bool ConnectionController::takePassword(const ConnectionSite &site)
{
    // Returns false only when the user cancels the password prompt. For FTP and FTPS, an empty
    // user becomes anonymous and, when no password is set, AnonymousPassword is used.
    const QString user = m_frame.UserText();
    // SFTP has no anonymous login: without a user the OpenSSH configuration's or the local one
    // logs in.
    if (site.FTPType != 1 && (user.isEmpty() || user == QLatin1String("anonymous"))) {
        if (user.isEmpty())
            m_frame.SetUserText(QStringLiteral("anonymous"));
        if (m_state.Password.isEmpty())
            m_state.Password = AnonymousPassword;
    }
    // A key login needs no password; a stored one serves as the key's passphrase.
    if (usesKeyFile(site))
        return true;
    // A password the server refused is not sent again: the user is asked for another.
    const bool refused = !m_refusedPassword.isEmpty() && m_state.Password == m_refusedPassword &&
                         m_refusedLogin == loginId(m_frame.HostText(), user);
    // SFTP asks for the password only once the agent and the keys did not log in.
    m_passwordRefused = refused;
    // For SFTP, a refused password is dropped here rather than asked for. OnSecret then prompts
    // when the server wants one, and m_passwordRefused lets that prompt say why.
    if (site.FTPType == 1) {
        if (refused)
            m_state.Password.clear();
        return true;
    }
    // FTP and FTPS prompt only when there is no password, or when it equals the one refused for
    // this host and user. After a refused login, connecting again with the same host, user and
    // password asks for a new password, while a different user skips the question.
    if (!m_state.Password.isEmpty() && !refused)
        return true;
    const QString label = refused
                              ? tr("The server refused the password for %1. Password:").arg(user)
                              : tr("Password:");
    const std::optional<QString> typed =
        m_prompter.input(tr("Connect to server"), label, QString(), true);
    // Cancel stops the connect before anything is set on the client.
    if (!typed)
        return false;
    m_state.Password = *typed;
    return true;
}

void ConnectionController::applyProtocol(const ConnectionSite &site)
{
    // Types above 2 fall back to plain FTP.
    const int protocol = site.FTPType <= 2 ? site.FTPType : 0;
    m_client.setProtocol(protocol);
    if (protocol == 1)
        m_log.Log(tr("Protocol: SFTP"));
    else if (protocol == 2)
        m_log.Log(tr("Protocol: FTPS"));
    else
        m_log.Log(tr("Protocol: Standard FTP"));
    m_client.setPassive(site.PassiveMode);
    if (m_client.Passive())
        m_log.Log(tr("Using passive mode."));
}

void ConnectionController::applyProxy(const ConnectionSite &site)
{
    // Either the global proxy switch or the site's own turns the proxy on; the proxy host and port
    // always come from the shared state.
    if (!m_state.UseProxy && !site.UseProxy) {
        m_client.setProxyKind(0);
        return;
    }
    m_client.setProxyHostName(m_state.ProxyHost);
    m_client.setProxyPortNumber(m_state.ProxyPort);
    m_client.setProxyKind(102);
    m_client.setProxyLogin(m_settings.ProxyUser());
    m_client.setProxyLoginPassword(m_settings.ProxyPassword());
    m_log.Log(tr("Using proxy server: ") + m_client.ProxyHostName() + QLatin1Char(':') +
              QString::number(m_client.ProxyPortNumber()));
    if (!m_client.ProxyLogin().isEmpty())
        m_log.Log(tr("Proxy user:") + m_client.ProxyLogin());
}

QString ConnectionController::portFor(const ConnectionSite &site) const
{
    // A site without a port of its own reaches FTP and FTPS servers on the Options "Port:"
    // when the user set one there; SFTP keeps its own default.
    return Endpoint::SitePortText(site.FTPType, site.Port, m_settings.OptionsFtpPort());
}

void ConnectionController::applyPort(const ConnectionSite &site)
{
    // Without a port of its own a site uses its protocol's default, never the port of the
    // site connected before.
    m_client.setServerPort(0);
    // Empty text keeps the 0 set above. Text that is not a number is logged and also leaves 0, so
    // the protocol's default port applies.
    const QString portText = portFor(site);
    if (portText.isEmpty())
        return;
    bool number = false;
    const int port = portText.toInt(&number);
    if (number) {
        m_client.setServerPort(port);
        m_log.Log(tr("Using port: ") + QString::number(m_client.ServerPort()));
    } else {
        m_log.Log(tr("Error using port:") + portText);
    }
}

void ConnectionController::applyLogin(const ConnectionSite &site)
{
    m_client.setHostName(m_frame.HostText());
    m_client.setUserName(m_frame.UserText());
    if (usesKeyFile(site)) {
        // The passphrase stays on this machine; the server never sees it as a password.
        m_client.setKeyFile(site.KeyFile);
        m_client.setKeyPassphrase(m_state.Password);
        m_client.setLoginPassword(QString());
    } else {
        // Both branches set all three fields, so nothing from the previous site's login carries
        // over.
        m_client.setKeyFile(QString());
        m_client.setKeyPassphrase(QString());
        m_client.setLoginPassword(m_state.Password);
    }
    m_client.setCompressionLevel(6);
    m_log.Log(tr("FTP Engine: ") + m_client.EngineVersion() + tr(" - Compression: ") +
              QString::number(m_client.CompressionLevel()));
    m_log.Log(tr("Timeout: ") + QString::number(m_client.TimeoutSeconds()) + QLatin1Char('s'));
}

void ConnectionController::ConnectToCurrentSite()
{
    const ConnectionSite site = m_settings.CurrentSite();
    {
        // m_settingHost makes this box change not count as typing, so HostChange neither clears
        // the user and password nor looks the site up again.
        const QScopedValueRollback<bool> quiet(m_settingHost, true);
        m_frame.SetHostText(site.Host);
    }
    m_frame.SetUserText(site.User);
    m_state.Password = site.Password;
    // An SFTP site may leave the user to the OpenSSH configuration.
    if (!m_frame.HostText().isEmpty() && (!m_frame.UserText().isEmpty() || site.FTPType == 1))
        ConnectCommand();
}

void ConnectionController::ConnectToAddress(const QString &address)
{
    {
        const QScopedValueRollback<bool> quiet(m_settingHost, true);
        m_frame.SetHostText(address);
    }
    // Cleared so a folder left from an earlier session does not win; applyAddress fills ReturnDir
    // only when it is empty.
    m_state.ReturnDir.clear();
    ConnectCommand();
}

void ConnectionController::HostKeyPress(bool enter)
{
    // Any key but Enter marks the next text change as typing, so HostChange skips its site lookup
    // once.
    m_suppressLookup = !enter;
}

void ConnectionController::HostChange(const QString &text)
{
    // Reached for a change chosen from the list rather than typed or set by code: it clears the
    // login and connects when a stored site has that host.
    if (m_settingHost)
        return;
    if (m_suppressLookup) {
        m_suppressLookup = false;
        return;
    }
    m_frame.SetUserText(QString());
    m_state.Password.clear();
    // A host without a site only fills the box; the user goes on from there.
    if (m_followUps.sites().SelectSiteByHost(text))
        ConnectToCurrentSite();
}

void ConnectionController::UserChange()
{
    // A changed user invalidates the password.
    m_state.Password.clear();
}

// --- Connected ----------------------------------------------------------------------------

void ConnectionController::OnConnected(int errorCode, const QString &errorText)
{
    // The controller updates its own state first; transfers and saving then see the same error
    // code.
    handleConnected(errorCode, errorText);
    m_followUps.transfers().Connected(errorCode);
    m_followUps.saving().Connected(errorCode);
}

void ConnectionController::handleConnected(int errorCode, const QString &errorText)
{
    m_frame.ShowConnecting(false);
    m_frame.SetDisconnectEnabled(true);
    m_state.SetBusy(false);
    // On failure, a refused password login (not a key login) is remembered against its host and
    // user, so takePassword asks for a new password next time. Inside a reconnect series
    // (m_attempt above 0), a retryable error sets m_retryAfterFailure for handleDisconnected; any
    // other error ends the series.
    if (errorCode != 0) {
        m_log.Log(errorText);
        if (errorCode == FtpError::LoginFailed && m_client.KeyFile().isEmpty()) {
            m_refusedPassword = m_state.Password;
            m_refusedLogin = loginId(m_client.HostName(), m_client.UserName());
        }
        m_state.FtpOperation = opDisconnect;
        m_state.Activity = actIdle;
        if (m_attempt > 0 && worthRetrying(errorCode))
            m_retryAfterFailure = true;
        else
            m_attempt = 0;
        return;
    }
    // A successful login forgets any earlier refusal.
    m_refusedPassword.clear();
    m_refusedLogin.clear();
    m_log.Log(m_client.HostName() + tr(" FTP server ready."), 220);
    m_log.Log(QStringLiteral("USER ") + m_client.UserName());
    m_log.Log(tr("User ") + m_client.UserName() + tr(" logged in."), 230);
    AfterConnect();
}

void ConnectionController::AfterConnect()
{
    m_state.Connected = true;
    m_frame.ShowRemotePanel();
    m_frame.ShowLogPanel();
    const ConnectionSite site = m_settings.CurrentSite();
    // The first folder is chosen in this order: a remembered ReturnDir, from the address or a lost
    // session. Otherwise the site's RemoteDir, when the box shows the site's own host. Otherwise
    // the server's starting listing.
    if (!m_state.ReturnDir.isEmpty()) {
        m_followUps.remoteBrowsing().ChangeRemoteDir(m_state.ReturnDir, true);
        m_state.ReturnDir.clear();
    } else {
        m_frame.ResetRemoteDirBox(m_client.RemotePath(), site.Bookmarks);
        if (site.Host != m_frame.HostText() || site.RemoteDir.isEmpty())
            m_followUps.remoteBrowsing().ListRemoteDir();
        else
            m_followUps.remoteBrowsing().ChangeRemoteDir(site.RemoteDir, true);
    }
    // Only a newly connected site moves the Explorer; a reconnect leaves the user's folder.
    const QString explorerSite =
        QStringList{QString::number(site.FTPType), site.Host, site.Port, site.User, site.LocalDir}
            .join(QChar(0));
    // The key joins protocol type, host, port, user and local folder with NUL characters. The
    // Explorer moves only when this key differs from the last connected site's key.
    if (!site.LocalDir.isEmpty() && explorerSite != m_explorerSite)
        m_frame.ShowExplorerFolder(site.LocalDir);
    m_explorerSite = explorerSite;
    m_frame.FocusRemoteListUnlessEditor();
    const QString host = m_frame.HostText();
    // Adding the host to the list changes the box; m_settingHost keeps that change from triggering
    // HostChange.
    if (!m_frame.HostListHolds(host)) {
        const QScopedValueRollback<bool> quiet(m_settingHost, true);
        m_frame.AddHostToList(host);
    }
    if (!site.ServerURL.isEmpty())
        m_frame.LoadBrowserAddress(site.ServerURL);
    m_frame.Refresh();
    // A successful connect returns Activity to idle only here, at its end.
    m_state.Activity = actIdle;
    m_state.ReturnDir.clear();
}

// --- Disconnect ---------------------------------------------------------------------------

void ConnectionController::DisconnectCommand()
{
    // Read before stopReconnecting stops the timer. A waiting reconnect has no session to close
    // and so produces no OnDisconnected, which is why finishDisconnected is called directly below.
    const bool waiting = m_reconnectTimer.isActive();
    stopReconnecting();
    // When the open documents do not close, the disconnect is abandoned, with the reconnect
    // already stopped.
    if (!m_followUps.documents().CloseDocuments(true))
        return;
    m_followUps.saving().BeforeConnectionEnds(true);
    // While unlocking, the disconnect is only recorded in PendingDisconnect.
    if (m_state.Activity == actUnlockAll) {
        m_state.PendingDisconnect = true;
        return;
    }
    const ConnectionSite site = m_settings.CurrentSite();
    // Bookmarks are stored only while the box still shows the site's own user; a different typed
    // user is cleared instead.
    if (m_frame.UserText() == site.User)
        m_followUps.sites().StoreBookmarks();
    else
        m_frame.SetUserText(QString());
    // A password typed for this session, unlike the site's stored one, is forgotten.
    if (m_state.Password != site.Password)
        m_state.Password.clear();
    m_state.FtpOperation = opDisconnect;
    m_client.Disconnect();
    // No session is open while a reconnect waits, so no OnDisconnected will say so.
    if (waiting)
        finishDisconnected();
}

void ConnectionController::OnDisconnected()
{
    handleDisconnected();
    m_followUps.transfers().Disconnected();
    m_followUps.saving().Disconnected();
}

void ConnectionController::handleDisconnected()
{
    m_state.Connected = false;
    m_frame.SetDisconnectEnabled(false);
    m_frame.Refresh();
    m_log.Log(tr("Disconnected !"));
    m_followUps.remoteBrowsing().EmptyRemoteList();
    // Without opDisconnect the close was not requested, so it counts as lost. The current remote
    // folder is kept in ReturnDir, so a drop while in a folder reconnects into that folder.
    const bool lost = m_state.FtpOperation != opDisconnect;
    if (lost) {
        m_state.Activity = actReconnect;
        m_state.ReturnDir = m_frame.RemoteDirText();
    }
    // A lost connection or a retryable failure schedules a delayed attempt. A requested close
    // during actReconnect, which comes from connectNow while connected, connects again at once.
    // Anything else, or running out of attempts, ends in finishDisconnected.
    const bool retry = lost || m_retryAfterFailure;
    m_retryAfterFailure = false;
    if (retry) {
        if (scheduleReconnect())
            return;
    } else if (m_state.Activity == actReconnect) {
        m_log.Log(tr("Reconnecting..."));
        m_state.Activity = actIdle;
        connectNow();
        return;
    }
    finishDisconnected();
}

void ConnectionController::finishDisconnected()
{
    m_state.Activity = actDisconnected;
    m_frame.ClearRemoteDirBox();
    m_frame.HideRemotePanelForLocalDocument();
}

bool ConnectionController::scheduleReconnect()
{
    // m_attempt indexes m_delaysMs: with three delays, attempts 1 to 3 wait delays 0 to 2, and a
    // fourth call resets the count, drops ReturnDir and gives up.
    if (m_attempt >= m_delaysMs.size()) {
        m_attempt = 0;
        m_state.ReturnDir.clear();
        m_log.Log(tr("Reconnecting failed - please connect again."));
        return false;
    }
    const int delay = m_delaysMs.at(m_attempt++);
    m_log.Log(tr("Reconnecting..."));
    // Shown in seconds, so a delay of 2500 ms reads 2.5 s.
    m_log.Log(tr("Attempt %1 of %2 in %3 s")
                  .arg(m_attempt)
                  .arg(m_delaysMs.size())
                  .arg(QString::number(delay / 1000.0)),
              999);
    // Set to idle so connectNow accepts the timer's call.
    m_state.Activity = actIdle;
    m_reconnectTimer.start(delay);
    return true;
}

void ConnectionController::reconnectNow()
{
    // Being connected already, or connectNow refusing to start, ends the series. If nothing else
    // took over (not connected and still idle), the window shows the disconnected state.
    if (m_state.Connected || !connectNow()) {
        m_attempt = 0;
        if (!m_state.Connected && m_state.Activity == actIdle)
            finishDisconnected();
    }
}

void ConnectionController::stopReconnecting()
{
    m_reconnectTimer.stop();
    m_attempt = 0;
    // Resets everything a series uses, so the next failure starts again from the first delay.
    m_retryAfterFailure = false;
}

// --- Other commands and events ------------------------------------------------------------

void ConnectionController::AbortCommand()
{
    if (m_state.Connected)
        m_client.AbortOperation();
}

void ConnectionController::ConnectingPanelAbort()
{
    stopReconnecting();
    m_frame.ShowConnecting(false);
    m_state.Connected = false;
    m_frame.Refresh();
    // The attempt really stops: its OnConnected reports the abort and leaves the state idle.
    if (m_state.Activity == actConnecting)
        m_client.AbortOperation();
}

void ConnectionController::CloseConnection()
{
    stopReconnecting();
    // Skipped while not connected or during actDeleteList; the pending reconnect is stopped in
    // every case.
    if (m_state.Activity == actDeleteList || !m_state.Connected)
        return;
    m_followUps.saving().BeforeConnectionEnds(false);
    m_state.FtpOperation = opDisconnect;
    m_client.Disconnect();
}

void ConnectionController::ServerTimeout()
{
    m_log.Log(tr("Server timeout detected - trying to reconnect..."));
    // The reconnect returns to the last listed folder. Activity is forced to idle so connectNow
    // accepts the call; if Connected is still set, connectNow disconnects first.
    m_state.ReturnDir = m_state.LastListedDir;
    m_state.Activity = actIdle;
    connectNow();
}

void ConnectionController::OnHostKey(const HostKeyInfo &info)
{
    if (info.changed) {
        // A changed key is refused outright; the user must check the server first.
        m_prompter.message(Prompter::Icon::Warning, m_prompter.applicationTitle(), info.message,
                           Prompter::Ok, Prompter::Ok);
        m_client.AnswerHostKey(TrustAnswer::Refuse);
        return;
    }
    // The user sees the host, port, key type and SHA-256 fingerprint before choosing Once, Always
    // or Refuse.
    const QString details = tr("Host: %1 (port %2)\nKey type: %3\nFingerprint: %4")
                                .arg(info.host)
                                .arg(info.port)
                                .arg(info.keyType, info.sha256Fingerprint);
    m_client.AnswerHostKey(toTrustAnswer(
        m_prompter.trustPeer(m_prompter.applicationTitle(), info.message, details, true)));
}

void ConnectionController::OnSecret(const SecretQuestion &question)
{
    if (question.kind == SecretQuestion::Passphrase) {
        const QString label = question.retry
                                  ? tr("The passphrase was wrong. Passphrase for key %1:")
                                  : tr("Passphrase for key %1:");
        // A cancelled prompt passes an empty optional to the client.
        m_client.AnswerSecret(m_prompter.input(tr("Connect to server"), label.arg(question.keyFile),
                                               QString(), true));
        return;
    }
    // m_passwordRefused, set by takePassword, tells the user that the previous password for this
    // login was refused.
    const QString label =
        m_passwordRefused
            ? tr("The server refused the password for %1. Password:").arg(question.user)
            : tr("Password:");
    const std::optional<QString> typed =
        m_prompter.input(tr("Connect to server"), label, QString(), true);
    // Kept like a password typed before connecting: a refusal is remembered against it.
    if (typed)
        m_state.Password = *typed;
    m_client.AnswerSecret(typed);
}

void ConnectionController::OnCertificate(const CertificateInfo &info)
{
    // Dates are shown in the user's locale, short format.
    const QLocale locale;
    QString details =
        tr("Host: %1 (port %2)\nSubject: %3\nIssuer: %4\nValid: %5 to %6\nSHA-256 fingerprint: %7")
            .arg(info.host)
            .arg(info.port)
            .arg(info.subject, info.issuer, locale.toString(info.validFrom, QLocale::ShortFormat),
                 locale.toString(info.validUntil, QLocale::ShortFormat), info.sha256Fingerprint);
    // A changed certificate shows both fingerprints; the question's default refuses it, so
    // trusting the new one takes a deliberate click.
    if (info.changed)
        details += tr("\nPreviously trusted fingerprint: %1").arg(info.previousFingerprint);
    Prompter::Trust answer =
        m_prompter.trustPeer(m_prompter.applicationTitle(), info.message, details, true);
    // Replacing the pin for good is the one answer that cannot be taken back by the next
    // connection: it takes a second, explicit Yes.
    if (info.changed && answer == Prompter::Trust::Always &&
        m_prompter.message(
            Prompter::Icon::Warning, m_prompter.applicationTitle(),
            tr("Always trust the new certificate of %1 (port %2) instead of the one trusted "
               "before?\n\nTrusted before: %3\nNew: %4\n\nAnswer Yes only if you know why "
               "the server's certificate changed.")
                .arg(info.host)
                .arg(info.port)
                .arg(info.previousFingerprint, info.sha256Fingerprint),
            Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::No) != Prompter::Yes)
        answer = Prompter::Trust::Refuse;
    m_client.AnswerCertificate(toTrustAnswer(answer));
}
