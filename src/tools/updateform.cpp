/*
 * Builds the Software Update dialog and runs its download. The constructor lays out the logo,
 * offer text, a hidden reason line, the notes, a hidden progress bar and two buttons. Prepare
 * fills the offer and decides whether Install Update is shown. A click starts nothing until
 * setInstalling has supplied a network manager. InstallUpdateClick creates a single
 * InstallerDownload whose progress drives the bar and whose finished signal ends in downloaded.
 * downloaded either hands the package to the launcher and accepts, or reports the failure and
 * rejects. While a download runs, reject cancels it instead of closing.
 */
#include "tools/updateform.h"

#include "common/prompter.h"
#include "tools/centre.h"
#include "tools/installerdownload.h"
#include "tools/logo.h"
#include "tools/updatefile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TUpdateForm::TUpdateForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
    , m_offer(new QLabel(this))
    , m_reason(new QLabel(this))
    , m_notes(new QPlainTextEdit(this))
    , m_progress(new QProgressBar(this))
    , m_install(new QPushButton(tr("&Install Update"), this))
    , m_later(new QPushButton(tr("Remind Me &Later"), this))
{
    setWindowTitle(tr("Software Update"));
    m_offer->setObjectName(QStringLiteral("offerLabel"));
    m_reason->setObjectName(QStringLiteral("reasonLabel"));
    m_notes->setObjectName(QStringLiteral("Notes"));
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_install->setObjectName(QStringLiteral("installButton"));
    m_later->setObjectName(QStringLiteral("laterButton"));

    auto *logo = new QLabel(this);
    logo->setPixmap(quarnetixLogo(48, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignTop);
    auto *headline = boldLabel(tr("A new version of Quarnetix is available!"), this);
    m_offer->setWordWrap(true);
    m_offer->setTextFormat(Qt::PlainText); // the version text comes from the server
    auto *notesLabel = boldLabel(tr("Release Notes:"), this);
    m_reason->setWordWrap(true);
    // The reason line stays hidden until Prepare finds no checksum, and the progress bar until a
    // download starts.
    m_reason->hide();
    m_notes->setReadOnly(true);
    m_progress->setRange(0, 100);
    m_progress->hide();
    // As the default button, Install Update is triggered by Enter.
    m_install->setDefault(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(headline);
    texts->addWidget(m_offer);
    texts->addWidget(m_reason);
    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    // Stretch factor 1 gives the texts all the width the fixed-size logo leaves.
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_install);
    buttons->addWidget(m_later);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(notesLabel);
    layout->addWidget(m_notes, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(m_install, &QPushButton::clicked, this, &TUpdateForm::InstallUpdateClick);
    // Remind Me Later goes through the reject override, so it cancels a running download instead
    // of closing.
    connect(m_later, &QPushButton::clicked, this, &TUpdateForm::reject);
    // Centring comes after resize, so it uses the final size.
    centreOnScreen(this);
}

TUpdateForm::~TUpdateForm() = default;

void TUpdateForm::Prepare(const QString &newVersion, const QString &ownLongVersion,
                          const QUrl &installer, const QString &notes)
{
    m_offer->setText(tr("Quarnetix %1 is now available - you have %2. Would you like to download "
                        "now?")
                         .arg(newVersion, ownLongVersion));
    m_installer = installer;
    m_notes->setPlainText(notes);
    // Without a checksum nothing would be installed: a button that can only fail is not offered.
    const bool installable = !UpdateFile::InstallerChecksum(installer).isEmpty();
    m_install->setVisible(installable);
    // The reason text takes the place of the hidden button.
    m_reason->setVisible(!installable);
    m_reason->setText(
        installable ? QString()
                    : tr("The update information names no SHA-256 checksum for the installer."));
}

bool TUpdateForm::downloading() const
{
    // m_download is never reset after finishing, so running() is what tells an active download
    // apart.
    return m_download && m_download->running();
}

void TUpdateForm::InstallUpdateClick()
{
    // Only one download can start per dialog, because m_download is never cleared. Without a
    // network manager the click does nothing.
    if (m_download || !m_installing.network)
        return;
    m_progress->setValue(0);
    m_progress->show();
    // Disabling Install blocks a second start, and the other button now cancels.
    m_install->setEnabled(false);
    m_later->setText(tr("Cancel"));
    // The download is a child of the dialog, so it is deleted with the dialog.
    m_download = new InstallerDownload(*m_installing.network, m_installing.tls, this);
    connect(m_download, &InstallerDownload::progress, m_progress, &QProgressBar::setValue);
    connect(m_download, &InstallerDownload::finished, this, &TUpdateForm::downloaded);
    m_download->start(m_installer, m_installing.folder);
}

void TUpdateForm::reject()
{
    if (downloading()) {
        // m_cancelled stops downloaded from reporting the user's own cancel as an error.
        m_cancelled = true;
        m_download->cancel(); // downloaded(false) closes the dialog
        return;
    }
    QDialog::reject();
}

void TUpdateForm::downloaded(bool ok)
{
    if (ok) {
        m_package = m_download->file();
        // A missing launcher counts as a failure, and the user is told where the package was
        // saved.
        m_handedOver = m_installing.launcher && m_installing.launcher(m_package);
        if (m_handedOver) {
            // Only a package handed to the launcher closes the dialog with the accepted result.
            accept();
            return;
        }
        if (m_installing.prompter)
            m_installing.prompter->error(
                m_installing.prompter->applicationTitle(),
                tr("The update was saved as %1, but the desktop could not open it.")
                    .arg(m_package));
    } else if (!m_cancelled && m_installing.prompter) {
        // The reason goes on a line of its own below the familiar text.
        QString text = tr("Error downloading update");
        if (const QString why = m_download->errorString(); !why.isEmpty())
            text += u'\n' + why;
        m_installing.prompter->message(Prompter::Icon::None,
                                       m_installing.prompter->applicationTitle(), text,
                                       Prompter::Ok, Prompter::Ok);
    }
    // Every outcome except a hand-over ends here with the rejected result. The base reject is
    // called directly, bypassing the override's download check.
    QDialog::reject();
}
