// DocumentSaving on its own, with a fake of its context: no window, no server. The saving hears
// the connection's events through its follow-ups alone, so a test can play the controller.
#include "common/dialogrunner.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "documents/recoveryfolder.h"
#include "documents/savingcontext.h"
#include "fakedocumentframe.h"
#include "ftp/ftptypes.h"
#include "remote/remoteoperations.h"
#include "remotetestkit.h"

#include <QDir>
#include <Qsci/qsciscintilla.h>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

class NoDialogs : public DialogRunner
{
public:
    int exec(QDialog &) override { return 0; }
};

// Records what the saving asks of the rest of the program.
class FakeSavingContext final : public ISavingContext
{
public:
    QStringList calls;
    QString siteName; // SiteFor's answer

    QString RemoteDirText() const override { return QStringLiteral("/srv"); }
    DocumentSite CurrentSite() const override { return {}; }
    QStringList BinaryExtensions() const override { return {}; }
    QIcon LocalTabIcon() const override { return {}; }
    void Refresh() override {}
    void StartTransferDisplay() override { calls << QStringLiteral("StartTransferDisplay"); }
    void RememberMessage() override {}
    void Reconnect() override { calls << QStringLiteral("Reconnect"); }
    QString SiteFor(const Endpoint &) const override { return siteName; }
    bool SelectSite(const Endpoint &) override { return false; }
    void ConnectToSite() override { calls << QStringLiteral("ConnectToSite"); }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDocumentSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void failedUploadKeepsTheText();
};

// Saved while disconnected, the upload asks for a connection; when that connect fails the text
// stays in the working copy and in the recovery folder, the tab says it is not on the server,
// and the message names where the text is.
void TestDocumentSaving::failedUploadKeepsTheText()
{
    RemoteTestKit::Harness h(FtpTestKit::Kind::Ftp);
    QTemporaryDir temp;
    QTemporaryDir recovery;
    QTabWidget pages;
    NoDialogs dialogs;
    FakeDocumentFrame frame;
    DocumentManager documents(&pages, frame, h.client, h.state, h.log, h.prompter, dialogs,
                              temp.path());
    RemoteOperations operations(
        {h.client, h.state, h.log, h.prompter, dialogs, *h.browser, h.dispatcher});
    FakeSavingContext context;
    DocumentSaving saving({documents, context, h.client, h.state, h.log, h.prompter, dialogs,
                           *h.browser, operations, temp.path(), recovery.path()});
    documents.setSaving(&saving);

    const Endpoint origin{0, QStringLiteral("127.0.0.1"), 2121, QStringLiteral("tester")};
    const QString copy = temp.filePath(QStringLiteral("page.php"));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<?php ?>\n") == 9);
    file.close();
    TMyTab *tab =
        documents.ShowServerCopy(copy, origin, QStringLiteral("/srv"), QStringLiteral("page.php"));
    QVERIFY(tab && tab->Editor);
    tab->Editor->append(QStringLiteral("<p>kept</p>\n"));
    const QByteArray text = DocumentText::bytesToWrite(*tab);

    QVERIFY(saving.SaveDocument(tab));
    QCOMPARE(context.calls, QStringList{QStringLiteral("Reconnect")});
    QVERIFY(saving.NotOnServer(tab));

    const QString kept =
        RecoveryFolder(recovery.path())
            .TextPathFor(origin.Url(), QStringLiteral("/srv"), QStringLiteral("page.php"));
    h.prompter.expectError(QStringLiteral("/srv/page.php could not be saved on the server:\n"
                                          "Connection to server lost - please reconnect before "
                                          "saving this file.\n\nYour text is kept in %1. Save "
                                          "tries the upload again.")
                               .arg(QDir::toNativeSeparators(kept)));
    saving.Connected(FtpError::ConnectionRefused); // the controller's connect failed
    QVERIFY2(h.prompter.verifyDone(), h.prompter.failures());
    QCOMPARE(readFile(kept), text);
    QCOMPARE(readFile(copy), text);
    QVERIFY(saving.NotOnServer(tab));
    QVERIFY(saving.Idle());
}

QTEST_MAIN(TestDocumentSaving)
#include "tst_documentsaving.moc"
