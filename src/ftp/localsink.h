#pragma once
// The local file a download writes. It is written to a new file beside its final name, made
// exclusively and without following links, and renamed into place (rename(2), never a copy)
// only when the download completed: a failed download leaves no partial file and an earlier
// file intact, and a link planted at either name is never written through. Replacing an
// existing file syncs the new one to disk first, so a crash cannot cost the earlier copy, and
// keeps its permission bits.
//
// A target that is not a regular file (a link, a pipe, a device) is refused with
// refusedSpecial() unless the caller allows it, because the user confirmed. Then a link is
// followed to its file, and a pipe or device is written in place without blocking: a pipe
// nobody reads fails at once, and a stalled reader lets `aborted` end the write. Keeps the
// errno of a failed step.

#include <QIODevice>
#include <QString>

#include <functional>

class LocalSink : public QIODevice
{
public:
    enum class Target { RegularOnly, AllowSpecial };

    explicit LocalSink(const QString &path, Target target = Target::RegularOnly,
                       std::function<bool()> aborted = {});
    ~LocalSink() override;

    bool open();   // errorString() and lastErrno() tell why not
    bool commit(); // false: the file could not be completed (see lastErrno())
    void discard();
    int lastErrno() const { return m_errno; }
    // open() found a link, pipe or device at the path and was not allowed to use it.
    bool refusedSpecial() const { return m_refusedSpecial; }
    QString path() const { return m_path; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool openRegular(const QString &target, bool replacing, int mode);
    bool openInPlace(const QString &target);
    bool fail(int error);
    bool waitWritable();

    QString m_path;
    Target m_target;
    std::function<bool()> m_aborted;
    QString m_final;     // the name the file gets (the link's file when a link was allowed)
    QString m_temporary; // empty when written in place
    bool m_replacing = false;
    int m_fd = -1;
    int m_errno = 0;
    bool m_refusedSpecial = false;
};
