#include "main_window/sitemap_view.h"

#include "main_window/screen_layout.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

const QString SitemapView::kMarkerMimeType = QStringLiteral("application/x-siteplan-marker");

SitemapView::SitemapView(QWidget *parent)
    : QLabel(parent)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SitemapView::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove();
    QLabel::mouseMoveEvent(event);
}

void SitemapView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(kMarkerMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SitemapView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(kMarkerMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SitemapView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(kMarkerMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPointF pos = event->position();
    if (onDrop)
        onDrop(float(pos.x() * kTwipsPerPixel), float(pos.y() * kTwipsPerPixel));
}
