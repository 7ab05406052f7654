/*
 * Downloads an installer through HttpsFetch, hashing each chunk and writing it to a temporary file
 * as it arrives, then verifies the hash and renames the file. start checks the checksum and the
 * folder, opens the temporary file and starts the fetch. fetched compares the digests and calls
 * keep. Every failure goes through fail, which stores the reason, deletes the partial file and
 * emits finished(false). A start made while a fetch is running is ignored.
 */
#include "tools/installerdownload.h"

#include "tools/httpsfetch.h"
#include "tools/updatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

InstallerDownload::InstallerDownload(QNetworkAccessManager &network, const QSslConfiguration &tls,
                                     QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_tls(tls)
{}

InstallerDownload::~InstallerDownload() = default; // the partial file removes itself

QString InstallerDownload::defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // writableLocation returns an empty string when it cannot determine the folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

bool InstallerDownload::running() const
{
    // m_fetch is null before the first start and after each fetched.
    return m_fetch && m_fetch->running();
}

void InstallerDownload::start(const QUrl &installer, const QString &folder)
{
    if (running())
        return;
    m_file.clear();
    m_error.clear();
    // Reset so the digest covers only this download's bytes.
    m_hash.reset();
    m_expected = UpdateFile::InstallerChecksum(installer);
    m_name = UpdateFile::DownloadName(installer);
    m_folder = folder;
    // Checked before any folder or file is created, so nothing is fetched or written.
    if (m_expected.isEmpty())
        return fail(tr("The update information names no SHA-256 checksum for the installer."));
    if (!QDir().mkpath(folder))
        return fail(tr("Cannot create the folder %1.").arg(folder));
    m_part = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QStringLiteral(".quarnetix-update-XXXXXX.part")));
    if (!m_part->open())
        return fail(m_part->errorString());

    m_fetch = std::make_unique<HttpsFetch>(m_network, m_tls);
    connect(m_fetch.get(), &HttpsFetch::progress, this, [this](qint64 received, qint64 total) {
        const int percent = UpdateFile::ProgressPercent(received, total);
        // Negative results are not emitted.
        if (percent >= 0)
            emit progress(percent);
    });
    connect(m_fetch.get(), &HttpsFetch::finished, this, &InstallerDownload::fetched);
    const bool started = m_fetch->start(installer, [this](QByteArrayView chunk) {
        m_hash.addData(chunk);
        // A short write returns false, which makes the fetch stop as refused, so a full disk ends
        // the download as failed.
        return m_part->write(chunk.data(), chunk.size()) == chunk.size();
    });
    if (!started)
        return fail(tr("The installer's address is not an https address."));
    // Zero is sent at once so progress shows before the first byte arrives.
    emit progress(0);
}

void InstallerDownload::cancel()
{
    if (running())
        m_fetch->cancel();
}

void InstallerDownload::fetched(bool ok)
{
    // Copied first, because the fetch object is about to be handed off for deletion.
    const QString why = m_fetch->errorString();
    m_fetch.release()->deleteLater(); // we are inside its signal
    if (!ok)
        return fail(why);
    // result() gives the raw digest bytes, so the comparison holds only when m_expected holds raw
    // bytes too.
    if (m_hash.result() != m_expected)
        return fail(tr("The installer's SHA-256 checksum does not match."));
    if (!m_part->flush() || !keep(m_folder))
        return fail(tr("Cannot save the installer in %1.").arg(m_folder));
    emit finished(true);
}

// Renames the verified partial file to its name, or to name-2, name-3 ... when a file of
// that name is there already: a file the user keeps there is never replaced.
bool InstallerDownload::keep(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfo info(m_name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = info.suffix().isEmpty() ? m_name : info.completeBaseName();
    m_part->close();
    // The first try uses the plain name. For "setup.exe" the later tries are "setup-2.exe",
    // "setup-3.exe" and so on. A name with no suffix, such as "setup", gives "setup-2". The loop
    // gives up after 999 tries.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? m_name : base + u'-' + QString::number(n) + suffix;
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        if (m_part->rename(target)) {
            // Auto-remove is turned off before reset, or the object would delete the file under
            // its new name when it is destroyed.
            m_part->setAutoRemove(false);
            m_file = target;
            m_part.reset();
            return true;
        }
    }
    return false;
}

void InstallerDownload::fail(const QString &why)
{
    m_error = why;
    // Auto-remove is still on here, so destroying the object deletes the partial file.
    m_part.reset(); // removes what was written
    emit finished(false);
}
