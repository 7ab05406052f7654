#pragma once
// CommandEnabling: which menu items and toolbar buttons are usable, as one table over a
// snapshot of the window's situation. Pure: the window builds the snapshot, applies the
// result to its actions by name.

#include <QHash>
#include <QString>

struct CommandContext
{
    bool connected = false;
    bool busy = false;

    bool remoteListFocused = false;
    bool remoteHasSelection = false;

    // The Editor panel: shown at all, and the active panel.
    bool editorPanelShown = true;
    bool editorPanelActive = false;
    bool explorerActive = false;

    // The active tab of the tab strip and what kind of document it is.
    bool documentTab = false;
    bool isImage = false;
    bool readOnly = false;
    bool htmlHighlighter = false;
    bool canUndo = false;
    bool canRedo = false;
    bool wordWrap = false;
    int tabCount = 0;
    bool anyModified = false;
    bool searchTextExists = false;

    // The focused control is a one-line box or an editor with selected text.
    bool textSelected = false;
    // The remote directory box or the log has the focus (Copy is possible there).
    bool copyFocus = false;
    bool clipboardHasText = false;
    bool clipboardHasFiles = false; // local files, as the desktop copies them
};

class CommandEnabling
{
public:
    // Enabled state of every governed action, by action name (menu items "m...", toolbar
    // items "dx..."). Actions not named here are always enabled.
    static QHash<QString, bool> enabledStates(const CommandContext &context);
    // Checked state of the governed check buttons, by action name.
    static QHash<QString, bool> checkedStates(const CommandContext &context);
};
