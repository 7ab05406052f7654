// Drags in the real window against a real FTP server, handed to the top-level window as the
// window system hands them over: a drag enters where it started, then moves.

#include "app/mainform.h"
#include "programharness.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "testservers.h"

#include <algorithm>
#include <memory>

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QWindow>

class TestDragFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A row dragged upward starts over a file row, which takes nothing; the folder row
    // reached above it must still take the drop (the question of the move follows).
    void remoteRowDraggedOntoAFolderAbove()
    {
        FtpTestServer ftp;
        QString error;
        QVERIFY2(ftp.start(&error), qPrintable(error));
        const QDir home(ftp.home());
        QVERIFY(home.mkpath(QStringLiteral("archive")));
        for (const char *name : {"a.txt", "b.txt", "y.txt", "z.txt"}) {
            QFile out(home.filePath(QLatin1String(name)));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(name) > 0);
        }
        ProgramHarness program;
        QVERIFY(program.run());
        QVERIFY(program.connectTo(ftp));
        RemoteBrowser *remote = program.startUp.remoteBrowser();
        QTreeView *list = remote->view();
        RemoteListModel &model = remote->model();
        const int folderRow = model.findCaption(QStringLiteral("archive"), Qt::CaseSensitive);
        const int fileRow = std::max(model.findCaption(QStringLiteral("z.txt"), Qt::CaseSensitive),
                                     model.findCaption(QStringLiteral("a.txt"), Qt::CaseSensitive));
        QVERIFY2(
            folderRow >= 0 && fileRow > folderRow,
            qPrintable(
                QStringLiteral("%1 %2 of %3").arg(folderRow).arg(fileRow).arg(model.rowCount())));
        list->selectionModel()->select(model.index(fileRow, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);

        QWindow *window = program.window()->windowHandle();
        QVERIFY(window);
        const auto at = [&](int row) {
            const QRect rect = list->visualRect(model.index(row, 0));
            return QPoint(
                program.window()->mapFromGlobal(list->viewport()->mapToGlobal(rect.center())));
        };
        std::unique_ptr<QMimeData> mime(model.mimeData({model.index(fileRow, 0)}));
        QDragEnterEvent enter(at(fileRow), Qt::CopyAction | Qt::MoveAction, mime.get(),
                              Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &enter);
        QDragMoveEvent over(at(fileRow), Qt::CopyAction | Qt::MoveAction, mime.get(),
                            Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &over);
        QVERIFY(!over.isAccepted()); // a file row takes nothing
        QDragMoveEvent onFolder(at(folderRow), Qt::CopyAction | Qt::MoveAction, mime.get(),
                                Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &onFolder);
        QVERIFY(onFolder.isAccepted());
        QDragLeaveEvent leave;
        QGuiApplication::sendEvent(window, &leave);
    }
};

QTEST_MAIN(TestDragFlow)
#include "tst_dragflow.moc"
