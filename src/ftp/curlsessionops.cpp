// CurlSession: the operations (login, listing, transfers, commands) and the peer checks.
#include "ftp/curlsession.h"

#include "ftp/listparser.h"
#include "ftp/localsink.h"
#include "ftp/remotepath.h"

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

// The directory named in a "257" reply: between its first and last double quote.
QByteArray quotedDirectory(const QByteArrayList &replies)
{
    for (const QByteArray &line : replies) {
        const qsizetype first = line.indexOf('"');
        const qsizetype last = line.lastIndexOf('"');
        if (line.startsWith("257") && first >= 0 && last > first)
            return line.mid(first + 1, last - first - 1).replace("\"\"", "\"");
    }
    return {};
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
    if (isSftp() && !m_settings.keyFile.isEmpty() && !QFileInfo(m_settings.keyFile).isReadable())
        return {FtpError::KeyFileError, FtpErrorText(FtpError::KeyFileError, m_settings.keyFile),
                false};
    FtpFailure failure = isSftp() ? performLogin(loginDir) : loginWithCertificateCheck(loginDir);
    // A person answering a trust question may take longer than the connect time-out; once
    // answered, the key is trusted and a second attempt asks nothing.
    if (failure.code == FtpError::TimedOut && m_askedDuringPerform)
        failure = performLogin(loginDir);
    return failure;
}

