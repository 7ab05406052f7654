#include "app/startup.h"

#include "app/mainform.h"
#include "tools/logo.h"
#include "tools/splash.h"

#include <QApplication>
#include <QLabel>

StartUp::StartUp() = default;
StartUp::~StartUp() = default;

void StartUp::initApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quarnetix"));
    QApplication::setOrganizationName(QStringLiteral("Quarnetix"));
    QApplication::setWindowIcon(quarnetixIcon());
}

bool StartUp::run(const QString &programFile)
{
    if (!m_tempFolder.isValid()) {
        qCritical("Quarnetix cannot create its private temporary folder: %s",
                  qPrintable(m_tempFolder.errorString()));
        return false;
    }
    m_version.ReadFromFile(programFile.isEmpty() ? QCoreApplication::applicationFilePath()
                                                 : programFile);

    auto splash = std::make_unique<TSplashForm>();
    splash->versionLabel()->setText(m_version.ShortVersion);
    splash->showAndPaint();

    // The main window comes first: its creation may not rely on the other windows.
    m_mainForm = std::make_unique<TMainForm>(m_version);

    splash->hide();
    splash.reset();
    m_mainForm->show();
    return true;
}
