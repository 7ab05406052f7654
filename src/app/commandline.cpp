#include "app/commandline.h"

#include "ftp/serveraddress.h"
#include "tools/rsfileversion.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Qt's own options that take the next argument as their value ...
const QStringList QtValueOptions = {
    QStringLiteral("style"),           QStringLiteral("stylesheet"),
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("geometry")};
// ... that stand alone ...
const QStringList QtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount")};
// ... and that carry their value after "=".
const QStringList QtAssignedOptions = {QStringLiteral("style"), QStringLiteral("stylesheet"),
                                       QStringLiteral("qmljsdebugger")};

const QString Hint = QStringLiteral("Try 'quarnetix --help' for more information.");

CommandLine usageError(const QString &what)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    // Example: with what = "unknown option '-x'", the message is two lines: the program's prefix
    // followed by that text, then Hint.
    result.message = QStringLiteral("quarnetix: %1\n%2").arg(what, Hint);
    return result;
}

// "-name" or "--name" without its dashes; empty for anything else.
QString optionName(const QString &argument)
{
    // The double-dash test must come first, since "--x" also starts with one dash; "--" alone
    // yields an empty name, which parseArguments reads as the end of the options.
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(u'-'))
        return argument.mid(1);
    return QString();
}

// An argument that names a URL rather than a path: a scheme followed by "://".
bool looksLikeUrl(const QString &argument)
{
    // The pattern is a letter, then letters, digits, '+', '.' or '-', then "://"; a relative or
    // absolute path without "://" does not match.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

// The local path of a file argument; empty with `error` set for a URL that is not local.
QString localPath(const QString &argument, QString &error)
{
    // An argument without a scheme is returned as given, with no check that the file exists.
    if (!looksLikeUrl(argument))
        return argument;
    QUrl url(argument);
    // "file://localhost/x" is this machine's "/x"; any other host is somebody else's.
    if (url.host() == QLatin1String("localhost"))
        url.setHost(QString());
    if (url.isValid() && url.isLocalFile() && url.host().isEmpty() && !url.path().isEmpty())
        return url.toLocalFile();
    // A server's address stays as it is: the window connects to it.
    if (CommandLine::isServerAddress(argument)) {
        QString why;
        // The address must also parse; if it does not, the parser's reason goes into the message.
        if (ServerAddress::parse(argument, &why))
            return argument;
        error = QStringLiteral("cannot open '%1': %2").arg(argument, why);
        return QString();
    }
    error = QStringLiteral("cannot open '%1': only local files, file:// URLs and sftp://, ftp:// "
                           "or ftps:// addresses can be opened")
                .arg(argument);
    return QString();
}

} // namespace

bool CommandLine::isServerAddress(const QString &argument)
{
    static const QRegularExpression scheme(QStringLiteral("^(s?ftp|ftps)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(argument).hasMatch();
}

CommandLine CommandLine::parse(const QByteArrayList &arguments)
{
    QStringList texts;
    QList<bool> broken;
    for (const QByteArray &argument : arguments) {
        // A new stateless decoder for each argument keeps a bad sequence in one argument from
        // affecting the next, so hasError tells whether this argument alone failed.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        texts << utf8.decode(argument);
        broken << utf8.hasError();
    }
    return parseArguments(texts, broken);
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    // Strings are already text, so no argument is marked unreadable.
    return parseArguments(arguments, QList<bool>(arguments.size(), false));
}

QString CommandLine::unreadableText() const
{
    QStringList lines;
    for (const QString &name : unreadable)
        lines << QStringLiteral("cannot open '%1': its name is not UTF-8 text").arg(name);
    return lines.join(u'\n');
}

CommandLine CommandLine::parseArguments(const QStringList &arguments, const QList<bool> &notUtf8)
{
    CommandLine result;
    // Once "--" has been seen, every later argument, even "-x" or another "--", is taken as a
    // file.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString name =
            optionsEnded || argument == QLatin1String("-") ? QString() : optionName(argument);
        if (name.isEmpty() && !optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (name.isEmpty()) {
            if (argument.isEmpty())
                continue;
            // value(i) reads false past the end of the list. Undecodable names are kept aside
            // without going through localPath.
            if (notUtf8.value(i)) {
                result.unreadable << argument;
                continue;
            }
            QString error;
            const QString path = localPath(argument, error);
            // The first bad file argument aborts the whole parse, and the files collected so far
            // are lost with the partial result.
            if (!error.isEmpty())
                return usageError(error);
            result.files << path;
            continue;
        }
        // Help and version return at once, so later arguments are never checked: "--help --bogus"
        // still shows the help.
        if (name == QLatin1String("help") || name == QLatin1String("h")) {
            result.action = Action::Help;
            return result;
        }
        if (name == QLatin1String("version") || name == QLatin1String("v")) {
            result.action = Action::Version;
            return result;
        }
        if (QtFlags.contains(name)) {
            result.qtArguments << argument;
            continue;
        }
        if (QtValueOptions.contains(name)) {
            // An option that takes a value adds both itself and the next argument, then skips past
            // that value; such an option given as the last argument is a usage error.
            if (i + 1 >= arguments.size())
                return usageError(QStringLiteral("option '%1' needs a value").arg(argument));
            result.qtArguments << argument << arguments[i + 1];
            ++i;
            continue;
        }
        // Example: the name "style=x" has '=' at index 5 and "style" is listed, so the argument is
        // kept whole; "-=x" has '=' at 0 and is rejected as unknown.
        const qsizetype equals = name.indexOf(u'=');
        if (equals > 0 && QtAssignedOptions.contains(name.left(equals))) {
            result.qtArguments << argument;
            continue;
        }
        return usageError(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return result;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: quarnetix [OPTION]... [FILE]...\n"
        "Edit files on FTP, SFTP and FTPS servers.\n"
        "\n"
        "Opens each FILE (a local path or a file:// URL) in an editor tab. A server\n"
        "address (sftp://user@host:port/folder, ftp://..., ftps://...) connects to the\n"
        "server and lists the folder. When Quarnetix is already running, the files and\n"
        "addresses open in its window.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "  --             treat every later argument as a file name\n"
        "\n"
        "Qt's own options (-platform, -style, -session, -display, ...) are passed on to Qt.\n");
}

QString CommandLine::versionText()
{
    // The version line uses VersionText after ReadCompiledIn has filled it.
    TrsFileVersion version;
    version.ReadCompiledIn();
    return QStringLiteral("Quarnetix %1\n").arg(version.VersionText);
}
