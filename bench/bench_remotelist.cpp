// The remote list with 100,000 entries: from the listing request to all rows shown, against
// curl fetching the same raw listing from the same pyftpdlib server in the same run (with the
// longest stall of the UI thread meanwhile); sorting by each column against a plain std::sort
// of the same records by the same key; the memory the rows take, and the memory and time of
// parsing a raw listing into the client's entries.
//
// Usage: bench_remotelist [--entries N] [--runs N]

#include "remotetestkit.h"

#include "ftp/listparser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace RemoteTestKit;

namespace {

struct Options
{
    // Not checked or clamped: a value that is not a number reads as 0 through toInt().
    int entries = 100'000;
    // Kept at 1 or more by parseOptions, so the median and the stall maximum always have at least
    // one sample.
    int runs = 3;
};

// Reads flags as name–value pairs from index 1, skipping the program name. A flag given as the
// last argument, with no value after it, is ignored because the loop stops at i + 1 < size.
// Unknown arguments are passed over, and a flag given twice keeps its later value.
Options parseOptions(const QStringList &args)
{
    Options options;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--entries"))
            options.entries = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            options.runs = std::max(1, args.at(i + 1).toInt());
    }
    return options;
}

// Takes the list by value, so sorting does not reorder the caller's samples. For an even count it
// returns the upper middle value, e.g. {4, 1, 3, 2} sorts to {1, 2, 3, 4} and index 2 gives 3. An
// empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

// glibc's mallinfo2: uordblks is the bytes in use in the malloc arenas and hblkhd the bytes in
// mmap'ed blocks. The absolute value means little; callers take differences between two readings.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd); // big arrays live in mmap'ed blocks
}

// Longest time the event loop did not get round to a 1 ms timer.
class StallMeter
{
public:
    // A 1 ms precise timer whose every timeout records the gap since the previous one. While the
    // event loop is busy no timeout runs, so the next gap grows by the length of the stall.
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // Must be called right before the measured work. The clock restarts and m_last goes back to 0,
    // so the first gap is measured from this call and not from an earlier run.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The closing tick counts the time from the last timeout up to now, so a stall that lasts
    // until the work ends is still included. Returns seconds.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest / 1e9;
    }

private:
    // Keeps the largest gap between two calls. Example: ticks at 1 ms, 2 ms and 150 ms give gaps
    // of 1, 1 and 148 ms, so m_longest becomes 148 ms.
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds on m_clock at the previous tick.
    qint64 m_last = 0;
    // Largest gap seen since start(), in nanoseconds.
    qint64 m_longest = 0;
};

// Seconds curl needs for the raw listing (login included), written to `rawFile`; nothing on
// failure.
std::optional<double> curlListing(const FtpTestServer &server, const QString &command,
                                  const QString &rawFile, qint64 *bytes)
{
    QProcess curl;
    // The URL ends in a slash, so curl lists the folder rather than downloading a file.
    const QString url = QStringLiteral("ftp://%1:%2/big/").arg(server.host()).arg(server.port());
    // -s hides progress while -S still reports errors. -o writes the listing into rawFile, and -w
    // prints only the downloaded byte count on stdout, which is read into *bytes below.
    QStringList args{"-s", "-S",
                     "-o", rawFile,
                     "-w", "%{size_download}",
                     "-u", server.user() + ':' + server.password(),
                     url};
    // -X replaces curl's listing command, so curl requests MLSD when the client does and both
    // fetch the same format.
    if (command == QLatin1String("MLSD"))
        args.prepend(QStringLiteral("-XMLSD"));
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), args);
    // A run that takes longer than 300 s, or a non-zero exit code, counts as a failure; *bytes is
    // then left untouched.
    if (!curl.waitForFinished(300'000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return std::nullopt;
    }
    // The time is taken before stdout is read, so parsing curl's output is not counted.
    const double seconds = timer.nsecsElapsed() / 1e9;
    *bytes = curl.readAllStandardOutput().trimmed().toLongLong();
    return seconds;
}

struct ListingFigures
{
    // One value per measured run, in seconds.
    std::vector<double> ours, curl, stalls;
    // Set by each curl run, so it holds the size of the last raw listing.
    qint64 rawBytes = 0;
};

