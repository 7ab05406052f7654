#pragma once
// RecentFiles: what choosing a recently used file does (MRUClick). A local file opens
// directly; a server file of the connected account opens through the current connection;
// a file of another account opens after the user agreed to connect to the site that logs in
// there. Entries of older versions name only the host and go by the Host box and the host.

#include "ftp/endpoint.h"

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
        std::function<QString()> hostText;          // the Host box
        std::function<void()> connectToSite;        // connect with the current site
        std::function<Endpoint()> connectedAccount; // invalid without a connection
        // Makes the site that logs in as the account the current site; false when none does.
        std::function<bool(const Endpoint &)> selectSite;
    };

    explicit RecentFiles(Parts parts, QObject *parent = nullptr);

    void MRUClick(const QString &entry);

private:
    void openFrom(const Endpoint &origin, const QString &path);

    Parts m_parts;
};
