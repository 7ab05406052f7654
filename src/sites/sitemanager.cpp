/*
 * Runs the Site Manager dialog: a list of site records beside a form that edits one of them.
 * Saving, deleting, duplicating, export and import all go through the site store. Each list item
 * holds a shared pointer to its record. m_current points to the record the form was last loaded
 * from or saved into, and AddBookmark and RemoveBookmark update that record as well. fields() is
 * the one path from controls to a record, and loadFields is the way back. Selection changes made
 * by code run with m_selecting set, so the list's handler does not reload the form. Selections
 * made by the user run SiteListBoxClick, which first saves the previous record's bookmarks.
 */
#include "sites/sitemanager.h"

#include "common/hg.h"
#include "common/prompter.h"
#include "common/registry.h"
#include "ftp/hosttrust.h"
#include "ftp/sftp/sshconfig.h"
#include "sites/siteexport.h"
#include "tools/centre.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>
#include <utility>

namespace {

// Background for a field that failed validation; markField restores the palette's normal base
// colour.
const QColor invalidFieldColour(255, 200, 200);

QString noStoreWarning()
{
    return TSiteManager::tr(
        "No secret store is available on this system. A saved password is kept in the "
        "settings file, only obfuscated: anyone who can read that file can recover it.");
}

QString exportFilter()
{
    return TSiteManager::tr("SiteManager Export (*.ini)");
}

} // namespace

// The store is built from the registry, the password store and the log. The prompter serves every
// message and file choice the dialog makes.
TSiteManager::TSiteManager(Registry &registry, PasswordStore &passwords, Prompter &prompter,
                           SiteLogFunction log, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_store(registry, passwords, std::move(log))
    , m_prompter(prompter)
{
    setWindowTitle(tr("SiteManager"));
    setProperty("helpContext", HelpContext); // read by the help system's F1 handler
    m_ui.setup(this);
    connectControls();
    loadSites();
    // The first showing holds the form New gives, unless the last site can be shown.
    NewClick();
    // The name is read after NewClick and is acted on only at the first showEvent, through
    // restoreLastSite. A fillFromConnection between construction and showing can therefore still
    // cancel it.
    m_restoreSite = m_store.LastSiteName();
}

TSiteManager::~TSiteManager() = default;

void TSiteManager::connectControls()
{
    // Selections made by code set m_selecting and are ignored here. Those callers run
    // SiteListBoxClick themselves when the form has to follow.
    connect(m_ui.SiteListBox, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_selecting)
            SiteListBoxClick();
    });
    connect(m_ui.SiteListBox, &QListWidget::itemDoubleClicked, this, &TSiteManager::ConnectClick);
    connect(m_ui.New, &QToolButton::clicked, this, &TSiteManager::NewClick);
    connect(m_ui.savePW, &QCheckBox::clicked, this, [this](bool on) {
        // The warning appears at most once per dialog, and only when the user ticks the box, since
        // setChecked does not emit clicked.
        if (on && !m_warnedNoStore && !m_store.hasSecretStore()) {
            m_warnedNoStore = true;
            m_prompter.message(Prompter::Icon::Warning, m_prompter.applicationTitle(),
                               noStoreWarning(), Prompter::Ok, Prompter::Ok);
        }
    });
    connect(m_ui.Save, &QToolButton::clicked, this, &TSiteManager::SaveClick);
    connect(m_ui.Delete, &QToolButton::clicked, this, &TSiteManager::DeleteClick);
    connect(m_ui.Export, &QToolButton::clicked, this, &TSiteManager::ExportClick);
    connect(m_ui.Import, &QToolButton::clicked, this, &TSiteManager::ImportClick);
    connect(m_ui.Duplicate, &QToolButton::clicked, this, &TSiteManager::DuplicateClick);
    connect(m_ui.Connect, &QPushButton::clicked, this, &TSiteManager::ConnectClick);
    connect(m_ui.Anonymous, &QCheckBox::toggled, this, &TSiteManager::AnonymousClick);
    connect(m_ui.LocalDir, &QLineEdit::textChanged, this, &TSiteManager::LocalDirChange);
    connect(m_ui.LocalDirBrowse, &QToolButton::clicked, this, &TSiteManager::LocalDirBrowseClick);
    connect(m_ui.KeyFileBrowse, &QToolButton::clicked, this, &TSiteManager::KeyFileBrowseClick);
    // The combo box index is the protocol number. The key file controls are enabled only for SFTP;
    // forgetting trust is enabled for SFTP and FTPS.
    connect(m_ui.FTPType, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_ui.KeyFile->setEnabled(index == ftSftp);
        m_ui.KeyFileBrowse->setEnabled(index == ftSftp);
        m_ui.ForgetTrust->setEnabled(index == ftSftp || index == ftFtps);
    });
    connect(m_ui.ForgetTrust, &QPushButton::clicked, this, &TSiteManager::ForgetTrustClick);
    // The SSH hint is recomputed on every edit to a field it depends on.
    for (QLineEdit *field : {m_ui.Host, m_ui.User, m_ui.FTPPort, m_ui.KeyFile})
        connect(field, &QLineEdit::textChanged, this, &TSiteManager::showSshInherits);
    connect(m_ui.FTPType, &QComboBox::currentIndexChanged, this, &TSiteManager::showSshInherits);
    connect(m_ui.BookmarkEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ui.BookmarkAdd->setEnabled(!text.isEmpty()); });
    connect(m_ui.BookmarkAdd, &QPushButton::clicked, this, &TSiteManager::BookmarkAddClick);
    connect(m_ui.Bookmarks, &QListWidget::itemClicked, this,
            [this] { m_ui.BookmarkRemove->setEnabled(true); });
    connect(m_ui.BookmarkRemove, &QPushButton::clicked, this, &TSiteManager::BookmarkRemoveClick);
}

