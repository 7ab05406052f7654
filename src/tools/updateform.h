#pragma once
// TUpdateForm: the Software Update dialog. It offers a newer release with its notes; "Install
// Update" downloads the installer with a progress bar while the window stays alive (the
// second button cancels it then), and hands a package whose checksum matched to the desktop.
// A failed, refused or mismatched download says "Error downloading update" with the reason on
// a second line and closes the dialog with the cancel result; "Remind Me Later" only closes
// it. An offer whose installer carries no checksum is shown without Install Update.

#include <functional>
#include <QDialog>
#include <QSslConfiguration>
#include <QUrl>

class InstallerDownload;
class Prompter;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TUpdateForm : public QDialog
{
    Q_OBJECT
public:
    // Opens a downloaded package with the system's handler for its type; false on failure.
    using Launcher = std::function<bool(const QString &file)>;

    // What Install Update needs; all must outlive the dialog.
    struct Installing
    {
        QNetworkAccessManager *network = nullptr;
        QSslConfiguration tls;
        QString folder;               // where the package is saved
        Prompter *prompter = nullptr; // its messages carry the application title
        Launcher launcher;
    };

    explicit TUpdateForm(QWidget *parent = nullptr);
    ~TUpdateForm() override;

    void setInstalling(const Installing &installing) { m_installing = installing; }

    // Fills the offer: the offer line from the new version text and ours, the installer's
    // address, the notes.
    void Prepare(const QString &newVersion, const QString &ownLongVersion, const QUrl &installer,
                 const QString &notes);

    QUrl installerAddress() const { return m_installer; }
    // After the dialog closed: whether a verified package went to the desktop.
    bool handedOver() const { return m_handedOver; }
    QString packageFile() const { return m_package; }
    bool downloading() const;

    QLabel *offerLabel() const { return m_offer; }
    QLabel *reasonLabel() const { return m_reason; }
    QPlainTextEdit *notesBox() const { return m_notes; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *laterButton() const { return m_later; }

public slots:
    void InstallUpdateClick();
    // Remind Me Later, Escape and the close button; while downloading: cancels it.
    void reject() override;

private:
    void downloaded(bool ok);

    Installing m_installing;
    QUrl m_installer;
    QString m_package;
    bool m_handedOver = false;
    bool m_cancelled = false;
    InstallerDownload *m_download = nullptr;

    QLabel *m_offer;
    QLabel *m_reason;
    QPlainTextEdit *m_notes;
    QProgressBar *m_progress;
    QPushButton *m_install;
    QPushButton *m_later;
};
