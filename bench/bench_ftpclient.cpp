// FtpClient against the command-line tools everybody compares with, in the same run and
// against the same real servers: big transfers over loopback (curl, scp), a 100,000-entry
// listing into DirItems (curl fetching the raw listing), and transfers over a link with a
// 50 ms round trip (OpenSSH sftp, lftp). Prints a table of figures, ratios and targets.
#include "benchpeers.h"
#include "benchservers.h"
#include "benchtable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Config
{
    // Which parts run; parseConfig sets these from --parts, and the WAN part only for root.
    bool loopback = true;
    bool listing = true;
    bool wan = false;
    QList<Endpoint::Protocol> protocols{Endpoint::Ftp, Endpoint::Ftps, Endpoint::Sftp};
    // Size of the loopback transfer file in MiB; transferPair shifts it by 20 to get bytes.
    qint64 size = 512;   // MiB
    qint64 wanSize = 64; // MiB
    int entries = 100000;
    int wanEntries = 5000; // for information: not a target
    // Rounds per contender before roundsFor may raise it for short runs.
    int repeat = 3;
    bool overExisting = false; // downloads replace a file of the same name
    QString wanScript;
};

// Everything one case needs: what to run, how to tidy up before a run and check after it.
struct Case
{
    // Row name in the table, also printed before the case runs.
    QString name;
    Endpoint endpoint;
    Job job;
    QList<Peer> peers;
    QList<Peer> infoPeers; // shown, not part of the target
    // Transfer cases set this to the file size in bytes.
    qint64 bytes = 0;      // 0: a listing, timed in seconds
    // The ratio compared with the result; the WAN listing uses 0.
    double target = 1.0;
    // Nonzero only for listings: fewer entries from ours than this count as a failed run.
    int expectedEntries = 0;
    // Called before every contender's run, ours and each peer.
    std::function<void()> reset;
    std::function<QString()> check; // empty: the run's result is right
};

// Places `source` below a server's home: a hard link where the file system allows it.
bool placeFile(const QString &source, const QString &target)
{
    // link() fails when the target exists, so any old file is removed first; when linking fails,
    // for example across file systems, the file is copied instead.
    QFile::remove(target);
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    return QFile::copy(source, target);
}

// Processor time so far of this process (ours: the worker thread does the work) or of its
// finished children (a peer, with the ssh it ran).
double cpuSeconds(int who)
{
    // RUSAGE_CHILDREN counts only children that have been waited for, so a peer's time shows up
    // once it has finished.
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void keepBest(std::optional<double> *best, std::optional<double> seconds)
{
    // A missing time is ignored; otherwise the first time or a faster one replaces the best.
    if (seconds && (!*best || *seconds < **best))
        *best = seconds;
}

// How many rounds a case gets: runs of well under a second are at the mercy of the other work
// on this machine, so they get more rounds (up to three times as many, about `repeat` seconds
// per contender) for a fair best run.
int roundsFor(double slowestFirstRun, int repeat)
{
    // A zero slowest time (no successful run) or one of a second or more keeps `repeat` rounds.
    if (slowestFirstRun <= 0 || slowestFirstRun >= 1.0)
        return repeat;
    // With repeat 3: a slowest first run of 0.5 s gives int(6) = 6 rounds; 0.2 s gives 15, capped
    // at 9.
    return qBound(repeat, int(repeat / slowestFirstRun), 3 * repeat);
}

// Runs ours and every peer in rounds, interleaved, and keeps each one's best time.
BenchRow measure(const Case &c, int repeat)
{
    BenchRow row;
    row.name = c.name;
    row.bytes = c.bytes;
    row.target = c.target;
    const QList<Peer> all = c.peers + c.infoPeers;
    // row.peers follows the order of `all`, so index i below names all[i]; the flag marks whether
    // the peer counts toward the target.
    for (Peer peer : all)
        row.peers.append({peerName(peer), std::nullopt, c.peers.contains(peer)});
    QStringList failures; // the first failure of each contender
    QStringList failed;
    auto note = [&](const QString &who, const QString &error) {
        say(QStringLiteral("    %1: %2").arg(who, error));
        if (!failed.contains(who)) {
            failed << who;
            failures << who + QStringLiteral(": ") + error;
        }
    };
    int rounds = repeat;
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        // i == -1 is ours; each round runs ours and then every peer in turn, so background load
        // falls on all of them alike.
        for (int i = -1; i < all.size(); ++i) {
            if (c.reset)
                c.reset();
            QString error;
            qsizetype entries = 0;
            // Ours runs in this process, so its own processor time is read; a peer is a child
            // process.
            const int cpuOf = i < 0 ? RUSAGE_SELF : RUSAGE_CHILDREN;
            const double cpuBefore = cpuSeconds(cpuOf);
            const std::optional<double> seconds =
                i < 0 ? runOurs(c.endpoint, c.job, &error, &entries)
                      : runPeer(peerCommand(all[i], c.endpoint, c.job), &error);
            const double cpu = cpuSeconds(cpuOf) - cpuBefore;
            const QString who = i < 0 ? QStringLiteral("ours") : row.peers[i].name;
            // The entry count is checked only for ours and only after a successful run; otherwise
            // the case's own check, if any, decides.
            if (seconds && i < 0 && c.expectedEntries && entries < c.expectedEntries)
                error = QStringLiteral("%1 entries listed, expected %2")
                            .arg(entries)
                            .arg(c.expectedEntries);
            else if (seconds && c.check)
                error = c.check();
            // A failed or wrong run is noted and leaves the contender's best time unchanged.
            if (!seconds || !error.isEmpty()) {
                note(who, error);
                continue;
            }
            say(QStringLiteral("    %1 %2: %3 s (processor %4 s)")
                    .arg(c.name, who)
                    .arg(*seconds, 0, 'f', 3)
                    .arg(cpu, 0, 'f', 3));
            keepBest(i < 0 ? &row.ours : &row.peers[i].seconds, seconds);
            // Only successful runs count toward the slowest time that roundsFor uses.
            slowest = qMax(slowest, *seconds);
        }
        // The round count is settled once, from the first round, and the loop bound grows to
        // match.
        if (round == 0)
            rounds = roundsFor(slowest, repeat);
    }
    // Holds only the first failure of each contender, so repeated failures don't flood the table.
    row.note = failures.join(QStringLiteral("; "));
    return row;
}

