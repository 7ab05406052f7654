#pragma once
// The local file a download writes. It is written beside its final name and renamed into place
// only when the download completed, so a failed download leaves no partial file and an earlier
// file intact. Replacing an existing file also syncs the new one to disk first (QSaveFile), so
// a crash cannot cost the earlier copy; a new file skips that wait. Anything that is not a
// regular file (a device, a pipe) is written in place. Keeps the errno of a failed write.

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

class LocalSink : public QIODevice
{
public:
    explicit LocalSink(const QString &path);
    ~LocalSink() override;

    bool open();   // errorString() and error() tell why not
    bool commit(); // false: the file could not be completed (see lastErrno())
    void discard();
    int lastErrno() const { return m_errno; }
    QString path() const { return m_path; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool openFresh();
    bool commitFresh();
    QFileDevice *device() const;

    QString m_path;
    std::unique_ptr<QSaveFile> m_save; // replaces an existing file
    std::unique_ptr<QFile> m_fresh;    // a new file, under a temporary name beside it
    std::unique_ptr<QFile> m_plain;    // not a regular file: written in place
    int m_errno = 0;
};
