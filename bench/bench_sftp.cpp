// Our SFTP client beside scp, OpenSSH sftp, curl and lftp against the same OpenSSH server, in
// one run: big transfers over loopback and over a link with a 50 ms round trip, a 100,000-entry
// listing into DirItems, and many small files through GetFile and PutFile. Prints each case's
// figures with the ratio against the best counting peer and whether it meets the target.
#include "benchpeers.h"
#include "benchservers.h"
#include "benchtable.h"

#include "ftp/ftpclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings that parseConfig reads from the command line and that the parts below share: which
// parts run, the file sizes in MiB, the entry and file counts, the rounds per case and the delay
// script's path.
struct Config
{
    // Names of the parts to run, matched by exact text in main; parseConfig removes "wan" when the
    // process is not root.
    QStringList parts;
    qint64 size = 512;   // MiB over loopback
    qint64 wanSize = 64; // MiB over the delayed link
    // Entries created in the listed folder, and also the least number our client must report, so a
    // short listing fails instead of timing fast.
    int entries = 100000;
    // Number of 4 KiB files moved each way by smallFiles.
    int files = 2000;
    // Rounds per case in measure; parseConfig raises anything below 1 to 1, so "--repeat 0" still
    // runs once.
    int repeat = 3;
    // Path of the delay script; main skips the wan part when it is empty or names no existing
    // file.
    QString wanScript;
};

using Runner = std::function<std::optional<double>(QString *error)>;

// One timed entrant of a case: a display name, a runner, and a flag that measure copies into the
// row's peer entry so the table can tell counting peers from informational ones.
struct Contender
{
    QString name;
    // Returns the elapsed seconds, or nothing with the reason written through the pointer.
    Runner run;
    bool counts = true;
};

// One row of the table: what is moved, the target, the entrants, and the hooks that prepare and
// verify every single run.
struct Case
{
    QString name;
    qint64 bytes = 0; // 0: timed in seconds (lower is better)
    double target = 1.0;
    QList<Contender> contenders; // the first is ours
    // Called before every run of every contender, so each one starts from the same files on disk.
    std::function<void()> reset;
    // Called only after a run returned a time; a non-empty result marks that run as failed and is
    // printed as its error.
    std::function<QString()> check;
};

// Every contender in rounds, interleaved; each keeps its best time.
BenchRow measure(const Case &c, int repeat)
{
    // The row's ours slot is filled from contender 0 and peers[i - 1] from contender i, so the
    // peer list is built first with empty times.
    BenchRow row;
    row.name = c.name;
    row.bytes = c.bytes;
    row.target = c.target;
    for (int i = 1; i < c.contenders.size(); ++i)
        row.peers.append({c.contenders[i].name, std::nullopt, c.contenders[i].counts});
    // Failures are only collected in the first round, so a contender that fails every round adds
    // one note, not one per round.
    QStringList failures;
    say(c.name);
    // Rounds outside, contenders inside: each round runs every contender once, so slow phases of a
    // shared machine hit them all alike.
    for (int round = 0; round < repeat; ++round) {
        for (int i = 0; i < c.contenders.size(); ++i) {
            if (c.reset)
                c.reset();
            QString error;
            const std::optional<double> seconds = c.contenders[i].run(&error);
            // The check's result replaces the runner's error text, so a run that returned a time
            // and passed its check leaves error empty.
            if (seconds && c.check)
                error = c.check();
            // A failed run never touches the best time; with three rounds, one good run out of
            // three is enough for a figure.
            if (!seconds || !error.isEmpty()) {
                say(QStringLiteral("    %1: %2").arg(c.contenders[i].name, error));
                if (round == 0)
                    failures << c.contenders[i].name + QStringLiteral(": ") + error;
                continue;
            }
            say(QStringLiteral("    %1: %2 s").arg(c.contenders[i].name).arg(*seconds, 0, 'f', 3));
            // A reference into the row, so the update below writes straight into ours or into the
            // matching peer.
            std::optional<double> &best = i == 0 ? row.ours : row.peers[i - 1].seconds;
            // Keeps the minimum: runs of 2.1, 1.9 and 2.0 s leave 1.9 s.
            if (!best || *seconds < *best)
                best = seconds;
        }
    }
    row.note = failures.join(QStringLiteral("; "));
    return row;
}

