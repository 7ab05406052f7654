// quarnetix_screenshot: builds the real program through StartUp, connects anonymously to the
// FTP server named on the command line through the Host box, waits for the remote list, opens
// the server's index.php in an editor tab and saves a grab of the main window. scripts/screenshot
// runs it against a demo server.
//
//   quarnetix_screenshot HOST PORT OUTPUT.png
//
// Settings come from QUARNETIX_SETTINGS_FILE (set it to a throwaway file); the Site Manager
// stays closed at start and the Options port is PORT.

#include "app/appsettings.h"
#include "app/dockpanels.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "common/registry.h"
#include "documents/documentmanager.h"
#include "ftp/connectionstate.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPixmap>
#include <Qsci/qsciscintilla.h>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

constexpr int WaitMs = 30000;

int fail(const char *message)
{
    std::fprintf(stderr, "quarnetix_screenshot: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    StartUp::initApplication();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return fail("usage: quarnetix_screenshot HOST PORT OUTPUT.png");
    if (qEnvironmentVariableIsEmpty(StartUp::SettingsFileVariable))
        return fail("set QUARNETIX_SETTINGS_FILE to a throwaway settings file");
    const QString host = args.at(1);
    const int port = args.at(2).toInt();

    StartUp startUp;
    Registry &registry = startUp.registry();
    registry.writeBool(SettingsKeys::Misc, QStringLiteral("SiteManagerAutostart"), false);
    registry.writeInteger(SettingsKeys::Root, QStringLiteral("FTPPort"), port);
    if (!startUp.run())
        return fail("the program did not start");
    TMainForm *window = startUp.mainForm();
    window->resize(1100, 720);
    if (!QTest::qWaitForWindowExposed(window))
        return fail("the main window was not shown");

    // Typed, as a user would: a typed host is no choice of a stored site.
    QLineEdit *hostEdit = window->hostBox()->lineEdit();
    hostEdit->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(hostEdit, host);
    window->action(QStringLiteral("dxConnect"))->trigger(); // empty User box: anonymous
    const ConnectionState &state = *startUp.connectionState();
    QTreeView *list = window->panels()->remoteList();
    if (!QTest::qWaitFor(
            [&] {
                return state.Connected && !state.Busy() && list->model() &&
                       list->model()->rowCount() > 0;
            },
            WaitMs))
        return fail("no listing arrived from the server");

    // Sorted by name, folders first, in a panel wide enough for the dates.
    startUp.remoteBrowser()->model().sortRows(RemoteListModel::NameColumn, false);
    window->resizeDocks({window->panels()->dock(DockPanels::RemoteServer)}, {400}, Qt::Horizontal);
    list->setFocus(Qt::OtherFocusReason);

    // The server's index.php open in an editor tab, as Open on its row opens it.
    const int row = startUp.remoteBrowser()->model().findCaption(QStringLiteral("index.php"),
                                                                 Qt::CaseSensitive);
    if (row < 0)
        return fail("the server has no index.php");
    list->setCurrentIndex(list->model()->index(row, 0));
    window->action(QStringLiteral("mOpen"))->trigger();
    QsciScintilla *editor = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                editor = startUp.documents()->ActiveEditor();
                return editor && editor->length() > 0 && !state.Busy();
            },
            WaitMs))
        return fail("index.php did not open");
    list->setFocus(Qt::OtherFocusReason);
    QTest::qWait(200); // lets the last layout and paint settle
    if (!window->grab().save(args.at(3)))
        return fail("the picture could not be written");
    return 0;
}
