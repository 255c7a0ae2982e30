#pragma once

#include <QLabel>
#include <QString>
#include <functional>

// The site-plan picture. It reports the pointer passing over the bare picture
// and takes the drop of a dragged marker; the drop point goes out in twips
// inside the picture.
class SitemapView : public QLabel
{
public:
    // What a marker drag carries; other drags are refused.
    static const QString kMarkerMimeType;

    explicit SitemapView(QWidget *parent = nullptr);

    std::function<void()> onMouseMove;
    std::function<void(float X, float Y)> onDrop;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
