#pragma once
// TImageZoom: the image view of an image document, with zoom in steps. A left click zooms in
// by 50 percent; with Ctrl held it zooms out by 50 while above 50, by 10 while above 10, and
// not below 10. The cursor shows which way a click goes.

#include <QImage>
#include <QScrollArea>

class QLabel;

class TImageZoom : public QScrollArea
{
    Q_OBJECT
public:
    explicit TImageZoom(QWidget *parent = nullptr);

    // Loads a picture file (JPEG, PNG, BMP, ICO, GIF through Qt's image plugins); false
    // with the view unchanged when it cannot be read.
    bool load(const QString &path);
    QSize pictureSize() const { return m_image.size(); }
    int zoom() const { return m_zoom; }
    void setZoom(int percent);

    // The zoom after a click: in (no Ctrl) or out (Ctrl).
    static int nextZoom(int zoom, bool ctrl);

    // Cursors: zoom in (1) and zoom out (2).
    static QCursor zoomCursor(bool out);
    void showZoomOutCursor(bool out);

signals:
    void zoomChanged(int percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleClick(QMouseEvent *event);
    QLabel *m_label;
    QImage m_image;
    int m_zoom = 100;
};
