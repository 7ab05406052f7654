#pragma once
// TOptionDlg: the Options dialog. It lives for the whole run and holds the options in its
// own controls: features read several of them directly, and it writes its values back to
// the settings store when it is destroyed.

#include <QDialog>

struct MainWindowSettings;
class PasswordStore;
class DialogRunner;
class Prompter;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class Registry;

class TOptionDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 1002;

    // `proxy` without a "user:password@" part, which goes to `user` and `password`.
    static QString StripProxyCredentials(const QString &proxy, QString *user, QString *password);

    // Reads the options from `registry` ("dialog creation"). `passwords` keeps the proxy
    // password; without one the password lives only for this run. All three must outlive
    // the dialog, which writes its values back in its destructor.
    TOptionDlg(Registry &registry, Prompter &prompter, PasswordStore *passwords,
               QWidget *parent = nullptr);
    ~TOptionDlg() override;

    // The Options command: shows the dialog modally with the FTP page filled from the main
    // window's copies; on OK takes the values over into them. True on OK.
    bool Execute(MainWindowSettings &copies);
    // Shows the dialog through `runner` (a real modal run when none is set).
    void setDialogRunner(DialogRunner *runner) { m_dialogs = runner; }
    // The two halves of Execute, for callers that show the dialog themselves.
    void FillFromMainWindow(const MainWindowSettings &copies);
    // Takes the FTP page and the binary extensions over into `copies`. A field that is not
    // a valid number is reported and focused, and nothing is taken over; false then.
    bool TakeOver(MainWindowSettings &copies);

    // "Dialog end": writes what the dialog owns to the settings store. The destructor calls it.
    void SaveSettings();

    // The fields features read directly.
    bool TrayIcon() const;
    bool BatchDownload() const;
    bool SiteManagerAutostart() const;
    bool MultipleInstances() const;
    bool TeamDev() const;
    bool HiddenFiles() const;
    // The documents of the last clean exit open again at the start.
    bool ReopenSession() const;
    QString BinaryFiles() const;
    int IdleSeconds() const; // the "Idle Time:" field; 60 when it is not a number
    bool ShowServerReplies() const;
    QString ProxyUser() const;
    QString ProxyPassword() const;
    bool UpdateMode() const; // "Check for updates when launching Quarnetix"

    // The controls, for the main window's wiring and for tests.
    QTabWidget *pages() const { return m_pages; }
    QCheckBox *trayBox() const { return m_tray; }
    QCheckBox *batchDownloadBox() const { return m_batchDownload; }
    QCheckBox *siteManagerBox() const { return m_siteManager; }
    QCheckBox *multipleInstancesBox() const { return m_multipleInstances; }
    QCheckBox *teamDevBox() const { return m_teamDev; }
    QCheckBox *hiddenFilesBox() const { return m_hiddenFiles; }
    QCheckBox *reopenSessionBox() const { return m_reopenSession; }
    QPlainTextEdit *binaryFilesEdit() const { return m_binaryFiles; }
    QLineEdit *idleEdit() const { return m_idle; }
    QLineEdit *timeOutEdit() const { return m_timeOut; }
    QLineEdit *portEdit() const { return m_port; }
    QCheckBox *serverRepliesBox() const { return m_serverReplies; }
    QGroupBox *proxyGroup() const { return m_proxyGroup; }
    QLineEdit *proxyEdit() const { return m_proxy; }
    QLineEdit *proxyPortEdit() const { return m_proxyPort; }
    QLineEdit *proxyUserEdit() const { return m_proxyUser; }
    QLineEdit *proxyPasswordEdit() const { return m_proxyPassword; }
    QCheckBox *updateBox() const { return m_update; }
    QPushButton *deleteHistoryButton() const { return m_deleteHistory; }

signals:
    // "Delete FTP server history" was confirmed: the Host box's list is to be emptied.
    void serverHistoryDeleted();

public slots:
    void DeleteHistoryClick();
    // OK: takes the values over (and stays open on a bad number). Cancel, Escape and the
    // close button: the FTP page shows the main window's values again.
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The size the pages ask for, no larger than the screen (the pages scroll then).
    void fitToScreen();
    QWidget *createGeneralPage();
    QWidget *createFtpPage();
    QWidget *createAdvancedPage();
    void LoadSettings();
    void loadProxyPassword();
    void saveProxyPassword();
    void takeProxyCredentials();
    bool readNumber(QLineEdit *field, int *value);

    Registry &m_registry;
    Prompter &m_prompter;
    DialogRunner *m_dialogs = nullptr;
    PasswordStore *m_passwords;
    QString m_storedPassword; // what the secret store holds, so an unchanged one is not rewritten
    MainWindowSettings *m_executing = nullptr; // the copies OK takes the values over into

    QTabWidget *m_pages = nullptr;
    QCheckBox *m_tray = nullptr;
    QCheckBox *m_batchDownload = nullptr;
    QCheckBox *m_siteManager = nullptr;
    QCheckBox *m_multipleInstances = nullptr;
    QCheckBox *m_teamDev = nullptr;
    QCheckBox *m_hiddenFiles = nullptr;
    QCheckBox *m_reopenSession = nullptr;
    QPlainTextEdit *m_binaryFiles = nullptr;
    QLineEdit *m_idle = nullptr;
    QLineEdit *m_timeOut = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_serverReplies = nullptr;
    QGroupBox *m_proxyGroup = nullptr;
    QLineEdit *m_proxy = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QLineEdit *m_proxyUser = nullptr;
    QLineEdit *m_proxyPassword = nullptr;
    QCheckBox *m_update = nullptr;
    QPushButton *m_deleteHistory = nullptr;
};
