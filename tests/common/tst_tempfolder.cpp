/*
 * Checks the temporary and private folders the program keeps on disk. TempFolder is expected to
 * make a 0700 folder whose name starts with quarnetix-, under XDG_RUNTIME_DIR when that folder
 * exists and under the system temp path otherwise, and to delete it with its nested contents when
 * the object is destroyed. RemoveStale is driven with planted folders and with a forked process
 * that is killed, to show which leftovers it deletes; its return value counts the folders it
 * deleted. PrivateFolder is checked for picking a private runtime folder, tightening or refusing
 * its own folder, and turning core dumps off.
 */
#include "common/tempfolder.h"

#include "common/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TstTempFolder : public QObject
{
    Q_OBJECT

private:
    // Returns the permission bits, including setuid, setgid and sticky through the 07777 mask, or
    // -1 when stat fails, so a missing path never compares equal to 0700.
    static int mode(const QString &path)
    {
        struct stat st
        {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    void privateFolderRemovedWithItsContents()
    {
        QString path;
        {
            // The inner block makes the destructor run before the existence check after the block.
            TempFolder folder;
            QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
            path = folder.path();
            QCOMPARE(mode(path), 0700);
            QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("quarnetix-")));
            QCOMPARE(folder.filePath("quarnetix.tmp"), path + "/quarnetix.tmp");

            QVERIFY(QDir(path).mkpath("host/www"));
            QFile copy(folder.filePath("host/www/index.html"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            // write returns the byte count, and "<html>" is 6 bytes, so a short write fails here.
            QVERIFY(copy.write("<html>") == 6);
            copy.close();

            // A second folder made while the first still exists must get its own path.
            TempFolder second;
            QVERIFY(second.isValid());
            QVERIFY(second.path() != path);
        }
        // The folder is gone even though it held host/www/index.html, so the removal is recursive.
        QVERIFY(!QFileInfo::exists(path));
    }

    void placedUnderRuntimeDirWhenUsable()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv gives an empty value both when the variable is unset and when it is set but
        // empty, so wasSet decides whether to restore or unset it at the end.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());

        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        TempFolder inRuntime;
        // absolutePath of the folder is its parent, so the folder sits directly inside the runtime
        // dir.
        QCOMPARE(QFileInfo(inRuntime.path()).absolutePath(), runtime.path());

        // A runtime dir that does not exist must not stop the program from starting.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.filePath("gone")));
        TempFolder fallback;
        QVERIFY(fallback.isValid());
        QCOMPARE(QFileInfo(fallback.path()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        QCOMPARE(mode(fallback.path()), 0700);

        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Only folders of killed runs go: ours, private, with an owner file nobody holds.
    void staleFoldersOfKilledRunsRemoved()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Each planted folder gets a nested file and owner-only 0700 permissions, matching the
        // "private" condition above, and optionally an owner file with arbitrary content.
        const auto plant = [&](const QString &name, bool ownerFile) {
            const QString folder = base.filePath(name);
            QVERIFY(QDir().mkpath(folder + "/host/www"));
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
            QFile copy(folder + "/host/www/index.html");
            QVERIFY(copy.open(QIODevice::WriteOnly));
            if (ownerFile) {
                QFile owner(folder + "/" + TempFolder::OwnerFileName());
                QVERIFY(owner.open(QIODevice::WriteOnly));
                owner.write("999999\n");
            }
        };
        plant("quarnetix-killed", true);
        plant("quarnetix-oldbuild", false); // no owner file: cannot tell, left alone
        plant("other-killed", true);        // not our name
        // A link with our prefix points at an outside folder; the keep file must survive, so
        // cleanup does not follow the link into its target.
        QTemporaryDir outside;
        QFile keep(outside.filePath("keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QVERIFY(QFile::link(outside.path(), base.filePath("quarnetix-link")));

        // Passing a base makes construction clean that base, since the checks below run right
        // after it.
        TempFolder running(base.path());
        QVERIFY(running.isValid());
        // The running folder carries its own owner file, which is what keeps a later RemoveStale
        // away from it.
        QVERIFY(QFileInfo::exists(running.filePath(TempFolder::OwnerFileName())));
        QVERIFY(!QFileInfo::exists(base.filePath("quarnetix-killed")));
        QVERIFY(QFileInfo::exists(base.filePath("quarnetix-oldbuild/host/www/index.html")));
        QVERIFY(QFileInfo::exists(base.filePath("other-killed/host/www/index.html")));
        QVERIFY(QFileInfo::exists(outside.filePath("keep")));

        // Another start while this one runs leaves its folder alone.
        QCOMPARE(TempFolder::RemoveStale(base.path()), 0);
        QVERIFY(QFileInfo::exists(running.path()));
    }

    // A run that is killed keeps its folder only while it lives.
    void folderOfKilledProcessRemovedAfterDeath()
    {
        QTemporaryDir base;
        // The pipe carries the child's folder path back; fork puts the owner in a separate process
        // that can be killed without running any destructor.
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            TempFolder folder(base.path());
            // The path is sent as encoded bytes plus a newline, which is the terminator the parent
            // reads up to.
            const QByteArray path = QFile::encodeName(folder.path()) + '\n';
            if (::write(pipeFds[1], path.constData(), size_t(path.size())) < 0)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        QByteArray path;
        char c = 0;
        // Reads one byte at a time until the newline, or until EOF if the child dies before
        // writing, because the parent closed its write end first.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            path += c;
        ::close(pipeFds[0]);
        QVERIFY(!path.isEmpty());
        // While the child lives, its folder is not stale, so nothing is removed.
        QCOMPARE(TempFolder::RemoveStale(base.path()), 0);
        QVERIFY(QFileInfo::exists(QFile::decodeName(path)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // After SIGKILL and waitpid the child is dead and reaped; base holds only its folder, so
        // exactly one is removed.
        QCOMPARE(TempFolder::RemoveStale(base.path()), 1);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(path)));
    }

    // The runtime folder of the instance guard: the desktop's when it is private, else one
    // of our own that we made private; never a shared folder.
    void runtimeFolderIsPrivate()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        QTemporaryDir cache;
        // Pointing XDG_CACHE_HOME at a temporary dir keeps the fallback folder out of the user's
        // real cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // At exactly 0700 the desktop's runtime dir counts as private and is returned as is.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QCOMPARE(PrivateFolder::runtime(), runtime.path());

        // Adding read and search for others makes it shared, so runtime() switches to a folder of
        // its own directly inside the cache dir.
        QFile::setPermissions(runtime.path(), QFile::permissions(runtime.path()) |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther);
        const QString own = PrivateFolder::runtime();
        QVERIFY(!own.isEmpty());
        QCOMPARE(QFileInfo(own).absolutePath(), cache.path());
        QCOMPARE(mode(own), 0700);
        QVERIFY(PrivateFolder::isPrivate(own));

        // Loosened by someone: tightened again; a link in its place is refused.
        QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::ReadOther);
        QCOMPARE(PrivateFolder::runtime(), own);
        QCOMPARE(mode(own), 0700);
        QVERIFY(QDir(own).removeRecursively());
        QVERIFY(QFile::link(runtime.path(), own));
        // Once a symlink replaces the own folder, runtime() returns an empty string rather than
        // following it.
        QCOMPARE(PrivateFolder::runtime(), QString());
        // QFile::remove on the link deletes the link itself, not the runtime dir it points at.
        QFile::remove(own);
        qputenv("XDG_RUNTIME_DIR", saved);
        qputenv("XDG_CACHE_HOME", savedCache);
    }

    void coreDumpsOff()
    {
        // This change holds for the rest of the test process.
        PrivateFolder::disableCoreDumps();
        struct rlimit limit
        {};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        // The soft and the hard limit are both 0; an unprivileged process cannot raise a hard
        // limit again.
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(limit.rlim_max, rlim_t(0));
        // PR_GET_DUMPABLE returning 0 means the process is marked not dumpable.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }

    void explicitBaseThatCannotHoldFolders()
    {
        QTemporaryDir base;
        QFile blocker(base.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The base is a regular file, so no folder can be created beneath it.
        TempFolder folder(blocker.fileName());
        QVERIFY(!folder.isValid());
        QVERIFY(!folder.errorString().isEmpty());
        // A failed folder gives empty strings for path and filePath, not paths inside the base.
        QCOMPARE(folder.path(), QString());
        QCOMPARE(folder.filePath("x"), QString());
    }
};

// QTEST_GUILESS_MAIN runs under QCoreApplication, which is all these tests need because they use
// no widgets.
QTEST_GUILESS_MAIN(TstTempFolder)
#include "tst_tempfolder.moc"
