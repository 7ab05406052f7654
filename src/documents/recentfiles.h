#pragma once
// RecentFiles: what choosing a recently used file does (MRUClick). A local file opens
// directly; a server file of the host in the Host box opens through the current connection;
// a file of another host opens after the user agreed to connect to that host's site.

#include <QObject>

#include <functional>

class ConnectionState;
class DocumentManager;
class FollowUps;
class Prompter;

class RecentFiles : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        DocumentManager &documents;
        FollowUps &followUps;   // opening remote paths, choosing the site of a host
        ConnectionState &state; // ReturnDir and PendingOpenFile for the connection
        Prompter &prompter;
        std::function<QString()> hostText;   // the Host box
        std::function<void()> connectToSite; // connect with the current site
    };

    explicit RecentFiles(Parts parts, QObject *parent = nullptr);

    void MRUClick(const QString &entry);

private:
    Parts m_parts;
};