// One listing of /big by the browser, until its rows are in and painted.
bool listOnce(Harness &h, StallMeter &stalls, ListingFigures &figures, int expectedRows)
{
    QElapsedTimer timer;
    // -1 marks that rowsReplaced never fired, which is reported as a failure below.
    double shown = -1;
    // The lambda captures the local timer and shown by reference. It is disconnected before
    // returning so later listings cannot write into these locals after they are gone.
    const auto connection =
        QObject::connect(&h.browser->listing(), &RemoteListing::rowsReplaced, [&] {
            // A synchronous repaint, so the measured time includes painting the rows and not only
            // inserting them.
            h.view->repaint();
            // Each emission overwrites the value, so if rows are replaced more than once the last
            // one sets the time.
            shown = timer.nsecsElapsed() / 1e9;
        });
    stalls.start();
    timer.start();
    const bool ok = h.run([&] { h.browser->ChangeRemoteDir(QStringLiteral("/big"), true); });
    // The stall is recorded even when the listing fails.
    figures.stalls.push_back(stalls.stop());
    QObject::disconnect(connection);
    // The row count must equal expectedRows exactly; callers pass entries + 1.
    if (!ok || shown < 0 || h.browser->model().rowCount() != expectedRows) {
        std::fprintf(stderr, "listing failed: %d rows\n", h.browser->model().rowCount());
        return false;
    }
    figures.ours.push_back(shown);
    return true;
}

