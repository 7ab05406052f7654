// Quarnetix: an editor for files on FTP, SFTP and FTPS servers.

#include "app/commandline.h"
#include "app/startup.h"

#include <cstdio>
#include <QApplication>
#include <QByteArrayList>
#include <vector>

int main(int argc, char *argv[])
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    // Before the application object: --help and --version need no display.
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n", commandLine.message.toLocal8Bit().constData());
        return CommandLine::UsageError;
    case CommandLine::Action::Run:
        break;
    }
    if (!commandLine.unreadable.isEmpty()) {
        const QString text = commandLine.unreadableText().replace(QStringLiteral("\n"),
                                                                  QStringLiteral("\nquarnetix: "));
        std::fprintf(stderr, "quarnetix: %s\n", text.toUtf8().constData());
    }

    // Qt sees only its own options, so a file named like one of them stays a file.
    QByteArrayList qtArguments{QByteArray(argv[0])};
    for (const QString &argument : commandLine.qtArguments)
        qtArguments << argument.toLocal8Bit();
    std::vector<char *> qtArgv;
    for (QByteArray &argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArguments.size());

    QApplication app(qtArgc, qtArgv.data());
    StartUp::initApplication();
    return StartUp::exec(QStringList{QApplication::applicationFilePath()} + commandLine.files,
                         commandLine.unreadableText());
}
