#include "limits_view/zone_presenter.h"

#include "controls/controls_accessibility.h"
#include "controls/morph_display.h"

#include <QFontMetrics>
#include <QLabel>

QColor colourOf(quint32 reference)
{
    return QColor(
        int(reference & 0xFF), int((reference >> 8) & 0xFF), int((reference >> 16) & 0xFF));
}

void applyDisplayColours(QWidget *widget, const limits::DisplayColours &c)
{
    auto *display = static_cast<MorphDisplay *>(widget);
    const limits::DisplayColours now { display->segmentLitColor(), display->segmentLitColorNeg(),
        display->burnInColor(), display->burnInColorNeg(), display->backColor1(),
        display->seg3DColor1(), display->seg3DColor2() };
    if (now == c && display->backColor2() == c.back)
        return; // a change of colours costs the display a build and a redraw
    display->changeTogether([display, &c] {
        display->setSegmentLitColor(c.lit);
        display->setSegmentLitColorNeg(c.litNeg);
        display->setBurnInColor(c.burnIn);
        display->setBurnInColorNeg(c.burnInNeg);
        display->setBackColor1(c.back);
        display->setBackColor2(c.back);
        display->setSeg3DColor1(c.seg3D1);
        display->setSeg3DColor2(c.seg3D2);
    });
}

namespace {

// The caption's text within its box: name and state on one line, the font a pixel
// smaller at a time down to 11; else on two lines (name above state) in a font that
// lets both lines fit; else the name shortened with "...". The state is never cut.
void fitCaption(QLabel *caption, const limits::ZoneLook &look, const QFont &captionFont)
{
    const int width = std::max(0, caption->width() - 4);
    const int height = caption->height();
    QFont font = captionFont;
    const QString separator = QStringLiteral("  ");
    if (look.state.isEmpty()) {
        caption->setFont(font);
        caption->setText(look.name);
        return;
    }
    const QString oneLine = look.name + separator + look.state;
    for (int size = captionFont.pixelSize(); size >= 11; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(oneLine) <= width) {
            caption->setFont(font);
            caption->setText(oneLine);
            return;
        }
    }
    for (int size = 11; size >= 8; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (2 * metrics.height() > height + 4)
            continue;
        if (metrics.horizontalAdvance(look.state) > width)
            continue;
        caption->setFont(font);
        caption->setText(
            metrics.elidedText(look.name, Qt::ElideRight, width) + QLatin1Char('\n') + look.state);
        return;
    }
    const QFontMetrics metrics(font);
    const int room = width - metrics.horizontalAdvance(separator + look.state);
    caption->setFont(font);
    caption->setText(
        metrics.elidedText(look.name, Qt::ElideRight, std::max(0, room)) + separator + look.state);
}

} // namespace

void presentZone(QLabel *caption, QWidget *display, const limits::ZoneLook &look,
    const QFont &captionFont, const QColor &captionColour)
{
    if (caption) {
        fitCaption(caption, look, captionFont);
        QPalette palette = caption->palette();
        palette.setColor(
            QPalette::WindowText, look.coloured ? colourOf(look.captionText) : captionColour);
        caption->setAutoFillBackground(look.coloured);
        if (look.coloured)
            palette.setColor(QPalette::Window, colourOf(look.captionBack));
        caption->setPalette(palette);
        caption->setAccessibleName(look.name);
        // A name shortened to leave room for the state is read whole in the tooltip.
        caption->setToolTip(
            look.state.isEmpty() ? QString() : look.name + QStringLiteral("  ") + look.state);
        caption->setAccessibleDescription(look.description);
    }
    if (display) {
        applyDisplayColours(display, look.display);
        display->setAccessibleName(look.name);
        if (display->accessibleDescription() != look.description) {
            display->setAccessibleDescription(look.description);
            announceDescriptionChange(display);
        }
    }
}
