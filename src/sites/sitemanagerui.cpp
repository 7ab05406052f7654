/*
 * Builds the Site Manager's controls in code and lays them out: setup creates the site list, a tab
 * widget holding the General, Extended and Bookmarks pages, and the Connect button, with a toolbar
 * above them all. Each page builder fills the SiteManagerUi pointers for its own controls, so
 * those pointers stay null until setup has run. The helpers in the anonymous namespace give every
 * control an object name equal to its member name. Several controls start disabled, hidden or
 * pre-checked here as their design state, left for the dialog to change. Both lists sort their
 * entries through SortedListItem, so case does not affect their order.
 */
#include "sites/sitemanagerui.h"

#include "ftp/sftp/sshconfig.h"
#include "sites/site.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// A QListWidget with sorting on orders its entries with this operator; comparing
// case-insensitively puts "alpha" before "Beta", where a plain code-unit comparison would put
// "Beta" first because uppercase letters come before lowercase ones. Two texts that differ only in
// case are not less than each other either way, so their relative order is left to the sort.
bool SortedListItem::operator<(const QListWidgetItem &other) const
{
    return QString::compare(text(), other.text(), Qt::CaseInsensitive) < 0;
}

// The base reads site->Name before m_site takes the pointer, because base classes are initialised
// before members; a null site therefore crashes here. The text is a copy, so renaming the record
// later does not change the entry; SiteType lets code tell site entries from other items.
SiteListItem::SiteListItem(std::shared_ptr<TSite> site)
    : SortedListItem(site->Name, SiteType)
    , m_site(std::move(site))
{}

namespace {

// The parent takes ownership, so the edit is deleted together with its page.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox *checkBox(QWidget *parent, const QString &text, const char *name)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QToolButton *browseButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    return button;
}

// The first widget gets stretch factor 1 and takes all extra width, while the second keeps its
// size hint. The layout has no parent until the form row that receives it adopts it.
QHBoxLayout *row(QWidget *first, QWidget *second)
{
    auto *layout = new QHBoxLayout;
    layout->addWidget(first, 1);
    layout->addWidget(second);
    return layout;
}

} // namespace

void SiteManagerUi::setup(QDialog *dialog)
{
    SiteListBox = new QListWidget(dialog);
    SiteListBox->setObjectName(QStringLiteral("SiteListBox"));
    // With sorting on, each inserted item is placed by SortedListItem::operator<, so the order in
    // which sites are added does not matter.
    SiteListBox->setSortingEnabled(true);
    // At most one site can be selected at a time.
    SiteListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    SiteListBox->setMinimumWidth(170);

    Pages = new QTabWidget(dialog);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(generalPage(Pages), tr("&General"));
    Pages->addTab(extendedPage(Pages), tr("&Extended"));
    Pages->addTab(bookmarksPage(Pages), tr("&Bookmarks"));

    Connect = new QPushButton(tr("&Connect"), dialog);
    Connect->setObjectName(QStringLiteral("Connect"));
    QFont bold = Connect->font();
    bold.setBold(true);
    Connect->setFont(bold);
    // As the dialog's default button, Connect is pressed by Enter wherever no other button has
    // become the default.
    Connect->setDefault(true);

    auto *right = new QVBoxLayout;
    right->addWidget(Pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Connect);
    right->addLayout(buttons);

    auto *body = new QHBoxLayout;
    body->addWidget(SiteListBox);
    body->addLayout(right, 1);

    // Passing the dialog installs this as its top-level layout; the toolbar goes first, and the
    // body gets stretch factor 1 so it takes all extra height.
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(toolbar(dialog));
    layout->addLayout(body, 1);
}

