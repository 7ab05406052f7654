#pragma once
// CloseSteps: what closing the main window does, as ordered steps that the subsystems
// register. They run in the order of their `Order`; a step returning false cancels the
// close (the window stays and the later steps do not run).

#include <QString>

#include <functional>
#include <map>

class CloseSteps
{
public:
    // Where a step runs; steps of one order run in the order they were added.
    enum Order {
        SaveSettings = 100,   // settings and panel layout
        StoreBookmarks = 200, // the current site's bookmarks
        RemoteCommands = 250, // a delete, move or permission change still running; may cancel
        CloseDocuments = 300, // each document with its save question; may cancel
        ReleaseLocks = 400,   // lock files queued for removal
        Disconnect = 500,
    };
    using Step = std::function<bool()>;

    // Adds a step under `name` (a later add under the same name replaces it).
    void add(Order order, const QString &name, Step step);
    void remove(const QString &name);
    bool contains(const QString &name) const;
    // Runs every step in order; false when one cancelled.
    bool run() const;

private:
    struct Entry
    {
        QString name;
        Step step;
    };
    std::multimap<int, Entry> m_steps;
};
