#include "main_window/zone_display.h"

#include "controls/morph_display.h"

namespace {

constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}
constexpr quint32 kSystemButtonFace = 0x8000000F;

} // namespace

QWidget *CreateZoneDisplay(QWidget *parent)
{
    auto *display = new MorphDisplay(parent);
    display->setObjectName(QStringLiteral("DD"));
    display->setNumDigits(6);
    display->setNumDigitsExp(0);
    display->setSegmentHeight(12);
    display->setSegmentWidth(4);
    display->setSegmentHeightExp(3);
    display->setSegmentStyle(0); // hexagonal segments
    display->setSegmentFillStyle(2); // shaded in 3D
    display->setSegmentLitColor(rgb(0, 192, 0));
    display->setSegmentLitColorNeg(rgb(255, 0, 0));
    display->setBurnInColor(rgb(0, 64, 0));
    display->setBurnInColorNeg(rgb(64, 0, 0));
    display->setBackColor1(kSystemButtonFace);
    display->setBackColor2(kSystemButtonFace);
    display->setSeg3DColor1(kSystemButtonFace);
    display->setSeg3DColor2(rgb(0, 128, 0));
    display->setBorderColor(rgb(128, 128, 128));
    display->setValue(QStringLiteral("0"));
    return display;
}

void SetZoneDisplayValue(QWidget *display, const QString &value)
{
    static_cast<MorphDisplay *>(display)->setValue(value);
}

QString ZoneDisplayValue(const QWidget *display)
{
    return static_cast<const MorphDisplay *>(display)->value();
}
