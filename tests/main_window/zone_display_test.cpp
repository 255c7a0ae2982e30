#include "main_window/zone_display.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A display given its place when made is built at that size only; it must look exactly
// like one made at the default size and placed afterwards, as the window once did.
TEST(ZoneDisplay, PlacedWhenMadeLooksAsPlacedAfterwards)
{
    struct Case
    {
        QRect place;
        QString value;
    };
    const Case cases[] = {
        { QRect(12, 40, 137, 37), QStringLiteral("0") }, // the zone panel's size
        { QRect(0, 0, 90, 24), QStringLiteral("-42") }, // smaller than the default
        { QRect(5, 5, 480, 60), QStringLiteral("123456") }, // larger than the default
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        QWidget parent;
        parent.resize(600, 120);
        QWidget *placed = CreateZoneDisplay(&parent, c.place);
        EXPECT_EQ(placed->geometry(), c.place);
        QWidget *later = CreateZoneDisplay(&parent);
        later->setGeometry(c.place);
        parent.show();
        SetZoneDisplayValue(placed, c.value);
        SetZoneDisplayValue(later, c.value);
        EXPECT_EQ(ZoneDisplayValue(placed), c.value);
        EXPECT_EQ(placed->grab().toImage(), later->grab().toImage());
    }
}

// Without a place it keeps a new display's own size, as a caller that places it later
// expects.
TEST(ZoneDisplay, WithoutPlaceKeepsTheDefaultSize)
{
    const std::unique_ptr<QWidget> display(CreateZoneDisplay(nullptr));
    EXPECT_EQ(display->size(), QSize(403, 31));
}

} // namespace
