#pragma once
// DocumentManager: the documents of the tab strip ("Editor" panel). It opens local and
// server files into tabs (activating one already open), creates new ones, loads files into
// the editor or the image view, chooses highlighters, runs the editing commands of the Edit
// and Tools menus, printing and the previews, and notices files changed by other programs.
// It is the documents' follow-up object of the operation dispatch.
//
// The tab strip is the page control the frame gives it; what it needs of the rest of the
// program (directory box, current site, Browser panel, refresh) comes through its
// `IDocumentFrame`, which the composition root's wiring implements. Closing goes through
// CloseDocument() alone.

#include "documents/documentframe.h"
#include "documents/mytab.h"
#include "ftp/followups.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConnectionState;
class DocumentSaving;
class DialogRunner;
class FtpClient;
class FtpLog;
class Prompter;
class QAction;
class QIcon;
class QMenu;
class QPrinter;
class QTabWidget;
class QsciScintilla;

class DocumentManager : public QObject, public IDocumentFollowUps
{
    Q_OBJECT
public:
    // Every reference must outlive the manager.
    DocumentManager(QTabWidget *pageControl, IDocumentFrame &frame, FtpClient &client,
                    ConnectionState &state, FtpLog &log, Prompter &prompter, DialogRunner &dialogs,
                    const QString &tempFolder, QObject *parent = nullptr);
    ~DocumentManager() override;

    IDocumentFrame &frame() const { return m_frame; }
    // The caption of its message boxes: the prompter's application title.
    QString applicationTitle() const;
    // Called on each new editor after its own settings (the Editor Options apply theirs).
    void setEditorSetup(std::function<void(QsciScintilla *)> setup)
    {
        m_editorSetup = std::move(setup);
    }

    // --- Opening -------------------------------------------------------------------------
    void OpenDocument(const QString &folder, const QString &name, bool fromServer);
    void OpenDirect(const QString &folder, const QString &name, bool fromServer);
    void ShowDocument(const QString &localPath, bool fromServer) override;
    void NewDocument();
    bool LoadDocumentFile(TMyTab *tab);
    void CreateEditor(TMyTab *tab);
    void ChooseHighlighter(TMyTab *tab);
    void SetDocumentName(TMyTab *tab, const QString &name);
    void SetModifiedMark(TMyTab *tab, bool on);
    bool IsModified(const TMyTab *tab) const;
    static LineBreakStyle DetectLineBreaks(const QByteArray &text);
    // The single download of a server file into its own working copy.
    void DownloadForEditing(const QString &folder, const QString &name);
    // A server document shown from a local copy of its text (kept by an earlier run): the tab
    // of `name` in `folder` of the account `origin` with `localPath` as its working copy; null
    // when it did not load.
    TMyTab *ShowServerCopy(const QString &localPath, const Endpoint &origin, const QString &folder,
                           const QString &name);
    // Full local paths (command line, second start, drops): each opens as a local document;
    // with `skipBinary` files with a binary extension are passed over.
    void OpenFiles(const QStringList &paths, bool skipBinary);
    // Files from the command line, a later start or a drop on the Editor panel.
    void OpenLocalFiles(QStringList paths) { OpenFiles(paths, false); }
    // Menu Open: the remote selection when connected, else the open dialog.
    void OpenCommand();
    // Takes the local file's time stamp and size as the program's own (after each read and
    // write), so CheckExternalChange does not count them as changes by other programs.
    void RenewFileStamp(TMyTab *tab);
    // The server account of the open connection (invalid without one).
    Endpoint ConnectedAccount() const;
    // The working-copy path a server file of `origin` gets: below the current site's backup
    // folder when that site logs in to `origin` and no open document of another account holds
    // the path, else below the private temporary folder in a folder of the account's own.
    QString WorkingCopyPath(const Endpoint &origin, const QString &folder,
                            const QString &name) const;

    // --- The tabs ------------------------------------------------------------------------
    TMyTab *ActiveDocument() const;
    QList<TMyTab *> Documents() const;
    QsciScintilla *ActiveEditor() const;
    QTabWidget *pageControl() const { return m_pages; }
    // The language name of the document's highlighter ("PHP"); empty for none.
    QString HighlighterLanguage(const TMyTab *tab) const;
    void SetHighlighter(TMyTab *tab, const QString &name);
    // The document opened for `folder` + `name` (of the account `origin` for server documents).
    TMyTab *FindDocument(const QString &folder, const QString &name, bool fromServer,
                         const Endpoint &origin = {}) const;

