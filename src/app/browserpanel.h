#pragma once
// BrowserPanel: the Browser dock's content, an address box with a load button above a web
// view. The web engine starts only when the panel is first shown, so start-up stays fast.

#include <QUrl>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWebEngineView;

class BrowserPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserPanel(QWidget *parent = nullptr);

    QLineEdit *addressBox() const { return m_address; }
    QToolButton *loadButton() const { return m_load; }
    // A button for `action` at the end of the address bar (Open in External Browser).
    void addBarAction(QAction *action);
    // The web view; null until the panel has been shown.
    QWebEngineView *view() const { return m_view; }

    // Loads the address box's text (the load button and Enter in the box do this).
    void loadAddress();
    // Puts `address` into the address box and loads it (a site's server address, the live
    // preview of a document).
    void navigate(const QString &address);

    // The vendor's news page, the address box's first text until something is loaded.
    // Without one the panel first shows a local start page and fetches nothing.
    void setNewsPage(const QString &address);
    void showStartPage();
    static QString startPageTitle();

    // How a typed address becomes a URL: a scheme-less text is taken as a web address, a
    // path as a local file.
    static QUrl urlFromAddress(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWebEngineView *ensureView();

    QLineEdit *m_address;
    QToolButton *m_load;
    QVBoxLayout *m_layout;
    QHBoxLayout *m_bar;
    QWebEngineView *m_view = nullptr;
    bool m_showingStartPage = false;
};
