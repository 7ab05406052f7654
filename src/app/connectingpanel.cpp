/*
 * Builds and drives the connecting card. The constructor lays out a label and an abort button in a
 * fixed-size row that leaves room on the left for the spinner. A timer advances m_step every 80 ms
 * and repaints. start and stop show or hide the card together with the timer, and paintEvent draws
 * a rounded card and the spokes, whose brightness follows m_step.
 */
#include "app/connectingpanel.h"

#include "app/imagelist.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int SpinnerSize = 36;
constexpr int Spokes = 12;

} // namespace

ConnectingPanel::ConnectingPanel(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(tr("Connecting..."), this))
    , m_abort(new QToolButton(this))
{
    setObjectName(QStringLiteral("ConnectingPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = m_label->font();
    if (QFontDatabase::families().contains(QStringLiteral("Arial")))
        font.setFamily(QStringLiteral("Arial"));
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    m_label->setFont(font);

    m_abort->setObjectName(QStringLiteral("ConnectingAbort"));
    m_abort->setIcon(ImageList::command("process-stop", QStyle::SP_BrowserStop));
    m_abort->setIconSize(QSize(22, 22));
    m_abort->setAutoRaise(true);
    m_abort->setToolTip(tr("Abort"));
    m_abort->setCursor(Qt::PointingHandCursor);
    connect(m_abort, &QToolButton::clicked, this, &ConnectingPanel::abortClicked);

    auto *layout = new QHBoxLayout(this);
    // The left margin is 72 px: the spinner is centred at 24 + 18 = 42 and reaches 60, so the
    // label starts after it.
    layout->setContentsMargins(SpinnerSize + 36, 18, 14, 18);
    layout->setSpacing(18);
    layout->addWidget(m_label);
    layout->addWidget(m_abort);
    // The size is fixed from the hint only once, so later text or font changes do not resize the
    // card.
    setFixedSize(sizeHint());
    hide();

    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps within 0..11, so the bright spoke keeps going round.
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void ConnectingPanel::start()
{
    m_step = 0;
    show();
    raise();
    m_timer.start();
}

void ConnectingPanel::stop()
{
    m_timer.stop();
    hide();
}

void ConnectingPanel::centreIn(const QRect &clientArea)
{
    move(clientArea.left() + clientArea.width() / 2 - width() / 2,
         clientArea.top() + clientArea.height() / 2 - height() / 2);
}

void ConnectingPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border on whole pixels under antialiasing.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(card, 10, 10);

    // Spokes that fade behind the leading one.
    const QPointF centre(24 + SpinnerSize / 2.0, height() / 2.0);
    const QColor accent = palette().color(QPalette::Highlight);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < Spokes; ++i) {
        QColor colour = accent;
        // Alpha rises from 0.15 to 1.0 with the spoke's distance after m_step. With m_step 0,
        // spoke 0 gets 0.15 and spoke 11 gets 0.15 + 0.85·11/11 = 1.0, so the bright end moves one
        // spoke per tick.
        colour.setAlphaF(0.15 + 0.85 * ((i + Spokes - m_step) % Spokes) / double(Spokes - 1));
        p.save();
        p.translate(centre);
        p.rotate(360.0 / Spokes * i);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(-1.8, -SpinnerSize / 2.0, 3.6, SpinnerSize / 3.2), 1.8, 1.8);
        p.restore();
    }
}
