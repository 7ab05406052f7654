#pragma once
// RemoteBrowser: the "Remote Server" panel's behaviour. It owns the listing store, the row
// model, navigation, the remote directory box's entries and the list's menus, keys and mouse
// handling, working on the two widgets the main window places (the box and the list view).
//
// Commands come in as methods (one line each from the main window's handlers and from the
// operation dispatch's follow-ups); what belongs to other subsystems goes out as signals.

#include "ftp/followups.h"
#include "remote/ftpfile.h"
#include "remote/remotehistory.h"
#include "remote/remotelisting.h"
#include "remote/remotelistmodel.h"
#include "remote/remotenavigation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <functional>
#include <optional>

class ConnectionState;
class FtpClient;
class FtpLog;
class Prompter;
class QAction;
class QComboBox;
class QIcon;
class QMenu;

class RemoteBrowser : public QObject, public IRemoteBrowsingFollowUps
{
    Q_OBJECT
public:
    // `historyBox` and `view` belong to the caller and must outlive this object, as must every
    // reference. The view gets the model, its selection mode and its input handling here.
    RemoteBrowser(FtpClient &client, ConnectionState &state, FtpLog &log, Prompter &prompter,
                  const IRemoteSettings &settings, QComboBox *historyBox, QTreeView *view,
                  QObject *parent = nullptr);
    ~RemoteBrowser() override;

    // Icons by their image list position (the main window's shared image list).
    void setIconLookup(std::function<QIcon(int)> lookup);

    RemoteListModel &model() const { return *m_model; }
    RemoteListing &listing() const { return *m_listing; }
    RemoteNavigation &navigation() const { return *m_navigation; }
    RemoteHistory &history() const { return *m_history; }
    QTreeView *view() const { return m_view; }
    QComboBox *historyBox() const;
    // The records of the last parsed listing.
    const QList<FTPFilePtr> &store() const;

    // Follow-ups of the operation dispatch.
    void ListRemoteDir() override;
    // Lists `path` instead of the current directory.
    void ListRemoteDirAt(const QString &path);
    void ParseDirItems(bool show) override;
    void ChangeRemoteDir(const QString &dir, bool absolute) override;
    void AddToHistory(const QString &dir) override;
    void EmptyRemoteList() override;
    void OpenRemotePath(const QString &path, bool remote) override;

    // The remote directory box for the connection controller.
    QString RemoteDirText() const;
    void SetRemoteDirText(const QString &dir);
    void ResetRemoteDirBox(const QString &dir, const QStringList &bookmarks);
    void ClearRemoteDirBox();
    void RemoveRemoteDirEntry(const QString &dir);

    // Commands.
    void Open();
    void Refresh();
    void ChangeDirectory(); // "&Change Directory", "Chan&ge Directory"
    void CdUp();            // "CD UP"
    // Select All while the remote list has the focus: every row but "..".
    void SelectAll();

    // The list when it has the keyboard focus, else none. Only for routing keys and commands
    // that several panels share (Copy, Paste, Select All); the selection is the list's own,
    // whatever has the focus.
    QTreeView *FocusedRemoteList() const;
    // Caption of the first selected row; empty when there is none.
    QString SelectedName() const;
    // Caption of the current row when it is an entry (not ".."); empty else.
    QString CurrentEntryName() const;

    // Team-development lock marks, by an entry's caption (its own case first, else any case,
    // as lock names compare): whether the list shows it locked by someone, and showing it
    // locked or with its own icon again.
    bool ShowsLocked(const QString &name) const;
    void MarkLocked(const QString &name, bool locked);
    // The records of the selected rows in list order, without the parent row: what the
    // commands act on.
    QList<FTPFilePtr> selectedRecords() const;
    // Selected rows and the sum of their byte counts (for the status bar).
    int selectedCount() const;
    // The selected rows in list order.
    QList<int> selectedRows() const;
    qint64 selectedBytes() const;

    // The full remote menu (FTPPopup) and the short one (FTPPopup2); actions by object name
    // ("popOpen", "popDownload", ..., "pop2Refresh").
    QMenu *fullMenu() const { return m_fullMenu; }
    QMenu *shortMenu() const { return m_shortMenu; }
    QAction *action(const QString &name) const;
    // The menu a right-click at `pos` (viewport coordinates) shows; none for nothing.
    QMenu *menuAt(const QPoint &pos) const;

signals:
    // Intents for other subsystems.
    void openDocument(const QString &folder, const QString &name, bool remote);
    void downloadRequested();
    void deleteRequested();
    void moveRequested();
    void renameRequested(); // rename in place (F2)
    void makeDirRequested();
    void unlockRequested();
    void propertiesRequested();
    // The full menu is about to show: its items' visibility is set by their owners.
    void fullMenuAboutToShow(QMenu *menu);
    // Rows or selection changed: the main window refreshes its commands.
    void rowsOrSelectionChanged();
    // The status bar's transfer panels (3, 4, 5) are to be cleared.
    void clearTransferPanels();

public:
    // The Name column's automatic width: what its rows want, but no more than leaves the other
    // columns in sight, and never below a readable minimum.
    static int NameColumnWidth(int wanted, int viewportWidth, int otherColumns);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpView();
    void showSortIndicator(); // the header arrow from the model's sort column and direction
    void fitColumns();        // after a listing: widths from the rows, the Name column capped
    void createMenus();
    bool handleKey(QKeyEvent *event);
    bool isCommandKey(const QKeyEvent *event) const;
    void showMenu(const QPoint &pos);

    ConnectionState &m_state;
    const IRemoteSettings &m_settings;
    QPointer<QTreeView> m_view;
    RemoteListModel *m_model;
    RemoteHistory *m_history;
    RemoteListing *m_listing;
    RemoteNavigation *m_navigation;
    QMenu *m_fullMenu = nullptr;
    QMenu *m_shortMenu = nullptr;
};
