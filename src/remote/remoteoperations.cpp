#include "remote/remoteoperations.h"

#include "common/dialogrunner.h"
#include "common/hg.h"
#include "common/prompter.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/operationdispatcher.h"
#include "ftp/remotepath.h"
#include "remote/properties.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

bool isFolder(const TFTPFile &record)
{
    return record.Kind == RemoteKind::Folder;
}

// The mode bits of a permission text such as "drwsr-xr-x", set-id and sticky bits included;
// none when the text does not hold nine bits.
std::optional<int> modeOfText(const QString &text)
{
    if (text.size() < 10)
        return std::nullopt;
    static const char letters[3] = {'r', 'w', 'x'};
    static const int specials[3] = {04000, 02000, 01000};
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = text.at(1 + i);
        const int bit = 0400 >> i;
        const bool executeColumn = i % 3 == 2;
        if (c == QLatin1Char(letters[i % 3]))
            mode |= bit;
        else if (executeColumn && (c == u's' || c == u't'))
            mode |= bit | specials[i / 3];
        else if (executeColumn && (c == u'S' || c == u'T'))
            mode |= specials[i / 3];
        else if (c != u'-')
            return std::nullopt;
    }
    return mode;
}

// The record's full path: a lock-release record (no Directory) holds it as its name.
QString pathOf(const TFTPFile &record)
{
    return record.Directory.isEmpty() ? record.ItemName
                                      : AddSlash(record.Directory) + record.ItemName;
}

} // namespace

// The caption editor of the remote list: it tells the operations when editing begins and
// ends, and hands a confirmed text to RenameEnd instead of writing it into the model.
class RemoteOperations::CaptionDelegate : public QStyledItemDelegate
{
public:
    CaptionDelegate(RemoteOperations &operations, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_operations(operations)
    {
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this] { m_operations.captionEditingEnded(); });
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            m_operations.captionEditingBegins();
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *,
                      const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_operations.RenameEnd(index.row(), line->text());
    }

private:
    RemoteOperations &m_operations;
};