    // Closing: the one place tabs go. With saving in place (setSaving) CloseDocument asks
    // about unsaved changes and releases the lock first; false when the user cancelled.
    virtual bool CloseDocument(TMyTab *tab);
    bool CloseDocuments(bool serverOnly) override;
    // Frees the tab after documentClosing, asking nothing; true when closed.
    bool FreeDocument(TMyTab *tab);
    // Saving, closing with the save question and the team-development locks.
    void setSaving(DocumentSaving *saving) { m_saving = saving; }
    DocumentSaving *saving() const { return m_saving; }
    // Ctrl+F4 and the like: the document of tab `index`, when that tab is one.
    void CloseDocumentAt(int index) { CloseDocument(tabAt(index)); }

    // --- Editing commands (Edit and Tools menus) -----------------------------------------
    void Undo();
    void Redo();
    void Delete();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void GotoLine();
    void GotoLineNumber(qint64 line); // 1-based; clipped to the text
    void MatchBracket();
    void ToggleWordWrap();
    void ConvertTabsToSpaces();
    void SetLineBreaks(LineBreakStyle style);
    void LineBreaksWindows() { SetLineBreaks(lbWindows); }
    void LineBreaksUnix() { SetLineBreaks(lbUnix); }
    void LineBreaksMac() { SetLineBreaks(lbMac); }
    // A Syntax Highlighting menu item: its caption without "&" names the language.
    void SyntaxSelect(QString caption);
    // The Syntax Highlighting menu opens: check the item of the active editor's highlighter
    // ("None" without one).
    void SyntaxMenuOpening(QList<QAction *> items);
    void DuplicateSelectionOrLine(QsciScintilla *editor);

    // --- Printing and previews -----------------------------------------------------------
    void Print();
    // Prints the active text document on `printer` with the print settings; false when
    // there is nothing to print.
    bool PrintDocument(QPrinter &printer);
    void PreviewHTML();
    // The live preview shows web pages (by their extension) up to this size.
    static constexpr qint64 MaxPreviewBytes = 5 * 1024 * 1024;
    static bool IsWebPage(const QString &name);
    // True when `typed` must not reach a Latin-1 document (the user kept the encoding).
    bool refusedByEncoding(TMyTab *tab, const QString &typed);
    // False, and the log says why, when the document is too large for the live preview.
    bool previewSizeFits(const TMyTab *tab);
    void PreviewAddress() override;
    void RefreshLivePreview() override;
    // A local document changed or vanished under us: reload or ask (see the source).
    void CheckExternalChange(TMyTab *tab);

signals:
    void activeDocumentChanged();
    void documentOpened(TMyTab *tab);
    void documentClosing(TMyTab *tab);
    // Caret or selection of the active editor moved (the status bar's caret panel).
    void caretMoved();
    void modifiedChanged(TMyTab *tab);
    void wordWrapToggled(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DocumentEditorEvents;
    TMyTab *tabAt(int index) const;
    TMyTab *createTab();
    void activate(TMyTab *tab);
    void currentTabChanged();
    void refresh();
    bool loadImage(TMyTab *tab);
    bool loadText(TMyTab *tab);
    void bindEditor(TMyTab *tab);
    bool editorKey(TMyTab *tab, QKeyEvent *event);
    bool tabStripEvent(QEvent *event);
    void applyPreviewOfActive();
    TMyTab *tabOf(QObject *child) const;

    QTabWidget *m_pages;
    IDocumentFrame &m_frame;
    FtpClient &m_client;
    ConnectionState &m_state;
    FtpLog &m_log;
    Prompter &m_prompter;
    DialogRunner &m_dialogs;
    QString m_tempFolder;
    DocumentSaving *m_saving = nullptr;
    std::function<void(QsciScintilla *)> m_editorSetup;
    int m_newCount = 0;
    bool m_checking = false; // an external-change question is open
    QPointer<TMyTab> m_lastActive;
    // The download for editing in flight: what the working copy stands for.
    struct PendingDownload
    {
        QString localPath, remoteFolder, name;
        Endpoint origin;
    };
    PendingDownload m_pending;
};
