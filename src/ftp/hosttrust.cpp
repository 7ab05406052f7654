/*
 * Reads and rewrites the SSH known-hosts file and the FTPS certificate trust file. Each file is
 * read whole by readLines(), which drops trailing blank lines. Each change rebuilds the list of
 * lines and writes it back through writeLines(), which replaces the file in one step through
 * QSaveFile. Host entries are matched by hostFieldMatches(), which handles hashed names,
 * comma-separated patterns and negation. Certificate lines hold three fields, "host:port
 * fingerprint pin", and each host and port keeps at most one line.
 */
#include "ftp/hosttrust.h"

#include "common/hg.h"
#include "ftp/sftp/sshconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QtEndian>

namespace HostTrust {

namespace {

// Reads the SSH wire string at `pos` of `data`, moving `pos` past it.
QByteArray readSshString(const QByteArray &data, qsizetype *pos)
{
    // Too short for the 4-byte length prefix: the result is empty and `pos` stays put.
    if (*pos + 4 > data.size())
        return {};
    const quint32 length = qFromBigEndian<quint32>(data.constData() + *pos);
    // A length that runs past the end of the data gives an empty result; the check before it keeps
    // the subtraction from going negative.
    if (length > quint32(data.size() - *pos - 4))
        return {};
    const QByteArray value = data.mid(*pos + 4, length);
    *pos += 4 + length;
    return value;
}

// Does a known-hosts host field (comma-separated names, maybe hashed "|1|salt|hash") name `name`?
bool hostFieldMatches(const QByteArray &field, const QByteArray &name)
{
    if (field.startsWith("|1|")) {
        // A hashed field splits into "", "1", the salt and the hash, so exactly four parts are
        // required.
        const QByteArrayList parts = field.split('|');
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[2]);
        // An HMAC-SHA1 over the name, keyed with the decoded salt, which must equal the stored
        // hash.
        const QByteArray hash =
            QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1);
        return hash == QByteArray::fromBase64(parts[3]);
    }
    // Patterns as OpenSSH writes them: "*" and "?" wildcards, "!" negates.
    bool matched = false;
    for (const QByteArray &pattern : field.split(',')) {
        const bool negated = pattern.startsWith('!');
        const QByteArray body = negated ? pattern.mid(1) : pattern;
        const bool hit = SshConfig::wildcardMatch(QString::fromLatin1(body).toLower(),
                                                  QString::fromLatin1(name).toLower());
        if (hit && negated)
            return false;
        matched = matched || hit;
    }
    return matched;
}

bool writeLines(const QString &file, const QByteArrayList &lines, QString *error)
{
    // The parent folder is created first, and its result is not checked; a failure shows up when
    // the file is opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the old file in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    for (const QByteArray &line : lines)
        out.write(line + '\n');
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

QByteArrayList readLines(const QString &file)
{
    QFile in(file);
    // A missing or unreadable file reads as empty, so the remember functions create the file.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = in.readAll().split('\n');
    // Trailing blank lines are dropped, so repeated rewrites do not add up blank lines.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// "CN=..., O=..." from a certificate's subject or issuer attributes.
template<typename Attributes, typename Values>
QString distinguishedName(const Attributes &attributes, Values values)
{
    QStringList parts;
    // Several values of one attribute are joined with '+', giving for example "CN=host, O=Org".
    for (const QByteArray &attribute : attributes)
        parts << QString::fromLatin1(attribute) + QLatin1Char('=') +
                     values(attribute).join(QLatin1Char('+'));
    return parts.join(QLatin1String(", "));
}

QByteArray certificateKey(const QString &host, int port)
{
    // The first field of a certificate line: "host:port", with the host in UTF-8.
    return host.toUtf8() + ':' + QByteArray::number(port);
}

} // namespace

QString storeFile(const QString &configured, const char *name)
{
    // A configured path is used as it is, and no file is moved.
    if (!configured.isEmpty())
        return configured;
    const QString file = AppDataFolder() + QLatin1String(name);
    // Earlier versions kept the file one folder deeper ("Quarnetix/Quarnetix"): it moves once.
    const QString earlier = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QLatin1Char('/') + QLatin1String(name);
    // The file moves only when the two paths differ, nothing exists at the new path yet, the old
    // one is a regular file and the rename succeeds. The old folder is then removed only if it is
    // empty, since rmdir does not remove a folder with contents.
    if (QDir::cleanPath(earlier) != QDir::cleanPath(file) && !QFileInfo::exists(file) &&
        QFileInfo(earlier).isFile() && QFile::rename(earlier, file))
        QDir().rmdir(QFileInfo(earlier).absolutePath());
    return file;
}

QString sshFingerprint(const QByteArray &keyBlob)
{
    // The SHA-256 of the whole blob, printed in base64 without '=' padding.
    const QByteArray hash = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QLatin1String("SHA256:") +
           QString::fromLatin1(hash.toBase64(QByteArray::OmitTrailingEquals));
}

QString sshKeyType(const QByteArray &keyBlob)
{
    qsizetype pos = 0;
    // The type is the first wire string of the blob; a malformed blob gives an empty type.
    return QString::fromLatin1(readSshString(keyBlob, &pos));
}

QByteArray knownHostsName(const QString &host, int port)
{
    // Port 22 uses the bare name; other ports use a form such as "[host]:2222".
    if (port == 22)
        return host.toUtf8();
    return '[' + host.toUtf8() + "]:" + QByteArray::number(port);
}

KnownKey checkHostKey(const QString &file, const QString &host, int port, const QByteArray &keyBlob)
{
    const QByteArray name = knownHostsName(host, port);
    KnownKey status = KnownKey::Missing;
    for (const QByteArray &line : readLines(file)) {
        // simplified() collapses runs of blanks and strips a trailing '\r', so the fields are
        // host, type and base64 key.
        QByteArrayList fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].startsWith('#'))
            continue;
        QByteArray marker;
        if (fields[0].startsWith('@'))
            marker = fields.takeFirst();
        // Certificate authorities are not taken: host certificates are not checked here.
        if (fields.size() < 3 || (!marker.isEmpty() && marker != "@revoked") ||
            !hostFieldMatches(fields[0], name))
            continue;
        // Only the key blob is compared; the type field is not.
        const bool same = QByteArray::fromBase64(fields[2]) == keyBlob;
        if (marker == "@revoked") {
            if (same)
                return KnownKey::Revoked; // whatever else the file says
            continue;
        }
        // A match on any line outranks a different key on another line. Example: lines with keys A
        // and B, key B presented: Match.
        if (same)
            status = KnownKey::Match;
        else if (status == KnownKey::Missing)
            status = KnownKey::Mismatch;
    }
    return status;
}

