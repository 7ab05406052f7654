#pragma once
// CommandLine: the program's arguments as a desktop program reads them. Parsed before any
// application object exists, so --help, --version and usage errors answer on the console
// without a display.
//
// Files are local paths or file:// URLs (a desktop may hand either); "--" ends the options
// and a lone "-" is a file name. Qt's own options (-platform, -style, -session, ...) are kept
// aside for QApplication, which the session manager relies on when it restarts the program.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

struct CommandLine
{
    enum class Action { Run, Help, Version, Error };

    // Exit code of a usage error; --help and --version end with 0.
    static constexpr int UsageError = 2;

    Action action = Action::Run;
    // The files to open, in the order given; file:// URLs already turned into local paths,
    // server addresses (sftp://, ftp://, ftps://) kept as given.
    QStringList files;
    // Qt's own options with their values, for QApplication (without the program name).
    QStringList qtArguments;
    // For Error: what went wrong, one line, ending with the hint to --help.
    QString message;
    // File names that are not UTF-8: the program cannot address them, so they are named
    // back to the user (undecodable bytes shown as U+FFFD) instead of being opened.
    QStringList unreadable;

    // `arguments` without the program name.
    static CommandLine parse(const QStringList &arguments);
    // The same from the bytes the system handed over (argv without the program name).
    static CommandLine parse(const QByteArrayList &arguments);

    // One line per unreadable name, for the console and the window; empty when all are fine.
    QString unreadableText() const;

    // "sftp://...", "ftp://..." or "ftps://...": a server for the window to connect to.
    static bool isServerAddress(const QString &argument);

    static QString helpText();
    // "Quarnetix <long version> (build <n>)".
    static QString versionText();

private:
    static CommandLine parseArguments(const QStringList &arguments, const QList<bool> &notUtf8);
};
