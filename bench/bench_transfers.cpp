// The transfer queue beside the single-connection peers: 2,000 files of 4 KiB down and up
// through the queue (FTP and SFTP) against lftp mirror and OpenSSH sftp -b; one 512 MiB file
// through the queue against FtpClient alone; and adding 10,000 rows at once to a queue shown in its
// list.

#include "benchpeers.h"
#include "benchservers.h"
#include "benchtable.h"

#include "ftp/connectionstate.h"
#include "ftp/followups.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"
#include "transfers/transferdisplay.h"
#include "transfers/transferqueue.h"
#include "transfers/transferstatus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Number of small files; also the count of names in sftpBatch and the cycle length of source names
// in manyRows.
constexpr int kFiles = 2000;
// Must be a multiple of 4, since writeFiles fills it as size / 4 32-bit words.
constexpr int kFileSize = 4096;
// 512 << 20 is 536,870,912 bytes, written as 128 blocks of 4 MiB.
constexpr qint64 kBigMiB = 512;
constexpr int kRows = 10000;
// Rounds of each case; the contenders take turns within a round (see compete()).
constexpr int kRepeat = 3;

// The queue as the window runs it: the real queue, display, log view and list, with the
// completion routed as the operation dispatch routes it.
class QueueRig : public ITransferStatus
{
public:
    // Wires the rig's parts as the window does: the log into its view, the list into the queue,
    // and the client's completion and progress into the queue and the display.
    QueueRig()
    {
        log.setView(&logView);
        view.resize(900, 300);
        // The list is shown so that adding rows also pays for painting them.
        view.show();
        queue.setView(&view);
        // The queue is the connection's context, so the handler is dropped when the queue is
        // destroyed.
        QObject::connect(&client, &FtpClient::OnDone, &queue,
                         [this](int code, const QString &text) {
                             // The operation in state decides whether a completion ends a
                             // transfer; run sets opDisconnect before disconnecting so that
                             // completion finishes no row.
                             const bool transfer =
                                 state.FtpOperation == opDownload || state.FtpOperation == opUpload;
                             if (code != 0)
                                 log.Log(text, 500);
                             else if (transfer)
                                 log.Log(QStringLiteral("Transfer complete"), 226);
                             // Rows are finished only while the queue is the active activity.
                             if (transfer && state.Activity == actQueue)
                                 queue.FinishCurrentRow(code == 0, text);
                             // Only the first error is kept; run reports it and clears it for the
                             // next run.
                             if (code != 0 && firstError.isEmpty())
                                 firstError = text;
                         });
        QObject::connect(&client, &FtpClient::OnProgress, &display, &TransferDisplay::OnProgress);
    }

    void configure(const Endpoint &e)
    {
        configureClient(client, e);
        client.setWaitForCompletion(false); // the queue runs as in the window
    }

