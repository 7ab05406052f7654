#pragma once
// WindowCommands: the main window's commands that belong to the program as a whole rather
// than to one feature: the Options dialog, the Site Manager and its two commands on the
// present connection, the help pages and the problem-report page.

#include <QObject>
#include <QUrl>

#include <functional>

class AppWiring;
class ConnectionState;
class HelpSystem;
class Prompter;
class TMainForm;
class TOptionDlg;
class TSiteCommands;
struct MainWindowSettings;

class WindowCommands : public QObject
{
    Q_OBJECT
public:
    // Everything must outlive this object.
    struct Parts
    {
        TMainForm &form;
        TOptionDlg &options;
        MainWindowSettings &copies;
        TSiteCommands &siteCommands;
        AppWiring &wiring;
        ConnectionState &state;
        HelpSystem &help;
        Prompter &prompter;
    };

    explicit WindowCommands(const Parts &parts, QObject *parent = nullptr);

    // Tools
    void Options();
    void SiteManager();
    // FTP
    void AddToSiteManager();
    void BookmarkDirectory();
    // Help
    void Documentation();
    void ReportProblem();
    // View: the Browser panel's page in the desktop's web browser.
    void OpenInExternalBrowser();

    // Runs after the Options dialog's OK took its values (for subsystems that follow them).
    void setOptionsApplied(std::function<void()> applied) { m_optionsApplied = std::move(applied); }
    // The Explorer panel's folder (the new site's local folder in Add to SiteManager).
    void setExplorerFolder(std::function<QString()> folder)
    {
        m_explorerFolder = std::move(folder);
    }

    // The remote directory as a path (the box shows it as the user reads it).
    void setRemoteDir(std::function<QString()> dir) { m_remoteDir = std::move(dir); }

private:
    QString remoteDir() const;
    void openExternally(const QUrl &url);

    Parts m_parts;
    std::function<void()> m_optionsApplied;
    std::function<QString()> m_explorerFolder;
    std::function<QString()> m_remoteDir;
};
