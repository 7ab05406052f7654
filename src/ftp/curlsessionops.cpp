// CurlSession: the operations (login, listing, transfers, commands) and the peer checks.
#include "ftp/curlsession.h"

#include "ftp/listparser.h"
#include "ftp/localsink.h"
#include "ftp/remotepath.h"

#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

QString ftpTr(const char *text)
{
    return QCoreApplication::translate("FtpClient", text);
}

QByteArray octal(int mode)
{
    return QByteArray::number(mode & 07777, 8);
}

// Features listed in a FEAT reply, upper-cased; empty when the server gave none.
QByteArrayList features(const QByteArrayList &replies)
{
    QByteArrayList found;
    for (const QByteArray &line : replies)
        if (line.startsWith(' '))
            found.append(line.trimmed().toUpper());
    return found;
}

// The facts worth asking MLSD for, among those the MLST feature line offers; empty when the
// server sends all of them already (marked "*") or offers none beyond.
QByteArray wantedMlstFacts(const QByteArrayList &offered)
{
    static const QByteArrayList wanted{"type",     "size",       "sizd",           "modify",
                                       "perm",     "unix.mode",  "unix.owner",     "unix.ownername",
                                       "unix.uid", "unix.group", "unix.groupname", "unix.gid"};
    for (const QByteArray &feature : offered) {
        if (!feature.startsWith("MLST "))
            continue;
        QByteArray facts;
        bool missing = false;
        for (QByteArray fact : feature.mid(5).split(';')) {
            const bool on = fact.endsWith('*');
            if (on)
                fact.chop(1);
            fact = fact.toLower();
            if (!wanted.contains(fact))
                continue;
            facts += fact + ';';
            missing = missing || !on;
        }
        return missing ? facts : QByteArray();
    }
    return {};
}

bool hasFeature(const QByteArrayList &list, const char *name)
{
    for (const QByteArray &feature : list)
        if (feature == name || feature.startsWith(QByteArray(name) + ' '))
            return true;
    return false;
}

} // namespace

FtpFailure CurlSession::login(QByteArray *loginDir)
{
    if (m_settings.hostName.trimmed().isEmpty())
        return {FtpError::InvalidArgument, ftpTr("No host name is set."), false};
    return loginWithCertificateCheck(loginDir);
}

FtpFailure CurlSession::performLogin(QByteArray *loginDir)
{
    Transfer transfer;
    transfer.urlPath = "/";
    transfer.nobody = true;
    transfer.quote = {QByteArray("*FEAT")};
    FtpFailure failure = perform(transfer);
    if (!failure.ok())
        return failure;
    {
        const char *entry = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        *loginDir = entry ? QByteArray(entry) : QByteArray();
        const QByteArrayList offered = features(m_replies);
        m_mlsdOffered = offered.isEmpty() || hasFeature(offered, "MLST");
        QByteArrayList options;
        if (hasFeature(offered, "UTF8"))
            options.append("*OPTS UTF8 ON");
        // Servers that send only what the user may do ("perm") unless asked lose the real
        // permission bits, which the Properties dialog shows and sets.
        const QByteArray facts = wantedMlstFacts(offered);
        if (!facts.isEmpty() && RemotePath::isSafeForCommand(facts))
            options.append("*OPTS MLST " + facts);
        if (!options.isEmpty()) {
            Transfer setup;
            setup.urlPath = "/";
            setup.nobody = true;
            setup.quote = options;
            failure = perform(setup);
        }
    }
    *loginDir = loginDir->startsWith('/') ? RemotePath::normalize(*loginDir, "/") : QByteArray("/");
    return failure;
}