RemoteOperations::RemoteOperations(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_client(parts.client)
    , m_state(parts.state)
    , m_log(parts.log)
    , m_prompter(parts.prompter)
    , m_dialogs(parts.dialogs)
    , m_browser(parts.browser)
    , m_dispatcher(parts.dispatcher)
{
    if (QTreeView *view = m_browser.view()) {
        m_delegate = new CaptionDelegate(*this, this);
        view->setItemDelegateForColumn(RemoteListModel::NameColumn, m_delegate);
    }
    // A lost or closed connection ends whatever command was running on it.
    connect(&m_client, &FtpClient::OnDisconnected, this, &RemoteOperations::endCommand);
}

RemoteOperations::~RemoteOperations()
{
    if (QTreeView *view = m_browser.view())
        view->setItemDelegateForColumn(RemoteListModel::NameColumn, nullptr);
}

// --- The work list ------------------------------------------------------------------------

void RemoteOperations::AppendToWorkList(const FTPFilePtr &record)
{
    if (!m_workList)
        m_workList.emplace();
    m_workList->append(record);
}

void RemoteOperations::endCommand()
{
    m_workList.reset();
    m_command = Command::None;
    m_propDlg.reset();
}

bool RemoteOperations::commandStillRuns() const
{
    if (!m_workList)
        return false;
    // A walk whose listing failed was set idle by the dispatch: nothing will call it again.
    switch (m_command) {
    case Command::Delete:
        return m_state.Activity == actDeleteList;
    case Command::Permissions:
        return m_state.Activity == actPermissionsList;
    default:
        return true;
    }
}

bool RemoteOperations::refuseWhileRunning()
{
    if (m_workList && !commandStillRuns())
        endCommand();
    if (!m_workList)
        return false;
    emit statusMessage(tr("Another command is still working on the server; please wait until "
                          "it has finished."));
    return true;
}

QList<FTPFilePtr> RemoteOperations::selectedRecords()
{
    // Taken from the list's own selection, before any dialog: a menu click or a closing dialog
    // may leave the focus anywhere.
    const QList<FTPFilePtr> records = m_browser.selectedRecords();
    if (records.isEmpty())
        emit statusMessage(tr("Nothing is selected in the remote list."));
    return records;
}

void RemoteOperations::AbortCommand()
{
    // The completion of the operation in flight finds the list empty and ends the command.
    if (m_workList && m_command != Command::None)
        m_workList->clear();
}

// --- Make Directory -------------------------------------------------------------------------

void RemoteOperations::MakeDirectory()
{
    if (refuseWhileRunning())
        return;
    const std::optional<QString> name = m_prompter.input(tr("Make Directory"), tr("New directory"));
    if (!name || name->isEmpty())
        return;
    // A name typed from the root on names that folder, not one below the current directory.
    const QString path =
        name->startsWith(QLatin1Char('/')) ? *name : AddSlash(m_browser.RemoteDirText()) + *name;
    m_state.FtpOperation = opMakeDir;
    m_log.Log(QStringLiteral("MKDIR ") + path);
    m_client.MakeDir(path);
}

// --- Rename in place ------------------------------------------------------------------------

void RemoteOperations::Rename()
{
    QTreeView *list = m_browser.view();
    const QList<int> rows = m_browser.selectedRows();
    if (!list || rows.isEmpty() || m_browser.model().isParentRow(rows.first())) {
        emit statusMessage(tr("Nothing is selected in the remote list."));
        return;
    }
    if (refuseWhileRunning())
        return;
    const QModelIndex index = m_browser.model().index(rows.first(), RemoteListModel::NameColumn);
    // The caption editor takes the keys: the list gets the focus from wherever the menu left it.
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentIndex(index);
    list->edit(index);
}

void RemoteOperations::captionEditingBegins()
{
    if (m_clipboardShortcuts)
        m_clipboardShortcuts(false);
}

void RemoteOperations::captionEditingEnded()
{
    if (m_clipboardShortcuts)
        m_clipboardShortcuts(true);
}

namespace {

// The entry's new name from the text typed over its shown name. The shown name unchanged is
// the old name. A name the server wrote in a single-byte code (shown as Latin-1) keeps that
// code for the new name when every character fits, so its neighbours stay alike.
QString typedName(const QString &oldName, const QString &typed)
{
    const QString shown = RemotePath::displayText(oldName);
    if (typed == shown)
        return oldName;
    const bool singleByte = shown != oldName && RemotePath::toBytes(oldName) == shown.toLatin1();
    const bool fits =
        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x100; });
    return singleByte && fits ? RemotePath::fromBytes(typed.toLatin1()) : typed;
}

} // namespace

void RemoteOperations::RenameEnd(int row, const QString &typed)
{
    const FTPFilePtr record = m_browser.model().record(row);
    if (!record || typed.isEmpty())
        return;
    const QString text = typedName(record->ItemName, typed);
    // The listing shows the name taken: nothing is sent (the server would replace that file).
    const QList<FTPFilePtr> &listed = m_browser.store();
    if (text != record->ItemName &&
        std::any_of(listed.cbegin(), listed.cend(),
                    [&](const FTPFilePtr &other) { return other->ItemName == text; })) {
        // Told once the caption editor has gone, so the message does not end its editing twice.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                m_prompter.error(
                    m_prompter.applicationTitle(),
                    tr("\"%1\" already exists; nothing was renamed.").arg(VisibleName(text)));
            },
            Qt::QueuedConnection);
        return;
    }
    const QString folder = AddSlash(record->Directory);
    const QString oldPath = folder + record->ItemName;
    const QString newPath = folder + text;
    m_state.FtpOperation = opRename;
    m_log.Log(QStringLiteral("RNFR ") + VisibleName(oldPath));
    m_log.Log(QStringLiteral("RNTO ") + VisibleName(newPath));
    m_client.Rename(newPath, oldPath);
    m_browser.model().setCaption(row, text);
}

// --- Move -----------------------------------------------------------------------------------

void RemoteOperations::Move()
{
    if (refuseWhileRunning())
        return;
    const QList<FTPFilePtr> records = selectedRecords();
    if (records.isEmpty())
        return;
    const std::optional<QString> target =
        m_prompter.input(tr("Move"), tr("New location"), AddSlash(m_browser.RemoteDirText()));
    if (!target || target->isEmpty())
        return;
    // As with Make Directory: a location not from the root lies below the current directory.
    MoveRecords(records, target->startsWith(QLatin1Char('/'))
                             ? *target
                             : AddSlash(m_browser.RemoteDirText()) + *target);
}

