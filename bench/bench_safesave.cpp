// Saving a 1 MB file over the 50 ms link: FtpClient's safe upload (temporary name, size check,
// permissions, rename) beside a plain upload of the same file by the same client, on FTP, FTPS
// and SFTP; the upload alone, and as Save runs it (the conflict check's GetFileInfo first). The
// difference, in round trips of the link, is the price of never leaving a part.
#include "benchservers.h"
#include "benchtable.h"

#include "ftp/ftpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr double kRoundTripMs = 50.0;
constexpr double kTargetExtraRoundTrips = 4.0;
constexpr int kRuns = 5;
constexpr qint64 kFileBytes = 1024 * 1024;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Median milliseconds of kRuns saves of `local` over the existing `remote`; -1 on an error.
// `checked`: each upload follows a GetFileInfo of the target, as Save's conflict check does.
double timeSaves(FtpClient &client, bool safe, bool checked, const QString &local,
                 const QString &remote, QString *error)
{
    client.setSafeUpload(safe);
    QList<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (checked)
            client.GetFileInfo(remote);
        client.PutFile(local, remote);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (client.LastErrorCode() != 0) {
            *error = QStringLiteral("upload failed (%1)").arg(client.LastErrorCode());
            return -1;
        }
        runs << ms;
    }
    return median(runs);
}

// `wan`: over the delayed link, where the difference counts in round trips against the target.
bool measure(BenchServers &servers, Endpoint::Protocol protocol, const QString &local, bool wan)
{
    QString error;
    const std::optional<Endpoint> endpoint = servers.start(protocol, &error);
    if (!endpoint) {
        say(QStringLiteral("%1: server did not start: %2").arg(int(protocol)).arg(error));
        return false;
    }
    QFile::copy(local, QDir(endpoint->home).filePath(QStringLiteral("page.html")));
    servers.handOver(protocol);
    FtpClient client;
    configureClient(client, *endpoint);
    QObject::connect(&client, &FtpClient::OnConnected, &client, [&](int code, const QString &text) {
        if (code)
            error = text;
    });
    client.Connect();
    if (!error.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(endpoint->protocolName(), error));
        return false;
    }
    const QString remote = endpoint->remotePath(QStringLiteral("page.html"));
    // The program lists a folder before a file of it is opened and after every save.
    client.setRemotePath(endpoint->remoteRoot);
    client.ListDir();
    // One untimed save of each kind first: logins, feature questions and caches settle.
    timeSaves(client, false, false, local, remote, &error);
    timeSaves(client, true, false, local, remote, &error);
    bool met = true;
    for (const bool checked : {false, true}) {
        const double plain = timeSaves(client, false, checked, local, remote, &error);
        const double safe = timeSaves(client, true, checked, local, remote, &error);
        if (plain < 0 || safe < 0) {
            say(QStringLiteral("%1: %2").arg(endpoint->protocolName(), error));
            client.Disconnect();
            return false;
        }
        const QString kind = checked ? QStringLiteral("Save (check + upload)")
                                     : QStringLiteral("upload alone         ");
        const QString line = QStringLiteral("%1 %2  plain %3 ms  safe %4 ms")
                                 .arg(endpoint->protocolName().leftJustified(5), kind)
                                 .arg(plain, 6, 'f', 0)
                                 .arg(safe, 6, 'f', 0);
        if (!wan) {
            say(line + QStringLiteral("  extra %1 ms").arg(safe - plain, 4, 'f', 0));
            continue;
        }
        const double extra = (safe - plain) / kRoundTripMs;
        // The target is for a save as the user makes it, which checks for conflicts first.
        const bool within = extra <= kTargetExtraRoundTrips;
        if (checked)
            met = within;
        say(line + QStringLiteral("  extra %1 round trips").arg(extra, 4, 'f', 1) +
            (checked ? QStringLiteral("  (target <= %1)  %2")
                           .arg(kTargetExtraRoundTrips, 0, 'f', 0)
                           .arg(within ? QStringLiteral("met") : QStringLiteral("MISSED"))
                     : QString()));
    }
    client.Disconnect();
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString local = work.filePath(QStringLiteral("page.html"));
    QFile file(local);
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    QRandomGenerator random(20261213);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();
    {
        say(QStringLiteral("Saving 1 MiB on loopback, median of %1 saves each").arg(kRuns));
        BenchServers loopback(QStringLiteral("127.0.0.1"), {});
        for (Endpoint::Protocol protocol : {Endpoint::Ftp, Endpoint::Ftps, Endpoint::Sftp})
            measure(loopback, protocol, local, false);
    }
    const QString script = QStringLiteral(QUARNETIX_WAN_SCRIPT);
    if (::geteuid() != 0 || !QFileInfo::exists(script)) {
        say(QStringLiteral("50 ms link skipped: no wan tool"));
        return 0;
    }
    WanLink link(script);
    QString error;
    if (!link.up(&error)) {
        say(QStringLiteral("50 ms link skipped: no wan tool (%1)").arg(error.trimmed()));
        return 0;
    }
    say(QStringLiteral("Saving 1 MiB over a %1 ms round trip, median of %2 saves each")
            .arg(kRoundTripMs)
            .arg(kRuns));
    BenchServers servers(WanLink::serverAddress(), WanLink::commandPrefix());
    bool allMet = true;
    for (Endpoint::Protocol protocol : {Endpoint::Ftp, Endpoint::Ftps, Endpoint::Sftp})
        allMet = measure(servers, protocol, local, true) && allMet;
    return allMet ? 0 : 2;
}