FtpFailure CurlSession::loginWithCertificateCheck(QByteArray *loginDir)
{
    FtpFailure failure = performLogin(loginDir);
    if (m_settings.protocol != 2 || failure.code != FtpError::CertificateRefused)
        return failure;
    const QString hostPort = m_settings.hostName + QLatin1Char(':') + QString::number(port());
    if (!(m_pin.isValid() && m_pinnedHost == hostPort)) {
        const HostTrust::TrustedCertificate stored =
            HostTrust::findCertificate(trustFile(), m_settings.hostName, port());
        if (stored.isValid()) {
            m_pin = stored;
            m_pinnedHost = hostPort;
            failure = performLogin(loginDir);
            if (failure.code != FtpError::CertificateRefused)
                return failure;
        }
    }
    // A pin was tried and failed: the certificate differs from the one trusted before.
    const bool changed = m_pin.isValid() && m_pinnedHost == hostPort;
    const QString previous =
        !changed
            ? QString()
            : (m_pin.sha256Fingerprint.isEmpty() ? QStringLiteral("?") : m_pin.sha256Fingerprint);
    m_pin = {};
    m_pinnedHost.clear();
    const TrustAnswer answer = askCertificate(failure, previous);
    if (m_callbacks.aborted && m_callbacks.aborted())
        return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), true};
    if (answer == TrustAnswer::Refuse)
        return {FtpError::CertificateRefused, FtpErrorText(FtpError::CertificateRefused), true};
    return performLogin(loginDir);
}

TrustAnswer CurlSession::askCertificate(const FtpFailure &refusal, const QString &previous)
{
    const bool changed = !previous.isEmpty();
    CertificateInfo info;
    info.changed = changed;
    info.previousFingerprint = previous;
    HostTrust::TrustedCertificate offered;
    if (!probeCertificate(&info, &offered) || !m_callbacks.askCertificate)
        return TrustAnswer::Refuse;
    info.host = m_settings.hostName;
    info.port = port();
    info.message =
        changed ? ftpTr("WARNING: the certificate of %1 is not the one you trusted before. Someone "
                        "may be "
                        "intercepting the connection. Refuse it unless you know why it changed.")
                      .arg(info.host)
                : ftpTr("The certificate of %1 could not be verified (%2). Trust it only if you "
                        "know this "
                        "fingerprint belongs to the server.")
                      .arg(info.host, refusal.text);
    const TrustAnswer answer = m_callbacks.askCertificate(info);
    if (answer == TrustAnswer::Refuse)
        return answer;
    m_pin = offered;
    m_pinnedHost = info.host + QLatin1Char(':') + QString::number(info.port);
    if (answer == TrustAnswer::TrustAlways) {
        QString error;
        HostTrust::rememberCertificate(trustFile(), info.host, info.port, offered, &error);
    }
    return answer;
}

