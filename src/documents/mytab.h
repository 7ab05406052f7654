#pragma once
// TMyTab: one open document, a page of the tab strip. It owns its editor (text documents)
// or its image view (image documents); the DocumentManager creates, shows and closes it.
//
// The editor holds the file's bytes as read (see documenttext.h), so mixed line breaks,
// NUL bytes and non-UTF-8 text survive untouched; the fields below record what is needed to
// write the same bytes back and to notice changes made by other programs.

#include "common/hg.h"
#include "ftp/endpoint.h"

#include <QString>
#include <QWidget>

class QsciScintilla;
class TImageZoom;

// How the file's bytes are shown in the editor. The bytes themselves are never re-encoded.
enum class DocumentEncoding : quint8 {
    Utf8,    // valid UTF-8, edited as UTF-8
    Utf8Bom, // valid UTF-8 after a byte-order mark, which is kept out of the editor
    Latin1,  // anything else: one character per byte, so every byte survives as read
};

class TMyTab : public QWidget
{
    Q_OBJECT
public:
    explicit TMyTab(QWidget *parent = nullptr);
    ~TMyTab() override;

    bool FromServer = false;
    QString LocalFolder; // ends with "/"
    QString FileName;
    QString RemoteFolder;
    // The server account a server document came from; it is saved there and nowhere else.
    Endpoint Origin;
    bool IsImage = false;
    QsciScintilla *Editor = nullptr; // owned (a child)
    TImageZoom *ImageView = nullptr; // owned (a child)
    bool HasFile = false;
    QString LockFilePath;
    bool ReadOnlyFile = false;
    // Detected from the first line break when read; new lines get this style.
    LineBreakStyle LineBreaks = lbWindows;
    QString PreviewURL;
    bool Locked = false;
    bool SearchFromCaret = false;

    // The encoding the bytes were shown with when read.
    DocumentEncoding Encoding = DocumentEncoding::Utf8;
    // Set by the Linebreaks menu: the next write turns every line break of the text into
    // LineBreaks. Until then each line keeps the break it was read with.
    bool ConvertLineBreaksOnWrite = false;
    // The file as last read or written by the program: modification time in nanoseconds
    // since the epoch (-1 unknown) and size in bytes, to notice changes by other programs.
    qint64 FileStampNs = -1;
    qint64 FileSize = -1;
    // The change on disk whose reload the user declined (No), or its removal: neither is asked
    // about again, only the next change is.
    qint64 DeclinedStampNs = -1;
    qint64 DeclinedSize = -1;
    bool DeclinedRemoval = false;
    // The name of the highlighter chosen for the editor ("SynMulti"), empty for none.
    QString Highlighter;

    // For a server document the working copy's path, which differs from LocalFolder +
    // FileName when the server's name had to be made safe; empty for local documents.
    QString WorkingCopy;
    // The local file: the working copy of a server document, or the local document itself.
    QString LocalPath() const
    {
        return WorkingCopy.isEmpty() ? LocalFolder + FileName : WorkingCopy;
    }

    // The key the recently-used list stores: "local@" + local path, or the origin's Url()
    // followed by the remote path.
    QString DocumentKey() const;
    // The tab's hint: where the document lives and which encoding it is edited in.
    QString Hint() const;
    static QString EncodingName(DocumentEncoding encoding);

    // Zoom of an image document in percent (100 when there is no image view).
    int zoom() const;
};
