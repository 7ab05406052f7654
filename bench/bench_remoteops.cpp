// The remote operations on a tree of 2,000 files in 20 folders beside lftp, in the same run and
// against the same real servers: deleting the tree (lftp "rm -r") and changing its permissions
// recursively (lftp "chmod -R"), over loopback and over the link with a 50 ms round trip.
//
// Ours issues the client operations the commands issue: for the delete, DeleteFolder and then
// RemoveDir on the selected folder; for the permission walk, one SetPermissions per entry and
// one listing per folder entered, breadth first, as the work list is worked off.
#include "benchpeers.h"
#include "benchservers.h"
#include "benchtable.h"

#include "ftp/ftpclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder name under the server's home, used both on disk and as the remote path.
const QString TreeName = QStringLiteral("tree");
// Octal; modesCheck compares it with st_mode & 07777.
constexpr int ChangedMode = 0750;

// Defaults: loopback only, FTP and SFTP, a tree of 20 folders with 100 files each, three loopback
// runs and one over the link.
struct Config
{
    bool loopback = true;
    bool wan = false;
    QList<Endpoint::Protocol> protocols{Endpoint::Ftp, Endpoint::Sftp};
    int folders = 20;
    int files = 100; // per folder
    int repeat = 3;
    int wanRepeat = 1;
    QString wanScript;
};

// Folders are named folder00, folder01, …, and files file000.txt, …, each holding two bytes.
// mkpath also succeeds when the folder already exists.
bool makeTree(const QString &root, const Config &config)
{
    for (int f = 0; f < config.folders; ++f) {
        const QString folder = root + QStringLiteral("/folder%1").arg(f, 2, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < config.files; ++i) {
            const QByteArray name = QFile::encodeName(
                folder + QStringLiteral("/file%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, "x\n", 2) != 2)
                return false;
            ::close(fd);
        }
    }
    return true;
}

// Every entry of the tree back to the usual modes.
void resetModes(const QString &root)
{
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // Walks every entry below root but not root itself: folders go back to 0755 and files to 0644.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
    }
}

// Returns an empty string when every entry below root has ChangedMode and the count matches. root
// itself is not visited. With the defaults the expected count is 20 × (100 + 1) = 2020, each
// folder plus its files. If stat fails, info stays zeroed and the message shows mode 0.
QString modesCheck(const QString &root, int expectedEntries)
{
    int entries = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat info
        {};
        const QString path = it.next();
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 ||
            (info.st_mode & 07777) != ChangedMode)
            return QStringLiteral("%1 has mode %2").arg(path).arg(info.st_mode & 07777, 0, 8);
        ++entries;
    }
    return entries == expectedEntries
               ? QString()
               : QStringLiteral("%1 entries seen, expected %2").arg(entries).arg(expectedEntries);
}

void deleteTree(FtpClient &client, const QString &tree)
{
    // Called in this order with no error check; the case's check decides success by whether the
    // tree is gone on disk.
    client.DeleteFolder(tree);
    client.RemoveDir(tree);
}

// The permission walk: the folder, then each entry of each folder entered, in work-list order.
void chmodTree(FtpClient &client, const QString &tree)
{
    // work and folder are parallel lists: takeFirst on both, and append on both, keep path and
    // kind at the same index. Appending at the end gives breadth-first order, e.g. tree, then
    // folder00 to folder19, then their files.
    QStringList work{tree};
    QList<bool> folder{true};
    while (!work.isEmpty()) {
        const QString path = work.takeFirst();
        const bool isFolder = folder.takeFirst();
        // The mode is set before a folder is listed, so it is applied even if the listing returns
        // nothing.
        client.SetPermissions(path, ChangedMode);
        if (!isFolder)
            continue;
        // ListDir lists the client's remote path, so that path must be set first.
        client.setRemotePath(path);
        client.ListDir();
        for (const DirItem &item : client.DirItems()) {
            // Skipping the dot entries keeps the walk from revisiting the folder or climbing to
            // its parent.
            if (item.name == QLatin1String(".") || item.name == QLatin1String(".."))
                continue;
            work.append(path + QLatin1Char('/') + item.name);
            folder.append(item.type == DirItem::Folder);
        }
    }
}

