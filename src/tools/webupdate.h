#pragma once
// WebUpdate: the update check. It fetches the update file over verified HTTPS from the
// address in the settings (Misc\UpdateURL), compares the newest build with ours and offers a
// newer one in the Software Update dialog; a package whose checksum matched goes to the
// desktop and the program is asked to close. Silent checks (at start-up) say nothing but the
// offer. Nothing blocks the window; one check runs at a time.

#include "tools/updatefile.h"
#include "tools/updateform.h"

#include <memory>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class DialogRunner;
class HttpsFetch;
class Prompter;
class Registry;
class TrsFileVersion;

class WebUpdate : public QObject
{
    Q_OBJECT
public:
    // Settings under SOFTWARE\Quarnetix\Misc: the update file's address, and an extra PEM file
    // of trusted authorities that adds to the system's (for a private update server).
    static constexpr const char *UpdateUrlValue = "UpdateURL";
    static constexpr const char *UpdateCaFileValue = "UpdateCAFile";
    // The build's update address (empty: this build has no update server).
    static QString defaultUpdateUrl();
    // The update file is small; a server sending more than this is not believed.
    static constexpr qint64 MaxUpdateFileBytes = 1 << 20;

    // Everything must outlive this object.
    struct Parts
    {
        Registry &registry;
        Prompter &prompter;
        DialogRunner &dialogs;
        const TrsFileVersion &version;
    };

    explicit WebUpdate(const Parts &parts, QObject *parent = nullptr);
    ~WebUpdate() override;

    // The offer dialog's parent.
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }
    // Seams: where packages are saved (the user's download folder) and how they are handed
    // to the desktop (openWithDesktop).
    void setDownloadFolder(const QString &folder) { m_folder = folder; }
    void setLauncher(TUpdateForm::Launcher launcher) { m_launcher = std::move(launcher); }

    // Hands `file` to the desktop's opener (gio, else xdg-open, found on PATH) and says
    // whether it took the file: false when the opener reports that nothing handles it.
    static bool openWithDesktop(const QString &file);

    // The whole check. A manual check during a silent one makes that one speak. Without an
    // update address a silent check does nothing and a manual one says so.
    void CheckForUpdate(bool silent);
    bool checking() const;

    QUrl updateUrl() const;

signals:
    // The check is over: its message was answered or its offer dialog closed.
    void checkFinished();
    // A package went to the desktop: the program should close, as after starting an installer.
    void quitRequested();

private:
    void received(bool ok);
    void offer(const UpdateFile::Offer &offer);
    void say(const QString &text, bool information = false);
    QSslConfiguration tls() const;

    Parts m_parts;
    QNetworkAccessManager m_network;
    std::unique_ptr<HttpsFetch> m_fetch;
    QByteArray m_received;
    bool m_silent = false;
    QPointer<QWidget> m_dialogParent;
    QString m_folder;
    TUpdateForm::Launcher m_launcher;
};