void TSiteManager::loadSites()
{
    for (const SitePtr &site : m_store.LoadAllSites())
        addSiteItem(site);
    selectItem(nullptr);
}

// --- The current site -----------------------------------------------------------------

// The dialog's fields as a site record; the one mapping between controls and record.
TSite TSiteManager::fields() const
{
    TSite site;
    site.Name = m_ui.Name->text();
    site.Host = m_ui.Host->text();
    site.User = m_ui.User->text();
    site.Password = m_ui.Password->text();
    site.LocalDir = m_ui.LocalDir->text();
    site.RemoteDir = m_ui.RemoteDir->text();
    site.SavePw = m_ui.savePW->isChecked();
    site.Anonymous = m_ui.Anonymous->isChecked();
    site.LocalBackup = m_ui.LocalBackup->isChecked();
    site.PassiveMode = m_ui.PassiveMode->isChecked();
    // currentIndex is -1 when the combo box has no current item, and that reads as standard FTP.
    site.FTPType = quint8(qMax(0, m_ui.FTPType->currentIndex()));
    site.Port = m_ui.FTPPort->text();
    site.ServerURL = m_ui.ServerURL->text();
    site.ServerRoot = m_ui.ServerRoot->text();
    site.ServerPreview = m_ui.ServerPreview->isChecked();
    site.KeyFile = m_ui.KeyFile->text();
    site.SafeUpload = m_ui.SafeUpload->isChecked();
    return site;
}

TSite TSiteManager::currentSite() const
{
    // Starts from fields(), so a ticked backup box with LocalDir empty comes out false here while
    // the box itself stays ticked.
    TSite site = fields();
    // A backup needs a folder to go to.
    site.LocalBackup = site.LocalBackup && !site.LocalDir.isEmpty();
    // The bookmarks come from the list widget, not from m_current.
    site.Bookmarks = bookmarkList();
    return site;
}

bool TSiteManager::useProxy() const
{
    return m_ui.UseProxy->isChecked();
}

QStringList TSiteManager::bookmarkList() const
{
    QStringList dirs;
    for (int i = 0; i < m_ui.Bookmarks->count(); ++i)
        dirs.append(m_ui.Bookmarks->item(i)->text());
    return dirs;
}

