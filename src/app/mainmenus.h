#pragma once
// MainMenus: the main window's menu bar and its three toolbars with every item, caption,
// shortcut and icon. Items are QActions found by name: menu items "m..." (mSave), toolbar
// buttons "dx..." (dxSave); the toolbars' objectNames are their bar names "Default", "FTP" and
// "Search". The window connects the actions to its handlers.

#include <QHash>
#include <QObject>

class HostBox;
class QAction;
class QComboBox;
class QIcon;
class QKeySequence;
class QLineEdit;
class QMainWindow;
class QMenu;
class QToolBar;

class MainMenus : public QObject
{
    Q_OBJECT
public:
    explicit MainMenus(QMainWindow *window);

    // The action named `name` (a menu's own action carries the menu's name); null if none.
    QAction *action(const QString &name) const;
    const QHash<QString, QAction *> &actions() const { return m_actions; }
    // Menus by name: mFile, mEdit, mView, mFTP, mTools, mHelp and the submenus mRecentfiles,
    // mSyntaxHighlighting, mLinebreaks, mToolbars, mTransferMode.
    QMenu *menu(const QString &name) const;

    // Toolbars by bar name: "Default" (General), "FTP", "Search".
    QToolBar *toolBar(const QString &barName) const;
    QList<QToolBar *> toolBars() const;
    // The View > Toolbars item of a bar ("mToolbarGeneral", "mToolbarFTP", "mToolbarSearch").
    QAction *toolBarToggle(const QString &barName) const;
    // Flips a toolbar's visibility; its View > Toolbars item follows by itself.
    void toggleToolBar(const QString &barName);
    // Checks each View > Toolbars item as its bar is shown (after a layout was loaded).
    void syncToolBarToggles();

    HostBox *hostBox() const { return m_hostBox; }
    QLineEdit *userBox() const { return m_userBox; }
    QComboBox *findHistory() const { return m_findHistory; }

    // Applies enabled and checked states by action name; names without an action are skipped.
    void applyStates(const QHash<QString, bool> &enabled, const QHash<QString, bool> &checked);

private:
    QAction *add(QMenu *menu, const char *name, const QString &text,
                 const QList<QKeySequence> &shortcuts, const QIcon &icon);
    QAction *button(const char *name, const QString &text, const QIcon &icon);
    QMenu *addMenu(QMenu *parent, const char *name, const QString &title);
    void buildFileMenu();
    void buildEditMenu();
    void buildViewMenu();
    void buildFtpMenu();
    void buildToolsMenu();
    void buildHelpMenu();
    void buildToolButtons();
    void buildToolBars();
    void buildFtpBar();
    void buildSearchBar();
    void addItems(QToolBar *bar, const QList<const char *> &items);
    QToolBar *addToolBar(const char *barName, const QString &title, const char *toggleName,
                         const QList<const char *> &items);

    QMainWindow *m_window;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, QToolBar *> m_toolBars;
    QHash<QString, QAction *> m_toolBarToggles;
    HostBox *m_hostBox = nullptr;
    QLineEdit *m_userBox = nullptr;
    QComboBox *m_findHistory = nullptr;
};
