#include "app/helpsystem.h"

#include "common/prompter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace {

const QString IndexPage = QStringLiteral("index.html");

QString pageName(int context)
{
    switch (context) {
    case HelpSystem::SiteManager:
        return QStringLiteral("sites.html");
    case HelpSystem::OptionsDialog:
        return QStringLiteral("options.html");
    case HelpSystem::ImageDocument:
        return QStringLiteral("images.html");
    default:
        return IndexPage;
    }
}

} // namespace

HelpSystem::HelpSystem(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(folder.isEmpty() ? DefaultFolder() : folder))
{}

HelpSystem::~HelpSystem()
{
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
}

QString HelpSystem::DefaultFolder()
{
    return FolderFor(QCoreApplication::applicationDirPath());
}

QString HelpSystem::FolderFor(const QString &programFolder)
{
    // Beside the program in the build tree; an installed program finds its pages in the
    // installation's data folder, wherever the installation was put.
    const QString beside = programFolder + QStringLiteral("/help");
    if (QFileInfo(QDir(beside).filePath(IndexPage)).isFile())
        return beside;
    return QDir::cleanPath(programFolder + u'/' + QStringLiteral(QUARNETIX_INSTALLED_HELP_DIR));
}

bool HelpSystem::CheckInstalled(Prompter &prompter, const QString &title) const
{
    if (QFileInfo(QDir(m_folder).filePath(IndexPage)).isFile())
        return true;
    prompter.error(title, tr("Help-Folder not found\n") + QDir::toNativeSeparators(m_folder));
    return false;
}

QString HelpSystem::PageFor(int context) const
{
    const QString page = QDir(m_folder).filePath(pageName(context));
    if (QFileInfo(page).isFile())
        return page;
    return QDir(m_folder).filePath(IndexPage);
}

bool HelpSystem::ShowContext(int context)
{
    const QString page = PageFor(context);
    const QString shown = QDir::toNativeSeparators(page);
    if (!QFileInfo(page).isFile()) {
        if (m_prompter)
            m_prompter->error(m_prompter->applicationTitle(),
                              tr("The help page could not be found:\n%1").arg(shown));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    if (m_viewer && m_viewer(url))
        return true;
    if (m_prompter)
        m_prompter->error(m_prompter->applicationTitle(),
                          tr("The help page could not be shown:\n%1").arg(shown));
    return false;
}

int HelpSystem::ContextOf(const QObject *widget)
{
    for (const QObject *o = widget; o; o = o->parent()) {
        bool ok = false;
        const int context = o->property(ContextProperty).toInt(&ok);
        if (ok && context > 0)
            return context;
    }
    return Documentation;
}

void HelpSystem::InstallKeyHandler()
{
    if (m_installed || !qApp)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

// A plain F1 is taken before any shortcut: the main window's "&Documentation" item (F1)
// would otherwise answer it inside tool-window dialogs such as the Site Manager too, which
// have pages of their own. Where no widget names a context it shows the documentation.
bool HelpSystem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            event->accept(); // delivered as a key press, handled below
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier &&
            watched->isWidgetType()) {
            QWidget *focus = QApplication::focusWidget();
            ShowContext(ContextOf(focus ? focus : watched));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