void RemoteOperations::MoveDropped(const QString &folderCaption)
{
    QList<FTPFilePtr> records = m_browser.selectedRecords();
    records.removeIf([&](const FTPFilePtr &p) { return p->ItemName == folderCaption; });
    if (records.isEmpty())
        return;
    const QString target = AddSlash(m_state.LastListedDir) + folderCaption;
    if (!m_prompter.question(m_prompter.applicationTitle(), tr("Move selected file(s) to ") +
                                                                QLatin1Char('"') + target +
                                                                QLatin1Char('"') + tr(" ?")))
        return;
    MoveRecords(records, AddSlash(m_browser.RemoteDirText()) + folderCaption);
}

bool RemoteOperations::MoveRecords(const QList<FTPFilePtr> &records, const QString &target)
{
    if (refuseWhileRunning())
        return false;
    m_workList = records;
    m_command = Command::Move;
    m_moveTarget = AddSlash(target);
    m_state.LastListedDir = m_moveTarget;
    MoveStep();
    return true;
}

void RemoteOperations::MoveStep()
{
    if (!m_workList)
        return;
    if (m_workList->isEmpty()) {
        endCommand();
        emit refreshRequested();
        m_browser.ListRemoteDir();
        return;
    }
    const FTPFilePtr p = m_workList->takeFirst();
    const QString from = pathOf(*p);
    const QString to = m_moveTarget + p->ItemName;
    m_state.FtpOperation = opMove;
    m_log.Log(QStringLiteral("RNFR ") + VisibleName(from));
    m_log.Log(QStringLiteral("RNTO ") + VisibleName(to));
    m_client.Rename(to, from);
}

// --- Delete ---------------------------------------------------------------------------------

void RemoteOperations::Delete()
{
    // The parent row first in the selection stops the command, as a guard against a slip.
    if (m_browser.SelectedName() == QLatin1String(".."))
        return;
    if (refuseWhileRunning())
        return;
    const QList<FTPFilePtr> records = selectedRecords();
    if (records.isEmpty())
        return;
    const QString text = records.size() < 2
                             ? tr("Delete \"%1\" ?").arg(VisibleName(m_browser.SelectedName()))
                             : tr("Delete all selected files ?");
    if (m_prompter.message(Prompter::Icon::Question, m_prompter.applicationTitle(), text,
                           Prompter::Buttons(Prompter::Yes) | Prompter::No,
                           Prompter::Yes) != Prompter::Yes)
        return;
    m_workList = records;
    m_command = Command::Delete;
    m_folderWarned = false;
    m_state.SetBusy(true);
    DeleteStep();
}

void RemoteOperations::DeleteStep()
{
    if (m_workList && !m_workList->isEmpty()) {
        const FTPFilePtr p = m_workList->first();
        if (!isFolder(*p)) {
            // Files and links alike: a link goes, never what it points to.
            m_state.FtpOperation = opDelete;
            if (m_state.Activity != actUnlock && m_state.Activity != actUnlockAll)
                m_state.Activity = actDeleteList;
            m_log.Log(QStringLiteral("DELE ") + VisibleName(p->ItemName), 999);
            m_client.RemoveFile(pathOf(*p));
            return;
        }
        if (!m_folderWarned) {
            m_folderWarned = true;
            const Prompter::Button answer = m_prompter.message(
                Prompter::Icon::Warning, m_prompter.applicationTitle(),
                tr("Are you sure you want to delete the selected folders ? All nested files and "
                   "folders will be deleted !"),
                Prompter::Buttons(Prompter::Yes) | Prompter::No, Prompter::No);
            if (answer != Prompter::Yes) {
                m_state.Activity = actIdle;
                m_workList->clear();
                DeleteStep();
                return;
            }
        }
        m_state.Activity = actDeleteList;
        m_state.FtpOperation = opDelete;
        m_client.DeleteFolder(pathOf(*p));
        return;
    }
    endCommand();
    m_state.SetBusy(false);
    switch (m_state.Activity) {
    case actUnlockAll:
        m_state.QuietLog = false;
        m_state.Activity = actIdle;
        if (m_state.PendingDisconnect) {
            m_state.PendingDisconnect = false;
            if (m_disconnect)
                m_disconnect();
        }
        break;
    case actUnlock:
        m_state.QuietLog = false;
        m_state.Activity = actIdle;
        m_browser.ListRemoteDir();
        break;
    case actIdle:
        break;
    default:
        m_state.Activity = actIdle;
        m_browser.ListRemoteDir();
        break;
    }
}

