#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

// The site-plan picture. It reports the pointer passing over the bare picture
// and takes the drop of a dragged marker; the drop point goes out in twips
// inside the picture. The picture is kept as read and painted at the top left:
// a QPixmap would hold a 24-bit site plan at 32 bits again.
class SitemapView : public QWidget
{
public:
    // What a marker drag carries; other drags are refused.
    static const QString kMarkerMimeType;

    explicit SitemapView(QWidget *parent = nullptr);

    void setPicture(QImage picture);
    const QImage &picture() const { return m_picture; }
    // Lets go of the picture: nothing is shown until the next one.
    void clear();

    QSize sizeHint() const override;

    std::function<void()> onMouseMove;
    std::function<void(float X, float Y)> onDrop;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QImage m_picture;
};
