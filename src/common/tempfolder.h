#pragma once
// TempFolder: the program's private temporary folder for working copies and lock templates.

#include <memory>
#include <QString>
#include <QTemporaryDir>

// Created with an unpredictable name and owner-only access (mode 0700 on Unix) when the
// object is made, and removed with everything in it when the object is destroyed. The
// composition root owns the one instance and hands it to whoever keeps working copies.
//
// Placed under $XDG_RUNTIME_DIR when that folder is private to the user (cleared at logout),
// otherwise under QDir::tempPath(). Each folder holds an owner file locked for as long as
// its process lives; making a folder first removes the folders of runs that were killed
// (ours, with an owner file that nobody holds).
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

    // Removes the folders in `base` left by runs that ended without removing them; returns
    // how many went.
    static int RemoveStale(const QString &base);

    // The name of the owner file inside each folder.
    static QString OwnerFileName();

private:
    void claim();

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_ownerFd = -1;
};
