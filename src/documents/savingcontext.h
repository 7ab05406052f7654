#pragma once
// What DocumentSaving needs of the rest of the program besides the documents and the
// connection: the frame's refresh and its status message, the transfer display, the remote
// directory box, the current site, and the connect commands. The composition root implements
// it (app/documentwiring); tests put a fake in its place.

#include "documents/documentframe.h"
#include "ftp/endpoint.h"

#include <QIcon>
#include <QString>
#include <QStringList>

class ISavingContext
{
public:
    virtual ~ISavingContext() = default;
    virtual QString RemoteDirText() const = 0; // the remote directory box
    virtual DocumentSite CurrentSite() const = 0;
    virtual QStringList BinaryExtensions() const = 0;
    virtual QIcon LocalTabIcon() const = 0;
    virtual void Refresh() = 0; // facts for the frame changed
    virtual void StartTransferDisplay() = 0;
    virtual void RememberMessage() = 0; // the status bar's message, restored after the upload
    virtual void Reconnect() = 0;       // the connect command (bounded retries)
    // The document's own site: its name (empty: none logs in to that account), selecting it
    // as the current site (false: not done), and connecting with the current site (which
    // replaces the connection there is).
    virtual QString SiteFor(const Endpoint &account) const = 0;
    virtual bool SelectSite(const Endpoint &account) = 0;
    virtual void ConnectToSite() = 0;
};
