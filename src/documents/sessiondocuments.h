#pragma once
// SessionDocuments: the documents open at the last clean exit, opened again at the next start
// (the Options "Reopen the last session's documents"). Local files open at once. Server files
// open from the account they came from: the user is asked to connect to the site that logs in
// there, and once that connection is idle they open one after the other. One connection means
// one account: the documents of the first server account in the list come back.

#include "ftp/endpoint.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class ConnectionState;
class DocumentManager;
class Prompter;

class SessionDocuments : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        DocumentManager &documents;
        ConnectionState &state;
        Prompter &prompter;
        std::function<QString(const Endpoint &)> siteFor; // the site's name; empty: none
        std::function<bool(const Endpoint &)> selectSite; // makes it the current site
        std::function<void()> connectToSite;              // connects with the current site
    };

    explicit SessionDocuments(Parts parts, QObject *parent = nullptr);

    // The open documents that have a file or a server path (TMyTab::DocumentKey), in tab order.
    QStringList Keys() const;
    // Opens the documents `keys` name that are not open yet.
    void Reopen(const QStringList &keys);
    // Server files still waiting for their connection.
    QStringList Waiting() const { return m_waiting; }

private:
    void openNext();

    Parts m_parts;
    Endpoint m_account;
    QStringList m_waiting; // remote paths of m_account
    QTimer m_poll;
    QDeadlineTimer m_deadline;
};