bool TSiteManager::bookmarkListHolds(const QString &dir) const
{
    // Case is ignored, the same way RemoveBookmark's search ignores it.
    return bookmarkList().contains(dir, Qt::CaseInsensitive);
}

bool TSiteManager::hasSelectedSite() const
{
    // Only the list's selection counts; a form filled by New or fillFromConnection has no selected
    // site.
    return selectedItem() != nullptr;
}

SitePtr TSiteManager::selectedSite() const
{
    SiteListItem *item = selectedItem();
    return item ? item->site() : nullptr;
}

std::vector<SitePtr> TSiteManager::sites() const
{
    std::vector<SitePtr> result;
    // Records come in the list widget's row order, and ExportSites writes them in that order.
    for (int i = 0; i < m_ui.SiteListBox->count(); ++i)
        result.push_back(static_cast<SiteListItem *>(m_ui.SiteListBox->item(i))->site());
    return result;
}

// --- List helpers ---------------------------------------------------------------------

SiteListItem *TSiteManager::selectedItem() const
{
    const QList<QListWidgetItem *> items = m_ui.SiteListBox->selectedItems();
    return items.isEmpty() ? nullptr : static_cast<SiteListItem *>(items.first());
}

SiteListItem *TSiteManager::itemOf(const SitePtr &site) const
{
    for (int i = 0; i < m_ui.SiteListBox->count(); ++i) {
        auto *item = static_cast<SiteListItem *>(m_ui.SiteListBox->item(i));
        // Compared by pointer: it must be the same record, not one with equal fields.
        if (item->site() == site)
            return item;
    }
    return nullptr;
}

SiteListItem *TSiteManager::addSiteItem(const SitePtr &site)
{
    auto *item = new SiteListItem(site);
    // The guard stops a selection change caused by adding from running SiteListBoxClick; its old
    // value returns when the function ends.
    const QScopedValueRollback guard(m_selecting, true);
    m_ui.SiteListBox->addItem(item);
    return item;
}

void TSiteManager::selectItem(QListWidgetItem *item)
{
    const QScopedValueRollback guard(m_selecting, true);
    if (item) {
        // setCurrentItem selects the row as well as making it current.
        m_ui.SiteListBox->setCurrentItem(item);
    } else {
        m_ui.SiteListBox->clearSelection();
        m_ui.SiteListBox->setCurrentItem(nullptr);
    }
}

void TSiteManager::setToolbarForSite(bool enabled)
{
    m_ui.New->setEnabled(enabled);
    m_ui.Delete->setEnabled(enabled);
    m_ui.Duplicate->setEnabled(enabled);
}

void TSiteManager::fillBookmarkList(const QStringList &dirs)
{
    m_ui.Bookmarks->clear();
    for (const QString &dir : dirs)
        m_ui.Bookmarks->addItem(new SortedListItem(dir));
    // The refilled list has no clicked entry, so Remove stays off until an entry is clicked.
    m_ui.BookmarkRemove->setEnabled(false);
}

// --- Operations -----------------------------------------------------------------------

void TSiteManager::SelectSiteByHost(const QString &host)
{
    for (int i = 0; i < m_ui.SiteListBox->count(); ++i) {
        auto *item = static_cast<SiteListItem *>(m_ui.SiteListBox->item(i));
        // Every site with this host is selected and loaded in turn. With two matches, the later
        // row stays selected, and the earlier record's bookmarks are saved on the way.
        if (item->site()->Host != host)
            continue;
        selectItem(item);
        SiteListBoxClick();
    }
}

void TSiteManager::SelectSite(const SitePtr &site)
{
    // A record that is no longer in the list selects nothing and leaves the form as it was.
    if (SiteListItem *item = itemOf(site)) {
        selectItem(item);
        SiteListBoxClick();
    }
}

