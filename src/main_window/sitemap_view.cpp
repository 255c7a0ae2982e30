#include "main_window/sitemap_view.h"

#include "main_window/screen_layout.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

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
    if (m_picture.format() != QImage::Format_RGB888) {
        painter.drawImage(exposed.topLeft(), m_picture, exposed);
        return;
    }
    // The painter blends a 24-bit picture pixel by pixel through a generic path (some
    // 20 instructions a pixel, a 1920 x 1080 plan some 40 M). Converted a strip at a
    // time, each row is one vectorised pass and the strip is copied onto the window
    // as it is: the same pixels for a tenth of the work, and no 32-bit copy of the
    // whole plan is ever held.
    constexpr int kStripPixels = 32768;
    const int stripRows = std::max(1, kStripPixels / exposed.width());
    for (int top = exposed.top(); top <= exposed.bottom(); top += stripRows) {
        const int rows = std::min(stripRows, exposed.bottom() + 1 - top);
        const QImage strip(m_picture.constScanLine(top) + exposed.left() * 3, exposed.width(),
            rows, m_picture.bytesPerLine(), QImage::Format_RGB888);
        painter.drawImage(QPoint(exposed.left(), top), strip.convertToFormat(QImage::Format_RGB32));
    }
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
