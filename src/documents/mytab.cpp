/*
 * Builds the strings a document tab shows and stores: the recently-used key, the hint with the
 * encoding's name, and the image zoom.
 */
#include "documents/mytab.h"

#include "documents/imageview.h"
#include "ftp/remotepath.h"

TMyTab::TMyTab(QWidget *parent)
    : QWidget(parent)
{}

TMyTab::~TMyTab() = default;

QString TMyTab::DocumentKey() const
{
    if (FromServer)
        return Origin.Url() + AddSlash(RemoteFolder) + FileName;
    return QStringLiteral("local@") + LocalPath();
}

QString TMyTab::Hint() const
{
    QString where = FromServer
                        ? Origin.Url() + RemotePath::displayText(AddSlash(RemoteFolder) + FileName)
                        : FileName;
    // Only text documents read from a file name their encoding.
    if (!IsImage && HasFile)
        where += u'\n' + EncodingName(Encoding);
    return where;
}

QString TMyTab::EncodingName(DocumentEncoding encoding)
{
    switch (encoding) {
    case DocumentEncoding::Utf8:
        return tr("UTF-8");
    case DocumentEncoding::Utf8Bom:
        return tr("UTF-8 with byte-order mark");
    case DocumentEncoding::Latin1:
        return tr("Latin-1 (not UTF-8: every byte kept as read)");
    }
    // Returns an empty string for a value outside the three named ones.
    return QString();
}

int TMyTab::zoom() const
{
    return ImageView ? ImageView->zoom() : 100;
}