void TSiteManager::StoreBookmarks()
{
    const SitePtr site = selectedSite();
    if (!site)
        return;
    // The list widget is taken as the truth, including entries added through BookmarkAddClick.
    site->Bookmarks = bookmarkList();
    site->BookmarksEdited = true; // an emptied list must reach the registry too
    m_store.SaveBookmarks(*site);
}

void TSiteManager::AddBookmark(const QString &dir)
{
    // A form filled by New has no record yet, so only the list widget gets the directory.
    if (m_current) {
        m_current->Bookmarks.append(dir);
        m_current->BookmarksEdited = true;
    }
    m_ui.Bookmarks->addItem(new SortedListItem(dir));
}

void TSiteManager::RemoveBookmark(const QString &dir)
{
    // MatchFixedString compares the whole text without regard to case, and only the first match is
    // deleted.
    const QList<QListWidgetItem *> found = m_ui.Bookmarks->findItems(dir, Qt::MatchFixedString);
    if (found.isEmpty())
        return;
    delete found.first();
    if (m_ui.Bookmarks->count() == 0)
        m_ui.BookmarkRemove->setEnabled(false);
    if (!m_current)
        return;
    QStringList &dirs = m_current->Bookmarks;
    for (qsizetype i = 0; i < dirs.size(); ++i) {
        // Only the first entry equal to dir, ignoring case, leaves the record, so an earlier
        // duplicate of it stays.
        if (dirs.at(i).compare(dir, Qt::CaseInsensitive) == 0) {
            dirs.removeAt(i);
            m_current->BookmarksEdited = true;
            break;
        }
    }
}

void TSiteManager::setExportImportVisible(bool visible)
{
    m_ui.Export->setVisible(visible);
    m_ui.Import->setVisible(visible);
}

void TSiteManager::fillFromConnection(const QString &host, const QString &user,
                                      const QString &password, const QString &localDir,
                                      const QString &remoteDir)
{
    m_ui.Name->clear();
    m_ui.Host->setText(host);
    m_ui.User->setText(user);
    m_ui.Password->setText(password);
    m_ui.LocalDir->setText(localDir);
    m_ui.RemoteDir->setText(remoteDir);
    m_ui.savePW->setChecked(m_store.hasSecretStore()); // never obfuscated unasked
    // With nothing selected, showEvent marks the form as a new site. Save then creates a record
    // instead of overwriting the m_current of an earlier load.
    selectItem(nullptr);
    m_restoreSite.clear(); // this showing is for the new site
}

// --- Dialog events --------------------------------------------------------------------

void TSiteManager::restoreLastSite()
{
    // exchange empties the name, so the last site is restored at most once per dialog.
    const QString name = std::exchange(m_restoreSite, QString());
    // A selection already made, or no name at all, leaves things as they are.
    if (name.isEmpty() || selectedItem())
        return;
    // An exact, case-sensitive match on the item text; a name that is no longer listed restores
    // nothing.
    const QList<QListWidgetItem *> found =
        m_ui.SiteListBox->findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return;
    selectItem(found.first());
    SiteListBoxClick();
}

void TSiteManager::rememberSite()
{
    // Stores the name as the site to restore next time; nothing happens when no row is selected.
    if (const SitePtr site = selectedSite())
        m_store.SetLastSiteName(site->Name);
}

void TSiteManager::showEvent(QShowEvent *event)
{
    restoreLastSite();
    // With no selection, the showing is for a new site, and Connect will save it first.
    if (!selectedItem()) {
        m_newSite = true;
        // New stays available: it is how a first site is begun.
        m_ui.Delete->setEnabled(false);
        m_ui.Duplicate->setEnabled(false);
        m_ui.FTPType->setCurrentIndex(ftStandard);
    }
    m_ui.Pages->setCurrentIndex(0);
    QDialog::showEvent(event);
    centreOnScreen(this);
}

