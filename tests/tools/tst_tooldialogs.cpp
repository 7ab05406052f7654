// About box, splash window and input dialog, driven offscreen as a user would.

#include "tools/about.h"
#include "tools/inputdialog.h"
#include "tools/rsfileversion.h"
#include "tools/splash.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

TrsFileVersion versionOf(quint16 a, quint16 b, quint16 c, quint16 d)
{
    TrsFileVersion v;
    v.SetNumbers({a, b, c, d});
    return v;
}

// Saves pictures of `widget` when QUARNETIX_SCREENSHOT_DIR names a folder, for looking at:
// the widget rendered, and what the screen shows there at this moment (on a real display).
void keepPicture(QWidget *widget, const QString &name)
{
    // An unset variable yields an empty path, which QDir reports as ".", so no pictures are kept.
    const QDir dir(qEnvironmentVariable("QUARNETIX_SCREENSHOT_DIR"));
    if (dir.path() == QStringLiteral("."))
        return;
    // grab() renders the widget itself, while grabWindow(0, ...) copies whatever the screen shows
    // in the frame's area; offscreen the two can differ.
    widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
    const QRect area = widget->frameGeometry();
    widget->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(dir.filePath(name + QStringLiteral("-screen.png")));
}

} // namespace

// Receives the addresses the About box hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The addresses are kept in the order they were handed over.
    QList<QUrl> urls;
public slots:
    // The slot name must match the "open" passed to QDesktopServices::setUrlHandler.
    void open(const QUrl &url) { urls << url; }
};

class TestToolDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- About box ---

    void aboutShowsVersionAndLogo()
    {
        TAboutDlg box;
        box.Prepare(versionOf(4, 0, 5, 504));
        QCOMPARE(box.windowTitle(), QStringLiteral("About Quarnetix"));
        QVERIFY(box.windowFlags().testFlag(Qt::Tool));
        QCOMPARE(box.versionLabel()->text(), QStringLiteral("Version 4.0.5.504"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("logoBold"))->text(),
                 QStringLiteral("Qua"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("logoPlain"))->text(),
                 QStringLiteral("rnetix"));
        QVERIFY(box.textBox()->isReadOnly());
        QVERIFY(box.textBox()->toPlainText().isEmpty());
        QVERIFY(box.okButton()->isDefault());

        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        keepPicture(&box, QStringLiteral("about"));

        // The empty text box shows as nothing: no frame, no field colour, one colour all over.
        const QImage shot = box.grab().toImage();
        // The grabbed image is in device pixels, so widget coordinates are scaled. At ratio 2, a
        // text box at (10,20) of size 100x50 covers (20,40) to 219,139.
        const qreal ratio = shot.devicePixelRatio();
        const QRect area(box.textBox()->mapTo(&box, QPoint(0, 0)) * ratio,
                         box.textBox()->size() * ratio);
        // The top-left pixel is the reference that every other pixel in the area is compared
        // against.
        const QRgb background = shot.pixel(area.topLeft());
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                differing += shot.pixel(x, y) != background;
        QCOMPARE(differing, 0);
        // The reference must be the window colour, so the empty box blends into the dialog.
        QCOMPARE(background, box.palette().color(QPalette::Window).rgb());
    }

    void aboutWithoutVersionShowsEmptyVersion()
    {
        TAboutDlg box;
        box.Prepare(TrsFileVersion());
        // An empty record leaves just "Version " with its trailing space.
        QCOMPARE(box.versionLabel()->text(), QStringLiteral("Version "));
    }

    // Credits appear only when Shift was the last key pressed before the double click, or was held
    // during it; a plain key after Shift cancels it.
    void aboutCredits_data()
    {
        QTest::addColumn<QList<int>>("keys"); // key presses on the text box before the click
        QTest::addColumn<Qt::KeyboardModifiers>("clickModifiers");
        QTest::addColumn<bool>("credits");

        QTest::newRow("plain double click") << QList<int>{} << Qt::KeyboardModifiers() << false;
        QTest::newRow("typed without Shift")
            << QList<int>{Qt::Key_A} << Qt::KeyboardModifiers() << false;
        QTest::newRow("Shift pressed before")
            << QList<int>{Qt::Key_Shift} << Qt::KeyboardModifiers() << true;
        QTest::newRow("Shift then a plain key")
            << QList<int>{Qt::Key_Shift, Qt::Key_A} << Qt::KeyboardModifiers() << false;
        QTest::newRow("Shift held on the click")
            << QList<int>{} << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    }

    void aboutCredits()
    {
        QFETCH(QList<int>, keys);
        QFETCH(Qt::KeyboardModifiers, clickModifiers);
        QFETCH(bool, credits);

        TAboutDlg box;
        box.Prepare(versionOf(1, 0, 0, 1));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (int key : keys) {
            // Only Shift is pressed with the Shift modifier, and every key is released with none,
            // as a real keyboard reports it.
            const auto mods = key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::keyPress(box.textBox(), Qt::Key(key), mods);
            QTest::keyRelease(box.textBox(), Qt::Key(key), Qt::NoModifier);
        }
        QTest::mouseDClick(box.textBox()->viewport(), Qt::LeftButton, clickModifiers);
        QTest::mouseRelease(box.textBox()->viewport(), Qt::LeftButton, clickModifiers);
        // creditsLine() is the whole expected content; without credits the box stays empty.
        QCOMPARE(box.textBox()->toPlainText(), credits ? TAboutDlg::creditsLine() : QString());
        if (credits)
            keepPicture(&box, QStringLiteral("about-credits"));
    }

    void aboutShiftOnTheBoxItselfCounts()
    {
        TAboutDlg box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A Shift press on the dialog itself, not only on the text box, is recorded, and any other
        // key press clears the record.
        QTest::keyPress(&box, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(box.shiftRecorded());
        QTest::keyPress(&box, Qt::Key_B);
        QVERIFY(!box.shiftRecorded());
    }

    void aboutLinksOpenAndUnderline()
    {
        UrlCatcher catcher;
        // Routes mailto and https addresses to the catcher instead of the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        // The guard unsets both handlers even when a check fails and returns early.
        const auto unset = qScopeGuard([] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        });
        TAboutDlg box;
        box.Prepare(versionOf(1, 0, 0, 1));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *mail = box.findChild<QLabel *>(QStringLiteral("mailLink"));
        auto *web = box.findChild<QLabel *>(QStringLiteral("webLink"));
        QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(web->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(mail->palette().color(QPalette::WindowText), QColor(Qt::blue));

        // Hovering underlines only the link under the mouse.
        QTest::mouseMove(mail);
        QVERIFY(mail->font().underline());
        QVERIFY(!web->font().underline());
        QTest::mouseMove(web);
        QVERIFY(web->font().underline());
        const QPoint background(3, 3);
        // Makes sure (3,3) is bare dialog background, so moving there leaves both links.
        QVERIFY(!box.childAt(background));
        QTest::mouseMove(&box, background);
        QVERIFY(!mail->font().underline());
        QVERIFY(!web->font().underline());

        QTest::mouseClick(mail, Qt::LeftButton);
        QTest::mouseClick(web, Qt::LeftButton);
        // Mail first, then web, matching the click order.
        QCOMPARE(catcher.urls,
                 (QList<QUrl>{QUrl(QStringLiteral("mailto:support@quarnetix.example")),
                              QUrl(TAboutDlg::vendorWeb())}));
    }

    // --- Splash ---

    void splash()
    {
        TSplashForm splash;
        splash.versionLabel()->setText(QStringLiteral("1.0"));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        splash.showAndPaint();
        QVERIFY(splash.isVisible());
        // The splash has a fixed size of 302x92.
        QCOMPARE(splash.size(), QSize(302, 92));
        auto *loading = splash.findChild<QLabel *>(QStringLiteral("loadingLabel"));
        QCOMPARE(loading->text(), QStringLiteral("Loading application..."));
        // Maps the label's geometry into the splash's own coordinates, so it must lie wholly
        // inside the window.
        QVERIFY(splash.geometry().contains(loading->geometry().translated(splash.pos())));
        QCOMPARE(splash.versionLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

        const QImage picture = splash.grab().toImage();
        // The picture's pixel size is divided by the ratio so the logical size can be compared.
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(302, 92));
        keepPicture(&splash, QStringLiteral("splash"));
    }

    // --- Input dialog ---

    void inputPrepareEmptiesTheField()
    {
        TmyDialog dialog;
        // Text left from a previous use must be cleared by Prepare.
        dialog.setText(QStringLiteral("left over"));
        dialog.Prepare(QStringLiteral("Make Directory"), QStringLiteral("New directory"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Make Directory"));
        QCOMPARE(dialog.promptLabel()->text(), QStringLiteral("New directory"));
        QVERIFY(dialog.text().isEmpty());
        QVERIFY(dialog.okButton()->isDefault());
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    }

    void inputAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");

        QTest::newRow("typed, Enter")
            << "/pub/new" << int(Qt::Key_Return) << int(QDialog::Accepted) << "/pub/new";
        QTest::newRow("empty, Enter") << "" << int(Qt::Key_Return) << int(QDialog::Accepted) << "";
        // Escape rejects the dialog but leaves the typed text in the field.
        QTest::newRow("typed, Escape")
            << "/pub/new" << int(Qt::Key_Escape) << int(QDialog::Rejected) << "/pub/new";
    }

    void inputAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, text);

        TmyDialog dialog;
        dialog.Prepare(QStringLiteral("Change Directory"), QStringLiteral("New directory"));
        bool focused = false;
        // Queued with the dialog as context so it runs inside exec(). Any one of the three focus
        // checks is enough for the field to count as focused.
        QTimer::singleShot(0, &dialog, [&] {
            focused = dialog.edit()->hasFocus() || QApplication::focusWidget() == dialog.edit() ||
                      dialog.focusWidget() == dialog.edit();
            QTest::keyClicks(dialog.edit(), typed);
            QTest::keyClick(dialog.edit(), Qt::Key(key));
        });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(focused);
        QCOMPARE(dialog.text(), text);
    }

    void inputPasswordIsMasked()
    {
        TmyDialog dialog;
        dialog.Prepare(QStringLiteral("Connect to server"), QStringLiteral("Password:"));
        // The mode is switched after Prepare and before any typing.
        dialog.setPasswordMode(true);
        QTest::keyClicks(dialog.edit(), QStringLiteral("secret"));
        QCOMPARE(dialog.edit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.text(), QStringLiteral("secret"));
        // One '*' per character is expected: six for "secret".
        QCOMPARE(dialog.edit()->displayText(), QStringLiteral("******"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        keepPicture(&dialog, QStringLiteral("password"));

        // Switching back shows the same stored text in clear.
        dialog.setPasswordMode(false);
        QCOMPARE(dialog.edit()->displayText(), QStringLiteral("secret"));
    }
};

QTEST_MAIN(TestToolDialogs)
#include "tst_tooldialogs.moc"
