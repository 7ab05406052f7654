/*
 * Reads and writes the main window's settings through a Registry. Connection values sit under the
 * root key, the web pages under Misc, the window placement under GUI and the host history under
 * History. LoadSettings runs when the window is created and fills the copies, the geometry and the
 * host list. SaveSettings writes the Options dialog's values, the placement and the history, then
 * flushes the registry once. The dock and toolbar arrangement is kept apart in an ini file as
 * base64 of QMainWindow::saveState, tagged with LayoutVersion so an arrangement saved under
 * another version is refused. Saved bounds are fitted to a screen that exists now before being
 * applied.
 */
#include "app/appsettings.h"

#include "quarnetix_version.h"

#include "app/optiondlg.h"
#include "common/hg.h"
#include "common/inifile.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Section and key names inside the layout ini file, not registry values.
const QString LayoutSection = QStringLiteral("Layout");
const QString LayoutStateKey = QStringLiteral("State");
const QString LayoutVersionKey = QStringLiteral("Version");
// Raised whenever the set of docks or toolbars changes, so an older arrangement is ignored.
constexpr int LayoutVersion = 1;

// Stored window-state names: StateName writes them and loadPlacement compares against them.
const QString StateNormal = QStringLiteral("wsNormal");
const QString StateMinimized = QStringLiteral("wsMinimized");
const QString StateMaximized = QStringLiteral("wsMaximized");

const QString HostList = QStringLiteral("HostList");
// History entries are numbered from 1, so hostValue(3) gives "Host3". HostList holds how many
// there are.
QString hostValue(int n)
{
    return QStringLiteral("Host") + QString::number(n);
}

// Value names under the GUI key for the main window's bounds and state.
const QString Left = QStringLiteral("MainForm_Left");
const QString Top = QStringLiteral("MainForm_Top");
const QString Width = QStringLiteral("MainForm_Width");
const QString Height = QStringLiteral("MainForm_Height");
const QString State = QStringLiteral("MainForm_State");

} // namespace

QString MainWindowSettings::projectPage()
{
    return QStringLiteral(QUARNETIX_PROJECT_URL);
}

QStringList BuildBinaryExtensions(const QString &text)
{
    // The field is multi-line: a line break separates like a blank.
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    QStringList pieces;
    SplitExtensionList(flat, &pieces);
    // Doubled blanks leave lone "." pieces, which would match names ending in a dot.
    pieces.removeAll(QStringLiteral("."));
    return pieces;
}

AppSettings::AppSettings(Registry &registry)
    : m_registry(registry)
{}

void AppSettings::LoadSettings(MainWindowSettings &copies, QWidget *window,
                               QStringList *hosts) const
{
    using namespace SettingsKeys;
    const int port = m_registry.readInteger(Root, QStringLiteral("FTPPort"), 21);
    // A stored port outside 1..65535 falls back to 21 instead of being cast to quint16, where
    // 70000 would wrap to 4464 and 0 is not a usable port.
    copies.FtpPort = port > 0 && port <= 0xFFFF ? quint16(port) : quint16(21);
    copies.UseProxy = m_registry.readBool(Root, QStringLiteral("UseProxy"), false);
    // A user and password typed into the address belong to the Options dialog's fields.
    QString user;
    QString password;
    // The user and password stripped from the stored proxy text go into locals and are not kept by
    // this method.
    copies.Proxy = TOptionDlg::StripProxyCredentials(
        m_registry.readString(Root, QStringLiteral("Proxy")), &user, &password);
    // The Options dialog writes the port last, as text; reading it as a number here takes
    // that value, so the proxy port survives a restart.
    copies.ProxyPort = m_registry.readInteger(Root, QStringLiteral("ProxyPort"), 0);
    copies.TimeoutSeconds = m_registry.readInteger(Root, QStringLiteral("TimeOut"), 0);
    // A default-built settings object supplies the fallbacks. A missing NewsPage stays empty, and
    // a missing ProblemReportPage becomes the build's project page.
    const MainWindowSettings defaults;
    copies.NewsPage = m_registry.readString(Misc, QStringLiteral("NewsPage"), defaults.NewsPage);
    copies.ProblemReportPage = m_registry.readString(Misc, QStringLiteral("ProblemReportPage"),
                                                     defaults.ProblemReportPage);

    // Placement is read only when the caller passes a window and the GUI key exists.
    if (window && m_registry.keyExists(Gui))
        loadPlacement(window);

    if (hosts && m_registry.keyExists(History)) {
        const int count = m_registry.readInteger(History, HostList, 0);
        // With HostList missing the count is 0 and no hosts are added. With HostList 3 and Host2
        // empty, two hosts are appended after whatever the list already holds.
        for (int n = 1; n <= count; ++n) {
            const QString host = m_registry.readString(History, hostValue(n));
            if (!host.isEmpty())
                hosts->append(host);
        }
    }
}