void TSiteManager::SiteListBoxClick()
{
    SiteListItem *item = selectedItem();
    if (!item)
        return;
    // The previous record's bookmarks go to the store before m_current moves on, so changes made
    // by AddBookmark and RemoveBookmark are not lost.
    if (m_current)
        m_store.SaveBookmarks(*m_current);
    m_newSite = false;
    setToolbarForSite(true);
    m_current = item->site();
    // Setting the protocol index here also updates the key file and trust controls through
    // currentIndexChanged.
    loadFields(*m_current);
    fillBookmarkList(m_current->Bookmarks);
    m_ui.Connect->setEnabled(true);
    rememberSite();
}

void TSiteManager::loadFields(const TSite &site)
{
    m_ui.Name->setText(site.Name);
    m_ui.Host->setText(site.Host);
    m_ui.User->setText(site.User);
    m_ui.Password->setText(site.Password);
    m_ui.LocalDir->setText(site.LocalDir);
    m_ui.RemoteDir->setText(site.RemoteDir);
    m_ui.savePW->setChecked(site.SavePw);
    m_ui.LocalBackup->setChecked(site.LocalBackup);
    m_ui.FTPType->setCurrentIndex(site.FTPType);
    m_ui.FTPPort->setText(site.Port);
    m_ui.PassiveMode->setChecked(site.PassiveMode);
    m_ui.ServerURL->setText(site.ServerURL);
    m_ui.ServerRoot->setText(site.ServerRoot);
    m_ui.ServerPreview->setChecked(site.ServerPreview);
    m_ui.KeyFile->setText(site.KeyFile);
    m_ui.SafeUpload->setChecked(site.SafeUpload);
}

void TSiteManager::NewClick()
{
    m_newSite = true;
    for (QLineEdit *field :
         {m_ui.Name, m_ui.Host, m_ui.User, m_ui.Password, m_ui.LocalDir, m_ui.RemoteDir,
          m_ui.FTPPort, m_ui.ServerURL, m_ui.ServerRoot, m_ui.KeyFile})
        field->clear();
    // Cleared before Anonymous is unticked. If the box was ticked, toggled(false) then writes this
    // empty value into User instead of the previous site's user.
    m_rememberedUser.clear();
    fillBookmarkList({});
    m_ui.savePW->setChecked(m_store.hasSecretStore()); // never obfuscated unasked
    m_ui.Anonymous->setChecked(false);
    m_ui.LocalBackup->setChecked(false);
    m_ui.ServerPreview->setChecked(false);
    m_ui.SafeUpload->setChecked(true);
    // Passive mode passes the firewalls and address translation most users sit behind.
    m_ui.PassiveMode->setChecked(true);
    m_ui.FTPType->setCurrentIndex(ftStandard);
    // Deselecting runs under m_selecting, so it does not reload the old site.
    selectItem(nullptr);
    // With no record, the next Save creates one, and AddBookmark only fills the list widget.
    m_current.reset();
    // Both act on the selection, which is gone now.
    m_ui.Delete->setEnabled(false);
    m_ui.Duplicate->setEnabled(false);
    m_ui.Name->setFocus(Qt::OtherFocusReason);
    // Connect stays enabled: on a new site it saves the site first.
    m_ui.Connect->setEnabled(true);
}

void TSiteManager::markField(QLineEdit *field, bool invalid)
{
    QPalette palette = field->palette();
    // QApplication::palette(field) gives the default for that widget's class, so an unmarked field
    // looks like an untouched one.
    palette.setColor(QPalette::Base, invalid ? invalidFieldColour
                                             : QApplication::palette(field).color(QPalette::Base));
    field->setPalette(palette);
}