QList<Peer> transferPeers(Endpoint::Protocol protocol, bool wan)
{
    // Loopback compares SFTP with curl and scp, and the delayed link with OpenSSH sftp; FTP and
    // FTPS compare with curl on loopback and lftp on the delayed link.
    if (protocol == Endpoint::Sftp)
        return wan ? QList<Peer>{Peer::Sftp} : QList<Peer>{Peer::Curl, Peer::Scp};
    return wan ? QList<Peer>{Peer::Lftp} : QList<Peer>{Peer::Curl};
}

QString protocolName(Endpoint::Protocol protocol)
{
    // A throwaway Endpoint is built only to use its name for the protocol.
    Endpoint endpoint;
    endpoint.protocol = protocol;
    return endpoint.protocolName();
}

// Download, then upload of `source` with one server; `label` names the part.
void transferPair(const Endpoint &endpoint, const Config &config, const QString &label,
                  const QString &source, qint64 mib, bool wan, const QString &work,
                  BenchTable &table)
{
    // MiB to bytes: 512 << 20 is 536,870,912.
    const qint64 bytes = mib << 20;
    const QString served = QDir(endpoint.home).filePath(QStringLiteral("served.bin"));
    const QString uploaded = QDir(endpoint.home).filePath(QStringLiteral("uploaded.bin"));
    const QString downloaded = QDir(work).filePath(QStringLiteral("downloaded.bin"));
    const bool overExisting = config.overExisting;

    Case download;
    download.name =
        QStringLiteral("%1 %2 download %3 MiB").arg(label, endpoint.protocolName()).arg(mib);
    download.endpoint = endpoint;
    download.job = {Operation::Download, downloaded, QStringLiteral("served.bin")};
    download.peers = transferPeers(endpoint.protocol, wan);
    download.bytes = bytes;
    download.target = wan ? 0.9 : 0.95;
    // With --over-existing the previous download stays in place, so each run writes over an
    // existing file.
    download.reset = [downloaded, overExisting] {
        if (!overExisting)
            QFile::remove(downloaded);
    };
    download.check = [downloaded, bytes] { return sizeCheck(downloaded, bytes); };
    say(download.name);
    table.add(measure(download, config.repeat));
    // Removed after the download case, so the downloaded copy doesn't sit in the work folder
    // during the upload case.
    QFile::remove(downloaded);

    // The upload copies the download case, keeping endpoint, peers, byte count and target, and
    // replaces only name, job, reset and check.
    Case upload = download;
    upload.name =
        QStringLiteral("%1 %2 upload %3 MiB").arg(label, endpoint.protocolName()).arg(mib);
    upload.job = {Operation::Upload, source, QStringLiteral("uploaded.bin")};
    upload.reset = [uploaded] { QFile::remove(uploaded); };
    upload.check = [uploaded, bytes] { return sizeCheck(uploaded, bytes); };
    say(upload.name);
    table.add(measure(upload, config.repeat));
    QFile::remove(uploaded);
    // The served file was placed by transferCases for this server; it is removed once both
    // directions are done.
    QFile::remove(served);
}