// Fetches the server's certificate over a connection of its own that skips verification and
// logs in anonymously, so no password travels over the unverified link.
bool CurlSession::probeCertificate(CertificateInfo *info, HostTrust::TrustedCertificate *trusted)
{
    CURL *probe = curl_easy_init();
    const QByteArray url = baseUrl() + '/';
    curl_easy_setopt(probe, CURLOPT_URL, url.constData());
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(probe, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(probe, CURLOPT_USERNAME, "anonymous");
    curl_easy_setopt(probe, CURLOPT_PASSWORD, "");
    const long limit = timeLimit();
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT, limit);
    curl_easy_setopt(probe, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    applyProxy(probe);
    curl_easy_perform(probe);
    curl_certinfo *chain = nullptr;
    QByteArray pem;
    if (curl_easy_getinfo(probe, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain &&
        chain->num_of_certs > 0) {
        for (curl_slist *field = chain->certinfo[0]; field; field = field->next) {
            if (qstrncmp(field->data, "Cert:", 5) == 0)
                pem = QByteArray(field->data + 5);
        }
    }
    curl_easy_cleanup(probe);
    return !pem.isEmpty() && HostTrust::describeCertificate(pem, info, trusted);
}

FtpFailure CurlSession::list(const QByteArray &dir, DirItems *items, QString *method)
{
    return listFtp(dir, items, method);
}

FtpFailure CurlSession::listFtp(const QByteArray &dir, DirItems *items, QString *method)
{
    QByteArray raw;
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(dir, true, true);
    transfer.buffer = &raw;
    transfer.remotePath = dir;
    if (m_mlsdOffered && !m_mlsdRefused) {
        transfer.customRequest = "MLSD";
        *method = QStringLiteral("MLSD");
        const FtpFailure failure = perform(transfer);
        if (failure.ok()) {
            *items = ParseMlsdListing(raw);
            return failure;
        }
        long reply = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply);
        const bool notUnderstood = reply == 500 || reply == 501 || reply == 502 || reply == 504;
        if (failure.connectionLost || failure.code == FtpError::Aborted || !notUnderstood)
            return failure;
        m_mlsdRefused = true;
        raw.clear();
        transfer.customRequest.clear();
    }
    *method = QStringLiteral("LIST");
    const FtpFailure failure = perform(transfer);
    if (failure.ok())
        *items = ParseListListing(raw);
    return failure;
}

FtpFailure CurlSession::listPlain(const QByteArray &dir, DirItems *items)
{
    QByteArray raw;
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(dir, true, true);
    transfer.buffer = &raw;
    transfer.remotePath = dir;
    const FtpFailure failure = perform(transfer);
    if (failure.ok())
        *items = ParseListListing(raw);
    return failure;
}

FtpFailure CurlSession::listLinks(const QByteArray &dir, QSet<QByteArray> *links)
{
    DirItems items;
    const FtpFailure failure = listPlain(dir, &items);
    for (const DirItem &item : items) {
        if (item.type == DirItem::Link)
            links->insert(item.rawName);
    }
    return failure;
}

FtpFailure CurlSession::exists(const QByteArray &path, bool *found)
{
    *found = false;
    if (m_mlsdOffered && !m_mlstRefused && RemotePath::isSafeForCommand(path)) {
        // A bare MLST whose failure does not fail the transfer (libcurl closes the connection
        // after a failed command, and a new one forgets the facts the listings asked for).
        Transfer transfer;
        transfer.urlPath = RemotePath::urlPath(RemotePath::parent(path), true, true);
        transfer.nobody = true;
        transfer.quote = {"*MLST " + path};
        transfer.remotePath = path;
        const FtpFailure failure = perform(transfer);
        if (!failure.ok())
            return failure;
        RemoteFileInfo info;
        *found = mlstFacts(path, &info);
        const bool absent =
            std::any_of(m_replies.cbegin(), m_replies.cend(),
                        [](const QByteArray &line) { return line.startsWith("550"); });
        if (*found || absent)
            return failure;
    }
    // Without MLST the folder's LIST tells: SIZE would not see a folder.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    DirItems items;
    const FtpFailure failure = listPlain(RemotePath::parent(path), &items);
    *found = std::any_of(items.cbegin(), items.cend(),
                         [&](const DirItem &item) { return item.rawName == name; });
    return failure;
}

FtpFailure CurlSession::download(const QByteArray &remote, const QString &local,
                                 bool writeThroughSpecial, qint64 listedSize)
{
    LocalSink sink(local,
                   writeThroughSpecial ? LocalSink::Target::AllowSpecial
                                       : LocalSink::Target::RegularOnly,
                   m_callbacks.aborted);
    if (!sink.open())
        return sinkFailure(sink);
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(remote, true, false);
    transfer.sink = &sink;
    transfer.localFile = local;
    transfer.remotePath = remote;
    // The size is checked here rather than by libcurl's SIZE. With the size a listing just
    // showed, the transfer goes alone and only a different byte count asks the server again.
    // Otherwise one MLST ahead of the transfer tells the size and the time (for a later
    // conflict check), where libcurl would send SIZE and MDTM. A server that cannot tell the
    // size leaves the file as it arrived, as libcurl does when SIZE is refused. An ASCII
    // transfer's size differs from the server's by design: nothing to check there.
    const bool binary = !asciiMode();
    const bool listed = binary && listedSize >= 0;
    const bool mlst = binary && !listed && m_mlsdOffered && !m_mlstRefused &&
                      RemotePath::isSafeForCommand(remote);
    if (mlst) {
        if (!m_mlstFactsAsked)
            transfer.quote << "*OPTS MLST type;size;modify;unix.mode;";
        transfer.quote << "*MLST " + remote;
    }
    transfer.sizeChecked = listed || mlst;
    m_downloadTotal = listed ? listedSize : -1;
    transfer.fileTime = !transfer.sizeChecked;
    FtpFailure failure = perform(transfer);
    const qint64 size = sink.pos();
    RemoteFileInfo served;
    m_lastFileTime = QDateTime();
    if (mlst) {
        if (failure.ok() && !mlstFacts(remote, &served)) {
            // The server refused MLST after all: SIZE and MDTM from here on.
            m_mlstRefused = true;
            statByTransfer(remote, &served);
        } else if (failure.ok() && served.isLink) {
            // Facts of the link itself (proftpd): its size is not the file's.
            statByTransfer(remote, &served);
        }
        m_lastFileTime = served.modified;
    } else if (listed) {
        if (failure.ok() && size != listedSize)
            stat(remote, &served); // changed since the listing, or cut short
    } else {
        curl_off_t time = -1;
        curl_easy_getinfo(m_curl, CURLINFO_FILETIME_T, &time);
        if (time >= 0)
            m_lastFileTime = QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
    }
    if (failure.ok() && served.exists && size < served.size)
        failure = {FtpError::ServerError,
                   ftpTr("The transfer of %1 failed: only %2 of its %3 bytes arrived.")
                       .arg(DecodeRemoteName(remote))
                       .arg(size)
                       .arg(served.size),
                   false};
    if (!failure.ok()) {
        sink.discard();
        return failure;
    }
    if (!sink.commit())
        return sinkFailure(sink);
    if (m_callbacks.progress)
        m_callbacks.progress(size, size);
    return failure;
}

FtpFailure CurlSession::upload(const QString &local, const QByteArray &remote)
{
    qint64 sent = 0;
    return uploadTo(local, remote, {}, {}, &sent);
}

FtpFailure CurlSession::command(const QByteArrayList &commands, const QByteArray &path)
{
    for (const QByteArray &line : commands) {
        if (!RemotePath::isSafeForCommand(line))
            return {FtpError::InvalidArgument,
                    FtpErrorText(FtpError::InvalidArgument, DecodeRemoteName(path)), false};
    }
    Transfer transfer;
    transfer.urlPath = "/";
    transfer.nobody = true;
    transfer.quote = commands;
    transfer.remotePath = path;
    return perform(transfer);
}

FtpFailure CurlSession::keepAlive()
{
    Transfer transfer;
    transfer.urlPath = "/";
    transfer.nobody = true;
    transfer.quote = {"NOOP"};
    // A dropped server should be noticed soon after the keep-alive, not a whole time-out later.
    transfer.replySeconds = KeepAliveReplySeconds;
    const FtpFailure failure = perform(transfer);
    // libcurl replaces a dead connection unasked; then the session we had is gone all the
    // same, and the program reconnects the ordinary way (login steps, directory, log).
    long connects = 0;
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects);
    if (failure.ok() && connects > 0)
        return {FtpError::ConnectionLost, FtpErrorText(FtpError::ConnectionLost), true};
    return failure;
}

FtpFailure CurlSession::makeDir(const QByteArray &path)
{
    return command({"MKD " + path}, path);
}

FtpFailure CurlSession::removeDir(const QByteArray &path)
{
    return command({"RMD " + path}, path);
}

FtpFailure CurlSession::removeFile(const QByteArray &path)
{
    return command({"DELE " + path}, path);
}

FtpFailure CurlSession::rename(const QByteArray &from, const QByteArray &to)
{
    return command({"RNFR " + from, "RNTO " + to}, from);
}

FtpFailure CurlSession::setPermissions(const QByteArray &path, int mode)
{
    return command({"SITE CHMOD " + octal(mode) + ' ' + path}, path);
}
