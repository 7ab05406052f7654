#pragma once
// ImageList: the main window's shared icons by their fixed positions (folder, text file,
// lock mark ...). Each comes from the desktop's icon theme when it has one, otherwise from a
// small drawing of our own, so the program looks complete on a bare system too.

#include <QIcon>
#include <QStyle>

class ImageList
{
public:
    // The positions other parts of the program use; the numbers are fixed.
    enum Index {
        Folder = 0,
        TextFile = 1,
        ParentEntry = 5,
        Link = 6,
        BinaryFile = 10,
        UploadRow = 11,
        DownloadRow = 12,
        ImageFile = 35,
        LocalDocumentTab = 36,
        LockedFile = 37,
        SecureMark = 38,
        FinishedRow = 46,
    };

    // The icon at `index`; a null icon for a position that holds none.
    static QIcon icon(int index);
    // Our own drawing for `index` (null for a position that holds none).
    static QIcon painted(int index);
    // Whether `index` is a position that holds an icon.
    static bool isUsed(int index);

    // A command icon: the theme's `themeName`, else the style's `fallback`.
    static QIcon command(const char *themeName, QStyle::StandardPixmap fallback);

    // Picks a full-colour theme when the platform named none, so theme icons can be found.
    static void chooseIconTheme();
};