// reset restores the server-side tree before each timed run. check returns an empty string on
// success or a message otherwise.
struct Case
{
    QString name;
    Endpoint endpoint;
    std::function<void(FtpClient &)> ours;
    Command peer;
    std::function<void()> reset;
    std::function<QString()> check;
};

BenchRow measure(const Case &c, int repeat)
{
    BenchRow row;
    row.name = c.name;
    // Target ratio of ours to lftp.
    row.target = 1.3;
    row.peers.append({QStringLiteral("lftp"), std::nullopt, true});
    QStringList failures;
    for (int round = 0; round < repeat; ++round) {
        // Each round runs ours and then lftp, each after a reset, so both start from the same
        // tree.
        for (int who = 0; who < 2; ++who) {
            c.reset();
            QString error;
            const std::optional<double> seconds =
                who == 0 ? runOurs(c.endpoint, c.ours, &error) : runPeer(c.peer, &error);
            // The check runs only after a run that reported no error.
            if (seconds && error.isEmpty())
                error = c.check();
            const QString name = who == 0 ? QStringLiteral("ours") : QStringLiteral("lftp");
            if (!seconds || !error.isEmpty()) {
                say(QStringLiteral("    %1: %2").arg(name, error));
                failures << name + QStringLiteral(": ") + error;
                continue;
            }
            say(QStringLiteral("    %1 %2: %3 s").arg(c.name, name).arg(*seconds, 0, 'f', 3));
            // Keeps the fastest successful run of each contender, not a median.
            std::optional<double> &best = who == 0 ? row.ours : row.peers[0].seconds;
            if (!best || *seconds < *best)
                best = seconds;
        }
    }
    // The same error from several rounds shows once in the note.
    failures.removeDuplicates();
    row.note = failures.join(QStringLiteral("; "));
    return row;
}

void part(BenchServers &servers, const Config &config, const QString &label, int repeat,
          BenchTable &table)
{
    // Each folder plus its files: 20 × (100 + 1) = 2020 with the defaults.
    const int entries = config.folders * (config.files + 1);
    for (Endpoint::Protocol protocol : config.protocols) {
        QString error;
        const std::optional<Endpoint> endpoint = servers.start(protocol, &error);
        if (!endpoint) {
            say(QStringLiteral("%1 server did not start: %2").arg(int(protocol)).arg(error));
            continue;
        }
        const QString root = QDir(endpoint->home).filePath(TreeName);
        const QString remote = endpoint->remotePath(TreeName);
        const QString protocolName = endpoint->protocolName();

        Case removal;
        removal.name = QStringLiteral("%1 %2 delete tree of %3 files")
                           .arg(label, protocolName)
                           .arg(config.folders * config.files);
        removal.endpoint = *endpoint;
        removal.ours = [remote](FtpClient &client) { deleteTree(client, remote); };
        removal.peer = lftpScript(*endpoint, {QStringLiteral("rm -r \"%1\"").arg(remote)});
        // servers is captured by reference, so the Case must not outlive part. config is copied
        // into the lambda.
        removal.reset = [&servers, protocol, root, config] {
            QDir(root).removeRecursively();
            makeTree(root, config);
            servers.handOver(protocol);
        };
        removal.check = [root] {
            return QFileInfo::exists(root) ? QStringLiteral("%1 still exists").arg(root)
                                           : QString();
        };
        say(removal.name);
        table.add(measure(removal, repeat));

        // Starts from the delete case's endpoint, then replaces the name, commands, reset and
        // check.
        Case modes = removal;
        modes.name = QStringLiteral("%1 %2 chmod -R tree of %3 files")
                         .arg(label, protocolName)
                         .arg(config.folders * config.files);
        modes.ours = [remote](FtpClient &client) { chmodTree(client, remote); };
        modes.peer = lftpScript(
            *endpoint,
            {QStringLiteral("chmod -R %1 \"%2\"").arg(QString::number(ChangedMode, 8), remote)});
        // The delete case leaves the tree removed, so it is rebuilt once here. The chmod case's
        // reset only restores the modes.
        QDir(root).removeRecursively();
        makeTree(root, config);
        servers.handOver(protocol);
        modes.reset = [root] { resetModes(root); };
        modes.check = [root, entries] { return modesCheck(root, entries); };
        say(modes.name);
        table.add(measure(modes, repeat));
        // Leaves no tree behind for the next protocol's server.
        QDir(root).removeRecursively();
    }
}