QWidget *SiteManagerUi::generalPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    Name = lineEdit(page, "Name");
    Host = lineEdit(page, "Host");
    // The hosts of ~/.ssh/config complete the field.
    auto *aliases =
        new QCompleter(SshConfig::hostAliases(QDir::homePath() + QStringLiteral("/.ssh")), Host);
    // Matching ignores case, so typing "web" offers an alias written "Web1". The aliases are read
    // once, when the page is built, so edits to the SSH configuration made while the dialog exists
    // are not offered.
    aliases->setCaseSensitivity(Qt::CaseInsensitive);
    Host->setCompleter(aliases);
    SshInherits = new QLabel(page);
    SshInherits->setObjectName(QStringLiteral("SshInherits"));
    SshInherits->setWordWrap(true);
    SshInherits->hide();
    User = lineEdit(page, "User");
    Anonymous = checkBox(page, tr("&Anonymous"), "Anonymous");
    Password = lineEdit(page, "Password");
    Password->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style's own mask character is.
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    savePW = checkBox(page, tr("Save &Password"), "savePW");
    // Save Password is checked in the design state.
    savePW->setChecked(true);
    RemoteDir = lineEdit(page, "RemoteDir");
    LocalDir = lineEdit(page, "LocalDir");
    LocalDirBrowse = browseButton(page, "LocalDirBrowse");
    LocalBackup = checkBox(page, tr("&Create local backup files"), "LocalBackup");
    // Starts disabled, since LocalDir starts empty.
    LocalBackup->setEnabled(false);

    auto *form = new QFormLayout(page);
    form->addRow(tr("Name:"), Name);
    form->addRow(tr("Host:"), Host);
    form->addRow(QString(), SshInherits);
    form->addRow(tr("User:"), row(User, Anonymous));
    form->addRow(tr("Password:"), row(Password, savePW));
    form->addRow(tr("Remote dir:"), RemoteDir);
    form->addRow(tr("Local dir:"), row(LocalDir, LocalDirBrowse));
    form->addRow(QString(), LocalBackup);
    return page;
}

QWidget *SiteManagerUi::extendedPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *ftp = new QGroupBox(tr("FTP Settings"), page);
    FTPType = new QComboBox(ftp);
    FTPType->setObjectName(QStringLiteral("FTPType"));
    FTPType->addItems({tr("Standard FTP"), tr("Secure FTP (SFTP)"), tr("FTPS (FTP-SSL)")});
    FTPPort = lineEdit(ftp, "FTPPort");
    // Only digits can be typed; Backspace and the editing keys still work.
    FTPPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FTPPort));
    PassiveMode = checkBox(ftp, tr("Use Passive Mode"), "PassiveMode");
    UseProxy = checkBox(ftp, tr("Use Proxy"), "UseProxy");
    SafeUpload = checkBox(ftp, tr("Safe upload"), "SafeUpload");
    SafeUpload->setChecked(true);
    SafeUpload->setToolTip(tr("Saves go to a temporary file that replaces the file only when it "
                              "arrived whole, so a broken connection never leaves half a file."));
    KeyFile = lineEdit(ftp, "KeyFile");
    KeyFileBrowse = browseButton(ftp, "KeyFileBrowse");
    // The key file controls and the forget button all start disabled.
    KeyFile->setEnabled(false);
    KeyFileBrowse->setEnabled(false);
    ForgetTrust = new QPushButton(tr("&Forget Trusted Certificate/Host Key"), ftp);
    ForgetTrust->setObjectName(QStringLiteral("ForgetTrust"));
    ForgetTrust->setEnabled(false);
    ForgetTrust->setToolTip(tr("The next connection to this host and port asks again before it "
                               "trusts the server."));

    auto *ftpForm = new QFormLayout(ftp);
    ftpForm->addRow(tr("Type:"), FTPType);
    // The width is eight advances of the digit zero in the edit's font: with a 7-pixel zero the
    // field is 56 pixels wide, room for a five-digit port and the frame.
    FTPPort->setFixedWidth(FTPPort->fontMetrics().horizontalAdvance(u'0') * 8);
    auto *port = new QHBoxLayout;
    port->addWidget(FTPPort);
    port->addWidget(new QLabel(tr("(Leave empty to use default)"), ftp), 1);
    ftpForm->addRow(tr("Port:"), port);
    ftpForm->addRow(QString(), PassiveMode);
    ftpForm->addRow(QString(), UseProxy);
    ftpForm->addRow(QString(), SafeUpload);
    ftpForm->addRow(tr("Key file:"), row(KeyFile, KeyFileBrowse));
    ftpForm->addRow(QString(), ForgetTrust);

    ServerPreview = new QGroupBox(tr("Live Preview"), page);
    ServerPreview->setObjectName(QStringLiteral("ServerPreview"));
    // When a checkable group box is unchecked, Qt disables its children, so ServerURL and
    // ServerRoot start disabled until the caption box is ticked.
    ServerPreview->setCheckable(true);
    ServerPreview->setChecked(false);
    ServerURL = lineEdit(ServerPreview, "ServerURL");
    ServerRoot = lineEdit(ServerPreview, "ServerRoot");
    auto *previewForm = new QFormLayout(ServerPreview);
    previewForm->addRow(tr("Server URL:"), ServerURL);
    previewForm->addRow(tr("Document Root:"), ServerRoot);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(ftp);
    layout->addWidget(ServerPreview);
    layout->addStretch();
    return page;
}

