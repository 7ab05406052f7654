#include "common/tempfolder.h"

#include <QDir>
#include <QFileInfo>

QString TempFolder::defaultBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isAbsolute() && info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    }
    return QDir::tempPath();
}

namespace {

// QTemporaryDir makes the folder owner-only and removes it (recursively) when destroyed.
std::unique_ptr<QTemporaryDir> makeDir(const QString &base)
{
    return std::make_unique<QTemporaryDir>(base + QLatin1String("/quarnetix-XXXXXX"));
}

} // namespace

TempFolder::TempFolder(const QString &base)
    : m_dir(makeDir(base.isEmpty() ? defaultBase() : base))
{
    if (!m_dir->isValid() && base.isEmpty() && defaultBase() != QDir::tempPath())
        m_dir = makeDir(QDir::tempPath());
}

TempFolder::~TempFolder() = default;

bool TempFolder::isValid() const
{
    return m_dir->isValid();
}

QString TempFolder::errorString() const
{
    return m_dir->errorString();
}

QString TempFolder::path() const
{
    return m_dir->isValid() ? m_dir->path() : QString();
}

QString TempFolder::filePath(const QString &name) const
{
    return m_dir->isValid() ? m_dir->filePath(name) : QString();
}
