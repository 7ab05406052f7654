#pragma once
// TEnOpenDialog: the program's dialog for choosing existing local files to open or upload.

#include <QFileDialog>

class TEnOpenDialog : public QFileDialog
{
    Q_OBJECT
public:
    // Starts in `directory` (the working folder when empty) and lets the user pick one or more
    // existing files; callers wanting a single file set QFileDialog::ExistingFile.
    explicit TEnOpenDialog(QWidget *parent = nullptr, const QString &directory = QString());
};
