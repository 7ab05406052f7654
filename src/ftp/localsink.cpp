#include "ftp/localsink.h"

#include <QFileInfo>

#include <cerrno>

LocalSink::LocalSink(const QString &path)
    : m_path(path)
{}

bool LocalSink::open()
{
    const QFileInfo info(m_path);
    QFileDevice *file = nullptr;
    if (info.exists() && !info.isFile()) {
        m_plain = std::make_unique<QFile>(m_path);
        file = m_plain.get();
    } else {
        m_save = std::make_unique<QSaveFile>(m_path);
        file = m_save.get();
    }
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) {
        m_errno = errno ? errno : EACCES;
        setErrorString(file->errorString());
        return false;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 LocalSink::writeData(const char *data, qint64 size)
{
    QFileDevice *file = m_save ? static_cast<QFileDevice *>(m_save.get()) : m_plain.get();
    errno = 0;
    const qint64 written = file->write(data, size);
    if (written != size) {
        m_errno = errno ? errno : EIO;
        setErrorString(file->errorString());
        return -1;
    }
    return written;
}

bool LocalSink::commit()
{
    errno = 0;
    bool ok = false;
    if (m_save) {
        ok = m_save->commit();
        if (!ok)
            setErrorString(m_save->errorString());
    } else if (m_plain) {
        ok = m_plain->flush();
        if (!ok)
            setErrorString(m_plain->errorString());
        m_plain->close();
    }
    if (!ok)
        m_errno = errno ? errno : EIO;
    QIODevice::close();
    return ok;
}

void LocalSink::discard()
{
    if (m_save)
        m_save->cancelWriting();
    m_save.reset();
    m_plain.reset();
    QIODevice::close();
}