QWidget *SiteManagerUi::bookmarksPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *group = new QGroupBox(tr("Directory Bookmarks"), page);
    Bookmarks = new QListWidget(group);
    Bookmarks->setObjectName(QStringLiteral("Bookmarks"));
    // With sorting on, the bookmark list's order is its sort order, not the order in which entries
    // were added.
    Bookmarks->setSortingEnabled(true);
    BookmarkEdit = lineEdit(group, "BookmarkEdit");
    BookmarkAdd = new QPushButton(tr("Add"), group);
    BookmarkAdd->setObjectName(QStringLiteral("BookmarkAdd"));
    BookmarkAdd->setEnabled(false);
    // Without auto-default, neither button becomes the dialog's default when it takes focus, so
    // Enter typed in BookmarkEdit still goes to Connect rather than to Add.
    BookmarkAdd->setAutoDefault(false);
    BookmarkRemove = new QPushButton(tr("&Remove"), group);
    BookmarkRemove->setObjectName(QStringLiteral("BookmarkRemove"));
    BookmarkRemove->setEnabled(false);
    BookmarkRemove->setAutoDefault(false);

    auto *edit = new QHBoxLayout;
    edit->addWidget(BookmarkEdit, 1);
    edit->addWidget(BookmarkAdd);
    edit->addWidget(BookmarkRemove);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(Bookmarks, 1);
    groupLayout->addLayout(edit);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

// The lambda captures bar, layout and style by reference and is only called within this function.
// Buttons appear left to right in the order they are created, and the trailing stretch keeps them
// packed to the left.
QWidget *SiteManagerUi::toolbar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    QStyle *style = bar->style();
    const auto button = [&](const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                            const char *name) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(style->standardIcon(icon));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    New = button(tr("&New"), tr("Create new SiteManager item"), QStyle::SP_FileIcon, "New");
    Save = button(tr("&Save"), tr("Save"), QStyle::SP_DialogSaveButton, "Save");
    Delete = button(tr("&Delete"), tr("Delete the selected item"), QStyle::SP_TrashIcon, "Delete");
    Export =
        button(tr("E&xport"), tr("Export all SiteManager items"), QStyle::SP_ArrowUp, "Export");
    Import = button(tr("&Import"), tr("Import SiteManager items"), QStyle::SP_ArrowDown, "Import");
    Duplicate = button(tr("Duplicate"), tr("Duplicate selected entry"),
                       QStyle::SP_FileDialogNewFolder, "Duplicate");
    // Export and Import are hidden in the design state; TSiteManager declares
    // setExportImportVisible as the way to show them.
    Export->setVisible(false);
    Import->setVisible(false);
    layout->addStretch();
    return bar;
}
