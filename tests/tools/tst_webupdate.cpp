// The update check against a real HTTPS server on 127.0.0.1 whose certificate is made at
// test time and trusted through the extra CA file setting: what each update file leads to,
// the Software Update dialog, and which downloaded packages reach the desktop.

#include "common/registry.h"
#include "httpstestserver.h"
#include "scripteddialogrunner.h"
#include "scriptedprompter.h"
#include "testservers_p.h"
#include "tools/httpsfetch.h"
#include "tools/rsfileversion.h"
#include "tools/updatefile.h"
#include "tools/webupdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using UpdateFile::Verdict;

namespace {

const QString kTitle = QStringLiteral("Quarnetix 2.1");
const QByteArray kHeader = "[Quarnetix Update File]";
// UpdateURL and UpdateCAFile are written under this key for each check.
const RegistryKey kMisc{QStringLiteral("SOFTWARE\\Quarnetix\\Misc")};
// Every wait gives up after this, so a hung server fails a test instead of stalling it.
constexpr int kWaitMs = 30000; // a ceiling for a broken server, never a measure

QByteArray sha256Hex(const QByteArray &bytes)
{
    // toHex() gives lowercase hex, the form the checksum tests compare against.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Records what the Software Update dialog shows, then leaves it (Remind Me Later).
struct OfferSeen
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString notes;

    void operator()(QDialog &dialog)
    {
        // The expectation is registered for "TUpdateForm", so the dialog passed in is taken to be
        // one.
        auto &form = static_cast<TUpdateForm &>(dialog);
        text = form.offerLabel()->text();
        format = form.offerLabel()->textFormat();
        notes = form.notesBox()->toPlainText();
        // Remind Me Later closes the dialog once its texts are recorded.
        form.laterButton()->click();
    }
};

// Clicks Install Update and waits until the dialog closes; records the bar's values.
struct InstallClicker
{
    QList<int> progress;
    bool cancelAtFirstProgress = false;

    void operator()(QDialog &dialog)
    {
        auto &form = static_cast<TUpdateForm &>(dialog);
        // Connected before the click so the first value, 0, is recorded too.
        QObject::connect(form.progressBar(), &QProgressBar::valueChanged, &form,
                         [this, &form](int value) {
                             progress << value;
                             // Cancels only after real progress, and only while a download is
                             // still running.
                             if (cancelAtFirstProgress && value > 0 && form.downloading())
                                 form.laterButton()->click();
                         });
        // The spy is made before the click because the dialog may already close during it, as on
        // an immediate error; it waits only if not closed yet.
        QSignalSpy closed(&form, &QDialog::finished);
        form.installButton()->click();
        if (closed.isEmpty())
            QVERIFY(closed.wait(kWaitMs));
    }
};

} // namespace

class TestWebUpdate : public QObject
{
    Q_OBJECT

private:
    // One server runs for all tests; tests needing other settings start their own.
    HttpsTestServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<Registry> m_registry;
    TrsFileVersion m_version;
    ScriptedPrompter m_prompter;
    ScriptedDialogRunner m_dialogs;
    QStringList m_launched; // files handed to the desktop
    // The bytes are read at launch, before anything could remove the file.
    QByteArray m_launchedBytes;

    QString downloads() const { return m_dir.filePath(QStringLiteral("Downloads")); }
    QStringList downloadedFiles() const
    {
        // Hidden files are listed too, so a dot-named leftover would still be counted.
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    }

    // Builds a WebUpdate on this test's registry, prompter, dialog runner and version. Its
    // launcher only records the file and reports success instead of opening it.
    std::unique_ptr<WebUpdate> makeUpdate()
    {
        auto update = std::make_unique<WebUpdate>(
            WebUpdate::Parts{*m_registry, m_prompter, m_dialogs, m_version});
        update->setDownloadFolder(downloads());
        update->setLauncher([this](const QString &file) {
            m_launched << file;
            QFile f(file);
            m_launchedBytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return true;
        });
        return update;
    }

    void setUpdateUrl(const QString &url, const QString &caFile)
    {
        m_registry->writeString(kMisc, QStringLiteral("UpdateURL"), url);
        m_registry->writeString(kMisc, QStringLiteral("UpdateCAFile"), caFile);
    }

    // Runs one check to its end; false when it never ended.
    bool check(WebUpdate &update, bool silent)
    {
        // The spy exists before the call, since a check can finish inside CheckForUpdate. A signal
        // already caught counts without waiting.
        QSignalSpy finished(&update, &WebUpdate::checkFinished);
        update.CheckForUpdate(silent);
        return !finished.isEmpty() || finished.wait(kWaitMs);
    }

