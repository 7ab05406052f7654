/*
 * Builds a fixed-size About dialog with a logo picture, a two-part product name, a version line,
 * two clickable links, a read-only text box and an OK button. The constructor lays the widgets
 * out. Prepare fills in the version-dependent text, and Execute runs construction, Prepare and
 * exec in that order on a stack object. Shift state is recorded from key presses that reach the
 * dialog, or the text box through the event filter. A double click on the text box's viewport with
 * Shift held or recorded fills the box with the credits line.
 */
#include "tools/about.h"

#include "quarnetix_version.h"

#include "tools/centre.h"
#include "tools/logo.h"
#include "tools/rsfileversion.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// A vendor link: blue, hand cursor, underlined while the mouse is over it, opens its
// address with the desktop's handler when clicked.
class TAboutLink : public QLabel
{
public:
    // The blue goes into WindowText because that is the role QLabel paints its text with. Mouse
    // tracking delivers moves with no button held, which keeps the underline on. The fixed size
    // policy keeps the clickable area as wide as the text, not the whole row.
    TAboutLink(const QString &text, const QUrl &url, QWidget *parent)
        : QLabel(text, parent)
        , m_url(url)
    {
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
        QPalette blue = palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 0xff));
        setPalette(blue);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Changes only this label's font copy, so the other link and the dialog keep theirs.
    void setUnderlined(bool on)
    {
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
    }

protected:
    void enterEvent(QEnterEvent *) override { setUnderlined(true); }
    void leaveEvent(QEvent *) override { setUnderlined(false); }
    // Accepted here so the move does not reach the box, which would remove the underline.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        setUnderlined(true);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Opens only when the release lands inside the label, so pressing and dragging off it
        // cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QDesktopServices::openUrl(m_url);
    }

private:
    QUrl m_url;
};

// The bold label gets the first three characters of the product name, and Prepare puts the rest
// into the plain label; for a name "Abcdefg" that gives "Abc" bold followed by "defg".
TAboutDlg::TAboutDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
    , m_logoBold(new QLabel(productName().left(3), this))
    , m_logoPlain(new QLabel(this))
    , m_version(new QLabel(this))
    , m_mail(new TAboutLink(vendorMail(), QUrl(QStringLiteral("mailto:") + vendorMail()), this))
    , m_web(new TAboutLink(vendorWeb(), QUrl(vendorWeb()), this))
    , m_textBox(new QPlainTextEdit(this))
    , m_ok(new QPushButton(tr("OK"), this))
{
    setWindowTitle(tr("About Quarnetix"));
    // Without tracking, the dialog gets no moves while no button is held, and mouseMoveEvent could
    // not clear the links' underline.
    setMouseTracking(true);
    m_logoBold->setObjectName(QStringLiteral("logoBold"));
    m_logoPlain->setObjectName(QStringLiteral("logoPlain"));
    m_version->setObjectName(QStringLiteral("versionLabel"));
    m_mail->setObjectName(QStringLiteral("mailLink"));
    m_web->setObjectName(QStringLiteral("webLink"));
    m_textBox->setObjectName(QStringLiteral("textBox"));
    m_ok->setObjectName(QStringLiteral("okButton"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("logoPicture"));
    // Drawn at the dialog's device pixel ratio, so the 64-pixel logo stays sharp on high-density
    // screens.
    picture->setPixmap(quarnetixLogo(64, devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop);

    auto *facts = new QVBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(createLogoRow());
    facts->addWidget(m_version);
    facts->addSpacing(6);
    facts->addWidget(m_mail);
    facts->addWidget(m_web);
    facts->addStretch();

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(facts, 1);

    m_textBox->setReadOnly(true);
    m_textBox->setFixedSize(380, 72);
    // Empty until the credits are asked for: no frame or field colour, so the box does not
    // look like a field that failed to fill.
    m_textBox->setFrameShape(QFrame::NoFrame);
    m_textBox->viewport()->setAutoFillBackground(false);
    m_textBox->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // Both filters are needed: key presses go to the text box widget, while mouse clicks go to its
    // viewport.
    m_textBox->installEventFilter(this);
    m_textBox->viewport()->installEventFilter(this);

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(m_textBox);
    layout->addLayout(buttons);
    // The dialog's size follows the layout and cannot be resized; with the text box at a fixed 380
    // by 72, the size stays the same whether the box is empty or holds the credits.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget *TAboutDlg::createLogoRow()
{
    auto *row = new QWidget(this);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    QFont bold = big;
    bold.setBold(true);
    m_logoBold->setFont(bold);
    m_logoPlain->setFont(big);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Zero spacing and bottom alignment make the bold and plain parts read as one word, and the
    // stretch keeps it at the left.
    layout->addWidget(m_logoBold, 0, Qt::AlignBottom);
    layout->addWidget(m_logoPlain, 0, Qt::AlignBottom);
    layout->addStretch();
    return row;
}

void TAboutDlg::Prepare(const TrsFileVersion &version)
{
    m_logoPlain->setText(productName().mid(3));
    m_version->setText(tr("Version %1").arg(version.VersionText));
    // Clears credits shown earlier if the same box is prepared again.
    m_textBox->clear();
}

void TAboutDlg::Execute(const TrsFileVersion &version, QWidget *parent)
{
    TAboutDlg box(parent);
    box.Prepare(version);
    box.exec();
}

QString TAboutDlg::productName()
{
    return QStringLiteral("Quarnetix");
}

QString TAboutDlg::vendorMail()
{
    return QStringLiteral("support@quarnetix.example");
}

QString TAboutDlg::vendorWeb()
{
    return QStringLiteral(QUARNETIX_PROJECT_URL);
}

QString TAboutDlg::creditsLine()
{
    return tr("Quarnetix is built by its founding engineers with Qt, QScintilla, libcurl, "
              "QtWebEngine and QtKeychain.");
}

// Overwritten on every key press, so a later key without Shift clears the flag; releases are not
// watched, so letting go of Shift alone leaves it set.
void TAboutDlg::recordShift(const QKeyEvent *event)
{
    // A press of Shift itself may not carry the modifier yet on every platform.
    m_shift = event->modifiers().testFlag(Qt::ShiftModifier) || event->key() == Qt::Key_Shift;
}

bool TAboutDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Recorded here because the text box can accept the key itself, and the dialog's keyPressEvent
    // would then never see it.
    if (watched == m_textBox && event->type() == QEvent::KeyPress) {
        recordShift(static_cast<QKeyEvent *>(event));
    } else if (watched == m_textBox->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Either the recorded flag or the Shift modifier on the click itself is enough, for
        // example Shift pressed while the text box had focus and then released before the double
        // click.
        if (m_shift || mouse->modifiers().testFlag(Qt::ShiftModifier)) {
            m_textBox->setPlainText(creditsLine());
            // Consumed, so the viewport does not also treat the double click as a word selection.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutDlg::keyPressEvent(QKeyEvent *event)
{
    recordShift(event);
    QDialog::keyPressEvent(event);
}

void TAboutDlg::mouseMoveEvent(QMouseEvent *event)
{
    // The links accept their own moves, so any move that reaches the dialog is outside both of
    // them, and both lose their underline.
    m_mail->setUnderlined(false);
    m_web->setUnderlined(false);
    QDialog::mouseMoveEvent(event);
}

void TAboutDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base class on every show.
    centreOnScreen(this);
}
