#pragma once
// The local file a download writes. A regular file is replaced only when the download completed
// (written beside it and renamed over it), so a failed download leaves the old file intact;
// anything else (a device, a pipe) is written in place. Keeps the errno of a failed write.

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

class LocalSink : public QIODevice
{
public:
    explicit LocalSink(const QString &path);

    bool open();   // errorString() and error() tell why not
    bool commit(); // false: the file could not be completed (see lastErrno())
    void discard();
    int lastErrno() const { return m_errno; }
    QString path() const { return m_path; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_plain;
    int m_errno = 0;
};