    // Connect, run every row, disconnect: seconds, or nothing on an error.
    std::optional<double> run(const QList<TransferRequest> &requests, QString *error)
    {
        // The clock covers connecting, all rows and disconnecting, not only the transfers.
        QElapsedTimer clock;
        clock.start();
        // -1 means no answer yet; the loop waits for events until OnConnected stores a code.
        int connectCode = -1;
        QString connectText;
        auto c =
            QObject::connect(&client, &FtpClient::OnConnected, [&](int code, const QString &text) {
                connectCode = code;
                connectText = text;
            });
        client.Connect();
        while (connectCode < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The handler captures these locals by reference, so it is removed before they go out of
        // scope.
        QObject::disconnect(c);
        if (connectCode != 0) {
            *error = connectText;
            return std::nullopt;
        }
        // Marked connected before the rows are queued and started.
        state.Connected = true;
        queue.QueueTransfers(requests);
        queue.StartQueue();
        while (queue.running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Disconnecting is done with waiting switched on so that it has finished before the clock
        // is read, then the rig returns to non-waiting mode for the next run.
        state.FtpOperation = opDisconnect;
        client.setWaitForCompletion(true);
        client.Disconnect();
        client.setWaitForCompletion(false);
        state.Connected = false;
        // Time is read before DeleteAll, so clearing the rows is not counted.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        queue.DeleteAll();
        if (!firstError.isEmpty()) {
            *error = firstError;
            firstError.clear();
            return std::nullopt;
        }
        return seconds;
    }

    // The status interface's panel texts live in panels; progress bar, commands and queue panel
    // calls are ignored.
    QString text(int index) const override { return panels[index]; }
    void setText(int index, const QString &text) override { panels[index] = text; }
    void showProgressBar(bool) override {}
    void setProgress(qint64, qint64) override {}
    void refreshCommands() override {}
    void showQueuePanel() override {}

    // Declaration order matters: log, display and queue are built from references to the members
    // above them, which must already exist.
    FtpClient client;
    ConnectionState state;
    LogView logView;
    FtpLog log{state};
    FollowUps followUps;
    TransferDisplay display{state, *this};
    TransferQueue queue{client, state, log, followUps, display, *this};
    QTreeView view;
    // Seven panel texts, read and written by index through text and setText.
    QString panels[7];
    // First error of the current run, set by the completion handler and cleared by run.
    QString firstError;
};

// The same files through one FtpClient session without the queue (for information: what
// the client itself costs per file).
std::optional<double> clientAlone(const Endpoint &e, const QList<TransferRequest> &requests,
                                  QString *error)
{
    // Runs every request over one connection of its own, with no queue, rows or display, and with
    // no check between files.
    return runOurs(
        e,
        [&](FtpClient &client) {
            for (const TransferRequest &r : requests) {
                if (r.download)
                    client.GetFile(r.destination, r.source);
                else
                    client.PutFile(r.source, r.destination);
            }
        },
        error);
}

// Writes count files of size random bytes named like fileNames; returns false on the first folder
// or write failure.
bool writeFiles(const QString &folder, int count, int size)
{
    if (!QDir().mkpath(folder))
        return false;
    // A fixed seed, so every call writes the same contents.
    QRandomGenerator random(4711);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Fills size / 4 words: 4096 bytes are 1,024 words.
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        // Four-digit padding matches fileNames: index 7 gives f0007.bin.
        QFile file(
            QDir(folder).filePath(QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return false;
    }
    return true;
}

// The same names writeFiles uses, so requests and batches name the files that exist.
QStringList fileNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

// Empties a folder by removing and recreating it, used before each run that writes there.
void freshFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// lftp: the usual settings and login, then one mirror over the one connection.
Command lftpMirror(const Endpoint &e, const QString &remote, const QString &local, bool upload)
{
    // Takes peerCommand's lftp script from argument 1 and cuts it at its last "; ", dropping the
    // final command so the settings and login remain.
    Command command = peerCommand(Peer::Lftp, e, {Operation::Download, local, remote});
    QString script = command.arguments.at(1);
    script.truncate(script.lastIndexOf(QStringLiteral("; ")));
    // mirror -R sends local to remote; --parallel=1 keeps lftp to one transfer at a time, as the
    // queue here runs.
    script += upload ? QStringLiteral("; mirror -R --parallel=1 \"%1\" \"%2\"")
                           .arg(local, e.remotePath(remote))
                     : QStringLiteral("; mirror --parallel=1 \"%1\" \"%2\"")
                           .arg(e.remotePath(remote), local);
    command.arguments[1] = script;
    return command;
}

// OpenSSH sftp with a batch of one get or put per file.
Command sftpBatch(const Endpoint &e, const QString &remote, const QString &local, bool upload)
{
    // The Download job only serves to get the sftp connection command; its input is replaced by
    // the batch.
    Command command = peerCommand(Peer::Sftp, e, {Operation::Download, local, remote});
    QByteArray batch;
    // One get or put line per file, in fileNames order.
    for (const QString &name : fileNames(kFiles)) {
        const QString r = e.remotePath(remote + u'/' + name);
        const QString l = local + u'/' + name;
        batch += (upload ? QStringLiteral("put \"%1\" \"%2\"\n").arg(l, r)
                         : QStringLiteral("get \"%1\" \"%2\"\n").arg(r, l))
                     .toUtf8();
    }
    command.input = batch;
    return command;
}

// One contender of a case: its name, its run (seconds, or nothing with an error), and
// whether it is a peer that counts (false: for information).
struct Contender
{
    using Run = std::function<std::optional<double>(QString *)>;
    // A contender starts with no best time and no note.
    Contender(QString name, Run run, bool counts = true)
        : name(std::move(name))
        , run(std::move(run))
        , counts(counts)
    {}

    QString name;
    Run run;
    bool counts = true;
    // Lowest time over the rounds, or empty when every run failed.
    std::optional<double> best;
    // Error texts of failed runs, gathered over all rounds.
    QString note;
};

// Runs the contenders in turn, kRepeat rounds, each after `prepare`, and keeps each one's
// best time: taking turns spreads the load of a shared machine over all of them alike.
void compete(QList<Contender> &contenders, const std::function<void()> &prepare)
{
    // With kRepeat 3 and four contenders that makes twelve runs, each one preceded by prepare.
    for (int round = 0; round < kRepeat; ++round) {
        for (Contender &c : contenders) {
            prepare();
            QString error;
            const std::optional<double> seconds = c.run(&error);
            // A failed run is printed as -1 s.
            say(QStringLiteral("  %1: %2 s").arg(c.name).arg(seconds.value_or(-1)));
            if (!seconds) {
                // Each failure adds at most 200 characters, so a contender that fails every round
                // adds at most three pieces.
                c.note += error.left(200) + u' ';
                continue;
            }
            if (!c.best || *seconds < *c.best)
                c.best = seconds;
        }
    }
}

// The first contender is ours, the others its peers.
void fill(BenchRow &row, const QList<Contender> &contenders)
{
    // The first contender fills the ours column; the list must not be empty.
    row.ours = contenders.first().best;
    row.note += contenders.first().note;
    for (qsizetype i = 1; i < contenders.size(); ++i) {
        const Contender &c = contenders.at(i);
        row.peers.append({c.name, c.best, c.counts});
        // Only peers that failed at least once add a note, prefixed with their name.
        if (!c.note.isEmpty())
            row.note += c.name + QStringLiteral(": ") + c.note;
    }
}

// For each direction, builds the requests and contenders, runs compete and adds one row; the same
// rig serves every case of one protocol.
void manyFiles(QueueRig &rig, const Endpoint &e, const QString &work, BenchTable &table)
{
    const QString served = QStringLiteral("many");
    const QString source = QDir(work).filePath(QStringLiteral("many-source"));
    const QString target = QDir(work).filePath(QStringLiteral("many-target"));
    // The local source files are written once and shared with manyRows, which uses the same
    // folder.
    if (!QFileInfo::exists(source))
        writeFiles(source, kFiles, kFileSize);
    // The served files are rewritten on every call.
    writeFiles(QDir(e.home).filePath(served), kFiles, kFileSize);
    QDir(e.home).mkpath(QStringLiteral("up"));
    for (bool upload : {false, true}) {
        BenchRow row;
        row.name = QStringLiteral("%1 %2 x 4 KiB %3 through the queue")
                       .arg(e.protocolName())
                       .arg(kFiles)
                       .arg(upload ? QStringLiteral("up") : QStringLiteral("down"));
        row.bytes = qint64(kFiles) * kFileSize;
        row.target = 0.9;
        const QString remoteUp = QStringLiteral("up");
        const QString upFolder = QDir(e.home).filePath(remoteUp);
        // Before each run: the local target and the remote upload folder are emptied, so every
        // contender writes into fresh folders.
        auto prepare = [&] {
            freshFolder(target);
            QDir(upFolder).removeRecursively();
            QDir(e.home).mkpath(remoteUp);
            // For SFTP the upload folder is opened to every user.
            if (e.protocol == Endpoint::Sftp)
                ::chmod(QFile::encodeName(upFolder).constData(), 0777);
        };
        QList<TransferRequest> requests;
        for (const QString &name : fileNames(kFiles)) {
            // Uploads carry "-1" in the third field and downloads the file's size; the fourth
            // field is the download flag that clientAlone reads.
            if (upload)
                requests.append({QDir(source).filePath(name), e.remotePath(remoteUp + u'/' + name),
                                 QStringLiteral("-1"), false, QStringLiteral("file"), QString()});
            else
                requests.append({e.remotePath(served + u'/' + name), QDir(target).filePath(name),
                                 QString::number(kFileSize), true, QStringLiteral("file"),
                                 QString()});
        }
        // Configured before the contenders are built, since the queue and the safe-upload
        // contender use this client.
        rig.configure(e);
        const QString remote = upload ? remoteUp : served;
        const QString local = upload ? source : target;
        // These lambdas capture rig, requests and e by reference; they run only inside compete,
        // before those go out of scope.
        QList<Contender> contenders{
            {QStringLiteral("queue"), [&](QString *error) { return rig.run(requests, error); }},
            {QStringLiteral("FtpClient alone"),
             [&](QString *error) { return clientAlone(e, requests, error); }, false}};
        // What the safety of an upload costs: the temporary name, its size check and the
        // rename are three commands more than a plain STOR.
        if (upload && e.protocol != Endpoint::Sftp)
            contenders.append({QStringLiteral("queue, safe upload off"),
                               [&](QString *error) {
                                   // Safe upload is switched back on after the run, so the cases
                                   // that follow measure the normal mode.
                                   rig.client.setSafeUpload(false);
                                   const std::optional<double> seconds = rig.run(requests, error);
                                   rig.client.setSafeUpload(true);
                                   return seconds;
                               },
                               false});
        // curl with a URL list is left out: against pyftpdlib it waits on the end of every
        // transfer and ran at about three files a second, far behind lftp.
        const Command mirror = lftpMirror(e, remote, local, upload);
        // The mirror command is copied into the lambda, which keeps it valid past this block.
        contenders.append({QStringLiteral("lftp mirror"),
                           [mirror](QString *error) { return runPeer(mirror, error); }});
        if (upload && e.protocol != Endpoint::Sftp) {
            // lftp with the same kind of safety: each file under a temporary name, renamed
            // into place once whole.
            Command safe = mirror;
            // The setting goes before the rest of the script, so it applies before the mirror
            // command runs.
            safe.arguments[1].prepend(QStringLiteral("set xfer:use-temp-file yes; "));
            contenders.append({QStringLiteral("lftp mirror, temporary names"),
                               [safe](QString *error) { return runPeer(safe, error); }, false});
        }
        // The batch peer joins only for SFTP.
        if (e.protocol == Endpoint::Sftp) {
            const Command batch = sftpBatch(e, remote, local, upload);
            contenders.append({QStringLiteral("sftp -b"),
                               [batch](QString *error) { return runPeer(batch, error); }});
        }
        // Measure first, then move the best times and notes into the row.
        compete(contenders, prepare);
        fill(row, contenders);
        say(row.name + QStringLiteral(" measured"));
        table.add(row);
    }
}

// One large download through the queue against our client alone, both counting.
void bigFile(QueueRig &rig, const Endpoint &e, const QString &work, BenchTable &table)
{
    const QString served = QStringLiteral("big.bin");
    const QString path = QDir(e.home).filePath(served);
    // The served file is created once; 512 MiB in 4 MiB blocks takes 128 writes.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(4 << 20, 'q');
        for (qint64 i = 0; i < (kBigMiB << 20) / block.size(); ++i)
            file.write(block);
    }
    const QString local = QDir(work).filePath(QStringLiteral("big-down.bin"));
    BenchRow row;
    row.name =
        QStringLiteral("%1 %2 MiB down through the queue").arg(e.protocolName()).arg(kBigMiB);
    row.bytes = kBigMiB << 20;
    row.target = 0.95;
    auto prepare = [&] { QFile::remove(local); };
    rig.configure(e);
    // A single download request carrying the file's full size as text.
    const QList<TransferRequest> requests{{e.remotePath(served), local,
                                           QString::number(kBigMiB << 20), true,
                                           QStringLiteral("file"), QString()}};
    QList<Contender> contenders{
        {QStringLiteral("queue"), [&](QString *error) { return rig.run(requests, error); }},
        {QStringLiteral("FtpClient alone"), [&](QString *error) {
             // The bare client fetches the same file with a plain Download job.
             return runOurs(e, {Operation::Download, local, served}, error);
         }}};
    compete(contenders, prepare);
    fill(row, contenders);
    // The downloaded copy is removed so it does not linger in the work folder.
    QFile::remove(local);
    say(row.name + QStringLiteral(" measured"));
    table.add(row);
}

// Times only adding rows and painting the visible ones; no server is started and no row is run.
void manyRows(const QString &work, BenchTable &table)
{
    const QString source = QDir(work).filePath(QStringLiteral("many-source"));
    if (!QFileInfo::exists(source))
        writeFiles(source, kFiles, kFileSize);
    QueueRig rig;
    QList<TransferRequest> requests;
    const QStringList names = fileNames(kFiles);
    // Sources cycle through the 2,000 files, while every destination differs: row 2000 reuses
    // f0000.bin but goes to "/site/row 2000.bin".
    for (int i = 0; i < kRows; ++i)
        requests.append({QDir(source).filePath(names.at(i % kFiles)),
                         QStringLiteral("/site/row %1.bin").arg(i), QStringLiteral("-1"), false,
                         QStringLiteral("file"), QString()});
    // Pending events, such as showing the list, are handled before the clock starts, so they are
    // not counted.
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    // The timed span is queueing, one forced repaint and one round of event handling.
    rig.queue.QueueTransfers(requests);
    rig.view.repaint(); // the rows in sight painted
    QCoreApplication::processEvents();
    BenchRow row;
    row.name = QStringLiteral("adding %1 rows at once").arg(kRows);
    row.ours = double(clock.nsecsElapsed()) / 1e9;
    // A fixed peer entry of 0.5 s stands beside the measured time in the table.
    row.peers.append({QStringLiteral("limit"), 0.5, true});
    row.target = 1.0;
    table.add(row);
}

} // namespace

// Runs the selected cases, then prints one table.
int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless one is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // One work folder for every case; it is removed when main returns.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("qx-bench-transfers-XXXXXX")));
    // Arguments pick cases ("rows", "ftp", "sftp", "big"); none runs them all.
    const QStringList only = app.arguments().mid(1);
    // With no arguments every case is wanted; otherwise only the named ones.
    auto wanted = [&](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    BenchTable table;
    // Row adding runs first and needs no server.
    if (wanted("rows"))
        manyRows(work.path(), table);
    {
        // The servers live in this block, so they stop before the table is printed.
        BenchServers servers(QStringLiteral("127.0.0.1"), {});
        for (Endpoint::Protocol protocol : {Endpoint::Ftp, Endpoint::Sftp}) {
            const bool ftp = protocol == Endpoint::Ftp;
            // The big file runs only over FTP, and only when "big" is wanted.
            const bool many = wanted(ftp ? "ftp" : "sftp");
            const bool big = ftp && wanted("big");
            if (!many && !big)
                continue;
            QString error;
            const std::optional<Endpoint> endpoint = servers.start(protocol, &error);
            // A protocol whose server fails is skipped, and the other still runs.
            if (!endpoint) {
                say(QStringLiteral("server did not start: ") + error);
                continue;
            }
            // A new rig per protocol, so no client state carries from FTP into SFTP.
            QueueRig rig;
            if (many)
                manyFiles(rig, *endpoint, work.path(), table);
            if (big)
                bigFile(rig, *endpoint, work.path(), table);
        }
    }
    // Printed whatever ran or failed.
    table.print();
    return 0;
}