// Download and upload of one file of `mib` MiB with every protocol.
void transferCases(BenchServers &servers, const Config &config, const QString &label, qint64 mib,
                   bool wan, const QString &work, BenchTable &table)
{
    const QString source = QDir(work).filePath(QStringLiteral("source-%1.bin").arg(mib));
    // The source is kept in the work folder and reused across protocols; a fixed seed gives the
    // same bytes whenever it has to be written.
    if (!QFileInfo::exists(source) && !writeRandomFile(source, mib << 20, 20240503)) {
        say(QStringLiteral("cannot write %1").arg(source));
        return;
    }
    for (Endpoint::Protocol protocol : config.protocols) {
        QString error;
        const std::optional<Endpoint> endpoint = servers.start(protocol, &error);
        if (!endpoint) {
            say(QStringLiteral("%1 server did not start: %2").arg(protocolName(protocol), error));
            continue;
        }
        // Each server gets the source as served.bin in its home before it is handed over.
        if (!placeFile(source, QDir(endpoint->home).filePath(QStringLiteral("served.bin")))) {
            say(QStringLiteral("cannot place the served file in %1").arg(endpoint->home));
            continue;
        }
        servers.handOver(protocol);
        transferPair(*endpoint, config, label, source, mib, wan, work, table);
    }
}

// A folder of `entries` entries listed by ours into DirItems and by the peers into /dev/null.
void listingCases(BenchServers &servers, const Config &config, const QString &label, int entries,
                  const QList<Peer> &peers, const QList<Peer> &infoPeers, double target,
                  BenchTable &table)
{
    for (Endpoint::Protocol protocol : config.protocols) {
        if (protocol == Endpoint::Ftps)
            continue; // the same listing code as FTP, behind TLS
        QString error;
        const std::optional<Endpoint> endpoint = servers.start(protocol, &error);
        if (!endpoint) {
            say(QStringLiteral("%1 server did not start: %2").arg(protocolName(protocol), error));
            continue;
        }
        const QString folder = QStringLiteral("listing-%1").arg(entries);
        const QString path = QDir(endpoint->home).filePath(folder);
        if (!QFileInfo::exists(path) && !makeListingFolder(path, entries)) {
            say(QStringLiteral("cannot fill %1").arg(path));
            continue;
        }
        servers.handOver(protocol);
        Case listing;
        listing.name =
            QStringLiteral("%1 %2 list %3").arg(label, endpoint->protocolName()).arg(entries);
        listing.endpoint = *endpoint;
        // Ours lists into DirItems; the /dev/null target is for the peers' output.
        listing.job = {Operation::List, QStringLiteral("/dev/null"), folder};
        listing.peers = peers;
        listing.infoPeers = infoPeers;
        // bytes stays 0, so the row is timed in seconds.
        listing.target = target;
        listing.expectedEntries = entries;
        say(listing.name);
        table.add(measure(listing, config.repeat));
    }
}

void wanPart(const Config &config, const QString &work, BenchTable &table)
{
    // Without an existing wan script the part is skipped with a message.
    if (config.wanScript.isEmpty() || !QFileInfo::exists(config.wanScript)) {
        say(QStringLiteral("skipped: no wan tool"));
        return;
    }
    WanLink link(config.wanScript);
    QString error;
    if (!link.up(&error)) {
        say(QStringLiteral("WAN part skipped: the link did not come up:\n%1").arg(error));
        return;
    }
    // The servers are started on the delayed link's address, using the link's command prefix.
    BenchServers servers(WanLink::serverAddress(), WanLink::commandPrefix());
    transferCases(servers, config, QStringLiteral("wan"), config.wanSize, true, work, table);
    // A wan-entries value of 0 leaves the WAN listing out.
    if (config.wanEntries > 0)
        listingCases(servers, config, QStringLiteral("wan"), config.wanEntries, {Peer::Curl},
                     {Peer::Lftp}, 0, table);
}

QList<Endpoint::Protocol> parseProtocols(const QString &text, bool *ok)
{
    QList<Endpoint::Protocol> list;
    *ok = true;
    // An unknown name sets *ok to false but the known ones are still added; empty text gives an
    // empty list with *ok true.
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("ftp"))
            list << Endpoint::Ftp;
        else if (name == QLatin1String("ftps"))
            list << Endpoint::Ftps;
        else if (name == QLatin1String("sftp"))
            list << Endpoint::Sftp;
        else
            *ok = false;
    }
    return list;
}

