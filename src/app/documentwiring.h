#pragma once
// Joins the documents to the main window: what they read of the frame (Host box, directory
// box, current site, Browser panel), the frame state they fill for the status bar and the
// command enabling, and the Syntax Highlighting menu's items.

class DocumentManager;
class RemoteBrowser;
class TMainForm;
class TOptionDlg;
class TSiteManager;
struct FrameState;
struct MainWindowSettings;

namespace DocumentWiring {

struct Parts
{
    TMainForm &form;
    DocumentManager &documents;
    RemoteBrowser &remote;
    TSiteManager &sites;
    TOptionDlg &options;
    const MainWindowSettings &settings;
};

void wire(const Parts &parts);

// The active document as the frame shows it; tab count and modified state.
void fillFrameState(FrameState &state, const DocumentManager &documents);

} // namespace DocumentWiring
