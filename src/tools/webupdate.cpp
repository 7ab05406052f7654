/*
 * Runs one update check: reads the update address from the registry (falling back to the build's),
 * fetches the update file with HttpsFetch into a size-capped buffer, and on its finished signal
 * hands the bytes to UpdateFile::Read, whose verdict picks a message, silence or the offer dialog.
 * m_fetch is the shared state: while it exists, further CheckForUpdate calls only merge their
 * silence into m_silent. Each check ends with checkFinished, and the offer dialog can also lead to
 * quitRequested. The default launcher, openWithDesktop, runs gio or xdg-open and goes by their
 * exit codes.
 */
#include "tools/webupdate.h"

#include "quarnetix_version.h"

#include "common/dialogrunner.h"
#include "common/prompter.h"
#include "common/registry.h"
#include "tools/httpsfetch.h"
#include "tools/installerdownload.h"
#include "tools/rsfileversion.h"

#include <optional>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {

const RegistryKey MiscKey{QStringLiteral("SOFTWARE\\Quarnetix\\Misc")};

// An opener still busy after this long has found an application and waits for it.
constexpr int OpenerAnswerMs = 5000;

// Runs one opener; nullopt when it is not installed.
std::optional<bool> runOpener(const QString &program, const QStringList &arguments)
{
    // Looked up on PATH; an empty result means the opener is absent, which the caller tells apart
    // from an opener that refused the file.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    // Kept on the heap because an opener still running after OpenerAnswerMs must outlive this
    // call.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(path, arguments);
    if (!process->waitForStarted()) {
        delete process;
        return std::nullopt;
    }
    // Still running: it has taken the file, so success is reported and the process deletes itself
    // when it finally exits.
    if (!process->waitForFinished(OpenerAnswerMs)) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // Only a normal exit with code 0 counts as opened; a crash or a nonzero code (an opener
    // finding no handler) gives false.
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
}

} // namespace

// QDesktopServices reports success as soon as xdg-open has started, also when it then finds
// no method to open the file; the opener's exit code tells the truth.
bool WebUpdate::openWithDesktop(const QString &file)
{
    // tried records whether any opener was present; gio exiting with 1 and xdg-open absent leaves
    // tried true, so false is returned without the platform fallback.
    bool tried = false;
    for (const QStringList &opener : {QStringList{QStringLiteral("gio"), QStringLiteral("open")},
                                      QStringList{QStringLiteral("xdg-open")}}) {
        const std::optional<bool> opened = runOpener(opener.first(), opener.mid(1) << file);
        if (opened.value_or(false))
            return true;
        tried = tried || opened.has_value();
    }
    // No opener of the free desktops: the platform's own (Windows, macOS).
    return !tried && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Launcher and download folder start at their defaults; setLauncher and setDownloadFolder replace
// them.
WebUpdate::WebUpdate(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_folder(InstallerDownload::defaultFolder())
    , m_launcher(&WebUpdate::openWithDesktop)
{}

WebUpdate::~WebUpdate() = default;

QString WebUpdate::defaultUpdateUrl()
{
    return QStringLiteral(QUARNETIX_UPDATE_URL);
}

QUrl WebUpdate::updateUrl() const
{
    // The registry value overrides the build's address; surrounding spaces are trimmed before
    // StrictMode parsing.
    const QString text =
        m_parts.registry.readString(MiscKey, QLatin1String(UpdateUrlValue), defaultUpdateUrl());
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

QSslConfiguration WebUpdate::tls() const
{
    // The optional CA file goes to HttpsFetch; the resulting configuration serves both this fetch
    // and, through offer, the package download.
    return HttpsFetch::tlsConfiguration(
        m_parts.registry.readString(MiscKey, QLatin1String(UpdateCaFileValue)));
}

bool WebUpdate::checking() const
{
    // received releases m_fetch, so a finished check no longer counts.
    return m_fetch && m_fetch->running();
}

void WebUpdate::CheckForUpdate(bool silent)
{
    if (checking()) {
        // A manual request during a silent check clears silence so the running check reports; a
        // silent request never silences a manual one.
        m_silent = m_silent && silent;
        return;
    }
    m_silent = silent;
    const QUrl url = updateUrl();
    if (url.isEmpty()) {
        if (!silent)
            say(tr("This build has no update address, so it cannot look for updates."), true);
        emit checkFinished();
        return;
    }
    // Only a verified https server may tell the program what to download.
    if (!UpdateFile::IsHttpsAddress(url)) {
        say(tr("Received update information is invalid"));
        emit checkFinished();
        return;
    }
    // Each fetch starts with an empty buffer.
    m_received.clear();
    m_fetch = std::make_unique<HttpsFetch>(m_network, tls());
    connect(m_fetch.get(), &HttpsFetch::finished, this, &WebUpdate::received);
    m_fetch->start(url, [this](QByteArrayView chunk) {
        // Refuses a chunk that would push the total past MaxUpdateFileBytes, so m_received never
        // exceeds it.
        if (m_received.size() + chunk.size() > MaxUpdateFileBytes)
            return false;
        m_received.append(chunk);
        return true;
    });
}

void WebUpdate::received(bool ok)
{
    // Deleting the fetch now would destroy the sender while its finished signal is still being
    // delivered; releasing also makes checking() false at once.
    m_fetch.release()->deleteLater(); // we are inside its signal
    // Takes the bytes and leaves m_received empty.
    const QByteArray bytes = std::exchange(m_received, {});
    if (!ok) {
        say(tr("Failed to receive update information"));
        emit checkFinished();
        return;
    }
    // The verdict compares the file's newest build with this program's Build.
    const UpdateFile::Reading reading = UpdateFile::Read(bytes, m_parts.version.Build);
    switch (reading.verdict) {
    case UpdateFile::Verdict::Offer:
        offer(reading.offer);
        break;
    case UpdateFile::Verdict::UpToDate:
        say(tr("You're up to date!") + QStringLiteral("\n\n") +
                tr("Quarnetix %1 is currently the newest version available.")
                    .arg(m_parts.version.LongVersion),
            true);
        break;
    case UpdateFile::Verdict::Invalid:
        say(tr("Received update information is invalid"));
        break;
    // An unreadable file gets no message; only checkFinished follows.
    case UpdateFile::Verdict::Unreadable:
        break;
    }
    emit checkFinished();
}

void WebUpdate::offer(const UpdateFile::Offer &offer)
{
    // Runs modally through DialogRunner; setInstalling gives the form what it needs to download
    // and hand over the package.
    TUpdateForm form(m_dialogParent);
    form.Prepare(offer.version, m_parts.version.LongVersion, offer.installer, offer.notes);
    form.setInstalling({&m_network, tls(), m_folder, &m_parts.prompter, m_launcher});
    m_parts.dialogs.exec(form);
    // true once the launcher took a package, so the program is asked to close.
    if (form.handedOver())
        emit quitRequested();
}

// Everything but the offer stays quiet on a silent check.
void WebUpdate::say(const QString &text, bool information)
{
    // m_silent may have been cleared by a manual request after the check started.
    if (m_silent)
        return;
    m_parts.prompter.message(information ? Prompter::Icon::Information : Prompter::Icon::None,
                             m_parts.prompter.applicationTitle(), text, Prompter::Ok, Prompter::Ok);
}
