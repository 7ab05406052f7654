#include "app/windowcommands.h"

#include "app/appsettings.h"
#include "app/appwiring.h"
#include "app/browserpanel.h"
#include "app/dockpanels.h"
#include "app/helpsystem.h"
#include "app/hostbox.h"
#include "app/mainform.h"
#include "app/optiondlg.h"
#include "ftp/connectionstate.h"
#include "sites/sitecommands.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>

WindowCommands::WindowCommands(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{}

void WindowCommands::Options()
{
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
    QDesktopServices::openUrl(BrowserPanel::urlFromAddress(m_parts.form.problemReportPage()));
}