bool TSiteManager::validate()
{
    // Every mark is cleared first, so only the current failure shows in colour.
    for (QLineEdit *field : {m_ui.Name, m_ui.Host, m_ui.User, m_ui.LocalDir})
        markField(field, false);
    const QString localDir = m_ui.LocalDir->text();
    // The checks run in this order, and only the first failing field is marked and reported. A
    // form missing both name and host asks only for the name. An empty LocalDir passes; a
    // non-empty one must be an existing directory.
    const std::pair<QLineEdit *, QString> failed[] = {
        {m_ui.Name->text().isEmpty() ? m_ui.Name : nullptr, tr("Please enter a site name !")},
        {m_ui.Host->text().isEmpty() ? m_ui.Host : nullptr, tr("Please enter a host name !")},
        {m_ui.User->text().isEmpty() ? m_ui.User : nullptr, tr("Please enter a user name")},
        {!localDir.isEmpty() && !QFileInfo(localDir).isDir() ? m_ui.LocalDir : nullptr,
         tr("Local directory does not exist - please enter an existing directory.")},
    };
    for (const auto &[field, message] : failed) {
        if (!field)
            continue;
        markField(field, true);
        m_prompter.error(m_prompter.applicationTitle(), message);
        return false;
    }
    return true;
}

void TSiteManager::takeFields(TSite &site)
{
    // AddBackslash is applied to the field itself, so the form and the record show the same
    // directory.
    m_ui.LocalDir->setText(AddBackslash(m_ui.LocalDir->text()));
    // The record keeps what the fields do not show.
    TSite taken = fields();
    // The record's own bookmarks are kept, not the list widget's. Bookmark edits reach the record
    // through StoreBookmarks, AddBookmark and RemoveBookmark.
    taken.Bookmarks = site.Bookmarks;
    taken.BookmarksEdited = site.BookmarksEdited;
    taken.OldAccount = site.OldAccount;
    site = taken;
}

void TSiteManager::SaveClick()
{
    if (!validate())
        return;
    // Without a record to update (nothing was ever loaded) the Save creates one.
    const bool creating = m_newSite || !m_current;
    // After fillFromConnection, showEvent has set m_newSite, so a fresh record is made even though
    // m_current still points at the site loaded before. When an existing record's name changed,
    // its old key is deleted before SaveSite writes the new one.
    if (creating)
        m_current = std::make_shared<TSite>();
    else if (m_current->Name != m_ui.Name->text())
        m_store.DeleteSiteKey(*m_current); // a rename: the old key and its bookmarks go
    takeFields(*m_current);
    m_store.SaveSite(*m_current);

    if (creating) {
        // A new record gets its own row, which becomes the selection without running
        // SiteListBoxClick.
        selectItem(addSiteItem(m_current));
        m_newSite = false;
    } else if (SiteListItem *item = itemOf(m_current)) {
        // Renaming can move the row, and the guard keeps that selection change from reloading the
        // form.
        const QScopedValueRollback guard(m_selecting, true);
        item->setText(m_current->Name); // the list sorts itself again
        selectItem(item);
    }
    setToolbarForSite(true); // the saved site is the selected one
    m_ui.Connect->setEnabled(true);
    rememberSite();
}

void TSiteManager::DeleteClick()
{
    SiteListItem *item = selectedItem();
    if (!item)
        return;
    // The registry key goes first. The row is then deleted under the guard, so the selection
    // change does not load a neighbouring site.
    m_store.DeleteSiteKey(*item->site());
    {
        const QScopedValueRollback guard(m_selecting, true);
        delete item;
    }
    NewClick(); // nothing is selected now, so Delete goes off too
}

void TSiteManager::DuplicateClick()
{
    SiteListItem *item = selectedItem();
    if (!item)
        return;
    // The copy carries every field of the original, bookmarks included.
    auto copy = std::make_shared<TSite>(*item->site());
    // A second copy gets a free name rather than taking over the first copy's key.
    copy->Name = freeSiteName(tr("Copy of %1").arg(item->site()->Name));
    m_store.SaveSite(*copy);
    selectItem(addSiteItem(copy));
    // m_current now points at the copy, which is the selected row.
    m_current = copy;
}

void TSiteManager::ConnectClick()
{
    // A site not saved yet is saved first; a field it lacks is named by the save's message.
    if (!selectedItem() && m_newSite)
        SaveClick();
    // SaveClick leaves nothing selected when validation failed, so the dialog stays open.
    if (selectedItem())
        accept();
}

