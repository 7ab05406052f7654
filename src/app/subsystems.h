#pragma once
// Subsystems: where the main window's commands go, one pointer per subsystem, filled by the
// composition root. Every handler of TMainForm is one line into one of these objects (through
// TMainForm::route); a pointer left null, as in a bare frame under test, makes its commands
// do nothing.
//
// Adding a command: the action in MainMenus, its handler in TMainForm calling the owning
// subsystem here, the behaviour in the subsystem, its row in CommandEnabling.

class ConnectionController;
class DocumentManager;
class RecentFiles;
class DocumentSaving;
class RemoteBrowser;
class RemoteOperations;
class TEditorOptions;
class TeamLocks;
class TextSearch;
class Transfers;
class WebUpdate;
class WindowCommands;

struct Subsystems
{
    ConnectionController *connection = nullptr;   // connect, disconnect, abort
    RemoteBrowser *remote = nullptr;              // the Remote Server panel's commands
    RemoteOperations *remoteOperations = nullptr; // make dir, rename, move, delete, properties
    WindowCommands *window = nullptr;             // Options, Site Manager, help, about
    DocumentManager *documents = nullptr;         // the editor tabs and their commands
    TextSearch *search = nullptr;                 // Find, Replace, Search Again
    TEditorOptions *editorOptions = nullptr;      // Editor Properties
    RecentFiles *recentFiles = nullptr;           // the recently used files' items
    WebUpdate *update = nullptr;                  // Help: Check for Update
    Transfers *transfers = nullptr;               // queue, downloads, uploads, Explorer
    DocumentSaving *saving = nullptr;             // save, save as, close
    TeamLocks *locks = nullptr;                   // team-development locks: Unlock
};
