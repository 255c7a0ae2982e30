#include "main_window/sitemap_view.h"

#include "main_window/screen_layout.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

const QString SitemapView::kMarkerMimeType = QStringLiteral("application/x-siteplan-marker");

SitemapView::SitemapView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAcceptDrops(true);
}

void SitemapView::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    updateGeometry();
    update();
}

void SitemapView::clear()
{
    setPicture(QImage());
}

QSize SitemapView::sizeHint() const
{
    return m_picture.isNull() ? QSize(0, 0) : m_picture.size();
}

void SitemapView::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull())
        return;
    // Only what is exposed is drawn: a marker moved over the plan repaints a few
    // pixels, not the whole picture.
    const QRect exposed = event->rect() & m_picture.rect();
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), m_picture, exposed);
}

void SitemapView::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove();
    QWidget::mouseMoveEvent(event);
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
