// The whole program on real FTP and SFTP servers whose names are Latin-1 bytes, as a user
// meets them: the list shows "rép", a double-click enters it, a file opens in a tab and saves
// back, F2 renames, Properties changes the mode, Download and Del work. Checked on the
// server's disk by raw path.
//
// With QUARNETIX_TRIAL_SHOTS naming a folder, a grab of the window is saved after each step.

#include "app/mainform.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/mytab.h"
#include "ftp/connectionstate.h"
#include "ftp/ftpclient.h"
#include "ftp/remotepath.h"
#include "programharness.h"
#include "rawdisk.h"
#include "remote/properties.h"
#include "remote/remotebrowser.h"
#include "remote/remotelistmodel.h"
#include "testservers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 30000;

void shot(ProgramHarness &program, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUARNETIX_TRIAL_SHOTS");
    if (!folder.isEmpty())
        program.window()->grab().save(QDir(folder).filePath(
            QString::fromLatin1(QTest::currentDataTag()) + u'-' + name + ".png"));
}

bool writeDisk(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

} // namespace

class TstRawNamesFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void latin1Names_data();
    void latin1Names();
};

void TstRawNamesFlow::latin1Names_data()
{
    QTest::addColumn<bool>("sftp");
    QTest::newRow("ftp") << false;
    QTest::newRow("sftp") << true;
}

void TstRawNamesFlow::latin1Names()
{
    QFETCH(bool, sftp);
    FtpTestServer ftp;
    SftpTestServer ssh;
    QString error;
    QVERIFY2(sftp ? ssh.start(&error) : ftp.start(&error), qPrintable(error));
    const QByteArray folder = QFile::encodeName(sftp ? ssh.home() : ftp.home()) + "/r\xe9p";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    QVERIFY(writeDisk(folder + "/f\xe9.txt", "caf\xe9\n"));
    QVERIFY(writeDisk(folder + "/old\xe9.txt", "old\n"));
    if (sftp)
        QVERIFY(ssh.giveHomeToAccount());

    ProgramHarness program;
    QVERIFY(program.run());
    QVERIFY(sftp ? program.connectTo(ssh) : program.connectTo(ftp));
    RemoteBrowser *remote = program.startUp.remoteBrowser();
    QTreeView *list = remote->view();
    const RemoteListModel &model = remote->model();
    auto settle = [&] { return QTest::qWaitFor([&] { return program.settled(); }, WaitMs); };
    auto rowOf = [&](const QByteArray &name) {
        return model.findCaption(RemotePath::fromBytes(name), Qt::CaseSensitive);
    };
    auto select = [&](int row) {
        list->setFocus();
        const QModelIndex index = model.index(row, RemoteListModel::NameColumn);
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        list->setCurrentIndex(index);
        return list->visualRect(index).center();
    };
    program.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.window()));

    // The folder reads "rép"; a double-click enters it.
    const int folderRow = rowOf("r\xe9p");
    QVERIFY(folderRow >= 0);
    QCOMPARE(model.index(folderRow, 0).data().toString(), QStringLiteral("rép"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, select(folderRow));
    QVERIFY(QTest::qWaitFor([&] { return rowOf("f\xe9.txt") >= 0; }, WaitMs));
    QVERIFY(settle());
    const QString dir = remote->RemoteDirText();
    QVERIFY(dir.endsWith(u'/' + RemotePath::fromBytes("r\xe9p")));
    QCOMPARE(remote->history().box()->currentText(), RemotePath::displayText(dir));
    QVERIFY(remote->history().box()->currentText().endsWith(QStringLiteral("/rép")));
    QVERIFY(program.transcript().join(u'\n').contains(QStringLiteral("/rép")));
    shot(program, QStringLiteral("1-entered"));

    // The file opens in a tab titled as the user reads it, and saves back under its bytes.
    DocumentManager *documents = program.startUp.documents();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, select(rowOf("f\xe9.txt")));
    QVERIFY(QTest::qWaitFor([&] { return documents->Documents().size() == 1; }, WaitMs));
    QVERIFY(settle());
    TMyTab *tab = documents->Documents().first();
    QCOMPARE(documents->pageControl()->tabText(0), QStringLiteral("fé.txt"));
    QCOMPARE(tab->Editor->text(), QStringLiteral("café\n"));
    shot(program, QStringLiteral("2-opened"));
    tab->Editor->append(QStringLiteral("thé\n"));
    program.action("mSave")->trigger();
    DocumentSaving *saving = program.startUp.saving();
    QVERIFY(QTest::qWaitFor(
        [&] { return saving->Idle() && program.settled() && !documents->IsModified(tab); },
        WaitMs));
    QCOMPARE(diskBytes(folder + "/f\xe9.txt"), QByteArray("caf\xe9\nth\xe9\n"));

    // F2 shows the name as it reads; a new name keeps the server's single-byte code.
    select(rowOf("old\xe9.txt"));
    QTest::keyClick(list, Qt::Key_F2);
    auto *editor = list->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("oldé.txt"));
    editor->selectAll();
    editor->insert(QStringLiteral("neué.txt")); // typed; QTest types ASCII only
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(
        QTest::qWaitFor([&] { return rowOf("neu\xe9.txt") >= 0 && program.settled(); }, WaitMs));
    QCOMPARE(diskBytes(folder + "/neu\xe9.txt"), QByteArray("old\n"));
    QCOMPARE(diskMode(folder + "/old\xe9.txt"), -1);

    // Properties: group write on.
    select(rowOf("neu\xe9.txt"));
    program.dialogs.expect(QStringLiteral("TPropDlg"), [&](QDialog &dialog) {
        auto &props = static_cast<TPropDlg &>(dialog);
        props.box(TPropDlg::Group, TPropDlg::Write)->click();
        props.accept();
    });
    program.action("mProperties")->trigger();
    QVERIFY(settle());
    QVERIFY2(program.dialogs.verifyDone(), program.dialogs.failures());
    QCOMPARE(diskMode(folder + "/neu\xe9.txt"), 0664);

    // Download proposes the name as it reads and fetches the right bytes.
    program.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.window()));
    QVERIFY(
        QTest::qWaitFor([&] { return rowOf("neu\xe9.txt") >= 0 && program.settled(); }, WaitMs));
    select(rowOf("f\xe9.txt"));
    const QString local = program.filePath(QStringLiteral("fé copy.txt"));
    program.prompter.expectSaveFile(local, QStringLiteral("Download"));
    program.action("mDownload")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return QFile(local).size() == 9 && program.settled(); }, WaitMs));
    QCOMPARE(program.prompter.asked().last().request.fileName, QStringLiteral("fé.txt"));
    QFile copy(local);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("caf\xe9\nth\xe9\n"));

    // Del asks with the name as it reads and removes the right file.
    select(rowOf("neu\xe9.txt"));
    program.prompter.expectQuestion(QStringLiteral("Delete \"neué.txt\" ?"), Prompter::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(QTest::qWaitFor([&] { return rowOf("neu\xe9.txt") < 0 && program.settled(); }, WaitMs));
    QCOMPARE(diskMode(folder + "/neu\xe9.txt"), -1);
    QCOMPARE(diskBytes(folder + "/f\xe9.txt"), QByteArray("caf\xe9\nth\xe9\n"));
    QVERIFY2(program.prompter.verifyDone(), program.prompter.failures());
}

QTEST_MAIN(TstRawNamesFlow)
#include "tst_rawnamesflow.moc"