// Wraps one external tool as a contender; endpoint and job are captured by value because the
// lambda outlives this call.
Contender peer(Peer which, const Endpoint &endpoint, const Job &job, bool counts = true)
{
    return {peerName(which),
            [which, endpoint, job](QString *error) {
                return runPeer(peerCommand(which, endpoint, job), error);
            },
            counts};
}

// Our client as a contender; with the default of 0 the entry check below cannot fail for any count
// of zero or more, so only listing passes a real minimum.
Contender ours(const Endpoint &endpoint, const Job &job, int expectedEntries = 0)
{
    return {QStringLiteral("ours"), [endpoint, job, expectedEntries](QString *error) {
                qsizetype entries = 0;
                const std::optional<double> seconds = runOurs(endpoint, job, error, &entries);
                // A run that finished but listed too few entries is turned into a failure instead
                // of a time.
                if (seconds && entries < expectedEntries) {
                    *error = QStringLiteral("%1 entries listed, expected %2")
                                 .arg(entries)
                                 .arg(expectedEntries);
                    return std::optional<double>();
                }
                return seconds;
            }};
}

// Download then upload of one file of `mib` MiB.
void transfers(const Endpoint &endpoint, const QString &label, qint64 mib, bool wan,
               const QString &work, const Config &config, BenchTable &table)
{
    // MiB to bytes: 512 << 20 is 536,870,912.
    const qint64 bytes = mib << 20;
    const QString source = QDir(work).filePath(QStringLiteral("source-%1.bin").arg(mib));
    const QString served = QDir(endpoint.home).filePath(QStringLiteral("served.bin"));
    // The random source stays in the work folder for the whole run; loopback and wan use different
    // sizes and so different names, such as source-512.bin and source-64.bin.
    if (!QFileInfo::exists(source) && !writeRandomFile(source, bytes)) {
        say(QStringLiteral("cannot write %1").arg(source));
        return;
    }
    // Removed first because link refuses an existing target.
    QFile::remove(served);
    // A hard link serves the same bytes without copying them; when link fails, for instance across
    // file systems, the file is copied instead.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(served).constData()) != 0)
        QFile::copy(source, served);
    ::chmod(QFile::encodeName(served).constData(), 0644);

    const QString downloaded = QDir(work).filePath(QStringLiteral("downloaded.bin"));
    // Jobs list the operation, the local path, then the remote path relative to the server's home.
    const Job down{Operation::Download, downloaded, QStringLiteral("served.bin")};
    Case download;
    download.name = QStringLiteral("%1 download %2 MiB").arg(label).arg(mib);
    download.bytes = bytes;
    // The wan case gets a looser download target and a tighter upload target than loopback.
    download.target = wan ? 1.0 : 1.2;
    download.contenders = {ours(endpoint, down)};
    // scp and curl join only over loopback; curl is added with counts false.
    if (!wan)
        download.contenders << peer(Peer::Scp, endpoint, down);
    download.contenders << peer(Peer::Sftp, endpoint, down);
    if (!wan)
        download.contenders << peer(Peer::Curl, endpoint, down, false);
    // Deleting the download before every run keeps sizeCheck from seeing a file left by an earlier
    // contender.
    download.reset = [downloaded] { QFile::remove(downloaded); };
    download.check = [downloaded, bytes] { return sizeCheck(downloaded, bytes); };
    table.add(measure(download, config.repeat));
    QFile::remove(downloaded);

    // The server-side path of the upload, used only to remove and size-check it locally.
    const QString uploaded = QDir(endpoint.home).filePath(QStringLiteral("uploaded.bin"));
    const Job up{Operation::Upload, source, QStringLiteral("uploaded.bin")};
    Case upload;
    upload.name = QStringLiteral("%1 upload %2 MiB").arg(label).arg(mib);
    upload.bytes = bytes;
    upload.target = wan ? 1.1 : 1.0;
    upload.contenders = {ours(endpoint, up)};
    if (!wan)
        upload.contenders << peer(Peer::Scp, endpoint, up);
    upload.contenders << peer(Peer::Sftp, endpoint, up);
    if (!wan)
        upload.contenders << peer(Peer::Curl, endpoint, up, false);
    upload.reset = [uploaded] { QFile::remove(uploaded); };
    upload.check = [uploaded, bytes] { return sizeCheck(uploaded, bytes); };
    table.add(measure(upload, config.repeat));
    QFile::remove(uploaded);
    // The served link or copy is removed last, once both directions are measured.
    QFile::remove(served);
}