void TSiteManager::AnonymousClick(bool checked)
{
    if (checked) {
        // For example, with User "bob", ticking writes "anonymous" and unticking brings back
        // "bob".
        m_rememberedUser = m_ui.User->text();
        m_ui.User->setText(QStringLiteral("anonymous"));
    } else {
        m_ui.User->setText(m_rememberedUser);
    }
}

void TSiteManager::LocalDirChange(const QString &text)
{
    // The backup box can be used only while LocalDir holds text.
    m_ui.LocalBackup->setEnabled(!text.isEmpty());
}

void TSiteManager::LocalDirBrowseClick()
{
    const QString dir = m_prompter.folder(tr("Select a directory"), m_ui.LocalDir->text());
    // A cancelled folder choice comes back empty and changes nothing.
    if (!dir.isEmpty())
        m_ui.LocalDir->setText(AddBackslash(dir));
}

void TSiteManager::KeyFileBrowseClick()
{
    Prompter::FileRequest request;
    request.caption = tr("Select a key file");
    // The file chooser starts in the folder of the current key file.
    request.directory = QFileInfo(m_ui.KeyFile->text()).path();
    const QStringList files = m_prompter.openFiles(request);
    if (!files.isEmpty())
        m_ui.KeyFile->setText(files.first());
}

// What an SFTP site takes from ~/.ssh/config for its host: only what its own fields leave
// empty, since those win.
void TSiteManager::showSshInherits()
{
    QStringList parts;
    const QString host = m_ui.Host->text().trimmed();
    // Only SFTP with a host gets a hint; otherwise the label is emptied and hidden.
    if (m_ui.FTPType->currentIndex() == ftSftp && !host.isEmpty()) {
        // Resolved from the .ssh folder under the home directory, with the form's user passed
        // along.
        const SshHostConfig config =
            SshConfig::resolve(host, QDir::homePath() + QStringLiteral("/.ssh"), m_ui.User->text());
        // A HostName equal to the typed host adds nothing worth showing.
        if (!config.hostName.isEmpty() && config.hostName != host)
            parts << tr("host %1").arg(config.hostName);
        if (config.port > 0 && m_ui.FTPPort->text().isEmpty())
            parts << tr("port %1").arg(config.port);
        if (!config.user.isEmpty() && m_ui.User->text().isEmpty())
            parts << tr("user %1").arg(config.user);
        if (!config.identityFiles.isEmpty() && m_ui.KeyFile->text().isEmpty())
            parts << tr("key %1").arg(config.identityFiles.join(QLatin1String(", ")));
        // Proxy jumps are listed whatever the form holds, since they have no field of their own.
        if (!config.proxyJumps.isEmpty())
            parts << tr("through %1").arg(config.proxyJumps.join(QLatin1String(", ")));
    }
    m_ui.SshInherits->setText(
        parts.isEmpty() ? QString()
                        : tr("From ~/.ssh/config: %1").arg(parts.join(QLatin1String(", "))));
    m_ui.SshInherits->setVisible(!parts.isEmpty());
}

// Undoes a trust decision: the host key (SFTP) or certificate (FTPS) trusted for the host and
// port in the fields is forgotten, so the next connection asks again.
void TSiteManager::ForgetTrustClick()
{
    const bool sftp = m_ui.FTPType->currentIndex() == ftSftp;
    const QString host = m_ui.Host->text().trimmed();
    // An empty port means 22 for SFTP and 21 otherwise. For example, FTPS with no port forgets the
    // certificate of port 21, and text that is not a number gives port 0.
    const int port =
        m_ui.FTPPort->text().isEmpty() ? (sftp ? 22 : 21) : m_ui.FTPPort->text().toInt();
    const std::function<QString()> &fileOf =
        sftp ? m_trustFiles.knownHosts : m_trustFiles.certificates;
    // Without a host, or when no trust file was provided for this protocol, the button does
    // nothing.
    if (host.isEmpty() || !fileOf)
        return;
    const QString what = sftp ? tr("host key") : tr("certificate");
    if (!m_prompter.question(m_prompter.applicationTitle(),
                             tr("Forget the trusted %1 of %2 (port %3)?\nThe next connection "
                                "asks again before it trusts the server.")
                                 .arg(what, host)
                                 .arg(port)))
        return;
    bool removed = false;
    QString error;
    // written reports whether the trust file could be updated; removed reports whether an entry
    // for this host and port was there.
    const bool written = sftp
                             ? HostTrust::forgetHostKey(fileOf(), host, port, &removed, &error)
                             : HostTrust::forgetCertificate(fileOf(), host, port, &removed, &error);
    if (!written)
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("The trusted %1 could not be forgotten: %2").arg(what, error));
    else if (!removed)
        m_prompter.information(m_prompter.applicationTitle(),
                               tr("No %1 of %2 (port %3) was trusted.").arg(what, host).arg(port));
}