FtpFailure CurlSession::performLogin(QByteArray *loginDir)
{
    Transfer transfer;
    // SFTP's "pwd" names the URL's directory, so ask it about the login directory "~".
    transfer.urlPath = isSftp() ? "/~/" : "/";
    transfer.nobody = true;
    transfer.quote = {isSftp() ? QByteArray("pwd") : QByteArray("*FEAT")};
    FtpFailure failure = perform(transfer);
    if (!failure.ok())
        return failure;
    if (isSftp()) {
        *loginDir = quotedDirectory(m_replies);
    } else {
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
    m_pin = {};
    m_pinnedHost.clear();
    const TrustAnswer answer = askCertificate(failure, changed);
    if (m_callbacks.aborted && m_callbacks.aborted())
        return {FtpError::Aborted, FtpErrorText(FtpError::Aborted), true};
    if (answer == TrustAnswer::Refuse)
        return {FtpError::CertificateRefused, FtpErrorText(FtpError::CertificateRefused), true};
    return performLogin(loginDir);
}

TrustAnswer CurlSession::askCertificate(const FtpFailure &refusal, bool changed)
{
    CertificateInfo info;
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
    const long timeout = qMax(0, m_settings.timeoutSeconds);
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(probe, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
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

int CurlSession::hostKeyCallback(CURL *, const curl_khkey *, const curl_khkey *found,
                                 curl_khmatch match, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    const QByteArray blob = found->len ? QByteArray(found->key, qsizetype(found->len))
                                       : QByteArray::fromBase64(QByteArray(found->key));
    const HostTrust::KnownKey known = HostTrust::checkHostKey(
        session->knownHostsFile(), session->m_settings.hostName, session->port(), blob);
    if (known == HostTrust::KnownKey::Match && match != CURLKHMATCH_MISMATCH)
        return CURLKHSTAT_FINE;
    return session->onHostKey(blob, match == CURLKHMATCH_MISMATCH ||
                                        known == HostTrust::KnownKey::Mismatch);
}

int CurlSession::onHostKey(const QByteArray &keyBlob, bool changed)
{
    const QByteArray id =
        m_settings.hostName.toUtf8() + ':' + QByteArray::number(port()) + ' ' + keyBlob.toBase64();
    if (m_trustedKeys.contains(id))
        return CURLKHSTAT_FINE;
    HostKeyInfo info;
    info.host = m_settings.hostName;
    info.port = port();
    info.keyType = HostTrust::sshKeyType(keyBlob);
    info.sha256Fingerprint = HostTrust::sshFingerprint(keyBlob);
    info.changed = changed;
    info.message =
        changed
            ? ftpTr("WARNING: the host key of %1 has changed! Someone may be intercepting the "
                    "connection, or the server was set up anew. The new %2 key fingerprint is %3. "
                    "Refuse it unless you know why the key changed.")
                  .arg(info.host, info.keyType, info.sha256Fingerprint)
            : ftpTr(
                  "The server %1 is not known yet. Its %2 key fingerprint is %3. Trust it only if "
                  "you know this is the right server.")
                  .arg(info.host, info.keyType, info.sha256Fingerprint);
    m_askedDuringPerform = true;
    const TrustAnswer answer =
        m_callbacks.askHostKey ? m_callbacks.askHostKey(info) : TrustAnswer::Refuse;
    if (answer == TrustAnswer::Refuse || (m_callbacks.aborted && m_callbacks.aborted()))
        return CURLKHSTAT_REJECT;
    m_trustedKeys.insert(id);
    QString error;
    if (answer == TrustAnswer::TrustAlways)
        HostTrust::rememberHostKey(knownHostsFile(), info.host, info.port, keyBlob, &error);
    return CURLKHSTAT_FINE;
}

FtpFailure CurlSession::list(const QByteArray &dir, DirItems *items, QString *method)
{
    if (!isSftp())
        return listFtp(dir, items, method);
    QByteArray raw;
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(dir, false, true);
    transfer.buffer = &raw;
    transfer.remotePath = dir;
    const FtpFailure failure = perform(transfer);
    if (failure.ok()) {
        *items = ParseListListing(raw);
        *method = QStringLiteral("SFTP");
    }
    return failure;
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
        const FtpFailure failure = perform(transfer);
        if (failure.ok()) {
            *items = ParseMlsdListing(raw);
            *method = QStringLiteral("MLSD");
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
    const FtpFailure failure = perform(transfer);
    if (failure.ok()) {
        *items = ParseListListing(raw);
        *method = QStringLiteral("LIST");
    }
    return failure;
}

FtpFailure CurlSession::listLinks(const QByteArray &dir, QSet<QByteArray> *links)
{
    QByteArray raw;
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(dir, true, true);
    transfer.buffer = &raw;
    transfer.remotePath = dir;
    const FtpFailure failure = perform(transfer);
    if (failure.ok()) {
        for (const DirItem &item : ParseListListing(raw)) {
            if (item.type == DirItem::Link)
                links->insert(item.rawName);
        }
    }
    return failure;
}

FtpFailure CurlSession::download(const QByteArray &remote, const QString &local)
{
    LocalSink sink(local);
    if (!sink.open()) {
        CurlFacts facts;
        facts.localError = sink.lastErrno();
        facts.localFile = local;
        facts.curlCode = CURLE_WRITE_ERROR;
        return ClassifyCurlFailure(facts);
    }
    Transfer transfer;
    transfer.urlPath = RemotePath::urlPath(remote, !isSftp(), false);
    transfer.sink = &sink;
    transfer.fileTime = true; // the server's time of the copy, for a later conflict check
    transfer.localFile = local;
    transfer.remotePath = remote;
    const FtpFailure failure = perform(transfer);
    curl_off_t time = -1;
    curl_easy_getinfo(m_curl, CURLINFO_FILETIME_T, &time);
    m_lastFileTime = time >= 0 ? QDateTime::fromSecsSinceEpoch(time, Qt::UTC) : QDateTime();
    if (!failure.ok()) {
        sink.discard();
        return failure;
    }
    const qint64 size = sink.pos();
    if (!sink.commit()) {
        CurlFacts facts;
        facts.localError = sink.lastErrno();
        facts.localFile = local;
        facts.curlCode = CURLE_WRITE_ERROR;
        return ClassifyCurlFailure(facts);
    }
    if (m_callbacks.progress)
        m_callbacks.progress(size, size);
    return failure;
}

FtpFailure CurlSession::upload(const QString &local, const QByteArray &remote)
{
    qint64 sent = 0;
    return uploadTo(local, remote, -1, {}, {}, &sent);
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

FtpFailure CurlSession::makeDir(const QByteArray &path)
{
    return command({isSftp() ? "mkdir " + RemotePath::sftpQuoted(path) : "MKD " + path}, path);
}

FtpFailure CurlSession::removeDir(const QByteArray &path)
{
    return command({isSftp() ? "rmdir " + RemotePath::sftpQuoted(path) : "RMD " + path}, path);
}

FtpFailure CurlSession::removeFile(const QByteArray &path)
{
    return command({isSftp() ? "rm " + RemotePath::sftpQuoted(path) : "DELE " + path}, path);
}

FtpFailure CurlSession::rename(const QByteArray &from, const QByteArray &to)
{
    if (isSftp())
        return command(
            {"rename " + RemotePath::sftpQuoted(from) + ' ' + RemotePath::sftpQuoted(to)}, from);
    return command({"RNFR " + from, "RNTO " + to}, from);
}

FtpFailure CurlSession::setPermissions(const QByteArray &path, int mode)
{
    if (isSftp())
        return command({"chmod " + octal(mode) + ' ' + RemotePath::sftpQuoted(path)}, path);
    return command({"SITE CHMOD " + octal(mode) + ' ' + path}, path);
}