    // Serves an update file offering build 501 (ours is 500) with `installer` as line 4.
    void serveOffer(const QByteArray &installer, const QByteArray &version = "2.2.0")
    {
        // Lines in order: header, build 501, version, installer address, notes, each ended by CR
        // LF.
        QVERIFY(m_server.writeFile(QStringLiteral("update/update.php"),
                                   kHeader + "\r\n501\r\n" + version + "\r\n" + installer +
                                       "\r\nFaster listings\r\n"));
        setUpdateUrl(m_server.url(QStringLiteral("update/update.php")).toString(),
                     m_server.certificateFile());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        // Build 500 is the one every offer of build 501 is compared against.
        m_version.SetNumbers({2, 1, 0, 500});
        m_prompter.setTitle(kTitle);
    }

    void init()
    {
        // A new Registry per test on the same file; together with the resets below, each test
        // starts with no settings, expectations, launches or downloads.
        m_registry = std::make_unique<Registry>(m_dir.filePath(QStringLiteral("settings.conf")));
        m_registry->deleteKey(RegistryKey());
        m_prompter.reset();
        m_dialogs = ScriptedDialogRunner();
        m_launched.clear();
        m_launchedBytes.clear();
        QDir(downloads()).removeRecursively();
    }

    void readUpdateFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notes");

