#pragma once
// Files that remember trusted peers: the OpenSSH known-hosts file for SFTP host keys and a
// small trust file of FTPS certificates the user accepted (host, fingerprint, public-key pin).

#include "ftp/ftptypes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace HostTrust {

// The store the sessions use: `configured` when set, else `name` in the application data
// folder (a file an earlier version kept in the folder below it is moved there first).
QString storeFile(const QString &configured, const char *name);

// "SHA256:" + unpadded base64 of the SHA-256 of an SSH public-key blob, as OpenSSH prints it.
QString sshFingerprint(const QByteArray &keyBlob);

// The key type named at the start of an SSH public-key blob ("ssh-ed25519", ...).
QString sshKeyType(const QByteArray &keyBlob);

// The host field of a known-hosts line: "host" on port 22, "[host]:port" otherwise.
QByteArray knownHostsName(const QString &host, int port);

// What a known-hosts file says about this key for host:port. Hashed host names, patterns and
// "@revoked" lines are understood ("@cert-authority" lines are skipped); lines that cannot be
// read are skipped. A revoked key is Revoked whatever other lines say.
enum class KnownKey { Missing, Match, Mismatch, Revoked };
KnownKey checkHostKey(const QString &file, const QString &host, int port,
                      const QByteArray &keyBlob);

// The keys on record for host:port, as SSH public-key blobs, in file order (marked lines left
// out).
QByteArrayList recordedHostKeys(const QString &file, const QString &host, int port);

// Replaces every entry for host:port in the known-hosts file by one with this key.
bool rememberHostKey(const QString &file, const QString &host, int port, const QByteArray &keyBlob,
                     QString *error);

// Removes every entry for host:port (the user's "forget" of an earlier trust decision).
// `removed` says whether there was one; false with `error` set when the file cannot be
// written.
bool forgetHostKey(const QString &file, const QString &host, int port, bool *removed,
                   QString *error);

// A certificate the user trusted: its fingerprint and the libcurl pin of its public key.
struct TrustedCertificate
{
    QString sha256Fingerprint;
    QByteArray pin; // "sha256//" + base64 of the SHA-256 of the SubjectPublicKeyInfo
    bool isValid() const { return !pin.isEmpty(); }
};

TrustedCertificate findCertificate(const QString &file, const QString &host, int port);
bool rememberCertificate(const QString &file, const QString &host, int port,
                         const TrustedCertificate &trusted, QString *error);

bool forgetCertificate(const QString &file, const QString &host, int port, bool *removed,
                       QString *error);

// Reads a PEM certificate into the question shown to the user and the pin to trust it by.
bool describeCertificate(const QByteArray &pem, CertificateInfo *info, TrustedCertificate *trusted);

} // namespace HostTrust
