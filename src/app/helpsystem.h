#pragma once
// HelpSystem: the help pages (beside the program or in its installed data folder), opened in
// the desktop's browser by help context number, or in the fallback (the program's Browser
// panel) when the desktop opens nothing. F1 opens the context of the focused window.

#include <functional>
#include <QObject>
#include <QString>
#include <QUrl>

class Prompter;

class HelpSystem : public QObject
{
    Q_OBJECT
public:
    // A widget (or a window) carries its help context number in this property.
    static constexpr const char *ContextProperty = "helpContext";
    static constexpr int Documentation = 1000;
    static constexpr int SiteManager = 1001;
    static constexpr int OptionsDialog = 1002;
    static constexpr int ImageDocument = 2100;

    // `folder` holds the pages; empty: DefaultFolder().
    explicit HelpSystem(const QString &folder = QString(), QObject *parent = nullptr);
    ~HelpSystem() override;

    // FolderFor the folder of the running program.
    static QString DefaultFolder();
    // "<program folder>/help" when it holds the pages, else the installed help folder
    // ("<prefix>/share/quarnetix/help" for a program in "<prefix>/bin").
    static QString FolderFor(const QString &programFolder);
    QString folder() const { return m_folder; }

    // True when the pages are there; otherwise tells the user where they were looked for.
    // Start-up goes on either way.
    bool CheckInstalled(Prompter &prompter, const QString &title) const;
    // The page of a context number; unknown numbers show the contents page.
    QString PageFor(int context) const;
    // Opens the page of `context`; false when the page is missing or nothing opened it, which
    // the prompter (when set) tells the user.
    bool ShowContext(int context);

    // Routes F1 to the help context of the focused widget or its nearest window or parent
    // that names one (else the documentation); undone by the destructor.
    void InstallKeyHandler();

    // How pages are opened (the desktop's browser); tests record instead.
    void setOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }
    // Where a page shows when the opener failed; false when it could not show it either.
    void setFallback(std::function<bool(const QUrl &)> fallback)
    {
        m_fallback = std::move(fallback);
    }
    // Says why no help showed; must outlive the help system.
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    // The context number that applies to `widget`.
    static int ContextOf(const QObject *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_folder;
    std::function<bool(const QUrl &)> m_opener;
    std::function<bool(const QUrl &)> m_fallback;
    Prompter *m_prompter = nullptr;
    bool m_installed = false;
};