bool benchListing(const Options &options)
{
    Harness h(FtpTestKit::Kind::Ftp);
    QString error;
    bool skip = false;
    if (!h.start(&error, &skip)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return false;
    }
    const QDir home(h.server.home());
    home.mkpath(QStringLiteral("big"));
    for (int i = 0; i < options.entries; ++i) {
        // Empty files named with a six-digit zero-padded number, e.g. i = 42 gives
        // file-000042.html. Opening for writing creates the file, and it closes when the QFile
        // leaves scope.
        QFile file(home.filePath(QStringLiteral("big/file-%1.html").arg(i, 6, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    if (!h.connect())
        return false;
    StallMeter stalls;
    ListingFigures figures;
    // A first listing warms the server's and the kernel's caches for both contenders.
    if (!listOnce(h, stalls, figures, options.entries + 1))
        return false;
    // Drops the warm-up run's figures so it counts toward no median.
    figures = {};
    // The client's own listing command, so curl asks the server for the same format.
    const QString command = h.client.ListOptions();
    // Stored in the server's home but outside /big, so it does not change the row count of the
    // listing.
    const QString raw = QDir(h.server.home()).filePath(QStringLiteral("raw-listing"));
    for (int run = 0; run < options.runs; ++run) {
        h.browser->EmptyRemoteList();
        if (!listOnce(h, stalls, figures, options.entries + 1))
            return false;
        // curl runs right after our listing in the same round, so both see similar server and
        // network conditions.
        const auto curl = curlListing(*h.server.ftp(), command, raw, &figures.rawBytes);
        if (!curl)
            return false;
        figures.curl.push_back(*curl);
    }
    // The UI thread's share: the same DirItems turned into records and rows once more.
    std::vector<double> ui;
    // Rebuilds records and rows from the DirItems the client already holds, with no network, to
    // isolate the UI thread's part.
    for (int run = 0; run < options.runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        h.browser->ParseDirItems(true);
        h.view->repaint();
        ui.push_back(timer.nsecsElapsed() / 1e9);
    }
    // The client's share after the download: parsing the raw listing (on its worker thread).
    std::vector<double> parse;
    QFile rawListing(raw);
    // If the file cannot be read, an empty listing is parsed.
    const QByteArray bytes = rawListing.open(QIODevice::ReadOnly) ? rawListing.readAll() : "";
    for (int run = 0; run < options.runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const DirItems parsed =
            command == QLatin1String("MLSD") ? ParseMlsdListing(bytes) : ParseListListing(bytes);
        parse.push_back(timer.nsecsElapsed() / 1e9);
    }
    const double ours = median(figures.ours), curl = median(figures.curl);
    std::printf("Listing %d entries (%s, %.1f MB raw), median of %d runs:\n", options.entries,
                qPrintable(command), figures.rawBytes / 1e6, options.runs);
    std::printf("  ours, request to all rows shown   %8.3f s\n", ours);
    std::printf("    of which parsing the raw text   %8.3f s (client's worker thread)\n",
                median(parse));
    std::printf("    of which records and rows       %8.3f s (UI thread)\n", median(ui));
    std::printf("  curl, raw listing                 %8.3f s\n", curl);
    // Below 1.0 means our full path to painted rows beats curl's raw download.
    std::printf("  ratio ours / curl                 %8.2f   (target <= 1.30)\n", ours / curl);
    // The worst stall over all runs, not a median.
    std::printf("  longest UI-thread stall           %8.1f ms (target <= 100)\n",
                *std::max_element(figures.stalls.begin(), figures.stalls.end()) * 1000);
    return true;
}

// Listing entries as varied as a real site: a tenth folders, a twentieth links, names of
// mixed case, sizes up to 8 GiB, dates over ten years, a handful of permission texts.
DirItems syntheticItems(int count)
{
    // Fixed seed 7, so every call yields the same items and benchMemory and benchSorting work on
    // identical data.
    QRandomGenerator random(7);
    const QStringList perms{"-rw-r--r--", "-rwxr-xr-x", "-rw-------", "-rw-rw-r--"};
    const QStringList words{"Index", "about", "Contact", "style", "app", "README", "logo"};
    const QStringList exts{".html", ".php", ".css", ".js", ".png", ".zip", ""};
    DirItems items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Roll 0–99: 0–9 gives a folder (10 %), 10–14 a link (5 %), and 15–99 a file.
        const quint32 roll = random.bounded(100);
        DirItem item;
        if (roll < 10)
            item = folderItem(words.at(random.bounded(words.size())) + QString::number(i));
        else if (roll < 15)
            item = linkItem(QStringLiteral("link%1").arg(i), QStringLiteral("target"));
        else
            item = fileItem(words.at(random.bounded(words.size())) + QString::number(i) +
                                exts.at(random.bounded(exts.size())),
                            qint64(random.bounded(Q_INT64_C(8) << 30)));
        // Only files get a permission text; folders and links keep whatever their helper set.
        if (roll >= 15)
            item.permissions = perms.at(random.bounded(perms.size()));
        // Seconds from 1,400,000,000 up to 1,714,999,999, in UTC.
        item.modified = QDateTime::fromSecsSinceEpoch(
            1'400'000'000 + qint64(random.bounded(315'000'000)), Qt::UTC);
        items.append(item);
    }
    return items;
}

using Less = bool (*)(const FTPFilePtr &, const FTPFilePtr &);

// Takes the records by value so every run sorts the same unsorted copy. The copy is made before
// the timer starts and is not timed.
double plainSort(std::vector<FTPFilePtr> records, Less less)
{
    QElapsedTimer timer;
    timer.start();
    std::sort(records.begin(), records.end(), less);
    return timer.nsecsElapsed() / 1e9;
}

void benchSorting(const Options &options)
{
    const DirItems items = syntheticItems(options.entries);
    const ParsedListing listing =
        BuildListing(items, QStringLiteral("/big"), false, DefaultBinaryExtensions());
    std::vector<FTPFilePtr> shuffled(listing.records.begin(), listing.records.end());
    // A seeded shuffle, so the input is unordered in the same way on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    // The same order as shuffled, so the model and std::sort start from identical input.
    const QList<FTPFilePtr> start(shuffled.begin(), shuffled.end());

    RemoteListModel model;
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(600, 400);
    // Shown on screen, so the model's sort also pays for the view's updates.
    view.show();

    struct Column
    {
        const char *name;
        int column;
        Less less;
    };
    const Column columns[] = {
        {"Name", RemoteListModel::NameColumn,
         [](const FTPFilePtr &a, const FTPFilePtr &b) { return a->ItemName < b->ItemName; }},
        {"Size", RemoteListModel::SizeColumn,
         [](const FTPFilePtr &a, const FTPFilePtr &b) { return a->Size < b->Size; }},
        {"Modified", RemoteListModel::ModifiedColumn,
         [](const FTPFilePtr &a, const FTPFilePtr &b) { return a->Modified < b->Modified; }},
        {"Attributes", RemoteListModel::AttributesColumn,
         [](const FTPFilePtr &a, const FTPFilePtr &b) { return a->Attributes < b->Attributes; }},
    };
    std::printf("Sorting %d rows (shown in a view), median of %d runs:\n", options.entries,
                options.runs);
    std::printf("  %-11s %10s %14s %7s\n", "column", "ours (ms)", "std::sort (ms)", "ratio");
    for (const Column &c : columns) {
        std::vector<double> ours, plain;
        for (int run = 0; run < options.runs; ++run) {
            // Restores the shuffled order before each run, so no sort starts from already sorted
            // rows.
            model.setRecords(start, true);
            // A selected row makes the sort carry a selection along, as it does in use.
            view.selectionModel()->select(model.index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QElapsedTimer timer;
            timer.start();
            model.sortRows(c.column, false);
            ours.push_back(timer.nsecsElapsed() / 1e9);
            // Each column's std::sort uses the same key as the model column it is compared with.
            plain.push_back(plainSort(shuffled, c.less));
        }
        const double o = median(ours), p = median(plain);
        std::printf("  %-11s %10.1f %14.1f %7.2f   (target <= 3.00)\n", c.name, o * 1000, p * 1000,
                    o / p);
    }
}

// A listing as a server sends it: MLSD facts or `ls -l` lines of files named like a site's.
QByteArray rawListing(int count, bool mlsd)
{
    QByteArray text;
    // An estimate of about 96 bytes per line, to avoid repeated growth of the buffer.
    text.reserve(qsizetype(count) * 96);
    for (int i = 0; i < count; ++i) {
        // e.g. i = 42 gives page-000042.html.
        const QByteArray name = "page-" + QByteArray::number(i).rightJustified(6, '0') + ".html";
        // Sizes cycle through 1000 … 50999.
        const QByteArray size = QByteArray::number(1000 + i % 50000);
        // MLSD lines are facts separated by semicolons, then a space and the name. LIST lines put
        // the size right-justified in nine columns. Both end in CRLF.
        if (mlsd)
            text += "type=file;size=" + size +
                    ";modify=20200131120000;unix.mode=0644;unix.owner=1000;unix.group=1000; " +
                    name + "\r\n";
        else
            text += "-rw-r--r--   1 tester   tester   " + size.rightJustified(9, ' ') +
                    " Jan 31 12:00 " + name + "\r\n";
    }
    return text;
}

// The client's side of a listing: the raw reply parsed into entries, the heap each entry takes
// against the entry's own size (the struct with its name as text and as bytes), and the time.
void benchParsing(const Options &options)
{
    std::printf("Parsing a listing of %d entries into DirItems (median of %d runs):\n",
                options.entries, options.runs);
    std::printf("  %-5s %9s %12s %13s %7s\n", "reply", "time (ms)", "heap / entry", "entry's size",
                "ratio");
    for (const bool mlsd : {true, false}) {
        const QByteArray text = rawListing(options.entries, mlsd);
        std::vector<double> times;
        double perEntry = 0;
        double ownSize = 0;
        for (int run = 0; run < options.runs; ++run) {
            const qint64 before = heapInUse();
            QElapsedTimer timer;
            timer.start();
            const DirItems items = mlsd ? ParseMlsdListing(text) : ParseListListing(text);
            times.push_back(timer.nsecsElapsed() / 1e6);
            // Measured while items is still alive, so it covers the parsed entries' heap. Only the
            // last run's value is printed.
            perEntry = double(heapInUse() - before) / options.entries;
            qint64 names = 0;
            for (const DirItem &item : items)
                names += item.name.size() * 2 + item.rawName.size();
            // The struct plus the average name bytes per entry. A ratio above 1 in the table is
            // heap cost beyond that.
            ownSize = double(sizeof(DirItem)) + double(names) / options.entries;
        }
        std::printf("  %-5s %9.1f %12.0f %13.0f %7.2f\n", mlsd ? "MLSD" : "LIST", median(times),
                    perEntry, ownSize, perEntry / ownSize);
    }
}

void benchMemory(const Options &options)
{
    const qint64 before = heapInUse();
    DirItems items = syntheticItems(options.entries);
    // The difference to before is the heap held by the synthetic entries alone.
    const qint64 withItems = heapInUse();
    {
        RemoteListModel model;
        ParsedListing listing =
            BuildListing(items, QStringLiteral("/big"), false, DefaultBinaryExtensions());
        model.setRecords(listing.records, true);
        // Leaves the model as the only holder of the records.
        listing.records.clear();
        const qint64 withRows = heapInUse();
        std::printf("Memory for %d entries:\n", options.entries);
        std::printf("  the client's entries (DirItems)    %6.1f MB\n", (withItems - before) / 1e6);
        std::printf("  records and rows on top            %6.1f MB (%.0f bytes a row)\n",
                    (withRows - withItems) / 1e6, double(withRows - withItems) / options.entries);
        items = DirItems(); // clear() would keep the capacity
        const qint64 rowsAlone = heapInUse();
        // Measured from before the entries were made, so this is what the rows keep by themselves.
        std::printf("  rows once the entries are dropped  %6.1f MB (names stay, shared)\n",
                    (rowsAlone - before) / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QStandardPaths resolves to test locations, so runs do not touch the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    const Options options = parseOptions(app.arguments());
    benchMemory(options);
    benchParsing(options);
    benchSorting(options);
    // Only the listing benchmark decides the exit code.
    return benchListing(options) ? 0 : 1;
}
