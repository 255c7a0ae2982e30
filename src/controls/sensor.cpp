#include "controls/sensor.h"

#include "controls/controls_accessibility.h"
#include "controls/font_families.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace {

constexpr int kTwipsPerPixel = 15;

// 435 x 455 twips; the plate's last third of a pixel is dropped.
constexpr QRect kPlate(0, 0, 29, 30);

QFont fieldFont()
{
    // Arial 6.75 pt at 96 dots per inch is 9 pixels. A pixel size keeps the text
    // in proportion to the fields, which are sized in pixels too, on screens
    // whatever their logical resolution. Where Arial is missing its metric twin
    // takes its place (arialFamilies), so that counts fit the fields the same way.
    QFont font;
    font.setFamilies(arialFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(9);
    font.setWeight(QFont::Normal);
    // Smoothing blurs digits this small into the field colour; crisp pixels read better.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

Sensor::Sensor(QWidget *parent)
    : QWidget(parent)
{
    installControlsAccessibility();
    setMouseTracking(true);
    setAcceptDrops(true);
    setFont(fieldFont());
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(450 / kTwipsPerPixel, 450 / kTwipsPerPixel);
}

QRect Sensor::channel1Rect()
{
    return QRect(1, 2, 27, 12);
}
QRect Sensor::channel2Rect()
{
    return QRect(1, 16, 27, 12);
}

QSize Sensor::sizeHint() const
{
    return QSize(450 / kTwipsPerPixel, 450 / kTwipsPerPixel);
}

void Sensor::setValue1(QString value)
{
    m_value1 = std::move(value);
    update();
    announceValueChange(this, sensorValueText(*this));
}

void Sensor::setValue2(QString value)
{
    m_value2 = std::move(value);
    update();
    announceValueChange(this, sensorValueText(*this));
}

void Sensor::setBackColor1(quint32 color)
{
    m_backColor1 = color;
    update();
    announceDescriptionChange(this);
}

void Sensor::setBackColor2(quint32 color)
{
    m_backColor2 = color;
    update();
    announceDescriptionChange(this);
}

void Sensor::setForeColor1(quint32 color)
{
    m_foreColor1 = color;
    update();
}

void Sensor::setForeColor2(quint32 color)
{
    m_foreColor2 = color;
    update();
}

void Sensor::SetType(const std::uint8_t &Nr)
{
    const int heightTwips = Nr == 1 ? 240 : 510;
    resize(width(), heightTwips / kTwipsPerPixel);
    // One channel or two: what the marker shows to assistive tools changes too.
    announceValueChange(this, sensorValueText(*this));
    announceDescriptionChange(this);
}

void Sensor::setDragArmed(bool armed)
{
    m_dragArmed = armed;
    if (armed)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

bool Sensor::channel2Visible() const
{
    return height() > channel2Rect().top();
}

int Sensor::fieldAt(const QPoint &pos) const
{
    if (channel1Rect().contains(pos) && height() > channel1Rect().top())
        return 1;
    if (channel2Rect().contains(pos) && channel2Visible())
        return 2;
    return 0;
}

QString Sensor::toolTipAt(const QPoint &pos) const
{
    switch (fieldAt(pos)) {
    case 1:
        return QStringLiteral("Sensor A");
    case 2:
        return QStringLiteral("Sensor B");
    default:
        return toolTip();
    }
}

QColor Sensor::toColor(quint32 colorRef, const QPalette &palette)
{
    if (colorRef & 0x80000000u) {
        // The system colours a marker or its holder may name; the rest fall
        // back to the window text colour.
        switch (colorRef & 0xFFu) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::WindowText);
        case 15:
            return palette.color(QPalette::Button);
        case 16:
            return palette.color(QPalette::Mid);
        case 17:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return palette.color(QPalette::ButtonText);
        case 20:
            return palette.color(QPalette::Light);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(
        int(colorRef & 0xFFu), int((colorRef >> 8) & 0xFFu), int((colorRef >> 16) & 0xFFu));
}

void Sensor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(kPlate, toColor(kPlateColor, palette()));

    const auto paintField
        = [&](const QRect &rect, quint32 back, quint32 fore, const QString &text) {
              painter.fillRect(rect, toColor(back, palette()));
              painter.setPen(toColor(fore, palette()));
              painter.save();
              painter.setClipRect(rect);
              painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
              painter.restore();
          };
    paintField(channel1Rect(), m_backColor1, m_foreColor1, m_value1);
    if (channel2Visible())
        paintField(channel2Rect(), m_backColor2, m_foreColor2, m_value2);
}

void Sensor::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int field = fieldAt(pos);
    if (field == 0)
        return;
    const QRect rect = field == 1 ? channel1Rect() : channel2Rect();
    const float x = float((pos.x() - rect.left()) * kTwipsPerPixel);
    const float y = float((pos.y() - rect.top()) * kTwipsPerPixel);
    const int buttons = int(event->buttons().toInt()) & 7; // left 1, right 2, middle 4
    const int shift = int(event->modifiers().toInt() >> 25) & 7; // shift 1, ctrl 2, alt 4
    if (field == 1)
        Q_EMIT MouseMove1(buttons, shift, x, y);
    else
        Q_EMIT MouseMove2(buttons, shift, x, y);
}

void Sensor::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_pressedField = fieldAt(pos);
    if (m_dragArmed && event->button() == Qt::LeftButton) {
        m_pressedField = 0;
        Q_EMIT DragRequested(pos);
    }
}

void Sensor::mouseReleaseEvent(QMouseEvent *event)
{
    const int field = fieldAt(event->position().toPoint());
    if (field != 0 && field == m_pressedField)
        Q_EMIT MouseClick();
    m_pressedField = 0;
}

void Sensor::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering must be accepted for the moves over the marker to be reported.
    event->acceptProposedAction();
    const QPoint pos = event->position().toPoint();
    Q_EMIT DragOver(float(pos.x() * kTwipsPerPixel), float(pos.y() * kTwipsPerPixel));
}

void Sensor::dragMoveEvent(QDragMoveEvent *event)
{
    // Reported but refused: only the bare picture takes a drop, and the pointer says so.
    event->ignore();
    const QPoint pos = event->position().toPoint();
    Q_EMIT DragOver(float(pos.x() * kTwipsPerPixel), float(pos.y() * kTwipsPerPixel));
}

bool Sensor::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            // A tooltip takes markup for rich text; the unit's name is shown as written.
            QToolTip::showText(
                help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap), this);
        return true;
    }
    return QWidget::event(event);
}
