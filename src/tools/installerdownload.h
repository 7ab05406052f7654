#pragma once
// InstallerDownload: fetches the installer named in the update file into the user's download
// folder and keeps it only when its SHA-256 is the one the update file gave. The bytes go to
// a hidden partial file in that folder while they are hashed; only a matching file is renamed
// to its final name (never over an existing file). A missing checksum fetches nothing; a
// wrong one, a failed or a cancelled download leave nothing behind.

#include <memory>
#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

class HttpsFetch;
class QNetworkAccessManager;
class QTemporaryFile;

class InstallerDownload : public QObject
{
    Q_OBJECT
public:
    // `network` must outlive the download.
    InstallerDownload(QNetworkAccessManager &network, const QSslConfiguration &tls,
                      QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Starts fetching `installer` into `folder` (created when missing). Reports through
    // finished(), also when it cannot start (finished(false) then comes at once).
    void start(const QUrl &installer, const QString &folder);
    void cancel();
    bool running() const;

    // After finished(true): the verified package.
    QString file() const { return m_file; }
    // After finished(false): why, for logs and tests.
    QString errorString() const { return m_error; }

    // The default folder: the user's download folder.
    static QString defaultFolder();

signals:
    void progress(int percent);
    void finished(bool ok);

private:
    void fetched(bool ok);
    void fail(const QString &why);
    bool keep(const QString &folder);

    QNetworkAccessManager &m_network;
    QSslConfiguration m_tls;
    std::unique_ptr<HttpsFetch> m_fetch;
    std::unique_ptr<QTemporaryFile> m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_expected;
    QString m_name;
    QString m_folder;
    QString m_file;
    QString m_error;
};