        // Notes run from the fifth line to the end, keeping the blank line and the final break, as
        // the `notes` value shows.
        const QByteArray offer = "\n501\n2.2.0\nhttps://h/q.deb#sha256=00\nOne\n\nTwo\n";
        const QString notes = QStringLiteral("One\n\nTwo\n");
        QTest::newRow("LF") << kHeader + offer << int(Verdict::Offer) << "2.2.0" << notes;
        // LF, CR LF and lone CR breaks must all read the same.
        QTest::newRow("CR LF") << kHeader + QByteArray(offer).replace("\n", "\r\n")
                               << int(Verdict::Offer) << "2.2.0" << notes;
        QTest::newRow("CR") << kHeader + QByteArray(offer).replace('\n', '\r')
                            << int(Verdict::Offer) << "2.2.0" << notes;
        QTest::newRow("no notes, no final break")
            << kHeader + "\n501\n2.2.0\nhttps://h/q.deb" << int(Verdict::Offer) << "2.2.0"
            << "";
        QTest::newRow("equal build")
            << kHeader + "\n500\n2.1.0\nhttps://h/q.deb" << int(Verdict::UpToDate) << ""
            << "";
        // An older build is up to date even with only two lines, so the build is compared before
        // the remaining lines are needed.
        QTest::newRow("older build, two lines") << kHeader + "\n499" << int(Verdict::UpToDate) << ""
                                                << "";
        // The header must match exactly, with its case.
        QTest::newRow("header in other case")
            << QByteArray("[quarnetix update file]") + offer << int(Verdict::Invalid) << ""
            << "";
        // A newer build without version and installer lines is unreadable, not an offer.
        QTest::newRow("two lines, newer build") << kHeader + "\n501\n"
                                                << int(Verdict::Unreadable) << ""
                                                << "";
        QTest::newRow("build not a number")
            << kHeader + "\n50x1\n2.2\nhttps://h/q.deb" << int(Verdict::Unreadable) << ""
            << "";
        QTest::newRow("plain http installer")
            << kHeader + "\n501\n2.2\nhttp://h/q.deb#sha256=00" << int(Verdict::Invalid) << ""
            << "";
        QTest::newRow("empty file") << QByteArray() << int(Verdict::Unreadable) << ""
                                    << "";
    }

    void readUpdateFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, verdict);
        // 500 is the build being run, against which the file's build is compared.
        const UpdateFile::Reading reading = UpdateFile::Read(file, 500);
        QCOMPARE(int(reading.verdict), verdict);
        if (reading.verdict == Verdict::Offer) {
            QTEST(reading.offer.version, "version");
            QTEST(reading.offer.notes, "notes");
            QCOMPARE(reading.offer.installer.host(), QStringLiteral("h"));
        }
    }

    void checksumNameAndProgress()
    {
        const QByteArray hex = sha256Hex("x");
        using UpdateFile::InstallerChecksum;
        // The checksum must be 64 hex digits in either case. Uppercase comes back as the same
        // bytes, while none or 63 digits give an empty result.
        QCOMPARE(InstallerChecksum(QUrl("https://h/q.deb#sha256=" + hex)).toHex(), hex);
        QCOMPARE(InstallerChecksum(QUrl("https://h/q.deb#sha256=" + hex.toUpper())).toHex(), hex);
        QVERIFY(InstallerChecksum(QUrl("https://h/q.deb")).isEmpty());
        QVERIFY(InstallerChecksum(QUrl("https://h/q.deb#sha256=" + hex.left(63))).isEmpty());

        // The server names the file; it never leaves the download folder nor hides itself.
        using UpdateFile::DownloadName;
        // Query and fragment are dropped, leaving only the last path part.
        QCOMPARE(DownloadName(QUrl("https://h/dl/quarnetix-2.2.deb?x=1#sha256=00")),
                 QStringLiteral("quarnetix-2.2.deb"));
        // Encoded slashes and leading dots are removed, so ".bashrc" becomes "bashrc". ".." and an
        // empty name fall back to a fixed name.
        QCOMPARE(DownloadName(QUrl("https://h/a/..%2F..%2F.bashrc")), QStringLiteral("bashrc"));
        QCOMPARE(DownloadName(QUrl("https://h/..")), QStringLiteral("quarnetix_setup"));
        QCOMPARE(DownloadName(QUrl("https://h/.profile")), QStringLiteral("profile"));
        // The encoded backslash and newline each become an underscore.
        QCOMPARE(DownloadName(QUrl("https://h/a%5Cb%0A.deb")), QStringLiteral("a_b_.deb"));
        QCOMPARE(DownloadName(QUrl("https://h/")), QStringLiteral("quarnetix_setup"));

        using UpdateFile::ProgressPercent;
        // Rounded to nearest: 1/3 is 33.3, giving 33, and 2/3 is 66.7, giving 67.
        QCOMPARE(ProgressPercent(1, 3), 33);
        QCOMPARE(ProgressPercent(2, 3), 67);
        QCOMPARE(ProgressPercent(0, 3), 0);
        QCOMPARE(ProgressPercent(3, 3), 100);
        QCOMPARE(ProgressPercent(5, -1), -1); // unknown size: the bar stays
    }

    // What a check says, manual and silent, for each kind of answer from the server.
    void checkOutcome_data()
    {
        // "missing" is also used, for an address with no file behind it.
        QTest::addColumn<QString>("where"); // "file", "unreachable", "untrusted", "http"
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("message"); // empty: nothing is said
        QTest::addColumn<bool>("offer");

        const int none = int(Prompter::Icon::None);
        const QString upToDate = QStringLiteral("You're up to date!\n\nQuarnetix 2.1.0 is "
                                                "currently the newest version available.");
        const QString invalid = QStringLiteral("Received update information is invalid");
        const QString failed = QStringLiteral("Failed to receive update information");
        const QByteArray equal = kHeader + "\r\n500\r\n2.1.0\r\nhttps://h/q.deb\r\n";
        const QByteArray newer = kHeader + "\n501\n2.2.0\nhttps://h/q.deb#sha256=00\nNew\n";

        QTest::newRow("equal build, manual")
            << "file" << equal << false << int(Prompter::Icon::Information) << upToDate << false;
        QTest::newRow("equal build, silent") << "file" << equal << true << none << "" << false;
        QTest::newRow("header in other case")
            << "file" << QByteArray(equal).replace("Update File", "update file") << false << none
            << invalid << false;
        QTest::newRow("header in other case, silent")
            << "file" << QByteArray(equal).replace("Update File", "update file") << true << none
            << "" << false;
        // An unreadable file is expected to pass without any message, even on a manual check.
        QTest::newRow("two lines, newer build")
            << "file" << kHeader + "\n501" << false << none << "" << false;
        QTest::newRow("http installer") << "file" << QByteArray(newer).replace("https:", "http:")
                                        << false << none << invalid << false;
        QTest::newRow("newer build, manual") << "file" << newer << false << none << "" << true;
        QTest::newRow("newer build, silent") << "file" << newer << true << none << "" << true;
        // A missing file, an unreachable port and an untrusted certificate all give the same
        // failure message.
        QTest::newRow("no such file")
            << "missing" << QByteArray() << false << none << failed << false;
        QTest::newRow("unreachable")
            << "unreachable" << QByteArray() << false << none << failed << false;
        QTest::newRow("unreachable, silent")
            << "unreachable" << QByteArray() << true << none << "" << false;
        QTest::newRow("certificate not trusted")
            << "untrusted" << newer << false << none << failed << false;
        // A plain http update address counts as invalid information, not as a failure to receive.
        QTest::newRow("plain http address") << "http" << newer << false << none << invalid << false;
    }

    void checkOutcome()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, file);
        QFETCH(bool, silent);
        QFETCH(int, icon);
        QFETCH(QString, message);

        QVERIFY(m_server.writeFile(QStringLiteral("update/update.php"), file));
        QUrl url = m_server.url(QStringLiteral("update/update.php"));
        QString caFile = m_server.certificateFile();
        // Each case changes one thing: the path to a file not served, a free port, an empty CA
        // file so the test certificate is not trusted, or the http scheme.
        if (where == QLatin1String("missing"))
            url.setPath(QStringLiteral("/update/none.php"));
        if (where == QLatin1String("unreachable"))
            url.setPort(TestServers::freePort());
        if (where == QLatin1String("untrusted"))
            caFile.clear();
        if (where == QLatin1String("http"))
            url.setScheme(QStringLiteral("http"));
        setUpdateUrl(url.toString(), caFile);
        // An empty message means no prompt is expected; any message shown then fails verifyDone.
        if (!message.isEmpty())
            m_prompter.expectMessage(Prompter::Icon(icon), kTitle, message, Prompter::Ok,
                                     Prompter::Ok);
        QFETCH(bool, offer);
        if (offer)
            m_dialogs.expect(QStringLiteral("TUpdateForm"), {}); // left open: Remind Me Later

        auto update = makeUpdate();
        QSignalSpy quit(update.get(), &WebUpdate::quitRequested);
        if (where == QLatin1String("http")) {
            // Refused before anything is sent: the check is over when the call returns.
            QSignalSpy finished(update.get(), &WebUpdate::checkFinished);
            update->CheckForUpdate(silent);
            // Exactly one finish signal must already have come when the call returns.
            QCOMPARE(finished.size(), 1);
        } else {
            QVERIFY(check(*update, silent));
        }
        // Each scripted message and dialog must have been used, and no check may ask the program
        // to quit.
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        QVERIFY2(m_dialogs.verifyDone(), m_dialogs.failures());
        QVERIFY(quit.isEmpty());
    }

    // The offer's texts, shown as plain text whatever the server sends; Remind Me Later leaves
    // no trace, so the next check offers again.
    void offerAndRemindLater()
    {
        // The version carries markup, which must appear literally because the label is plain text.
        serveOffer("https://h/q.deb#sha256=" + sha256Hex("x"), "<b>2.2.0</b>");
        OfferSeen first;
        m_dialogs.expect(QStringLiteral("TUpdateForm"), std::ref(first));
        // The second, silent check must offer again, proving Remind Me Later stored nothing.
        m_dialogs.expect(QStringLiteral("TUpdateForm"), {});
        auto update = makeUpdate();
        QVERIFY(check(*update, false));
        QCOMPARE(first.text,
                 QStringLiteral("Quarnetix <b>2.2.0</b> is now available - you have 2.1.0. Would "
                                "you like to download now?"));
        QCOMPARE(first.format, Qt::PlainText);
        QCOMPARE(first.notes, QStringLiteral("Faster listings\n"));
        QVERIFY(check(*update, true));
        QVERIFY2(m_dialogs.verifyDone(), m_dialogs.failures());
        QVERIFY(downloadedFiles().isEmpty());
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
    }

    // A package whose SHA-256 matches lands in the download folder beside (never over) a
    // file of the same name, goes to the desktop, and the program is asked to close.
    void installVerifiedPackage()
    {
        // The trailing "end" makes a copy cut short differ from the package.
        const QByteArray package = QByteArray(300 * 1024, 'p') + "end";
        QVERIFY(m_server.writeFile(QStringLiteral("dl/quarnetix-2.2.deb"), package));
        serveOffer(m_server.url(QStringLiteral("dl/quarnetix-2.2.deb")).toString().toUtf8() +
                   "#sha256=" + sha256Hex(package));
        QVERIFY(QDir().mkpath(downloads()));
        QFile mine(QDir(downloads()).filePath(QStringLiteral("quarnetix-2.2.deb")));
        // A file of the download's name already exists; the download must go beside it.
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        mine.close();

        InstallClicker clicker;
        m_dialogs.expect(QStringLiteral("TUpdateForm"), std::ref(clicker));
        auto update = makeUpdate();
        QSignalSpy quit(update.get(), &WebUpdate::quitRequested);
        QVERIFY(check(*update, false));

        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        // The clash is resolved by adding "-2" before the extension.
        const QString saved = QDir(downloads()).filePath(QStringLiteral("quarnetix-2.2-2.deb"));
        QCOMPARE(m_launched, QStringList{saved});
        QCOMPARE(m_launchedBytes, package);
        QCOMPARE(quit.size(), 1);
        // The bar starts at 0 and ends at 100.
        QCOMPARE(clicker.progress.value(0), 0);
        QCOMPARE(clicker.progress.last(), 100);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        // Exactly two files remain: the one made beforehand and the verified download.
        QCOMPARE(downloadedFiles().size(), 2); // no partial file is left
    }

    // Nothing runs unless the checksum matches, and nothing is left behind; the message says
    // why on its second line.
    void installRefused_data()
    {
        QTest::addColumn<QByteArray>("fragment");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason"); // %1: the installer's address
        // The installer is served, but the checksum is for other bytes.
        QTest::newRow("wrong checksum") << "#sha256=" + sha256Hex("other") << "dl/q.deb"
                                        << "The installer's SHA-256 checksum does not match.";
        // The checksum is valid, but no file is served at this path.
        QTest::newRow("no such installer")
            << "#sha256=" + sha256Hex("q") << "dl/none.deb"
            << "Error transferring %1 - server replied: File not found";
    }

    void installRefused()
    {
        QFETCH(QByteArray, fragment);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QVERIFY(m_server.writeFile(QStringLiteral("dl/q.deb"), "q"));
        serveOffer(m_server.url(path).toString().toUtf8() + fragment);
        // The message is "Error downloading update", a line break, then the reason with %1
        // replaced by the installer address.
        m_prompter.expectMessage(Prompter::Icon::None, kTitle,
                                 QStringLiteral("Error downloading update\n") +
                                     reason.arg(m_server.url(path).toString()),
                                 Prompter::Ok, Prompter::Ok);
        InstallClicker clicker;
        m_dialogs.expect(QStringLiteral("TUpdateForm"), std::ref(clicker));
        auto update = makeUpdate();
        QSignalSpy quit(update.get(), &WebUpdate::quitRequested);
        QVERIFY(check(*update, false));

        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        QVERIFY(m_launched.isEmpty());
        QVERIFY(quit.isEmpty());
        QCOMPARE(downloadedFiles(), QStringList());
    }

    // An installer address without a usable checksum could only fail: the offer is shown
    // with its reason and without Install Update.
    void offerWithoutChecksum_data()
    {
        QTest::addColumn<QByteArray>("fragment");
        QTest::newRow("no checksum") << QByteArray();
        QTest::newRow("malformed checksum") << QByteArray("#sha256=abc");
    }

    void offerWithoutChecksum()
    {
        QFETCH(QByteArray, fragment);
        serveOffer(m_server.url(QStringLiteral("dl/q.deb")).toString().toUtf8() + fragment);
        bool installShown = true;
        QString reason;
        m_dialogs.expect(QStringLiteral("TUpdateForm"), [&](QDialog &dialog) {
            auto &form = static_cast<TUpdateForm &>(dialog);
            // Install Update must be hidden, and the reason is read only when its label is shown.
            installShown = !form.installButton()->isHidden();
            reason = form.reasonLabel()->isHidden() ? QString() : form.reasonLabel()->text();
            form.laterButton()->click();
        });
        auto update = makeUpdate();
        QVERIFY(check(*update, false));
        QVERIFY2(m_dialogs.verifyDone(), m_dialogs.failures());
        QVERIFY(!installShown);
        QCOMPARE(reason, QStringLiteral("The update information names no SHA-256 checksum for "
                                        "the installer."));
        QVERIFY(m_launched.isEmpty());
    }

    // The desktop's opener is believed by its exit code: "no method available" is a failure
    // (the program then stays open and says where the package is), not a hand-over.
    void desktopOpener_data()
    {
        // -1 means no gio script is written, so only xdg-open can be found.
        QTest::addColumn<int>("gioExit"); // -1: not installed
        QTest::addColumn<int>("xdgExit");
        QTest::addColumn<bool>("opened");
        QTest::newRow("gio opens") << 0 << 3 << true;
        // gio fails with 2 and xdg-open with 3, so nothing opens the file.
        QTest::newRow("neither can") << 2 << 3 << false;
        QTest::newRow("xdg-open alone") << -1 << 0 << true;
        QTest::newRow("xdg-open finds no method") << -1 << 3 << false;
    }

    void desktopOpener()
    {
        QFETCH(int, gioExit);
        QFETCH(int, xdgExit);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("args"));
        // Each fake opener appends its name and arguments to the log, then exits with the given
        // code.
        const auto script = [&](const QString &name, int code) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho \"$0 $*\" >> '" + log.toUtf8() + "'\nexit " +
                    QByteArray::number(code) + "\n");
            f.close();
            // Owner execute permission lets PATH lookup run the script.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        if (gioExit >= 0)
            script(QStringLiteral("gio"), gioExit);
        script(QStringLiteral("xdg-open"), xdgExit);
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the fake scripts during the call and is restored right after.
        qputenv("PATH", QFile::encodeName(bin.path()));
        // The space in the path must reach the opener as one argument, as the log check shows.
        const bool result = WebUpdate::openWithDesktop(QStringLiteral("/dl/q 1.deb"));
        qputenv("PATH", path);
        QCOMPARE(result, opened);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("/dl/q 1.deb"));
    }

    // Cancel while the bar moves: no message, nothing handed over, nothing left behind.
    void cancelDownload()
    {
        HttpsTestServer::Options slowly;
        // At 256 KiB per second the 8 MiB package would take about 32 seconds, so the cancel at
        // first progress lands mid-download.
        slowly.throttleBytesPerSecond = 256 * 1024;
        HttpsTestServer slow(slowly);
        QString error;
        QVERIFY2(slow.start(&error), qPrintable(error));
        const QByteArray package(8 * 1024 * 1024, 'z');
        QVERIFY(slow.writeFile(QStringLiteral("dl/q.deb"), package));
        QVERIFY(slow.writeFile(QStringLiteral("update.txt"),
                               kHeader + "\n501\n2.2\n" +
                                   slow.url(QStringLiteral("dl/q.deb")).toString().toUtf8() +
                                   "#sha256=" + sha256Hex(package) + "\n"));
        setUpdateUrl(slow.url(QStringLiteral("update.txt")).toString(), slow.certificateFile());
        InstallClicker clicker;
        clicker.cancelAtFirstProgress = true;
        m_dialogs.expect(QStringLiteral("TUpdateForm"), std::ref(clicker));
        auto update = makeUpdate();
        QVERIFY(check(*update, false));

        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
        QVERIFY(m_launched.isEmpty());
        // At least the starting 0 and one later value must have been seen, without reaching 100.
        QVERIFY(clicker.progress.size() >= 2);
        QVERIFY(clicker.progress.last() < 100);
        QCOMPARE(downloadedFiles(), QStringList());
    }

    // A certificate issued for another name is refused even though its issuer is trusted.
    void certificateForAnotherName()
    {
        HttpsTestServer elsewhere(
            HttpsTestServer::Options{QStringLiteral("DNS:elsewhere.example")});
        QString error;
        QVERIFY2(elsewhere.start(&error), qPrintable(error));
        QVERIFY(elsewhere.writeFile(QStringLiteral("update.txt"), kHeader + "\n500\n2.1.0\n"));
        setUpdateUrl(elsewhere.url(QStringLiteral("update.txt")).toString(),
                     elsewhere.certificateFile());
        // Had the certificate been accepted, build 500 would have given the up-to-date message,
        // not this failure.
        m_prompter.expectMessage(Prompter::Icon::None, kTitle,
                                 QStringLiteral("Failed to receive update information"),
                                 Prompter::Ok, Prompter::Ok);
        auto update = makeUpdate();
        QVERIFY(check(*update, false));
        QVERIFY2(m_prompter.verifyDone(), m_prompter.failures());
    }

    // The extra authority adds to the system's; it never replaces them.
    void extraAuthorityAddsToSystem()
    {
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const QList<QSslCertificate> trusted =
            HttpsFetch::tlsConfiguration(m_server.certificateFile()).caCertificates();
        // The configuration's CA list is the system list plus exactly the one extra certificate.
        QCOMPARE(trusted.size(), system.size() + 1);
        // The default configuration must still verify the peer.
        QCOMPARE(HttpsFetch::tlsConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    }
};

QTEST_MAIN(TestWebUpdate)
#include "tst_webupdate.moc"
