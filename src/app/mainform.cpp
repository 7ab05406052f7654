#include "app/mainform.h"

#include "tools/rsfileversion.h"

TMainForm::TMainForm(const TrsFileVersion &version, QWidget *parent)
    : QMainWindow(parent)
    , m_version(version)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(applicationTitle());
    resize(1024, 700);
}

QString TMainForm::applicationTitle() const
{
    return QStringLiteral("Quarnetix") + u' ' + m_version.ShortVersion;
}
