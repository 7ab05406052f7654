#pragma once
// DirItems: the entries of the last listed remote directory, as the FTP client hands them
// to the program. One value type per entry; the client fills the list after each listing.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct DirItem
{
    enum Type { Folder = 0, File = 1, Link = 2 };

    QString name;       // decoded as UTF-8 for display
    QByteArray rawName; // the bytes the server sent, to address the entry again
    qint64 size = 0;
    QDateTime modified;  // invalid when the server gave no usable date
    QString permissions; // 10 characters, "drwxr-xr-x"; first character "d", "-" or "l"
    int type = File;
    QString linkTarget; // for links, the target as listed ("name -> target")
    QString owner;
    QString group;
};

using DirItems = QList<DirItem>;
