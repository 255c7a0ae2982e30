#include "main_window/zone_display.h"

#include "controls/morph_display.h"
#include "limits/zone_look.h"
#include "limits_view/zone_presenter.h"

namespace {

constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}

} // namespace

QWidget *CreateZoneDisplay(QWidget *parent, const QRect &geometry)
{
    auto *display = new MorphDisplay(parent);
    display->setObjectName(QStringLiteral("DD"));
    // Placed before it is built: hidden, it takes the size without a resize event, and its
    // surface, background and segment images are made once, at the size it is shown at.
    if (geometry.isValid())
        display->setGeometry(geometry);
    // Built once for all its properties: property by property, 25 displays cost the
    // start-up some 17 builds each.
    display->changeTogether([display] {
        display->setNumDigits(6);
        display->setNumDigitsExp(0);
        display->setSegmentHeight(12);
        display->setSegmentWidth(4);
        display->setSegmentHeightExp(3);
        display->setSegmentStyle(0); // hexagonal segments
        display->setSegmentFillStyle(2); // shaded in 3D
        applyDisplayColours(display, limits::panelColours());
        display->setBorderColor(rgb(128, 128, 128));
        display->setValue(QStringLiteral("0"));
    });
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