void TSiteManager::BookmarkAddClick()
{
    // Only the list widget changes; StoreBookmarks copies it into the record later.
    m_ui.Bookmarks->addItem(new SortedListItem(m_ui.BookmarkEdit->text()));
    m_ui.BookmarkEdit->clear();
    m_ui.BookmarkAdd->setEnabled(false);
}

void TSiteManager::BookmarkRemoveClick()
{
    // Deletes the current entry; only the list widget changes.
    delete m_ui.Bookmarks->currentItem();
    if (m_ui.Bookmarks->count() == 0)
        m_ui.BookmarkRemove->setEnabled(false);
}

// --- Export and import ----------------------------------------------------------------

void TSiteManager::ExportClick()
{
    Prompter::FileRequest request;
    request.caption = tr("Export all SiteManager items");
    request.fileName = QStringLiteral("sitemanager.ini");
    request.filter = exportFilter();
    const QString fileName = m_prompter.saveFile(request);
    if (fileName.isEmpty())
        return;
    const std::vector<SitePtr> all = sites();
    // Exported passwords are scrambled with the store's password key, which ImportSites needs to
    // read them back.
    if (!ExportSites(all, fileName, m_store.passwordKey())) {
        m_prompter.error(m_prompter.applicationTitle(),
                         tr("The sites could not be exported to %1.").arg(fileName));
        return;
    }
    // The warning follows only a successful export that wrote at least one password.
    if (ExportHoldsPasswords(all))
        m_prompter.message(Prompter::Icon::Warning, m_prompter.applicationTitle(),
                           tr("%1 holds the saved passwords, only obfuscated: anyone who can "
                              "read the file can recover them. Keep it private and delete it "
                              "when it is no longer needed.")
                               .arg(fileName),
                           Prompter::Ok, Prompter::Ok);
}

QString TSiteManager::freeSiteName(const QString &name) const
{
    const auto taken = [this](const QString &candidate) {
        // A name is taken when a row has it, ignoring case, or when the registry has a key of that
        // name.
        return !m_ui.SiteListBox->findItems(candidate, Qt::MatchFixedString).isEmpty() ||
               m_store.siteKeyExists(candidate);
    };
    if (!taken(name))
        return name;
    // Tries "name (2)", "name (3)" and so on until one is free.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

void TSiteManager::ImportClick()
{
    Prompter::FileRequest request;
    request.caption = tr("Import SiteManager items");
    request.fileName = QStringLiteral("sitemanager.ini");
    request.filter = exportFilter();
    const QStringList files = m_prompter.openFiles(request);
    if (files.isEmpty())
        return;
    QString fileName = files.first();
    // For example, typing "sites" for a missing file reads "sites.ini". A name with a suffix, or
    // an existing file, is read as typed.
    if (!QFileInfo::exists(fileName) && QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".ini"); // the default extension
    for (const SitePtr &site : ImportSites(fileName, m_store.passwordKey())) {
        // A taken name gets a free one, so no stored site is overwritten.
        site->Name = freeSiteName(site->Name);
        // Each imported site gets its row and its registry key at once; the form and the selection
        // stay as they were.
        addSiteItem(site);
        m_store.SaveSite(*site);
    }
}
