#pragma once
// AppWiring: joins the main window to the connection. It builds the adapter and the
// controller over the objects the composition root owns, and joins the Host and User boxes,
// the connecting panel's abort, the busy state, the Site Manager's Connect, the close steps
// of the connection and the remote browser's reports to the window. It holds connections
// only; the behaviour stays in the controller, the site commands and the browser.

#include <QObject>

#include <memory>

class ConnectionAdapter;
class ConnectionController;
class ConnectionState;
class FollowUps;
class FtpClient;
class FtpLog;
class MainLifecycle;
class Prompter;
class RemoteBrowser;
class TMainForm;
class TOptionDlg;
class TSiteCommands;
class TSiteManager;
struct MainWindowSettings;

class AppWiring : public QObject
{
    Q_OBJECT
public:
    // What the wiring joins; every object must outlive the wiring.
    struct Parts
    {
        TMainForm &form;
        FtpClient &client;
        ConnectionState &state;
        FtpLog &log;
        TSiteManager &sites;
        TSiteCommands &siteCommands;
        TOptionDlg &options;
        MainWindowSettings &copies;
        Prompter &prompter;
        MainLifecycle &lifecycle;
        RemoteBrowser &remote;
        FollowUps &followUps;
    };

    explicit AppWiring(const Parts &parts, QObject *parent = nullptr);
    ~AppWiring() override;

    ConnectionController &controller() const { return *m_controller; }
    ConnectionAdapter &adapter() const { return *m_adapter; }

    // The main window's copies of the proxy and the time-out go to the connection (at start
    // and after the Options dialog's OK).
    void applySettings();

    // The Site Manager, modally; connects when the user chose Connect.
    void OpenSiteManager();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireBoxes();
    void wireBusy();
    void wireSiteCommands();
    void wireCloseSteps();
    void wireRemoteBrowser();
    void setBusyCursor(bool busy);
    void storeBookmarksOfCurrentUser();

    Parts m_parts;
    std::unique_ptr<ConnectionAdapter> m_adapter;
    std::unique_ptr<ConnectionController> m_controller;
    bool m_waitCursor = false; // our override cursor is on the application's stack
};