// Times one listing of a large folder by our client against one chosen peer.
void listing(BenchServers &servers, const Endpoint &endpoint, const QString &label, Peer against,
             double target, const Config &config, BenchTable &table)
{
    const QString folder = QStringLiteral("listing-%1").arg(config.entries);
    const QString path = QDir(endpoint.home).filePath(folder);
    // The listing folder is built once and reused when it already exists, since filling 100,000
    // entries is costly.
    if (!QFileInfo::exists(path) && !makeListingFolder(path, config.entries)) {
        say(QStringLiteral("cannot fill %1").arg(path));
        return;
    }
    // Called after the folder is filled and before any contender runs.
    servers.handOver(Endpoint::Sftp);
    // The listing job's local side is /dev/null, so only the listing itself is timed.
    const Job job{Operation::List, QStringLiteral("/dev/null"), folder};
    Case c;
    c.name = QStringLiteral("%1 list %2 entries").arg(label).arg(config.entries);
    c.target = target;
    // Our client must report at least config.entries entries, else its run counts as failed.
    c.contenders = {ours(endpoint, job, config.entries), peer(against, endpoint, job)};
    table.add(measure(c, config.repeat));
}

// Many small files down with GetFile and up with PutFile over one connection, against one
// OpenSSH sftp batch doing the same.
void smallFiles(BenchServers &servers, const Endpoint &endpoint, const QString &work,
                const Config &config, BenchTable &table)
{
    // Both directions use the same names and the same content, so the check only needs to count
    // files.
    const int count = config.files;
    const QString remoteFolder = QDir(endpoint.home).filePath(QStringLiteral("small"));
    const QString localSource = QDir(work).filePath(QStringLiteral("small-source"));
    const QString localTarget = QDir(work).filePath(QStringLiteral("small-target"));
    QDir().mkpath(remoteFolder);
    QDir().mkpath(localSource);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Five-digit padded names: index 42 gives file-00042.html, which keeps the names sorted in
        // order.
        const QString name = QStringLiteral("file-%1.html").arg(i, 5, 10, QLatin1Char('0'));
        names << name;
        // Each remote file is copied into localSource so uploads send the same bytes that
        // downloads fetch.
        if (!writeRandomFile(QDir(remoteFolder).filePath(name), 4096, quint32(i)) ||
            !QFile::copy(QDir(remoteFolder).filePath(name), QDir(localSource).filePath(name))) {
            say(QStringLiteral("cannot write the small files"));
            return;
        }
    }
    servers.handOver(Endpoint::Sftp);
    // remoteRoot is the folder as the server names it, while remoteFolder is the same folder on
    // the local file system.
    const QString remoteRoot = endpoint.remotePath(QStringLiteral("small"));
    // Wraps batch paths in double quotes so the paths survive as single arguments in the batch.
    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };

    // Downloads are measured first, then uploads.
    for (const bool upload : {false, true}) {
        Case c;
        c.name = QStringLiteral("loopback %1 %2 files of 4 KiB")
                     .arg(upload ? QStringLiteral("PutFile") : QStringLiteral("GetFile"))
                     .arg(count);
        c.bytes = qint64(count) * 4096;
        c.target = 1.0;
        // Our contender captures everything by value, so it stays valid after this loop pass; the
        // inner lambda only runs inside runOurs.
        Contender mine{QStringLiteral("ours"), [=](QString *error) {
                           return runOurs(
                               endpoint,
                               [&](FtpClient &client) {
                                   for (const QString &name : names) {
                                       const QString remote = remoteRoot + QLatin1Char('/') + name;
                                       if (upload)
                                           client.PutFile(QDir(localSource).filePath(name), remote);
                                       else
                                           client.GetFile(QDir(localTarget).filePath(name), remote);
                                       // Stops at the first file that leaves a non-zero error
                                       // code, so the remaining files are not attempted.
                                       if (client.LastErrorCode() != 0)
                                           return;
                                   }
                               },
                               error);
                       }};
        // The job only serves to build the sftp connection command; its empty paths are never
        // used, since the input is rebuilt below.
        Job batch{upload ? Operation::Upload : Operation::Download, QString(), QString()};
        Command command = peerCommand(Peer::Sftp, endpoint, batch);
        // The input from peerCommand is dropped and replaced by one get or put line per file.
        command.input.clear();
        for (const QString &name : names) {
            const QString remote = remoteRoot + QLatin1Char('/') + name;
            // A download line reads get "<remoteRoot>/file-00000.html"
            // "<localTarget>/file-00000.html", ending in a newline.
            command.input +=
                (upload ? "put " + quoted(QDir(localSource).filePath(name)) + ' ' + quoted(remote)
                        : "get " + quoted(remote) + ' ' + quoted(QDir(localTarget).filePath(name)))
                    .toUtf8() +
                '\n';
        }
        // The batch contender counts by default, so the table's ratio is taken against it.
        Contender openssh{QStringLiteral("sftp -b"),
                          [command](QString *error) { return runPeer(command, error); }};
        c.contenders = {mine, openssh};
        // Recreates an empty local target before every run; for uploads the checked folder is the
        // remote one, which this does not reset.
        c.reset = [localTarget] {
            QDir(localTarget).removeRecursively();
            QDir().mkpath(localTarget);
        };
        // Downloads are checked where they land locally, uploads in the server's folder.
        const QString checked = upload ? remoteFolder : localTarget;
        c.check = [checked, count] {
            const int found = int(QDir(checked).entryList(QDir::Files).size());
            return found == count ? QString()
                                  : QStringLiteral("%1 files in %2").arg(found).arg(checked);
        };
        table.add(measure(c, config.repeat));
    }
}

