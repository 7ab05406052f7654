#pragma once
// DesktopBrowser: the web browser the desktop names for https addresses
// (x-scheme-handler/https, as `gio mime` reports it), started on an address. Only the explicit
// "Open in External Browser" command goes there: help pages and previews stay in the Browser
// panel, since the desktop's text/html handler may be an editor, this program included.

#include <QString>
#include <QUrl>

namespace DesktopBrowser {

// The desktop file id of the browser ("firefox-esr.desktop"); empty when the desktop names none.
QString handlerId();
// The desktop file of `id` in the user's and the system's application folders; empty if none.
QString desktopFile(const QString &id);
// Starts the desktop's browser on `url`; false (and `problem` says why) when there is none or
// it could not be started.
bool open(const QUrl &url, QString *problem);

} // namespace DesktopBrowser
