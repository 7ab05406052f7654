#pragma once
// TempFolder: the program's private temporary folder for working copies and lock templates.

#include <memory>
#include <QString>
#include <QTemporaryDir>

// Created with an unpredictable name and owner-only access (mode 0700 on Unix) when the
// object is made, and removed with everything in it when the object is destroyed. The
// composition root owns the one instance and hands it to whoever keeps working copies.
//
// Placed under $XDG_RUNTIME_DIR when that is a usable folder (private to the user and cleared
// at logout, so a crash leaves nothing behind for long), otherwise under QDir::tempPath().
class TempFolder
{
public:
    // `base`: the folder to create it in; empty chooses as described above.
    explicit TempFolder(const QString &base = QString());
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool isValid() const;
    QString errorString() const; // why it could not be created
    QString path() const;        // no trailing "/"
    QString filePath(const QString &name) const;

    // The folder the default constructor creates its folder in.
    static QString defaultBase();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
