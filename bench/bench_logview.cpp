// The FTP log with 100,000 lines: appending through the log writer must cost the same at the
// end of a long log as at its start (no re-layout of the whole document per line).
#include "ftp/connectionstate.h"
#include "ftp/ftplog.h"
#include "ftp/logview.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Microseconds per line for `count` lines written through the log writer.
double appendRun(FtpLog &log, int first, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        log.Log(QStringLiteral("Transfering: /srv/www/htdocs/file%1.php").arg(i), i % 3 ? 0 : 226);
        if (i % 500 == 0)
            QCoreApplication::processEvents(); // let the view paint now and then
    }
    log.view()->flush(); // lines still gathered count too
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConnectionState state;
    LogView view;
    view.resize(800, 300);
    view.show();
    FtpLog log(state);
    log.setView(&view);

    const double early = appendRun(log, 0, 10000);
    appendRun(log, 10000, 80000);
    const double late = appendRun(log, 90000, 10000);
    QElapsedTimer clear;
    clear.start();
    view.clearLog();
    const qint64 clearMs = clear.elapsed();

    std::printf("log view append, lines 0-10k:        %.1f us/line\n", early);
    std::printf("log view append, lines 90k-100k:     %.1f us/line (ratio %.2f)\n", late,
                late / early);
    std::printf("clear 100,000 lines:                 %lld ms\n", static_cast<long long>(clearMs));
    return 0;
}
