// Saving a 1 MB file over the 50 ms link: FtpClient's safe upload (temporary name, size check,
// permissions, rename) beside a plain upload of the same file by the same client, on FTP, FTPS
// and SFTP. The difference, in round trips of the link, is the price of never leaving a part.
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
double timeSaves(FtpClient &client, bool safe, const QString &local, const QString &remote,
                 QString *error)
{
    client.setSafeUpload(safe);
    QList<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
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

bool measure(BenchServers &servers, Endpoint::Protocol protocol, const QString &local)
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
    timeSaves(client, false, local, remote, &error);
    timeSaves(client, true, local, remote, &error);
    const double plain = timeSaves(client, false, local, remote, &error);
    const double safe = timeSaves(client, true, local, remote, &error);
    client.Disconnect();
    if (plain < 0 || safe < 0) {
        say(QStringLiteral("%1: %2").arg(endpoint->protocolName(), error));
        return false;
    }
    const double extra = (safe - plain) / kRoundTripMs;
    const bool met = extra <= kTargetExtraRoundTrips;
    say(QStringLiteral("%1  plain upload %2 ms  safe upload %3 ms  extra %4 round trips  "
                       "(target <= %5)  %6")
            .arg(endpoint->protocolName().leftJustified(5))
            .arg(plain, 7, 'f', 0)
            .arg(safe, 7, 'f', 0)
            .arg(extra, 4, 'f', 1)
            .arg(kTargetExtraRoundTrips, 0, 'f', 0)
            .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString script = QStringLiteral(QUARNETIX_WAN_SCRIPT);
    if (::geteuid() != 0 || !QFileInfo::exists(script)) {
        say(QStringLiteral("skipped: no wan tool"));
        return 0;
    }
    WanLink link(script);
    QString error;
    if (!link.up(&error)) {
        say(QStringLiteral("skipped: no wan tool (%1)").arg(error.trimmed()));
        return 0;
    }
    QTemporaryDir work;
    const QString local = work.filePath(QStringLiteral("page.html"));
    QFile file(local);
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    QRandomGenerator random(20261213);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();
    say(QStringLiteral("Saving 1 MiB over a %1 ms round trip, median of %2 saves each")
            .arg(kRoundTripMs)
            .arg(kRuns));
    BenchServers servers(WanLink::serverAddress(), WanLink::commandPrefix());
    bool allMet = true;
    for (Endpoint::Protocol protocol : {Endpoint::Ftp, Endpoint::Ftps, Endpoint::Sftp})
        allMet = measure(servers, protocol, local) && allMet;
    return allMet ? 0 : 2;
}
