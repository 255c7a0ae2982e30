/*
 * Pins the main window's geometry to worked numbers, without opening a window. ComputeLayout turns
 * a picture size, a zone count and a label length into rectangles in twips, and twipsToPixels
 * scales those for the screen. DropPosition turns a drop point and the grabbed offset into a new
 * position, or into nothing when the result is out of range.
 */
#include "main_window/screen_layout.h"

#include <gtest/gtest.h>

namespace {

// The expected numbers follow a few rules. Up to a picture width of 8000 the window is 8000 wide,
// above that W + 550. A row holds W / 2300 zones, halves rounded to even and at least one: 5750
// gives 2.5, so 2, and 8050 gives 3.5, so 4. Rows are rounded up and add 1200 each to the height,
// so 5 zones at 3 per row need 2 rows, or 2400.
TEST(ScreenLayout, WindowAndZoneRows)
{
    const struct
    {
        int W, H, zones;
        int windowWidth, windowHeight, perRow, rows, zonesHeight;
    } cases[] = {
        { 8000, 4000, 0, 8000, 5850, 0, 0, 0 }, { 8001, 4000, 0, 8551, 5850, 0, 0, 0 },
        { 12000, 6000, 25, 12550, 6000 + 1850 + 6000, 5, 5, 6000 },
        { 7000, 3000, 2, 8000, 3000 + 1850 + 1200, 3, 1, 1200 },
        { 7000, 3000, 5, 8000, 3000 + 1850 + 2400, 3, 2, 2400 },
        { 5750, 3000, 3, 8000, 3000 + 1850 + 2400, 2, 2, 2400 }, // 2.5 per row -> 2
        { 8050, 3000, 4, 8600, 3000 + 1850 + 1200, 4, 1, 1200 }, // 3.5 per row -> 4
        { 1000, 900, 3, 8000, 900 + 1850 + 3600, 1, 3, 3600 }, // narrow: one per row
    };
    for (const auto &c : cases) {
        const ScreenLayout l = ComputeLayout(c.W, c.H, c.zones, 4);
        EXPECT_EQ(l.windowWidth, c.windowWidth) << c.W << " " << c.zones;
        EXPECT_EQ(l.windowHeight, c.windowHeight) << c.W << " " << c.zones;
        EXPECT_EQ(l.perRow, c.perRow) << c.W << " " << c.zones;
        EXPECT_EQ(l.rows, c.rows) << c.W << " " << c.zones;
        EXPECT_EQ(l.fraZones.height(), c.zonesHeight) << c.W << " " << c.zones;
        EXPECT_EQ(l.zonesVisible, c.zones > 0);
        EXPECT_EQ(int(l.zoneDisplays.size()), c.zones);
    }
}

TEST(ScreenLayout, PanelsButtonsAndLabelsAroundThePicture)
{
    const ScreenLayout l = ComputeLayout(9000, 6000, 0, 7);
    EXPECT_EQ(l.frame1, QRect(90, 135, 9220, 6300));
    EXPECT_EQ(l.sitemap, QRect(90, 180, 9000, 6000));
    EXPECT_EQ(l.fraZones, QRect(90, 6485, 9220, 0));
    // No zones: the buttons stand 100 below the site-plan panel.
    EXPECT_EQ(l.cmdClose, QRect(9550 - 1800, 6535, 1545, 420));
    EXPECT_EQ(l.cmdRefresh, QRect(90, 6535, 1680, 420));
    EXPECT_EQ(l.lblFirmware, QRect(1870, 6635, 825, 225));
    EXPECT_EQ(l.txtFirmware, QRect(2795, 6585, 1155, 315));
    // The status line after the firmware field (not at 7750 - 4100, under it) to
    // 100 before Close, two lines high.
    EXPECT_EQ(l.lblStatus, QRect(2795 + 1155 + 100, 6585, 7650 - 4050, 370));
    // The logo in the picture's top-right corner, the update stamp just left of it.
    EXPECT_EQ(l.logo, QRect(90 + 9000 - 1550, 190, 1500, 315));
    EXPECT_EQ(l.lblUpdate, QRect(7540 - 3495 - 50, 210, 3495, 195));
    EXPECT_EQ(l.lblNaam, QRect(115, 190, 7 * 150, 375));
    EXPECT_EQ(l.lblinfo, QRect(9000 - 5940, 6000 + 25, 6000, 195));
}

// The status line normally starts 4100 left of Close and is 4000 wide. In the narrow window Close
// starts at 6200, so that start would be 2100, under the firmware field that ends at 3950; the
// line then starts at 4050 and shrinks to 2050.
TEST(ScreenLayout, StatusLineKeepsClearOfFirmwareAndClose)
{
    const ScreenLayout wide = ComputeLayout(12000, 3000, 0, 0); // room to its left
    EXPECT_EQ(wide.lblStatus, QRect(12550 - 1800 - 4100, 3535 + 50, 4000, 370));
    const ScreenLayout narrow = ComputeLayout(6000, 3000, 0, 0); // window 8000 wide
    EXPECT_EQ(
        narrow.lblStatus.left(), narrow.txtFirmware.left() + narrow.txtFirmware.width() + 100);
    // Left plus width is used because QRect::right() is one less than that sum.
    EXPECT_EQ(narrow.lblStatus.left() + narrow.lblStatus.width(), narrow.cmdClose.left() - 100);
}

// Zones stand 2100 apart across and 1200 down, measured inside the zone panel: the panel itself
// starts at 3485, yet the first caption is at 150. With 3 per row, index 4 falls in the second
// row, second column: 60 + 2100 and 150 + 1200.
TEST(ScreenLayout, ZonesFillRowsLeftToRight)
{
    const ScreenLayout l = ComputeLayout(7000, 3000, 5, 0);
    ASSERT_EQ(l.zoneCaptions.size(), 5u);
    const QPoint expected[]
        = { { 60, 150 }, { 2160, 150 }, { 4260, 150 }, { 60, 1350 }, { 2160, 1350 } };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l.zoneCaptions[i], QRect(expected[i], QSize(2040, 340))) << i;
        EXPECT_EQ(l.zoneDisplays[i], QRect(expected[i] + QPoint(0, 400), QSize(2050, 555))) << i;
    }
    EXPECT_EQ(l.fraZones.top(), 135 + 3300 + 50);
    EXPECT_EQ(l.cmdClose.top(), 135 + 3300 + 2400 + 100);
}

