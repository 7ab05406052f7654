#include "common/enopendialog.h"

// Nothing to patch before showing: Qt already presents the platform's current open dialog
// (with its places side bar), which older Windows APIs needed a larger dialog structure for.
TEnOpenDialog::TEnOpenDialog(QWidget *parent, const QString &directory)
    : QFileDialog(parent, QString(), directory)
{
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
}
