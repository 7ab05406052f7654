/*
 * Builds the Browser dock: an address bar holding the load button and any extra action buttons,
 * above a stretch that a web view replaces on first use. ensureView creates the view lazily from
 * loadAddress, navigate, showStartPage or the first show. Until then setNewsPage only fills the
 * address box. A flag marks when the local start page is showing, so the view's URL changes do not
 * overwrite the box with it.
 */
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
    , m_bar(new QHBoxLayout)
{
    m_address->setObjectName(QStringLiteral("BrowserAddress"));
    m_address->setClearButtonEnabled(true);
    m_address->setPlaceholderText(tr("Address"));
    m_load->setObjectName(QStringLiteral("BrowserLoad"));
    m_load->setText(tr("Load"));
    m_load->setToolTip(tr("Load"));
    m_load->setIcon(ImageList::command("view-refresh", QStyle::SP_BrowserReload));
    m_load->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_load->setAutoRaise(true);

    QHBoxLayout *bar = m_bar;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    bar->addWidget(m_address, 1);
    bar->addWidget(m_load);
    // Only the bar carries margins, so the view later fills the panel edge to edge.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addLayout(bar);
    // The stretch sits at index 1, right after the bar. ensureView removes the item at that index,
    // so this order must stay.
    m_layout->addStretch(1);
    // Focusing the panel puts the cursor in the address box.
    setFocusProxy(m_address);

    connect(m_address, &QLineEdit::returnPressed, this, &BrowserPanel::loadAddress);
    connect(m_load, &QToolButton::clicked, this, &BrowserPanel::loadAddress);
}

void BrowserPanel::addBarAction(QAction *action)
{
    // The button is parented to the panel and appended after the load button.
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    m_bar->addWidget(button);
}

void BrowserPanel::setNewsPage(const QString &address)
{
    // Once the view exists, a later news page no longer replaces the address the box shows.
    if (!m_view)
        m_address->setText(address);
}

QUrl BrowserPanel::urlFromAddress(const QString &address)
{
    // The text is trimmed first. The working directory resolves relative names, and
    // AssumeLocalFile makes an ambiguous name a local file.
    return QUrl::fromUserInput(address.trimmed(), QDir::currentPath(), QUrl::AssumeLocalFile);
}

void BrowserPanel::loadAddress()
{
    const QUrl url = urlFromAddress(m_address->text());
    // An empty or invalid address loads nothing and creates no view.
    if (url.isValid() && !url.isEmpty()) {
        // Clearing the flag before loading lets the coming URL change reach the address box.
        m_showingStartPage = false;
        ensureView()->load(url);
    }
}

QString BrowserPanel::startPageTitle()
{
    return tr("Quarnetix Browser");
}

void BrowserPanel::showStartPage()
{
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "<style>body{font-family:sans-serif;margin:2em;color:#333}"
                       "h1{font-size:1.4em}</style></head><body><h1>%1</h1><p>%2</p><p>%3</p>"
                       "</body></html>")
            .arg(startPageTitle().toHtmlEscaped(),
                 tr("When a site names its server address (Site Manager, Extended, Live "
                    "Preview), the pages of the files you save show here.")
                     .toHtmlEscaped(),
                 tr("To open any page, type its address in the box above and press Enter.")
                     .toHtmlEscaped());
    // The flag is set before setHtml so the URL change it causes is not copied into the box.
    m_showingStartPage = true;
    ensureView()->setHtml(html);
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
        // Removes the stretch at index 1, the one the constructor added after the bar.
        delete m_layout->takeAt(1); // the stretch that stood in for the view
        m_layout->addWidget(m_view, 1);
        // The box is not rewritten while it has focus, so text the user is typing survives a
        // page's redirects.
        connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
            // The start page is no address the user could type or load again.
            if (!m_address->hasFocus() && !m_showingStartPage)
                m_address->setText(url.toDisplayString());
        });
    }
    return m_view;
}

void BrowserPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown first, or brought to the front with no page yet: load what the box names, or
    // the local start page when it names nothing.
    if (m_view && !m_view->url().isEmpty())
        return;
    if (m_address->text().trimmed().isEmpty())
        showStartPage();
    else
        loadAddress();
}