// The last caption starts at 50460, beyond the 32767 that a signed 16-bit value can hold.
TEST(ScreenLayout, VeryWidePictureKeepsCountingPastSixteenBits)
{
    const ScreenLayout l = ComputeLayout(60000, 3000, 25, 0); // 26 per row
    EXPECT_EQ(l.rows, 1);
    EXPECT_EQ(l.zoneCaptions.back().left(), 60 + 24 * 2100);
}

// The result is the drop point less the grabbed offset, plus 90 across and 175 down: 1000 - 100 +
// 90 = 990 and 600 - 50 + 175 = 725.
TEST(DropPosition, GrabbedPointLandsUnderTheDropPoint)
{
    const auto p = DropPosition(1000, 600, 100, 50);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->left, 990);
    EXPECT_EQ(p->top, 725);
}

// Offsets of 90 and 175 cancel the added margins, so the drop point itself is what gets rounded
// and range-checked.
TEST(DropPosition, RoundsHalvesToEvenAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(DropPosition(0.5f, 0.5f, 90, 175)->left, 0);
    EXPECT_EQ(DropPosition(1.5f, 2.5f, 90, 175)->left, 2);
    EXPECT_EQ(DropPosition(1.5f, 2.5f, 90, 175)->top, 2);
    EXPECT_EQ(DropPosition(32767, 0, 90, 175)->left, 32767);
    EXPECT_FALSE(DropPosition(32768, 0, 90, 175).has_value());
    EXPECT_FALSE(DropPosition(0, -40000, 90, 175).has_value());
    EXPECT_EQ(DropPosition(0, 0, 32767, 175)->left, -32677);
}

TEST(Twips, FifteenToAPixel)
{
    EXPECT_EQ(twipsToPixels(QRect(90, 135, 1500, 315)), QRect(6, 9, 100, 21));
    EXPECT_EQ(twipsToPixels(2050), 137); // 136.67
}

} // namespace