QByteArrayList recordedHostKeys(const QString &file, const QString &host, int port)
{
    const QByteArray name = knownHostsName(host, port);
    QByteArrayList keys;
    for (const QByteArray &line : readLines(file)) {
        const QByteArrayList fields = line.simplified().split(' ');
        // Marked lines, "@revoked" ones included, are left out.
        if (fields.size() >= 3 && !fields[0].startsWith('#') && !fields[0].startsWith('@') &&
            hostFieldMatches(fields[0], name))
            keys.append(QByteArray::fromBase64(fields[2]));
    }
    return keys;
}

bool rememberHostKey(const QString &file, const QString &host, int port, const QByteArray &keyBlob,
                     QString *error)
{
    const QByteArray name = knownHostsName(host, port);
    QByteArrayList kept;
    for (const QByteArray &line : readLines(file)) {
        const QByteArray field = line.trimmed().split(' ').value(0);
        // Comments and lines for other hosts are kept. The one new line goes at the end, so
        // host:port ends up with a single entry.
        if (line.trimmed().startsWith('#') || !hostFieldMatches(field, name))
            kept.append(line);
    }
    // Written as "name type base64-key", with the name in its plain, unhashed form.
    kept.append(name + ' ' + sshKeyType(keyBlob).toLatin1() + ' ' + keyBlob.toBase64());
    return writeLines(file, kept, error);
}

bool forgetHostKey(const QString &file, const QString &host, int port, bool *removed,
                   QString *error)
{
    const QByteArray name = knownHostsName(host, port);
    const QByteArrayList lines = readLines(file);
    QByteArrayList kept;
    for (const QByteArray &line : lines) {
        const QByteArray field = line.trimmed().split(' ').value(0);
        // Marked lines are always kept, so a revocation survives a forget.
        if (line.trimmed().startsWith('#') || field.startsWith('@') ||
            !hostFieldMatches(field, name))
            kept.append(line);
    }
    *removed = kept.size() != lines.size();
    // The file is rewritten only when a line was removed; otherwise the call succeeds without
    // touching the file.
    return !*removed || writeLines(file, kept, error);
}

TrustedCertificate findCertificate(const QString &file, const QString &host, int port)
{
    const QByteArray key = certificateKey(host, port);
    for (const QByteArray &line : readLines(file)) {
        const QByteArrayList fields = line.simplified().split(' ');
        // Only lines with exactly three fields count, and the first one for the key wins.
        if (fields.size() == 3 && fields[0] == key)
            return {QString::fromLatin1(fields[1]), fields[2]};
    }
    return {};
}

bool rememberCertificate(const QString &file, const QString &host, int port,
                         const TrustedCertificate &trusted, QString *error)
{
    const QByteArray key = certificateKey(host, port);
    QByteArrayList kept;
    for (const QByteArray &line : readLines(file))
        if (line.simplified().split(' ').value(0) != key)
            kept.append(line);
    kept.append(key + ' ' + trusted.sha256Fingerprint.toLatin1() + ' ' + trusted.pin);
    return writeLines(file, kept, error);
}

bool forgetCertificate(const QString &file, const QString &host, int port, bool *removed,
                       QString *error)
{
    const QByteArray key = certificateKey(host, port);
    const QByteArrayList lines = readLines(file);
    QByteArrayList kept;
    for (const QByteArray &line : lines)
        if (line.simplified().split(' ').value(0) != key)
            kept.append(line);
    *removed = kept.size() != lines.size();
    // As with host keys, the file is written only when a line was removed.
    return !*removed || writeLines(file, kept, error);
}

bool describeCertificate(const QByteArray &pem, CertificateInfo *info, TrustedCertificate *trusted)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    // Only the first certificate in the PEM data is used.
    if (certificates.isEmpty())
        return false;
    const QSslCertificate &certificate = certificates.first();
    const QByteArray spki = certificate.publicKey().toDer();
    // Without a public key the call fails, and `info` may be left unfilled.
    if (spki.isEmpty())
        return false;
    info->subject =
        distinguishedName(certificate.subjectInfoAttributes(),
                          [&](const QByteArray &a) { return certificate.subjectInfo(a); });
    info->issuer = distinguishedName(certificate.issuerInfoAttributes(), [&](const QByteArray &a) {
        return certificate.issuerInfo(a);
    });
    info->validFrom = certificate.effectiveDate();
    info->validUntil = certificate.expiryDate();
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    // The certificate digest as colon-separated upper-case hex pairs.
    info->sha256Fingerprint = QString::fromLatin1(digest.toHex(':').toUpper());
    trusted->sha256Fingerprint = info->sha256Fingerprint;
    // The pin hashes the public key alone, not the whole certificate, and uses padded base64.
    trusted->pin =
        "sha256//" + QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64();
    return true;
}

} // namespace HostTrust