bool parseConfig(const QCoreApplication &app, Config *config)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "FtpClient beside curl, scp, sftp and lftp against real FTP, FTPS and SFTP servers."));
    parser.addHelpOption();
    const QCommandLineOption parts(
        QStringLiteral("parts"),
        QStringLiteral("Parts to run: loopback,listing,wan (default: loopback,listing, and wan "
                       "when run as root)."),
        QStringLiteral("list"));
    const QCommandLineOption protocols(QStringLiteral("protocols"),
                                       QStringLiteral("ftp,ftps,sftp (default: all)."),
                                       QStringLiteral("list"));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("Loopback file size in MiB (512)."),
                                  QStringLiteral("MiB"), QStringLiteral("512"));
    const QCommandLineOption wanSize(QStringLiteral("wan-size"),
                                     QStringLiteral("File size over the delayed link (64)."),
                                     QStringLiteral("MiB"), QStringLiteral("64"));
    const QCommandLineOption entries(QStringLiteral("entries"),
                                     QStringLiteral("Entries of the listed folder (100000)."),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption wanEntries(
        QStringLiteral("wan-entries"),
        QStringLiteral("Entries of the folder listed over the delayed link, for information "
                       "(5000; 0: none)."),
        QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption repeat(
        QStringLiteral("repeat"),
        QStringLiteral("Runs per contender, more for runs under a second; the best counts (3)."),
        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption script(QStringLiteral("wan-script"),
                                    QStringLiteral("The wan-delay script."), QStringLiteral("path"),
                                    QStringLiteral(QUARNETIX_WAN_SCRIPT));
    const QCommandLineOption overExisting(
        QStringLiteral("over-existing"),
        QStringLiteral("Downloads replace the previous run's file instead of making a new one "
                       "(ours then syncs the new file to disk before replacing the old)."));
    parser.addOptions(
        {parts, protocols, size, wanSize, entries, wanEntries, repeat, script, overExisting});
    parser.process(app);

    // Without --parts, loopback and listing run, and wan is added only when the effective user is
    // root.
    const QStringList partList =
        parser.isSet(parts)
            ? parser.value(parts).split(QLatin1Char(','), Qt::SkipEmptyParts)
            : QStringList{QStringLiteral("loopback"), QStringLiteral("listing")} +
                  (::geteuid() == 0 ? QStringList{QStringLiteral("wan")} : QStringList{});
    config->loopback = partList.contains(QLatin1String("loopback"));
    config->listing = partList.contains(QLatin1String("listing"));
    config->wan = partList.contains(QLatin1String("wan"));
    bool ok = true;
    if (parser.isSet(protocols))
        config->protocols = parseProtocols(parser.value(protocols), &ok);
    config->size = parser.value(size).toLongLong();
    config->wanSize = parser.value(wanSize).toLongLong();
    config->entries = parser.value(entries).toInt();
    config->wanEntries = parser.value(wanEntries).toInt();
    // repeat is raised to at least 1; a value that is not a number reads as 0.
    config->repeat = qMax(1, parser.value(repeat).toInt());
    config->wanScript = parser.value(script);
    config->overExisting = parser.isSet(overExisting);
    // Non-numeric sizes or entry counts read as 0 and are rejected here along with unknown
    // protocol names.
    if (!ok || config->size <= 0 || config->wanSize <= 0 || config->entries <= 0) {
        say(QStringLiteral("bad option; see --help"));
        return false;
    }
    // Asking for the wan part without root drops that part with a message instead of failing.
    if (config->wan && ::geteuid() != 0) {
        say(QStringLiteral("the wan part needs root (network namespaces); skipped"));
        config->wan = false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Config config;
    // Bad options exit with 2, a failed temporary folder with 1.
    if (!parseConfig(app, &config))
        return 2;
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("qx-bench-XXXXXX")));
    if (!work.isValid()) {
        say(QStringLiteral("cannot create a temporary folder"));
        return 1;
    }
    BenchTable table;
    {
        // The loopback servers are scoped to this block, so they stop before the WAN part starts
        // its own.
        BenchServers loopback(QStringLiteral("127.0.0.1"), {});
        if (config.loopback)
            transferCases(loopback, config, QStringLiteral("loopback"), config.size, false,
                          work.path(), table);
        if (config.listing)
            listingCases(loopback, config, QStringLiteral("loopback"), config.entries, {Peer::Curl},
                         {}, 1.3, table);
    }
    if (config.wan)
        wanPart(config, work.path(), table);
    // One table with every case's row is printed once all parts have run.
    table.print();
    return 0;
}