void RemoteOperations::DeleteCompletion()
{
    if (!m_workList || m_workList->isEmpty()) {
        DeleteStep();
        return;
    }
    const FTPFilePtr p = m_workList->takeFirst();
    if (!isFolder(*p) || m_client.LastDeleteRemovedLink()) {
        DeleteStep();
        return;
    }
    // The folder is empty now (or as empty as the server let it be): remove it too.
    const QString path = pathOf(*p);
    m_log.Log(QStringLiteral("RMD ") + VisibleName(path));
    m_dispatcher.StartRemoveDir(path);
}

// --- Properties and permissions ---------------------------------------------------------------

void RemoteOperations::Properties()
{
    const QList<FTPFilePtr> records = selectedRecords();
    if (records.isEmpty())
        return;
    auto dialog =
        std::make_unique<TPropDlg>(m_browser.view() ? m_browser.view()->window() : nullptr);
    fillProperties(*dialog, records);
    dialog->ShowPermissions();
    if (records.size() > 1 || std::any_of(records.cbegin(), records.cend(),
                                          [](const FTPFilePtr &p) { return isFolder(*p); }))
        dialog->ShowChangeNote();
    dialog->ClearChanged();
    const int shown = OctalToInt(dialog->NumberText()).value_or(0);
    if (m_dialogs.exec(*dialog) != QDialog::Accepted || !dialog->Changed())
        return;
    // Each entry keeps its own bits; only those the user changed change.
    const int chosen = OctalToInt(dialog->NumberText()).value_or(0);
    m_addBits = chosen & ~shown;
    m_removeBits = shown & ~chosen;
    if ((m_addBits | m_removeBits) == 0 || refuseWhileRunning())
        return;
    m_workList = records;
    m_command = Command::Permissions;
    m_permissionStartDir = m_browser.RemoteDirText();
    m_propDlg = std::move(dialog);
    PermissionStep();
}

void RemoteOperations::fillProperties(TPropDlg &dialog, const QList<FTPFilePtr> &records) const
{
    if (records.size() == 1) {
        const TFTPFile &p = *records.first();
        QString name = VisibleName(p.ItemName);
        if (p.Kind == RemoteKind::Link && !p.LinkTarget.isEmpty())
            name += QStringLiteral(" -> ") + VisibleName(p.LinkTarget);
        dialog.nameValue()->setText(name);
        QString size = FormatFileSize(p.Size, true).value_or(QString());
        if (p.Size > 1024)
            size += tr(" (%1 bytes)").arg(p.ByteSize());
        dialog.sizeValue()->setText(size);
        dialog.dateValue()->setText(p.DateText());
        dialog.ownerValue()->setText(p.ItemOwner);
        dialog.groupValue()->setText(p.ItemGroup);
        dialog.SetPermissionText(p.Attributes);
        return;
    }
    qint64 sum = 0;
    for (const FTPFilePtr &record : records)
        sum += qMax<qint64>(0, record->Size);
    dialog.nameValue()->setText(tr("Multi-Selection"));
    dialog.sizeValue()->setText(FormatFileSize(sum, false).value_or(QString()));
    dialog.dateValue()->setText(QStringLiteral("-"));
    dialog.ownerValue()->setText(QStringLiteral("-"));
    dialog.groupValue()->setText(QStringLiteral("-"));
    dialog.SetPermissionText(records.last()->Attributes);
}

std::optional<int> RemoteOperations::newMode(const TFTPFile &p) const
{
    const std::optional<int> mode = modeOfText(p.Attributes);
    if (!mode)
        return std::nullopt;
    int added = m_addBits;
    // As chmod's X: a file met in a folder's tree gets Execute only when it has it already.
    if (p.Directory != m_permissionStartDir && !isFolder(p) && (*mode & 0111) == 0)
        added &= ~0111;
    return (*mode & ~m_removeBits) | added;
}

