// The command line as a desktop program reads it: options, files and URLs, Qt's own options,
// and the help folder an installed program finds.

#include "app/commandline.h"
#include "app/helpsystem.h"
#include "quarnetix_version.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Registers the enum as a metatype so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the arguments, the expected action, the files and Qt arguments (compared only
    // when the action is Run) and the first line of any error.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("qtArguments");
        QTest::addColumn<QString>("message"); // the first line of an error

        using A = CommandLine::Action;
        const QStringList none;
        // No arguments still runs the program, with no files and no Qt arguments.
        QTest::newRow("nothing") << none << A::Run << none << none << QString();
        QTest::newRow("files in order")
            << QStringList{"b.php", "/srv/a b.html", "../c.css"} << A::Run
            << QStringList{"b.php", "/srv/a b.html", "../c.css"} << none << QString();
        // Empty strings are dropped and the remaining files keep their order.
        QTest::newRow("empty arguments are skipped")
            << QStringList{"", "a.txt", ""} << A::Run << QStringList{"a.txt"} << none << QString();
        QTest::newRow("help") << QStringList{"--help"} << A::Help << none << none << QString();
        // -h asks for help even when it comes after a file name.
        QTest::newRow("-h after a file")
            << QStringList{"a.txt", "-h"} << A::Help << none << none << QString();
        QTest::newRow("version") << QStringList{"--version"} << A::Version << none << none
                                 << QString();
        QTest::newRow("-v") << QStringList{"-v"} << A::Version << none << none << QString();
        QTest::newRow("unknown long option")
            << QStringList{"a.txt", "--frobnicate"} << A::Error << none << none
            << "quarnetix: unknown option '--frobnicate'";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << A::Error << none << none << "quarnetix: unknown option '-x'";
        // An option given a value it does not take is reported as unknown, quoting the whole
        // argument.
        QTest::newRow("an option with a value it does not take")
            << QStringList{"--version=2"} << A::Error << none << none
            << "quarnetix: unknown option '--version=2'";
        // A dash on its own is not an option, so it is kept as a file name.
        QTest::newRow("lone dash is a file")
            << QStringList{"-"} << A::Run << QStringList{"-"} << none << QString();
        // Only the first "--" ends option parsing; everything after it, including a second "--",
        // becomes a file.
        QTest::newRow("after -- everything is a file")
            << QStringList{"--", "--help", "-style", "--"} << A::Run
            << QStringList{"--help", "-style", "--"} << none << QString();
        // File URLs are decoded into local paths: %20 becomes a space, and the host "localhost" is
        // dropped.
        QTest::newRow("file URLs become paths")
            << QStringList{"file:///srv/www/a%20b.php", "file://localhost/etc/x.css"} << A::Run
            << QStringList{"/srv/www/a b.php", "/etc/x.css"} << none << QString();
        // A colon with no "//" after it does not make a URL, so the argument is kept as a path.
        QTest::newRow("a name with a colon is a path")
            << QStringList{"notes:1.txt"} << A::Run << QStringList{"notes:1.txt"} << none
            << QString();
        QTest::newRow("server addresses are kept as given")
            << QStringList{"a.txt", "sftp://web/var/www/index.php", "ftps://anna@[::1]:990/"}
            << A::Run
            << QStringList{"a.txt", "sftp://web/var/www/index.php", "ftps://anna@[::1]:990/"}
            << none << QString();
        // A port outside 1 to 65535 makes the whole command line an error, quoting the address and
        // then the reason.
        QTest::newRow("malformed server address")
            << QStringList{"sftp://web:99999/x.php"} << A::Error << none << none
            << "quarnetix: cannot open 'sftp://web:99999/x.php': The port \"99999\" in "
               "sftp://web:99999/x.php is not a number from 1 to 65535.";
        QTest::newRow("other URL refused")
            << QStringList{"a.txt", "http://host/x.php"} << A::Error << none << none
            << "quarnetix: cannot open 'http://host/x.php': only local files, file:// URLs and "
               "sftp://, ftp:// or ftps:// addresses can be opened";
        // A file URL naming any host other than localhost is refused with the same message as an
        // unsupported scheme.
        QTest::newRow("file URL of another host refused")
            << QStringList{"file://server/share/x.php"} << A::Error << none << none
            << "quarnetix: cannot open 'file://server/share/x.php': only local files, file:// "
               "URLs and sftp://, ftp:// or ftps:// addresses can be opened";
        // Qt's options are moved to qtArguments in their order, with a value given as the next
        // argument or after "=", in single- or double-dash form; only a.txt is left as a file.
        QTest::newRow("Qt's options go to Qt")
            << QStringList{"-platform", "offscreen",         "a.txt",    "--style", "Fusion",
                           "-reverse",  "-stylesheet=x.qss", "-session", "1234_5"}
            << A::Run << QStringList{"a.txt"}
            << QStringList{"-platform", "offscreen",         "--style",  "Fusion",
                           "-reverse",  "-stylesheet=x.qss", "-session", "1234_5"}
            << QString();
        // A Qt option that needs a value but comes last is an error rather than being dropped.
        QTest::newRow("Qt's option without its value")
            << QStringList{"a.txt", "-platform"} << A::Error << none << none
            << "quarnetix: option '-platform' needs a value";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        QFETCH(QStringList, qtArguments);
        QFETCH(QString, message);

        // This overload takes a QStringList; the non-UTF-8 test below uses the QByteArrayList one.
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        if (action == CommandLine::Action::Run) {
            QCOMPARE(line.files, files);
            QCOMPARE(line.qtArguments, qtArguments);
        }
        // An error message is exactly two lines, the cause and then the pointer to --help; every
        // other action must leave the message empty.
        if (action == CommandLine::Action::Error) {
            const QStringList lines = line.message.split(u'\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], message);
            QCOMPARE(lines[1], QStringLiteral("Try 'quarnetix --help' for more information."));
        } else {
            QVERIFY(line.message.isEmpty());
        }
    }

    // The system hands over bytes: UTF-8 names are files, others are named back as unreadable
    // (never silently dropped), whatever their position.
    void namesThatAreNotUtf8()
    {
        // Two names here are not valid UTF-8; one comes after "--", and it must still be listed as
        // unreadable rather than taken as a file.
        const CommandLine line = CommandLine::parse(
            QByteArrayList{"a.txt", "r\xe9p.txt", "r\xc3\xa9p.txt", "--", "\xff"});
        QCOMPARE(line.action, CommandLine::Action::Run);
        QCOMPARE(line.files,
                 (QStringList{QStringLiteral("a.txt"), QStringLiteral("r\u00e9p.txt")}));
        QCOMPARE(line.unreadable,
                 (QStringList{QStringLiteral("r\uFFFDp.txt"), QStringLiteral("\uFFFD")}));
        // unreadableText gives one line per unreadable name, joined by line breaks with none at
        // the end, and is empty when every name could be read.
        QCOMPARE(line.unreadableText(),
                 QStringLiteral("cannot open 'r\uFFFDp.txt': its name is not UTF-8 text\n"
                                "cannot open '\uFFFD': its name is not UTF-8 text"));
        QVERIFY(CommandLine::parse(QByteArrayList{"a.txt"}).unreadableText().isEmpty());
    }

    // The version as the package and the AppStream data carry it.
    void versionNamesTheProgramAndItsVersion()
    {
        // The program's name, a space and the version macro's text, followed by a newline.
        QCOMPARE(CommandLine::versionText(),
                 QStringLiteral("Quarnetix " QUARNETIX_VERSION_TEXT "\n"));
    }

    // Pages beside the program (the build tree) win; otherwise the installed data folder.
    void helpFolderOfAnInstalledProgram()
    {
        // The temporary folder stands for an install prefix holding only bin, so FolderFor must
        // fall back to share/quarnetix/help under the prefix, even though that folder was never
        // created.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString prefix = dir.filePath(QStringLiteral("usr"));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        QCOMPARE(HelpSystem::FolderFor(prefix + QStringLiteral("/bin")),
                 prefix + QStringLiteral("/share/quarnetix/help"));

        // Once bin/help holds an index.html, even an empty one, that folder beside the program is
        // chosen.
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin/help")));
        QFile index(prefix + QStringLiteral("/bin/help/index.html"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.close();
        QCOMPARE(HelpSystem::FolderFor(prefix + QStringLiteral("/bin")),
                 prefix + QStringLiteral("/bin/help"));
    }
};

// QTEST_GUILESS_MAIN builds only a QCoreApplication, since parsing the command line and looking up
// folders need no widgets.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
