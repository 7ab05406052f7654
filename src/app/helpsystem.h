#pragma once
// HelpSystem: the help pages (beside the program or in its installed data folder), shown by
// help context number in the viewer, the program's Browser panel. They never go to the
// desktop's handler of web pages, which may be an editor (this program itself, once it is
// installed). F1 opens the context of the focused window.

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
    // Shows the page of `context`; false when the page is missing or the viewer could not
    // show it, which the prompter (when set) tells the user.
    bool ShowContext(int context);

    // Routes F1 to the help context of the focused widget or its nearest window or parent
    // that names one (else the documentation); undone by the destructor.
    void InstallKeyHandler();

    // Where pages show (the Browser panel); false when it could not show one.
    void setViewer(std::function<bool(const QUrl &)> viewer) { m_viewer = std::move(viewer); }
    // Says why no help showed; must outlive the help system.
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    // The context number that applies to `widget`.
    static int ContextOf(const QObject *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_folder;
    std::function<bool(const QUrl &)> m_viewer;
    Prompter *m_prompter = nullptr;
    bool m_installed = false;
};