// Bounds saved on a larger screen, or a screen no longer there, are fitted to the screen that
// now holds most of them, with room for the frame the window manager adds.
QRect AppSettings::fittedToScreen(const QRect &bounds)
{
    // The screen under the saved centre is used, else the primary screen. With no screen at all
    // the bounds are returned unchanged.
    const QScreen *screen = QGuiApplication::screenAt(bounds.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return bounds;
    const QRect room = screen->availableGeometry();
    const QMargins frame(8, 40, 8, 8); // title bar and borders, as most window managers draw
    // The size is capped by the available area minus the frame and never drops below 1x1. On an
    // available area of 1920x1040 at the origin, saved 2560x1440 bounds shrink to 1904x992.
    const QSize size = bounds.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
    // std::max keeps the upper bound at or above the lower one, as std::clamp requires. Continuing
    // the example, both bounds come to 8, so left is 8; top works out to 40 the same way.
    const int left = std::clamp(
        bounds.left(), room.left() + frame.left(),
        std::max(room.left() + frame.left(), room.right() + 1 - frame.right() - size.width()));
    const int top = std::clamp(
        bounds.top(), room.top() + frame.top(),
        std::max(room.top() + frame.top(), room.bottom() + 1 - frame.bottom() - size.height()));
    return QRect(QPoint(left, top), size);
}

void AppSettings::loadPlacement(QWidget *window) const
{
    using SettingsKeys::Gui;
    if (m_registry.valueExists(Gui, Left) && m_registry.valueExists(Gui, Top) &&
        m_registry.valueExists(Gui, Width) && m_registry.valueExists(Gui, Height)) {
        const QRect bounds(m_registry.readInteger(Gui, Left), m_registry.readInteger(Gui, Top),
                           m_registry.readInteger(Gui, Width), m_registry.readInteger(Gui, Height));
        // A width or height of zero or less makes the rectangle invalid, and the window keeps its
        // current geometry.
        if (bounds.isValid())
            window->setGeometry(fittedToScreen(bounds));
    }
    if (m_registry.valueExists(Gui, State)) {
        const QString state = m_registry.readString(Gui, State);
        // Earlier minimized or maximized flags are cleared and other flags kept. "wsNormal" or an
        // unknown name therefore leaves the window in its normal state.
        Qt::WindowStates states =
            window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (state == StateMaximized)
            states |= Qt::WindowMaximized;
        else if (state == StateMinimized)
            states |= Qt::WindowMinimized;
        window->setWindowState(states);
    }
}

void AppSettings::SaveSettings(const MainWindowSettings &copies, const TOptionDlg &options,
                               const QWidget *window, const QStringList &hosts,
                               std::optional<bool> lineHighlight)
{
    using namespace SettingsKeys;
    m_registry.writeBool(Root, QStringLiteral("TrayIcon"), options.TrayIcon());
    m_registry.writeInteger(Root, QStringLiteral("FTPPort"), copies.FtpPort);
    m_registry.writeBool(Root, QStringLiteral("UseProxy"), copies.UseProxy);
    m_registry.writeString(Root, QStringLiteral("Proxy"), copies.Proxy);
    m_registry.writeInteger(Root, QStringLiteral("ProxyPort"), copies.ProxyPort);
    m_registry.writeInteger(Root, QStringLiteral("TimeOut"), copies.TimeoutSeconds);
    m_registry.writeInteger(Root, QStringLiteral("FTPIdle"), options.IdleSeconds());
    m_registry.writeString(Root, QStringLiteral("BinaryFiles"), options.BinaryFiles());

    m_registry.writeBool(Misc, QStringLiteral("BatchDownload"), options.BatchDownload());
    m_registry.writeBool(Misc, QStringLiteral("SiteManagerAutostart"),
                         options.SiteManagerAutostart());
    // With no value known, the stored LineHighlight is left untouched rather than overwritten.
    if (lineHighlight)
        m_registry.writeBool(Misc, QStringLiteral("LineHighlight"), *lineHighlight);
    m_registry.writeBool(Misc, QStringLiteral("MultipleInstances"), options.MultipleInstances());
    m_registry.writeBool(Misc, QStringLiteral("TeamDev"), options.TeamDev());
    m_registry.writeBool(Misc, QStringLiteral("HiddenFiles"), options.HiddenFiles());
    m_registry.writeBool(Misc, QStringLiteral("ReopenSession"), options.ReopenSession());
    m_registry.writeBool(Misc, QStringLiteral("ShowServerReplies"), options.ShowServerReplies());

    if (window)
        savePlacement(window);
    saveHistory(hosts);
    // A single flush after every write, including placement and history.
    m_registry.flush();
}

void AppSettings::savePlacement(const QWidget *window)
{
    using SettingsKeys::Gui;
    // The state is written even for a maximized window, so the next start maximizes it again over
    // the older bounds.
    m_registry.writeString(Gui, State, StateName(window));
    // A maximised window keeps the bounds saved before, so it restores to them next time.
    if (window->isMaximized())
        return;
    // For a minimized window, normalGeometry gives the bounds it restores to. When that rectangle
    // is invalid the current geometry is saved.
    const QRect bounds =
        window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    m_registry.writeInteger(Gui, Left, bounds.left());
    m_registry.writeInteger(Gui, Top, bounds.top());
    m_registry.writeInteger(Gui, Width, bounds.width());
    m_registry.writeInteger(Gui, Height, bounds.height());
}

void AppSettings::saveHistory(const QStringList &hosts)
{
    using SettingsKeys::History;
    // Deleting the whole key first drops entries past the new count, such as Host5 when only four
    // hosts remain. An empty list leaves no History key, which LoadSettings then skips.
    m_registry.deleteKey(History);
    if (hosts.isEmpty())
        return;
    for (int n = 1; n <= hosts.size(); ++n)
        m_registry.writeString(History, hostValue(n), hosts.at(n - 1));
    // The count is written after the entries it counts.
    m_registry.writeInteger(History, HostList, int(hosts.size()));
}

QString AppSettings::StateName(const QWidget *window)
{
    // Minimized is checked first, so a window that is both minimized and maximized saves as
    // "wsMinimized".
    if (window->isMinimized())
        return StateMinimized;
    if (window->isMaximized())
        return StateMaximized;
    return StateNormal;
}

QString AppSettings::LayoutFileName()
{
    const QString folder = AppDataFolder();
    // With no data folder the name is empty, which LoadLayout and SaveLayout both refuse with
    // false.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("layout.ini");
}

bool AppSettings::LoadLayout(QMainWindow *window, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    IniFile ini;
    // A file that fails to load, or whose version is missing (read as -1) or different, is
    // rejected before the window is touched.
    if (!ini.load(fileName) ||
        ini.readInteger(LayoutSection, LayoutVersionKey, -1) != LayoutVersion)
        return false;
    const QByteArray state =
        QByteArray::fromBase64(ini.readString(LayoutSection, LayoutStateKey).toLatin1());
    // A state that decodes to nothing returns false without calling restoreState. restoreState
    // also checks the same version number on its own.
    return !state.isEmpty() && window->restoreState(state, LayoutVersion);
}

bool AppSettings::SaveLayout(const QMainWindow *window, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    IniFile ini;
    ini.writeInteger(LayoutSection, LayoutVersionKey, LayoutVersion);
    // The binary state is stored as base64 because the ini value is text.
    ini.writeString(LayoutSection, LayoutStateKey,
                    QString::fromLatin1(window->saveState(LayoutVersion).toBase64()));
    return ini.save(fileName);
}
