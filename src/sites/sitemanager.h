#pragma once
// TSiteManager: the one Site Manager dialog of the program. It holds the site list and the
// current site (the values its fields show), which the rest of the program reads through
// currentSite(); it creates, edits, duplicates, deletes, exports and imports sites.

#include "sites/sitemanagerui.h"
#include "sites/sitestore.h"

#include <functional>
#include <QDialog>

class PasswordStore;
class Prompter;
class Registry;

class TSiteManager : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 1001; // the dialog's "helpContext" property

    // Loads every stored site into the list (nothing selected, no current record). The
    // registry, the password store and the prompter must outlive the dialog; `log` gets
    // the program notes of the site store.
    TSiteManager(Registry &registry, PasswordStore &passwords, Prompter &prompter,
                 SiteLogFunction log = {}, QWidget *parent = nullptr);
    ~TSiteManager() override;

    // --- The current site -------------------------------------------------------------
    // What the fields show, with the dialog's bookmark list as Bookmarks: the values every
    // connection, transfer and preview uses. LocalBackup counts only with a LocalDir.
    TSite currentSite() const;
    bool useProxy() const;
    QStringList bookmarkList() const;                 // in list order
    bool bookmarkListHolds(const QString &dir) const; // without regard to case
    bool hasSelectedSite() const;
    SitePtr selectedSite() const;
    SitePtr currentRecord() const { return m_current; }
    bool newSiteMode() const { return m_newSite; }
    std::vector<SitePtr> sites() const; // list order

    SiteStore &store() { return m_store; }
    const SiteManagerUi &ui() const { return m_ui; }

    // --- Operations the rest of the program calls ---------------------------------------
    // Selects and loads, in list order, every site whose Host equals `host` (case counts):
    // the last of them stays selected. No match changes nothing.
    void SelectSiteByHost(const QString &host);
    // Selects and loads `site`, one of sites().
    void SelectSite(const SitePtr &site);
    // The selected site takes the dialog's bookmark list and stores it.
    void StoreBookmarks();
    // Change the current record's list and the dialog's list; nothing is stored yet.
    void AddBookmark(const QString &dir);
    void RemoveBookmark(const QString &dir);
    void SaveSite(TSite &site) { m_store.SaveSite(site); }
    void DeleteSiteKey(const TSite &site) { m_store.DeleteSiteKey(site); }

    // Where the connection keeps the host keys and certificates the user trusted, asked when
    // the user forgets one.
    struct TrustFiles
    {
        std::function<QString()> knownHosts;
        std::function<QString()> certificates;
    };
    void setTrustFiles(TrustFiles files) { m_trustFiles = std::move(files); }

    // Export and Import are offered only when the main window opens the dialog.
    void setExportImportVisible(bool visible);
    // "Add to SiteManager": the present connection in the fields, ready to be saved as a
    // new site (the selection is cleared, so showing the dialog enters new-site mode).
    void fillFromConnection(const QString &host, const QString &user, const QString &password,
                            const QString &localDir, const QString &remoteDir);

public slots:
    void SiteListBoxClick();
    void NewClick();
    void SaveClick();
    void DeleteClick();
    void DuplicateClick();
    void ExportClick();
    void ImportClick();
    void ConnectClick();

protected:
    void showEvent(QShowEvent *event) override; // activation

private:
    void connectControls();
    void loadSites();
    // Selects and loads the site remembered from the last run, once, when nothing is selected.
    void restoreLastSite();
    // Remembers the selected site for the next run.
    void rememberSite();
    SiteListItem *selectedItem() const;
    SiteListItem *itemOf(const SitePtr &site) const;
    SiteListItem *addSiteItem(const SitePtr &site);
    // Changes the list's selection without loading anything (nullptr: no selection).
    void selectItem(QListWidgetItem *item);
    void setToolbarForSite(bool enabled);
    void loadFields(const TSite &site);
    TSite fields() const;
    void takeFields(TSite &site);
    void fillBookmarkList(const QStringList &dirs);
    bool validate();
    void markField(QLineEdit *field, bool invalid);
    QString freeSiteName(const QString &name) const;
    void AnonymousClick(bool checked);
    void LocalDirChange(const QString &text);
    void showSshInherits();
    void LocalDirBrowseClick();
    void KeyFileBrowseClick();
    void ForgetTrustClick();
    void BookmarkAddClick();
    void BookmarkRemoveClick();

    SiteStore m_store;
    Prompter &m_prompter;
    TrustFiles m_trustFiles;
    SiteManagerUi m_ui;
    SitePtr m_current;
    bool m_newSite = true;
    bool m_warnedNoStore = false; // the warning on ticking "Save Password" was shown
    QString m_rememberedUser;
    bool m_selecting = false; // the list's selection is being changed by the program
    QString m_restoreSite;    // shown at the first showing unless something else is
};
