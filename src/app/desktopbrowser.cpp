/*
 * Finds the desktop's program for https addresses and opens a URL with it. handlerId asks the gio
 * tool and takes the first reported id that desktopFile finds as a desktop file in the XDG
 * application folders. open resolves that id to a file path and starts "gio launch" with it,
 * detached. Any failure returns false and, when asked, a translated reason.
 */
#include "app/desktopbrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace DesktopBrowser {

namespace {

const QString SchemeType = QStringLiteral("x-scheme-handler/https");

QString tr(const char *text)
{
    return QCoreApplication::translate("DesktopBrowser", text);
}

// The folders desktop files live in, the user's first, as the XDG base directories name them.
QStringList applicationFolders()
{
    // Unset or empty variables fall back to the XDG defaults. The user's folder comes first, so a
    // desktop file there is found before a system one of the same name.
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{home + QStringLiteral("/applications")};
    // Empty entries, as in "a::b", are dropped.
    for (const QString &dir : system.split(u':', Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

} // namespace

QString handlerId()
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return {};
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // the report's English form
    process.setProcessEnvironment(env);
    process.start(gio, {QStringLiteral("mime"), SchemeType});
    // Waits at most five seconds; a timeout or a nonzero exit gives an empty id.
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        process.kill();
        return {};
    }
    // "Default application for 'x-scheme-handler/https': firefox-esr.desktop", else the
    // first of "Registered applications:".
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n');
    bool registered = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Default application for "))) {
            // Takes the text after the last ": ", so any earlier colon on the line does not cut
            // the id.
            const QString id = line.mid(line.lastIndexOf(QLatin1String(": ")) + 2).trimmed();
            if (!desktopFile(id).isEmpty())
                return id;
        } else if (line.startsWith(QLatin1String("Registered applications:"))) {
            // Tab-indented lines after this header are the registered ids; any other line ends the
            // list.
            registered = true;
        } else if (registered && line.startsWith(u'\t')) {
            const QString id = line.trimmed();
            if (!desktopFile(id).isEmpty())
                return id;
        } else {
            registered = false;
        }
    }
    return {};
}

QString desktopFile(const QString &id)
{
    // An id with a slash, or one not ending in ".desktop", is refused, so only plain file names
    // are looked up in each folder.
    if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
        return {};
    for (const QString &folder : applicationFolders()) {
        const QString file = QDir(folder).filePath(id);
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool open(const QUrl &url, QString *problem)
{
    // An empty id from handlerId also gives an empty file here, so both cases end in the same
    // message.
    const QString file = desktopFile(handlerId());
    if (file.isEmpty()) {
        if (problem)
            *problem =
                tr("This desktop names no web browser (no program is set for %1).").arg(SchemeType);
        return false;
    }
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // Local files are passed as paths, other URLs as their full text.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Only a failure to start gio is seen here, not whether the browser later opens the address.
    if (!QProcess::startDetached(gio, {QStringLiteral("launch"), file, address})) {
        if (problem)
            *problem = tr("The web browser could not be started:\n%1").arg(file);
        return false;
    }
    return true;
}

} // namespace DesktopBrowser
