#include "common/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TstTempFolder : public QObject
{
    Q_OBJECT

private:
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
            TempFolder folder;
            QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
            path = folder.path();
            QCOMPARE(mode(path), 0700);
            QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("quarnetix-")));
            QCOMPARE(folder.filePath("quarnetix.tmp"), path + "/quarnetix.tmp");

            QVERIFY(QDir(path).mkpath("host/www"));
            QFile copy(folder.filePath("host/www/index.html"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            QVERIFY(copy.write("<html>") == 6);
            copy.close();

            TempFolder second;
            QVERIFY(second.isValid());
            QVERIFY(second.path() != path);
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void placedUnderRuntimeDirWhenUsable()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());

        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        TempFolder inRuntime;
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

    void explicitBaseThatCannotHoldFolders()
    {
        QTemporaryDir base;
        QFile blocker(base.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TempFolder folder(blocker.fileName());
        QVERIFY(!folder.isValid());
        QVERIFY(!folder.errorString().isEmpty());
        QCOMPARE(folder.path(), QString());
        QCOMPARE(folder.filePath("x"), QString());
    }
};

QTEST_GUILESS_MAIN(TstTempFolder)
#include "tst_tempfolder.moc"
