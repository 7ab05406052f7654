#include "app/browserpanel.h"

#include "app/imagelist.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

BrowserPanel::BrowserPanel(QWidget *parent)
    : QWidget(parent)
    , m_address(new QLineEdit(this))
    , m_load(new QToolButton(this))
    , m_layout(new QVBoxLayout(this))
{
    m_address->setObjectName(QStringLiteral("BrowserAddress"));
    m_address->setClearButtonEnabled(true);
    m_load->setObjectName(QStringLiteral("BrowserLoad"));
    m_load->setText(tr("Load"));
    m_load->setToolTip(tr("Load"));
    m_load->setIcon(ImageList::command("view-refresh", QStyle::SP_BrowserReload));
    m_load->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_load->setAutoRaise(true);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    bar->addWidget(m_address, 1);
    bar->addWidget(m_load);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addLayout(bar);
    m_layout->addStretch(1);
    setFocusProxy(m_address);

    connect(m_address, &QLineEdit::returnPressed, this, &BrowserPanel::loadAddress);
    connect(m_load, &QToolButton::clicked, this, &BrowserPanel::loadAddress);
}

void BrowserPanel::setNewsPage(const QString &address)
{
    if (!m_view)
        m_address->setText(address);
}

QUrl BrowserPanel::urlFromAddress(const QString &address)
{
    return QUrl::fromUserInput(address.trimmed(), QDir::currentPath(), QUrl::AssumeLocalFile);
}

void BrowserPanel::loadAddress()
{
    const QUrl url = urlFromAddress(m_address->text());
    if (url.isValid() && !url.isEmpty())
        ensureView()->load(url);
}

void BrowserPanel::navigate(const QString &address)
{
    m_address->setText(address);
    loadAddress();
}

QWebEngineView *BrowserPanel::ensureView()
{
    if (!m_view) {
        m_view = new QWebEngineView(this);
        m_view->setObjectName(QStringLiteral("WebBrowser"));
        delete m_layout->takeAt(1); // the stretch that stood in for the view
        m_layout->addWidget(m_view, 1);
        connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
            if (!m_address->hasFocus())
                m_address->setText(url.toDisplayString());
        });
    }
    return m_view;
}

void BrowserPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown first, or brought to the front with no page yet: load what the box names.
    if (!m_view || m_view->url().isEmpty())
        loadAddress();
}
