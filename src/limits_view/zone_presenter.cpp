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
        return; // each colour costs the display a redraw
    display->setSegmentLitColor(c.lit);
    display->setSegmentLitColorNeg(c.litNeg);
    display->setBurnInColor(c.burnIn);
    display->setBurnInColorNeg(c.burnInNeg);
    display->setBackColor1(c.back);
    display->setBackColor2(c.back);
    display->setSeg3DColor1(c.seg3D1);
    display->setSeg3DColor2(c.seg3D2);
}

namespace {

// The caption's text within its width: the font a pixel smaller at a time down to 9,
// then the name shortened with "...". The state is never cut.
void fitCaption(QLabel *caption, const limits::ZoneLook &look, const QFont &captionFont)
{
    const int width = std::max(0, caption->width() - 4);
    QFont font = captionFont;
    const QString separator = QStringLiteral("  ");
    const QString whole = look.state.isEmpty() ? look.name : look.name + separator + look.state;
    if (!look.state.isEmpty()) {
        for (int size = captionFont.pixelSize(); size > 9; --size) {
            if (QFontMetrics(font).horizontalAdvance(whole) <= width)
                break;
            font.setPixelSize(size - 1);
        }
    }
    caption->setFont(font);
    if (look.state.isEmpty()) {
        caption->setText(look.name);
        return;
    }
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(whole) <= width) {
        caption->setText(whole);
        return;
    }
    const int room = width - metrics.horizontalAdvance(separator + look.state);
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