// Fills config from the command line; returns false on a non-positive size or count, which main
// turns into exit code 2.
bool parseConfig(const QCoreApplication &app, Config *config)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Our SFTP client beside scp, OpenSSH sftp, curl and lftp."));
    parser.addHelpOption();
    const QCommandLineOption parts(
        QStringLiteral("parts"),
        QStringLiteral("loopback,listing,files,wan (default: all; wan only as root)."),
        QStringLiteral("list"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Loopback MiB (512)."),
                                  QStringLiteral("MiB"), QStringLiteral("512"));
    const QCommandLineOption wanSize(QStringLiteral("wan-size"),
                                     QStringLiteral("MiB over the delayed link (64)."),
                                     QStringLiteral("MiB"), QStringLiteral("64"));
    const QCommandLineOption entries(QStringLiteral("entries"),
                                     QStringLiteral("Entries of the listed folder (100000)."),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption files(QStringLiteral("files"),
                                   QStringLiteral("Small files moved each way (2000)."),
                                   QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Runs per contender; the best counts (3)."),
                                    QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption script(QStringLiteral("wan-script"),
                                    QStringLiteral("The wan-delay script."), QStringLiteral("path"),
                                    QStringLiteral(QUARNETIX_WAN_SCRIPT));
    parser.addOptions({parts, size, wanSize, entries, files, repeat, script});
    parser.process(app);
    // Without --parts all four run; SkipEmptyParts turns "loopback,,files" into two names.
    config->parts = parser.isSet(parts)
                        ? parser.value(parts).split(QLatin1Char(','), Qt::SkipEmptyParts)
                        : QStringList{QStringLiteral("loopback"), QStringLiteral("listing"),
                                      QStringLiteral("files"), QStringLiteral("wan")};
    // toLongLong yields 0 for text that is not a number, which the check below rejects.
    config->size = parser.value(size).toLongLong();
    config->wanSize = parser.value(wanSize).toLongLong();
    config->entries = parser.value(entries).toInt();
    config->files = parser.value(files).toInt();
    // "abc" and "0" both end up as one round.
    config->repeat = qMax(1, parser.value(repeat).toInt());
    config->wanScript = parser.value(script);
    if (config->size <= 0 || config->wanSize <= 0 || config->entries <= 0 || config->files <= 0) {
        say(QStringLiteral("bad option; see --help"));
        return false;
    }
    // The delay link uses network namespaces, so without root the part is dropped with a message
    // instead of failing later.
    if (config->parts.contains(QLatin1String("wan")) && ::geteuid() != 0) {
        say(QStringLiteral("the wan part needs root (network namespaces); skipped"));
        config->parts.removeAll(QStringLiteral("wan"));
    }
    return true;
}

} // namespace

// Runs the chosen parts in a fixed order, then prints one table.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Qt's test mode points the standard writable locations at test folders, away from the user's
    // real ones.
    QStandardPaths::setTestModeEnabled(true);
    Config config;
    if (!parseConfig(app, &config))
        return 2;
    // The XXXXXX is replaced by a unique suffix; the folder and everything in it go away when work
    // is destroyed.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("qx-bench-sftp-XXXXXX")));
    if (!work.isValid()) {
        say(QStringLiteral("cannot create a temporary folder"));
        return 1;
    }
    BenchTable table;
    // One loopback server is shared by the three loopback parts.
    const bool loopbackParts = config.parts.contains(QLatin1String("loopback")) ||
                               config.parts.contains(QLatin1String("listing")) ||
                               config.parts.contains(QLatin1String("files"));
    if (loopbackParts) {
        // Loopback uses no command prefix, while the wan server gets the prefix of the delayed
        // link.
        BenchServers servers(QStringLiteral("127.0.0.1"), {});
        QString error;
        const std::optional<Endpoint> endpoint = servers.start(Endpoint::Sftp, &error);
        if (!endpoint) {
            say(QStringLiteral("SFTP server did not start: %1").arg(error));
            return 1;
        }
        // Transfers, listing and small files run in this order over the same endpoint.
        if (config.parts.contains(QLatin1String("loopback")))
            transfers(*endpoint, QStringLiteral("loopback"), config.size, false, work.path(),
                      config, table);
        if (config.parts.contains(QLatin1String("listing")))
            listing(servers, *endpoint, QStringLiteral("loopback"), Peer::Curl, 1.0, config, table);
        if (config.parts.contains(QLatin1String("files")))
            smallFiles(servers, *endpoint, work.path(), config, table);
    }
    if (config.parts.contains(QLatin1String("wan"))) {
        // A missing script is a skip, not an error: loopback figures are still printed.
        if (config.wanScript.isEmpty() || !QFileInfo::exists(config.wanScript)) {
            say(QStringLiteral("skipped: no wan tool"));
        } else {
            // The link stays up for the scope of link, which covers every wan measurement below.
            WanLink link(config.wanScript);
            QString error;
            if (!link.up(&error)) {
                say(QStringLiteral("wan part skipped: the link did not come up:\n%1").arg(error));
            } else {
                // The server address and command prefix come from WanLink, so the server runs on
                // the far side of the delayed link.
                BenchServers servers(WanLink::serverAddress(), WanLink::commandPrefix());
                const std::optional<Endpoint> endpoint = servers.start(Endpoint::Sftp, &error);
                if (!endpoint) {
                    say(QStringLiteral("SFTP server did not start: %1").arg(error));
                } else {
                    transfers(*endpoint, QStringLiteral("50 ms"), config.wanSize, true, work.path(),
                              config, table);
                    listing(servers, *endpoint, QStringLiteral("50 ms"), Peer::Lftp, 0.5, config,
                            table);
                }
            }
        }
    }
    // The table is printed even when some parts were skipped or failed.
    table.print();
    return 0;
}