void RemoteOperations::PermissionStep()
{
    while (m_workList && !m_workList->isEmpty() && m_propDlg) {
        const FTPFilePtr p = m_workList->first();
        const QString path = pathOf(*p);
        // Links are left alone, as chmod -R leaves those it meets: a change would reach what
        // the link leads to, which may lie anywhere, with bits taken from the link's own.
        const std::optional<int> mode = p->Kind == RemoteKind::Link ? std::nullopt : newMode(*p);
        if (!mode) {
            m_log.Log((p->Kind == RemoteKind::Link
                           ? tr("Link left as it is: %1")
                           : tr("Permissions unknown, left as they are: %1"))
                          .arg(VisibleName(path)));
            m_workList->removeFirst();
            continue;
        }
        m_state.Activity = actPermissionsList;
        const QString number = QStringLiteral("%1").arg(*mode, 3, 8, QLatin1Char('0'));
        m_state.FtpOperation = opPermissions;
        m_log.Log(QStringLiteral("SITE CHMOD ") + number + QLatin1Char(' ') + VisibleName(path));
        m_client.SetPermissions(path, *mode);
        return;
    }
    m_state.Activity = actIdle;
    endCommand();
    if (m_browser.RemoteDirText() != m_permissionStartDir)
        m_browser.ChangeRemoteDir(m_permissionStartDir, true);
    else
        m_browser.ListRemoteDir();
}

void RemoteOperations::PermissionDone()
{
    if (!m_workList || m_workList->isEmpty()) {
        PermissionStep();
        return;
    }
    const FTPFilePtr p = m_workList->first();
    if (!isFolder(*p)) {
        m_workList->removeFirst();
        PermissionStep();
        return;
    }
    // Folders of the starting directory are asked about; their sub-folders are walked into.
    if (p->Directory == m_permissionStartDir &&
        !m_prompter.question(m_prompter.applicationTitle(),
                             tr("Do you want to change file permissions recursively ?"))) {
        m_workList->removeFirst();
        PermissionStep();
        return;
    }
    m_browser.ChangeRemoteDir(pathOf(*p), true);
}

void RemoteOperations::PermissionListed()
{
    if (!m_workList) {
        PermissionStep();
        return;
    }
    if (!m_workList->isEmpty())
        m_workList->removeFirst();
    // A folder that was a link after all (a listing may call a link by what it leads to): what
    // it holds lies elsewhere.
    if (m_client.LastListingWasLink()) {
        m_log.Log(tr("Link left as it is: %1").arg(VisibleName(m_browser.RemoteDirText())));
        PermissionStep();
        return;
    }
    for (const FTPFilePtr &record : m_browser.store()) {
        if (record->ItemName != QLatin1String(".."))
            m_workList->append(record);
    }
    PermissionStep();
}

void RemoteOperations::PermissionListFailed()
{
    // The folder could not be entered (its new mode may forbid it): the walk goes on without
    // its contents.
    if (!m_workList || m_command != Command::Permissions)
        return;
    if (!m_workList->isEmpty())
        m_workList->removeFirst();
    PermissionStep();
}

// --- The remote menu --------------------------------------------------------------------------

void RemoteOperations::FullMenuAboutToShow(QMenu *menu)
{
    for (const char *name : {"popRefresh", "popMakeDir", "popChangeDir", "popMove", "popRename"}) {
        if (QAction *action = menu->findChild<QAction *>(QLatin1String(name)))
            action->setVisible(true);
    }
    const QList<QAction *> actions = menu->actions();
    for (qsizetype at = 1; at < actions.size(); ++at) {
        if (actions.at(at)->objectName() == QLatin1String("popUnlock") &&
            actions.at(at - 1)->isSeparator())
            actions.at(at - 1)->setVisible(true);
    }
    QAction *unlock = menu->findChild<QAction *>(QStringLiteral("popUnlock"));
    if (!unlock)
        return;
    const QList<int> rows = m_browser.selectedRows();
    const bool locked =
        !rows.isEmpty() && m_browser.model().imageIndex(rows.first()) == RemoteIcon::LockedFile;
    unlock->setVisible(m_teamDevelopment && m_teamDevelopment() && locked);
}
