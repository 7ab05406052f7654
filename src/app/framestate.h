#pragma once
// FrameState: the facts the main window's status bar and command enabling show, as plain
// values. The connection controller, the remote list and the documents write their part and
// then call TMainForm::Refresh(); the frame only reads.

#include "common/hg.h"

#include <optional>
#include <QSize>
#include <QString>

// The active tab's document as the frame sees it; the names are those of the document record.
struct DocumentState
{
    QString FileName;
    QString RemoteFolder;
    QString LocalFolder; // ends with the separator, as the document record keeps it
    bool HasFile = false;
    bool FromServer = false;
    bool ReadOnlyFile = false;
    bool Modified = false; // text the file lacks
    bool IsImage = false;
    LineBreakStyle LineBreaks = lbUnknown;

    // Text documents.
    int caretLine = 1;
    int caretColumn = 1;
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false; // the editor has selected text
    bool wordWrap = false;
    bool htmlHighlighter = false;

    // Image documents.
    QSize imageSize;
    int zoomPercent = 100;
};

struct FrameState
{
    // The connection, as the connection state holds it.
    bool Connected = false;
    bool Busy = false;
    quint8 Activity = 0; // 0 = actIdle
    int siteFtpType = 0; // the current site's FTPType: 0 FTP, 1 SFTP, 2 FTPS
    QString siteName;    // the current site's name, else its host

    // The remote list's selection.
    int remoteSelectedCount = 0;
    qint64 remoteSelectedBytes = 0;

    // The tab strip: the active tab's document (none when no tab is a document), how many
    // tabs there are, whether any document is modified.
    std::optional<DocumentState> activeDocument;
    int tabCount = 0;
    bool anyModified = false;

    // A search text exists (Search Again is possible).
    bool searchTextExists = false;
};