bool parseConfig(const QCoreApplication &app, Config *config)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tree delete and recursive chmod beside lftp on real FTP and SFTP servers."));
    parser.addHelpOption();
    const QCommandLineOption parts(
        QStringLiteral("parts"),
        QStringLiteral("loopback,wan (default: loopback, and wan when run as root)."),
        QStringLiteral("list"));
    const QCommandLineOption protocols(QStringLiteral("protocols"),
                                       QStringLiteral("ftp,ftps,sftp (default: ftp,sftp)."),
                                       QStringLiteral("list"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Loopback runs per contender (3)."),
                                    QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption wanRepeat(QStringLiteral("wan-repeat"),
                                       QStringLiteral("Runs per contender over the link (1)."),
                                       QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption script(QStringLiteral("wan-script"),
                                    QStringLiteral("The wan-delay script."), QStringLiteral("path"),
                                    QStringLiteral(QUARNETIX_WAN_SCRIPT));
    parser.addOptions({parts, protocols, repeat, wanRepeat, script});
    parser.process(app);
    // Without --parts: loopback, plus wan when running with an effective user id of 0.
    const QStringList partList =
        parser.isSet(parts)
            ? parser.value(parts).split(QLatin1Char(','), Qt::SkipEmptyParts)
            : QStringList{QStringLiteral("loopback")} +
                  (::geteuid() == 0 ? QStringList{QStringLiteral("wan")} : QStringList{});
    config->loopback = partList.contains(QLatin1String("loopback"));
    config->wan = partList.contains(QLatin1String("wan"));
    if (parser.isSet(protocols)) {
        config->protocols.clear();
        // An unknown or empty name, e.g. from a trailing comma, fails the whole parse, and main
        // exits with 2.
        for (const QString &name : parser.value(protocols).split(QLatin1Char(','))) {
            if (name == QLatin1String("ftp"))
                config->protocols << Endpoint::Ftp;
            else if (name == QLatin1String("ftps"))
                config->protocols << Endpoint::Ftps;
            else if (name == QLatin1String("sftp"))
                config->protocols << Endpoint::Sftp;
            else
                return false;
        }
    }
    // A value that is not a number reads as 0 and is raised to 1.
    config->repeat = qMax(1, parser.value(repeat).toInt());
    config->wanRepeat = qMax(1, parser.value(wanRepeat).toInt());
    config->wanScript = parser.value(script);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Config config;
    if (!parseConfig(app, &config)) {
        say(QStringLiteral("bad option; see --help"));
        return 2;
    }
    BenchTable table;
    if (config.loopback) {
        BenchServers loopback(QStringLiteral("127.0.0.1"), {});
        part(loopback, config, QStringLiteral("loopback"), config.repeat, table);
    }
    if (config.wan) {
        WanLink link(config.wanScript);
        QString error;
        // The link part needs the script file, root rights and a link that comes up; otherwise it
        // is skipped and what was measured is still printed.
        if (!QFileInfo::exists(config.wanScript) || ::geteuid() != 0 || !link.up(&error)) {
            say(QStringLiteral("skipped: no wan tool"));
        } else {
            BenchServers servers(WanLink::serverAddress(), WanLink::commandPrefix());
            part(servers, config, QStringLiteral("wan"), config.wanRepeat, table);
        }
    }
    // The exit code is 0 whatever the results, unless the options could not be parsed.
    table.print();
    return 0;
}
