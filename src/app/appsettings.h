#pragma once
// AppSettings: the program's own settings under SOFTWARE\Quarnetix (root, Misc, GUI,
// History), read when the main window is created and written when it closes, and the panel
// arrangement kept in "layout.ini" in the application data folder.

#include "common/registry.h"

#include <optional>
#include <QRect>
#include <QString>
#include <QStringList>

class QMainWindow;
class QWidget;
class TOptionDlg;

namespace SettingsKeys {
inline const RegistryKey Root{QStringLiteral("SOFTWARE\\Quarnetix")};
inline const RegistryKey Misc = Root.child(QStringLiteral("Misc"));
inline const RegistryKey Gui = Root.child(QStringLiteral("GUI"));
inline const RegistryKey History = Root.child(QStringLiteral("History"));
inline const RegistryKey Options = Root.child(QStringLiteral("Options"));
} // namespace SettingsKeys

// The extensions handled as binary when the user has named none.
inline const QString DefaultBinaryFiles = QStringLiteral(
    "EXE ZIP DMP RAR TAR ARJ LZH DLL MP3 JAR GIF JPG PNG CLASS ICO MDB PDF GZ SWF TIF BIN PPT");

// The main window's own copies of the connection settings; the connection code reads these,
// not the Options dialog's fields. The Options dialog updates them only on OK.
struct MainWindowSettings
{
    quint16 FtpPort = 21;
    bool UseProxy = false;
    QString Proxy;
    int ProxyPort = 0;
    int TimeoutSeconds = 0;       // handed to the FTP client as its time-out
    QStringList BinaryExtensions; // ".exe", ".zip", … (built from the Options text)
    // The vendor's pages: the Browser panel's first page (none: a local start page) and the
    // problem-report page (the project's page the build names, as the About box shows).
    QString NewsPage;
    QString ProblemReportPage = projectPage();
    static QString projectPage();
};

// "EXE ZIP" -> ".exe", ".zip": each piece lower-cased, trimmed, with a leading ".".
QStringList BuildBinaryExtensions(const QString &text);

class AppSettings
{
public:
    explicit AppSettings(Registry &registry);

    // Main window creation: the root values into `copies`, the window's bounds and state
    // (bounds only when all four exist), and the Host box's list (non-empty names only).
    void LoadSettings(MainWindowSettings &copies, QWidget *window, QStringList *hosts) const;

    // Main window close. `lineHighlight` is the editor's option, written when known.
    void SaveSettings(const MainWindowSettings &copies, const TOptionDlg &options,
                      const QWidget *window, const QStringList &hosts,
                      std::optional<bool> lineHighlight = std::nullopt);

    // "layout.ini" in the application data folder; empty when there is no such folder.
    static QString LayoutFileName();
    // The docks' and toolbars' arrangement. Loading a missing, foreign or damaged file
    // changes nothing and returns false. The window's docks and toolbars need object names.
    static bool LoadLayout(QMainWindow *window, const QString &fileName = LayoutFileName());
    static bool SaveLayout(const QMainWindow *window, const QString &fileName = LayoutFileName());

    // "wsNormal", "wsMinimized" or "wsMaximized" for the window's state.
    static QString StateName(const QWidget *window);

    Registry &registry() const { return m_registry; }

private:
    void loadPlacement(QWidget *window) const;
    static QRect fittedToScreen(const QRect &bounds);
    void savePlacement(const QWidget *window);
    void saveHistory(const QStringList &hosts);

    Registry &m_registry;
};
