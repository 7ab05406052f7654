#pragma once
// TMainForm: the main window. It assembles the dock panels, menus, toolbars and status bar
// and wires them; the behaviour lives in those objects and in the subsystems. Each command
// has a handler slot named after its menu item (mSaveClick) that delegates in one line.
//
// Other parts reach the frame through: frameState() + Refresh() (after the connection, the
// active document or the selection changed; the connection's facts are pulled from their
// owner through setConnectionFacts() at every refresh), panels() (docks with stable objectNames for
// saveState()), menus() (actions by name, toolbars by bar name), hostBox(), browser(),
// connectingPanel(), mainStatusBar(). Start-up, close and window keys hook in with an event
// filter; the frame overrides no close, show or key event.

#include "app/commandenabling.h"
#include "app/framestate.h"
#include "app/subsystems.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class BrowserPanel;
class ConnectingPanel;
class DockPanels;
class HostBox;
class MainMenus;
class MainStatusBar;
class QAction;
class QLineEdit;
class RemoteBrowser;
class TrsFileVersion;

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // `version` is the run's version record; it must outlive the window.
    explicit TMainForm(const TrsFileVersion &version, QWidget *parent = nullptr);
    ~TMainForm() override;

    // "Quarnetix" + " " + the short version: the window caption and the application title.
    QString applicationTitle() const;
    // The files OpenFiles() was given, in order.
    const QStringList &openedFiles() const { return m_openedFiles; }

    DockPanels *panels() const { return m_panels; }
    MainMenus *menus() const { return m_menus; }
    MainStatusBar *mainStatusBar() const { return m_statusBar; }
    ConnectingPanel *connectingPanel() const { return m_connecting; }
    BrowserPanel *browser() const;
    HostBox *hostBox() const;
    QLineEdit *userBox() const;
    QAction *action(const QString &name) const;
    // Where the commands go (owned by the composition root; none in a bare frame).
    void setSubsystems(const Subsystems &subsystems) { m_subsystems = subsystems; }
    const Subsystems &subsystems() const { return m_subsystems; }
    RemoteBrowser *remoteBrowser() const { return m_subsystems.remote; }

    // What the status bar and the command enabling read. Writers call Refresh() afterwards.
    FrameState &frameState() { return m_state; }
    // Fills the connection's part of the frame state (Connected, Busy, Activity, the site's
    // protocol) from the object that owns it, before every status refresh and enabling.
    void setConnectionFacts(std::function<void(FrameState &)> facts)
    {
        m_connectionFacts = std::move(facts);
    }
    const FrameState &frameState() const { return m_state; }

    // The situation the command enabling judges: the frame state plus focus, active panel
    // and clipboard.
    CommandContext commandContext() const;
    // The area between the toolbars and the status bar.
    QRect clientArea() const;

    // Where Help "Request feature / report problem" goes (a setting).
    void setProblemReportPage(const QString &address) { m_problemReportPage = address; }
    QString problemReportPage() const { return m_problemReportPage; }

public slots:
    // Status refresh, command enabling, then the View menu's check marks.
    void Refresh();
    void StatusRefresh();
    void EnableCommands();
    void SaveMessage();
    void RestoreMessage();
    // Re-centres the connecting panel and sizes the status bar to the window.
    void FormResize();
    // The local files the program was asked to open (kept in openedFiles()).
    void OpenFiles(const QStringList &files);

    // File
    void mNewClick();
    void mOpenClick();
    void mSaveClick();
    void mSaveAsClick();
    void mSaveAllClick();
    void mCloseClick();
    void mCloseAllClick();
    void mDownloadClick();
    void mUploadClick();
    void mPrintClick();
    void mHTMLPreviewClick();
    void mExitClick();
    // Edit
    void mUndoClick();
    void mRedoClick();
    void mCutClick();
    void mCopyClick();
    void mPasteClick();
    void mDeleteClick();
    void mFindClick();
    void mSearchAgainClick();
    void mReplaceClick();
    void mGotoLineClick();
    void mMatchBracketClick();
    void mSyntaxSelClick();
    void mLBWindowsClick();
    void mLBUNIXClick();
    void mLBMacClick();
    void mSelectAllClick();
    void dxWordWrapClick();
    // View
    void mToolbarGeneralClick();
    void mToolbarFTPClick();
    void mToolbarSearchClick();
    void mFTPDirClick();
    void mFTPLogClick();
    void mExplorerClick();
    void mTransferQueueClick();
    void mBrowserClick();
    void mExternalBrowserClick();
    void mGoEditorClick();
    void mGoRemoteClick();
    void mGoExplorerClick();
    void mGoLogClick();
    void mGoQueueClick();
    void mGoBrowserClick();
    // FTP
    void mConnectClick();
    void mDisconnectClick();
    void mAbortClick();
    void mFTPDeleteClick();
    void mMoveClick();
    void mRenameClick();
    void mChangeDirClick();
    void mMakeDirClick();
    void mBookmarkDirClick();
    void mTransferAutoClick();
    void mTransferASCIIClick();
    void mTransferBinaryClick();
    void mAddToSiteManagerClick();
    void mPropertiesClick();
    void popUnlockClick();
    void dxCdUpClick();
    // Tools
    void mPopEditOptionsClick();
    // An item of File > Recently used files.
    void MRUClick(const QString &entry);
    void mSiteManagerClick();
    void mOptionsClick();
    void mTabs2SpacesClick();
    // Help
    void mDocumentationClick();
    void mCheckUpdateClick();
    void mReportProblemClick();
    void mAboutClick();
    // Menus on opening
    void mFileClick();
    void mEditClick();
    void mViewClick();
    void mFTPClick();
    void mLinebreaksClick();
    void mSyntaxHighlightingClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Calls `method` on the subsystem when it is there.
    template<class T, class... Args>
    static void route(T *subsystem, void (T::*method)(Args...), Args... args)
    {
        if (subsystem)
            (subsystem->*method)(args...);
    }

    void wireActions();
    void wireMenus();
    void wireBoxes();
    void syncViewChecks();
    void watchFocus(QWidget *now);
    void clipboardChanged();
    void pullConnectionFacts();
    bool remoteListFocused() const;

    const TrsFileVersion &m_version;
    QString m_problemReportPage;
    FrameState m_state;
    std::function<void(FrameState &)> m_connectionFacts;
    DockPanels *m_panels;
    MainMenus *m_menus;
    MainStatusBar *m_statusBar;
    ConnectingPanel *m_connecting;
    Subsystems m_subsystems;
    QPointer<QLineEdit> m_watchedEdit; // the focused one-line box whose selection we follow
    bool m_clipboardHasText = false;   // kept from the clipboard's change signal
    bool m_clipboardHasFiles = false;
    QStringList m_openedFiles;
};
