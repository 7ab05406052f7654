#include "app/commandenabling.h"

#include <initializer_list>

namespace {

class States
{
public:
    void set(std::initializer_list<const char *> names, bool on)
    {
        for (const char *name : names)
            m_states.insert(QLatin1String(name), on);
    }
    QHash<QString, bool> take() { return std::move(m_states); }

private:
    QHash<QString, bool> m_states;
};

} // namespace

QHash<QString, bool> CommandEnabling::enabledStates(const CommandContext &c)
{
    const bool documentActive = c.editorPanelActive && c.documentTab;
    const bool textDocument = documentActive && !c.isImage;
    const bool remoteFocusSelection = c.remoteListFocused && c.remoteHasSelection;
    // The remote commands act on the list's selection wherever the focus is: a click on a
    // menu or a toolbar button does not say which panel the user means.
    const bool remoteSelection = c.remoteHasSelection;

    States s;
    // Toolbar buttons and menu items alike.
    s.set({"dxCdUp", "dxUpload", "dxDisconnect", "mAddToSiteManager", "mBookmarkDir"}, c.connected);
    s.set({"dxDownload"}, c.remoteHasSelection);
    s.set({"dxPrint", "mConvertTabs", "dxEditorProperties", "mEditorProperties", "dxWordWrap",
           "dxGotoLine", "mGotoLine"},
          textDocument);
    // Select All is routed by focus; the remote list selects every row but "..".
    s.set({"mSelectAll"}, textDocument || c.remoteListFocused);
    s.set({"dxSave"}, textDocument && !c.readOnly);
    s.set({"dxPreview"}, textDocument && c.htmlHighlighter);
    s.set({"dxUndo", "mUndo"}, textDocument && c.canUndo);
    s.set({"dxRedo", "mRedo"}, textDocument && c.canRedo);
    s.set({"mFind", "dxFindHistory", "dxReplace", "mReplace"}, textDocument);
    s.set({"dxSearchAgain", "mSearchAgain"}, c.documentTab && c.searchTextExists);
    // Without a document tab, pasting goes to the Explorer's folder; files pasted on the
    // remote list go up to the server.
    const bool remotePaste = c.remoteListFocused && c.connected && c.clipboardHasFiles;
    s.set({"dxPaste", "mPaste"},
          remotePaste || (c.documentTab ? textDocument && c.clipboardHasText : c.explorerActive));
    s.set({"dxCut", "mCut"}, c.textSelected || c.explorerActive);
    // Copy on the remote list puts the selected row's name on the clipboard.
    s.set({"dxCopy"}, c.textSelected || c.explorerActive || remoteFocusSelection);
    s.set({"mCopy"}, c.textSelected || c.explorerActive || c.copyFocus || remoteFocusSelection);
    s.set({"mDelete"}, c.textSelected);

    // The File menu.
    s.set({"mDownload"}, remoteSelection);
    s.set({"mUpload"}, c.connected);
    s.set({"mClose", "dxClose"}, documentActive);
    s.set({"mCloseAll", "dxCloseAll"}, c.tabCount > 1);
    s.set({"mPrint", "mSaveAs", "dxSaveAs"}, textDocument);
    s.set({"mSave"}, textDocument && !c.readOnly);
    s.set({"mPreview"}, textDocument && c.htmlHighlighter);
    s.set({"mSaveAll"}, c.anyModified);

    // The Edit menu's document items need the Editor panel on screen, not active.
    s.set({"mLinebreaks", "mSyntaxHighlighting", "mMatchBracket"},
          c.editorPanelShown && c.documentTab && !c.isImage);

    // The FTP menu.
    s.set({"mDisconnect", "mChangeDir", "mMakeDir", "mTransferMode"}, c.connected);
    s.set({"mRename", "mMove", "mFTPDelete", "mProperties"}, remoteSelection);
    s.set({"mAbort"}, false);
    s.set({"dxAbort"}, c.busy);
    return s.take();
}

QHash<QString, bool> CommandEnabling::checkedStates(const CommandContext &c)
{
    const bool textDocument = c.editorPanelActive && c.documentTab && !c.isImage;
    States s;
    s.set({"dxWordWrap"}, textDocument && c.wordWrap);
    return s.take();
}
