#pragma once
// The Site Manager's controls, built in code: the site list, the pages General, Extended and
// Bookmarks, the toolbar and the Connect button. Object names follow the control names.

#include <memory>
#include <QCoreApplication>
#include <QListWidgetItem>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
struct TSite;

// List entries sorted by text without regard to case, like the platform's sorted list box.
class SortedListItem : public QListWidgetItem
{
public:
    explicit SortedListItem(const QString &text, int type = Type)
        : QListWidgetItem(text, nullptr, type)
    {}
    bool operator<(const QListWidgetItem &other) const override;
};

// A site list entry: the record's name, carrying the record.
class SiteListItem : public SortedListItem
{
public:
    static constexpr int SiteType = UserType + 1;
    explicit SiteListItem(std::shared_ptr<TSite> site);
    const std::shared_ptr<TSite> &site() const { return m_site; }

private:
    std::shared_ptr<TSite> m_site;
};

struct SiteManagerUi
{
    Q_DECLARE_TR_FUNCTIONS(TSiteManager)

public:
    QListWidget *SiteListBox = nullptr;
    QTabWidget *Pages = nullptr;

    // "&General"
    QLineEdit *Name = nullptr;
    QLineEdit *Host = nullptr;
    // SFTP: what the site takes from the OpenSSH configuration for its host; hidden when nothing.
    QLabel *SshInherits = nullptr;
    QLineEdit *User = nullptr;
    QCheckBox *Anonymous = nullptr;
    QLineEdit *Password = nullptr;
    QCheckBox *savePW = nullptr;
    QLineEdit *RemoteDir = nullptr;
    QLineEdit *LocalDir = nullptr;
    QToolButton *LocalDirBrowse = nullptr;
    QCheckBox *LocalBackup = nullptr;

    // "&Extended"
    QComboBox *FTPType = nullptr;
    QLineEdit *FTPPort = nullptr;
    QCheckBox *PassiveMode = nullptr;
    QCheckBox *UseProxy = nullptr;
    QCheckBox *SafeUpload = nullptr; // saves go through a temporary file on the server
    QLineEdit *KeyFile = nullptr;
    QToolButton *KeyFileBrowse = nullptr;
    QPushButton *ForgetTrust = nullptr;
    QGroupBox *ServerPreview = nullptr; // the check box in the group's caption
    QLineEdit *ServerURL = nullptr;
    QLineEdit *ServerRoot = nullptr;

    // "&Bookmarks"
    QListWidget *Bookmarks = nullptr;
    QLineEdit *BookmarkEdit = nullptr;
    QPushButton *BookmarkAdd = nullptr;
    QPushButton *BookmarkRemove = nullptr;

    // Toolbar and Connect
    QToolButton *New = nullptr;
    QToolButton *Save = nullptr;
    QToolButton *Delete = nullptr;
    QToolButton *Export = nullptr;
    QToolButton *Import = nullptr;
    QToolButton *Duplicate = nullptr;
    QPushButton *Connect = nullptr;

    // Creates every control inside `dialog` in its design state.
    void setup(QDialog *dialog);

private:
    QWidget *generalPage(QWidget *parent);
    QWidget *extendedPage(QWidget *parent);
    QWidget *bookmarksPage(QWidget *parent);
    QWidget *toolbar(QWidget *parent);
};
