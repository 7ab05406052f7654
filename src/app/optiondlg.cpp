#include "app/optiondlg.h"

#include "app/appsettings.h"
#include "app/helpsystem.h"
#include "common/dialogrunner.h"
#include "common/prompter.h"
#include "common/registry.h"
#include "sites/passwordstore.h"
#include "sites/site.h"
#include "tools/centre.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The secret-store entry of the proxy password (site entries are "site:" + name).
const QString ProxyPasswordKey = QStringLiteral("proxy");
// Where no secret store answers, the proxy password is kept obfuscated like a site's.
const QString ObfuscatedProxyPassword = QStringLiteral("ProxyPasswordObfuscated");

QLineEdit *numberEdit(int maximum, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QIntValidator(0, maximum, edit));
    edit->setMaximumWidth(80);
    return edit;
}

// A page that scrolls where the screen is too small for it, and otherwise asks for the
// room its content needs (a plain scroll area would ask for a fixed size).
class PageScroller : public QScrollArea
{
public:
    explicit PageScroller(QWidget *page)
    {
        setWidget(page);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
};

QCheckBox *checkBox(const QString &text, const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TOptionDlg::TOptionDlg(Registry &registry, Prompter &prompter, PasswordStore *passwords,
                       QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_prompter(prompter)
    , m_passwords(passwords)
{
    setObjectName(QStringLiteral("OptionDlg"));
    setWindowTitle(tr("Quarnetix Options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setProperty(HelpSystem::ContextProperty, HelpContext);

    m_pages = new QTabWidget(this);
    m_pages->addTab(new PageScroller(createGeneralPage()), tr("&General"));
    m_pages->addTab(new PageScroller(createFtpPage()), tr("&FTP"));
    m_pages->addTab(new PageScroller(createAdvancedPage()), tr("&Advanced"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TOptionDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &TOptionDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);

    LoadSettings();
}

TOptionDlg::~TOptionDlg()
{
    SaveSettings();
}

QWidget *TOptionDlg::createGeneralPage()
{
    auto *page = new QWidget;
    auto *general = new QGroupBox(tr("General Options"), page);
    m_tray = checkBox(tr("Put in tray when minimized"), "cbTrayIcon", general);
    m_batchDownload = checkBox(tr("Batch download"), "cbBatchDownload", general);
    m_batchDownload->setChecked(true);
    m_siteManager = checkBox(tr("Show SiteManager at startup"), "cbSiteManager", general);
    m_multipleInstances = checkBox(tr("Allow multiple instances"), "cbMultipleInstances", general);
    m_teamDev = checkBox(tr("Team development"), "cbTeamDev", general);
    m_hiddenFiles = checkBox(tr("Show hidden files/folders in Explorer"), "cbHiddenFiles", general);
    m_reopenSession =
        checkBox(tr("Reopen the last session's documents"), "cbReopenSession", general);
    m_reopenSession->setChecked(true);
    auto *generalLayout = new QVBoxLayout(general);
    for (QCheckBox *box : {m_tray, m_batchDownload, m_siteManager, m_multipleInstances, m_teamDev,
                           m_hiddenFiles, m_reopenSession})
        generalLayout->addWidget(box);

    auto *binary = new QGroupBox(tr("Binary files"), page);
    m_binaryFiles = new QPlainTextEdit(binary);
    m_binaryFiles->setObjectName(QStringLiteral("memoBinaryFiles"));
    m_binaryFiles->setTabChangesFocus(true);
    auto *binaryLayout = new QVBoxLayout(binary);
    binaryLayout->addWidget(m_binaryFiles);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(binary, 1);
    return page;
}

QWidget *TOptionDlg::createFtpPage()
{
    auto *page = new QWidget;
    auto *ftp = new QGroupBox(tr(" FTP Options"), page);
    m_idle = numberEdit(std::numeric_limits<int>::max(), ftp);
    m_timeOut = numberEdit(std::numeric_limits<int>::max(), ftp);
    m_port = numberEdit(0xFFFF, ftp);
    m_idle->setObjectName(QStringLiteral("edIdle"));
    m_timeOut->setObjectName(QStringLiteral("edTimeOut"));
    m_port->setObjectName(QStringLiteral("edPort"));
    auto *ftpLayout = new QFormLayout(ftp);
    ftpLayout->addRow(tr("Idle Time:"), m_idle);
    ftpLayout->addRow(tr("Time out:"), m_timeOut);
    ftpLayout->addRow(tr("Port:"), m_port);
    // The real commands and replies in the log, for diagnosing a server.
    m_serverReplies = checkBox(tr("Show server replies"), "cbServerReplies", ftp);
    ftpLayout->addRow(m_serverReplies);

    // The use-proxy box is the group's caption; Qt disables the fields while it is off.
    m_proxyGroup = new QGroupBox(tr("Proxy Options"), page);
    m_proxyGroup->setObjectName(QStringLiteral("gbProxy"));
    m_proxyGroup->setCheckable(true);
    m_proxyGroup->setChecked(false);
    m_proxyGroup->installEventFilter(this);
    m_proxy = new QLineEdit(m_proxyGroup);
    m_proxyPort = numberEdit(0xFFFF, m_proxyGroup);
    m_proxyUser = new QLineEdit(m_proxyGroup);
    m_proxyPassword = new QLineEdit(m_proxyGroup);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    m_proxy->setObjectName(QStringLiteral("edProxy"));
    m_proxyPort->setObjectName(QStringLiteral("edProxyPort"));
    m_proxyUser->setObjectName(QStringLiteral("edProxyUser"));
    m_proxyPassword->setObjectName(QStringLiteral("edProxyPassword"));
    auto *proxyLayout = new QFormLayout(m_proxyGroup);
    proxyLayout->addRow(tr("Proxy: "), m_proxy);
    proxyLayout->addRow(tr("Port: "), m_proxyPort);
    proxyLayout->addRow(tr("Username:"), m_proxyUser);
    proxyLayout->addRow(tr("Password:"), m_proxyPassword);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(ftp);
    layout->addWidget(m_proxyGroup);
    layout->addStretch(1);
    return page;
}

QWidget *TOptionDlg::createAdvancedPage()
{
    auto *page = new QWidget;
    auto *updates = new QGroupBox(tr("Update Notifications"), page);
    auto *explanation = new QLabel(
        tr("Quarnetix can look for a newer version each time it starts and tell you when "
           "one is available."),
        updates);
    explanation->setWordWrap(true);
    m_update = checkBox(tr("Check for updates when launching Quarnetix"), "cbUpdate", updates);
    m_update->setChecked(true);
    auto *updatesLayout = new QVBoxLayout(updates);
    updatesLayout->addWidget(explanation);
    updatesLayout->addWidget(m_update);

    auto *history = new QGroupBox(tr("Server History"), page);
    m_deleteHistory = new QPushButton(tr("Delete FTP server history"), history);
    m_deleteHistory->setObjectName(QStringLiteral("btnDeleteHistory"));
    connect(m_deleteHistory, &QPushButton::clicked, this, &TOptionDlg::DeleteHistoryClick);
    auto *historyLayout = new QVBoxLayout(history);
    historyLayout->addWidget(m_deleteHistory, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(updates);
    layout->addWidget(history);
    layout->addStretch(1);
    return page;
}

// --- Settings -------------------------------------------------------------------------------

void TOptionDlg::LoadSettings()
{
    using namespace SettingsKeys;
    m_tray->setChecked(m_registry.readBool(Root, QStringLiteral("TrayIcon"), false));
    m_idle->setText(m_registry.readString(Root, QStringLiteral("FTPIdle"), QStringLiteral("60")));
    QString binary = m_registry.readString(Root, QStringLiteral("BinaryFiles"));
    if (binary.trimmed().isEmpty())
        binary = DefaultBinaryFiles;
    m_binaryFiles->setPlainText(binary);
    m_port->setText(m_registry.readString(Root, QStringLiteral("FTPPort"), QStringLiteral("21")));
    m_proxyGroup->setChecked(m_registry.readBool(Root, QStringLiteral("UseProxy"), false));
    m_proxy->setText(m_registry.readString(Root, QStringLiteral("Proxy")));
    m_proxyPort->setText(m_registry.readString(Root, QStringLiteral("ProxyPort")));
    m_proxyUser->setText(m_registry.readString(Root, QStringLiteral("ProxyUser")));
    loadProxyPassword();
    takeProxyCredentials(); // an address saved with them by an older installation

    if (m_registry.keyExists(Misc)) {
        m_teamDev->setChecked(m_registry.readBool(Misc, QStringLiteral("TeamDev"), false));
        m_hiddenFiles->setChecked(m_registry.readBool(Misc, QStringLiteral("HiddenFiles"), false));
        m_reopenSession->setChecked(
            m_registry.readBool(Misc, QStringLiteral("ReopenSession"), true));
        m_batchDownload->setChecked(
            m_registry.readBool(Misc, QStringLiteral("BatchDownload"), true));
        m_siteManager->setChecked(
            m_registry.readBool(Misc, QStringLiteral("SiteManagerAutostart"), true));
        m_multipleInstances->setChecked(
            m_registry.readBool(Misc, QStringLiteral("MultipleInstances"), false));
        m_serverReplies->setChecked(
            m_registry.readBool(Misc, QStringLiteral("ShowServerReplies"), false));
    } else {
        m_siteManager->setChecked(true);
    }
    m_update->setChecked(m_registry.readInteger(Options, QStringLiteral("UpdateMode"), 1) > 0);
}

// The password lives in the secret store; a value left in the registry by an older
// installation moves there and leaves the registry once the store has taken it. Where no
// store answers it is kept obfuscated, as site passwords are.
void TOptionDlg::loadProxyPassword()
{
    using SettingsKeys::Root;
    const QString legacy = m_registry.readString(Root, QStringLiteral("ProxyPassword"));
    if (!legacy.isEmpty()) {
        m_proxyPassword->setText(legacy);
        if (m_passwords &&
            m_passwords->write(ProxyPasswordKey, legacy) == PasswordStore::Result::Ok) {
            m_storedPassword = legacy;
            m_registry.writeString(Root, QStringLiteral("ProxyPassword"), QString());
            m_registry.flush();
        }
        return;
    }
    // Without a user there is no proxy login, so no need to ask the store.
    if (!m_passwords || m_proxyUser->text().isEmpty())
        return;
    QString password;
    const PasswordStore::Result result = m_passwords->read(ProxyPasswordKey, &password);
    if (result == PasswordStore::Result::Unavailable) {
        const QString obfuscated = m_registry.readString(Root, ObfuscatedProxyPassword);
        if (obfuscated.isEmpty())
            return;
        password = PasswordFromBytes(
            ScramblePassword(ScrambledFromText(obfuscated), PasswordKey(m_registry), false));
    } else if (result != PasswordStore::Result::Ok) {
        return;
    }
    m_storedPassword = password;
    m_proxyPassword->setText(password);
}

void TOptionDlg::saveProxyPassword()
{
    using SettingsKeys::Root;
    const QString password = m_proxyPassword->text();
    if (!m_passwords || password == m_storedPassword)
        return;
    const PasswordStore::Result result = password.isEmpty()
                                             ? m_passwords->remove(ProxyPasswordKey)
                                             : m_passwords->write(ProxyPasswordKey, password);
    QString obfuscated;
    if (result == PasswordStore::Result::Unavailable && !password.isEmpty())
        obfuscated = ScrambledToText(
            ScramblePassword(PasswordBytes(password), PasswordKey(m_registry), true));
    else if (result != PasswordStore::Result::Ok)
        return; // the store refused (a locked keyring): everything stays as it was
    m_storedPassword = password;
    m_registry.writeString(Root, ObfuscatedProxyPassword, obfuscated);
    // The new password is kept, so an older one in the clear goes.
    m_registry.writeString(Root, QStringLiteral("ProxyPassword"), QString());
}

// A proxy typed as "http://user:password@host" gives its user and password to their own
// fields, so neither reaches a plain setting or the log.
void TOptionDlg::takeProxyCredentials()
{
    QString user;
    QString password;
    const QString host = StripProxyCredentials(m_proxy->text(), &user, &password);
    if (host == m_proxy->text())
        return;
    m_proxy->setText(host);
    if (!user.isEmpty())
        m_proxyUser->setText(user);
    if (!password.isEmpty())
        m_proxyPassword->setText(password);
}

QString TOptionDlg::StripProxyCredentials(const QString &proxy, QString *user, QString *password)
{
    const qsizetype at = proxy.lastIndexOf(u'@');
    if (at < 0)
        return proxy;
    const qsizetype schemeEnd = proxy.indexOf(QLatin1String("://"));
    const qsizetype start = schemeEnd >= 0 && schemeEnd < at ? schemeEnd + 3 : 0;
    const QString userInfo = proxy.mid(start, at - start);
    const qsizetype colon = userInfo.indexOf(u':');
    *user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
    *password = colon < 0 ? QString() : QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
    return proxy.left(start) + proxy.mid(at + 1);
}

void TOptionDlg::SaveSettings()
{
    using namespace SettingsKeys;
    takeProxyCredentials();
    m_registry.writeBool(Root, QStringLiteral("UseProxy"), m_proxyGroup->isChecked());
    m_registry.writeString(Root, QStringLiteral("Proxy"), m_proxy->text());
    m_registry.writeString(Root, QStringLiteral("ProxyPort"), m_proxyPort->text());
    m_registry.writeString(Root, QStringLiteral("ProxyUser"), m_proxyUser->text());
    // Never in the clear: the password goes to the secret store (or, without one, obfuscated);
    // an older value in the clear stays only while neither took it.
    saveProxyPassword();
    m_registry.writeInteger(Options, QStringLiteral("UpdateMode"), m_update->isChecked() ? 1 : 0);
    m_registry.flush();
}

// --- The Options command --------------------------------------------------------------------

bool TOptionDlg::Execute(MainWindowSettings &copies)
{
    FillFromMainWindow(copies);
    fitToScreen();
    centreOnScreen(this);
    m_executing = &copies;
    const int result = m_dialogs ? m_dialogs->exec(*this) : exec();
    m_executing = nullptr;
    return result == QDialog::Accepted;
}

void TOptionDlg::fitToScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the frame the window manager adds (known once the dialog has been shown).
    const QSize decoration = (frameGeometry().size() - geometry().size()).expandedTo(QSize(16, 48));
    const QSize room = screen->availableGeometry().size() - decoration;
    // The first time the size the pages ask for; later the user's size, if it still fits.
    const QSize wanted = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    resize(wanted.boundedTo(room));
}

void TOptionDlg::FillFromMainWindow(const MainWindowSettings &copies)
{
    m_pages->setCurrentIndex(0);
    m_port->setText(QString::number(copies.FtpPort));
    m_proxy->setText(copies.Proxy);
    m_proxyPort->setText(copies.ProxyPort ? QString::number(copies.ProxyPort) : QString());
    m_proxyGroup->setChecked(copies.UseProxy);
    m_timeOut->setText(QString::number(copies.TimeoutSeconds));
}

bool TOptionDlg::readNumber(QLineEdit *field, int *value)
{
    bool ok = false;
    const int number = field->text().trimmed().toInt(&ok);
    const QValidator *validator = field->validator();
    QString text = field->text().trimmed();
    int pos = 0;
    if (ok && validator && validator->validate(text, pos) == QValidator::Acceptable) {
        *value = number;
        return true;
    }
    // Checked before anything is taken over, so a bad field leaves the copies as they were.
    m_pages->setCurrentWidget(m_pages->widget(1));
    field->setFocus();
    field->selectAll();
    m_prompter.error(m_prompter.applicationTitle(),
                     tr("\"%1\" is not a valid number.").arg(field->text()));
    return false;
}

bool TOptionDlg::TakeOver(MainWindowSettings &copies)
{
    int proxyPort = 0;
    int port = 0;
    int timeOut = 0;
    int idle = 0;
    const bool useProxy = m_proxyGroup->isChecked();
    if ((useProxy && !readNumber(m_proxyPort, &proxyPort)) || !readNumber(m_port, &port) ||
        !readNumber(m_timeOut, &timeOut) || !readNumber(m_idle, &idle))
        return false;

    takeProxyCredentials();
    copies.UseProxy = useProxy;
    if (useProxy) {
        copies.Proxy = m_proxy->text();
        copies.ProxyPort = proxyPort;
    }
    copies.FtpPort = quint16(port);
    copies.TimeoutSeconds = timeOut;
    if (m_binaryFiles->toPlainText().trimmed().isEmpty())
        m_binaryFiles->setPlainText(DefaultBinaryFiles);
    copies.BinaryExtensions = BuildBinaryExtensions(BinaryFiles());
    return true;
}

void TOptionDlg::accept()
{
    if (m_executing && !TakeOver(*m_executing))
        return;
    QDialog::accept();
}

// The FTP page shows the main window's values again, so the settings written at program end
// are the ones in force, not the ones the user cancelled. The other fields keep their edits.
void TOptionDlg::reject()
{
    if (m_executing)
        FillFromMainWindow(*m_executing);
    QDialog::reject();
}

void TOptionDlg::DeleteHistoryClick()
{
    if (m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(),
                           tr("Are you sure you want to delete the FTP server history ?"),
                           Prompter::Buttons(Prompter::Ok) | Prompter::Cancel,
                           Prompter::Ok) == Prompter::Ok)
        emit serverHistoryDeleted();
}

// A click anywhere on the proxy group, not only on its caption, toggles the use-proxy box.
bool TOptionDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_proxyGroup && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_proxyGroup->rect().contains(mouse->position().toPoint()) &&
            !m_proxyGroup->childAt(mouse->position().toPoint())) {
            m_proxyGroup->setChecked(!m_proxyGroup->isChecked());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Fields -------------------------------------------------------------------------------

bool TOptionDlg::TrayIcon() const
{
    return m_tray->isChecked();
}
bool TOptionDlg::BatchDownload() const
{
    return m_batchDownload->isChecked();
}
bool TOptionDlg::SiteManagerAutostart() const
{
    return m_siteManager->isChecked();
}
bool TOptionDlg::MultipleInstances() const
{
    return m_multipleInstances->isChecked();
}
bool TOptionDlg::TeamDev() const
{
    return m_teamDev->isChecked();
}
bool TOptionDlg::HiddenFiles() const
{
    return m_hiddenFiles->isChecked();
}

bool TOptionDlg::ReopenSession() const
{
    return m_reopenSession->isChecked();
}
QString TOptionDlg::BinaryFiles() const
{
    return m_binaryFiles->toPlainText();
}
QString TOptionDlg::ProxyUser() const
{
    return m_proxyUser->text();
}
QString TOptionDlg::ProxyPassword() const
{
    return m_proxyPassword->text();
}
bool TOptionDlg::ShowServerReplies() const
{
    return m_serverReplies->isChecked();
}
bool TOptionDlg::UpdateMode() const
{
    return m_update->isChecked();
}

int TOptionDlg::IdleSeconds() const
{
    bool ok = false;
    const int seconds = m_idle->text().trimmed().toInt(&ok);
    return ok && seconds >= 0 ? seconds : 60;
}
