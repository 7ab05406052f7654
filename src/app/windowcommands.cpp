/*
 * Carries out the window-wide commands by handing each to the member of Parts that owns it: the
 * Options dialog and the wiring that applies its values, the site commands, help and the desktop's
 * browser. Hooks set after construction supply the Explorer folder, the remote path and a
 * follow-up to Options; when unset, the window's own controls are read or nothing follows.
 */
#include "app/windowcommands.h"

#include "app/appsettings.h"
#include "app/appwiring.h"
#include "app/browserpanel.h"
#include "app/desktopbrowser.h"
#include "app/dockpanels.h"
#include "app/helpsystem.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/optiondlg.h"
#include "common/prompter.h"
#include "ftp/connectionstate.h"
#include "sites/sitecommands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWebEngineView>

WindowCommands::WindowCommands(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{}

void WindowCommands::Options()
{
    // A cancelled dialog changes nothing; on OK the wiring applies the copies first, then the hook
    // lets other subsystems follow the new values.
    if (!m_parts.options.Execute(m_parts.copies))
        return;
    m_parts.wiring.applySettings();
    if (m_optionsApplied)
        m_optionsApplied();
}

void WindowCommands::SiteManager()
{
    m_parts.wiring.OpenSiteManager();
}

void WindowCommands::AddToSiteManager()
{
    TMainForm &form = m_parts.form;
    m_parts.siteCommands.AddToSiteManager(
        form.hostBox()->currentText(), form.userBox()->text(), m_parts.state.Password,
        m_explorerFolder ? m_explorerFolder() : QString(), remoteDir(), form.font());
    form.activateWindow();
}

void WindowCommands::BookmarkDirectory()
{
    QComboBox *box = m_parts.form.panels()->remoteDirBox();
    m_parts.siteCommands.BookmarkDirectory(remoteDir());
    box->update();
}

QString WindowCommands::remoteDir() const
{
    return m_remoteDir ? m_remoteDir() : m_parts.form.panels()->remoteDirBox()->currentText();
}

void WindowCommands::Documentation()
{
    m_parts.help.ShowContext(HelpSystem::Documentation);
}

void WindowCommands::ReportProblem()
{
    openExternally(BrowserPanel::urlFromAddress(m_parts.form.problemReportPage()));
}

void WindowCommands::OpenInExternalBrowser()
{
    BrowserPanel *browser = m_parts.form.browser();
    QUrl url = BrowserPanel::urlFromAddress(browser->addressBox()->text());
    // The loaded page wins over the typed address, except when the view has no URL or shows a
    // data: page; then the address box's text is used.
    if (browser->view() && !browser->view()->url().isEmpty() &&
        browser->view()->url().scheme() != QLatin1String("data"))
        url = browser->view()->url();
    if (url.isEmpty())
        return;
    openExternally(url);
}

void WindowCommands::openExternally(const QUrl &url)
{
    QString problem;
    if (!DesktopBrowser::open(url, &problem))
        m_parts.prompter.error(m_parts.prompter.applicationTitle(), problem);
}
