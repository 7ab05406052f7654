#include "ftp/localsink.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace {

constexpr QIODevice::OpenMode kWrite = QIODevice::WriteOnly | QIODevice::Unbuffered;

} // namespace

LocalSink::LocalSink(const QString &path)
    : m_path(path)
{}

LocalSink::~LocalSink()
{
    if (m_fresh)
        discard();
}

QFileDevice *LocalSink::device() const
{
    if (m_save)
        return m_save.get();
    return m_fresh ? m_fresh.get() : m_plain.get();
}

bool LocalSink::open()
{
    const QFileInfo info(m_path);
    QFileDevice *file = nullptr;
    if (info.exists() && !info.isFile()) {
        m_plain = std::make_unique<QFile>(m_path);
        file = m_plain.get();
    } else if (!info.exists() && !info.isSymLink() && openFresh()) {
        return QIODevice::open(kWrite);
    } else {
        m_save = std::make_unique<QSaveFile>(m_path);
        file = m_save.get();
    }
    errno = 0;
    if (!file->open(kWrite)) {
        m_errno = errno ? errno : EACCES;
        setErrorString(file->errorString());
        return false;
    }
    return QIODevice::open(kWrite);
}

// A new file gets a temporary name of its own beside the final one. Any failure here leaves
// the work to QSaveFile, which then reports it.
bool LocalSink::openFresh()
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = m_path + QStringLiteral(".part") +
                             QString::number(QRandomGenerator::global()->generate(), 36);
        auto file = std::make_unique<QFile>(name);
        errno = 0;
        if (file->open(kWrite | QIODevice::NewOnly)) {
            m_fresh = std::move(file);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

qint64 LocalSink::writeData(const char *data, qint64 size)
{
    QFileDevice *file = device();
    errno = 0;
    const qint64 written = file->write(data, size);
    if (written != size) {
        m_errno = errno ? errno : EIO;
        setErrorString(file->errorString());
        return -1;
    }
    return written;
}

bool LocalSink::commitFresh()
{
    const QString temporary = m_fresh->fileName();
    errno = 0;
    bool ok = m_fresh->flush();
    m_fresh->close();
    ok = ok && m_fresh->error() == QFileDevice::NoError;
    // Fails rather than replaces when a file of that name turned up meanwhile.
    if (ok && !m_fresh->rename(m_path))
        ok = false;
    if (!ok) {
        m_errno = errno ? errno : EIO;
        setErrorString(m_fresh->errorString());
        QFile::remove(temporary);
    }
    m_fresh.reset();
    return ok;
}

bool LocalSink::commit()
{
    errno = 0;
    bool ok = false;
    if (m_fresh) {
        ok = commitFresh();
    } else if (m_save) {
        ok = m_save->commit();
        if (!ok)
            setErrorString(m_save->errorString());
    } else if (m_plain) {
        ok = m_plain->flush();
        if (!ok)
            setErrorString(m_plain->errorString());
        m_plain->close();
    }
    if (!ok && !m_errno)
        m_errno = errno ? errno : EIO;
    QIODevice::close();
    return ok;
}

void LocalSink::discard()
{
    if (m_save)
        m_save->cancelWriting();
    if (m_fresh) {
        m_fresh->close();
        m_fresh->remove();
    }
    m_save.reset();
    m_fresh.reset();
    m_plain.reset();
    QIODevice::close();
}
