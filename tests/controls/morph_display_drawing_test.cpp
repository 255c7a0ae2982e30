/*
 * Checks the drawing functions that a segment display is built from: colour gradients, translation
 * of colour references, and the regions of segments and rounded corners. Gradients are compared
 * pixel by pixel with ramps small enough to work out by hand. Regions are compared by their
 * contents or their bounding rectangles, so no widget is needed here.
 */
#include "controls/morph_display_drawing.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace morph;

namespace {

// A gradient pixel (0x00RRGGBB) for the colour reference r, g, b.
quint32 pixel(int r, int g, int b)
{
    // Red lands in bits 16 to 23 and blue in the lowest byte, so pixel(10, 20, 30) is 0x0A141E.
    // Channels must lie within 0 to 255, or they spill into their neighbours.
    return quint32(b) | (quint32(g) << 8) | (quint32(r) << 16);
}

GradientBitmap gradient(int w, int h, quint32 c1, quint32 c2, float angle, bool middleOut)
{
    GradientBitmap bitmap;
    MakeGradient(bitmap, w, h, c1, c2, angle, middleOut);
    return bitmap;
}

} // namespace

TEST(MakeGradient, EqualColoursGiveAUniformPictureAtEveryAngle)
{
    // Three different channel values reveal a swap of red and blue. With equal end colours the
    // result may not depend on the angle, whatever ramp position a pixel maps to.
    const quint32 colour = rgbRef(12, 34, 56);
    for (float angle : { 0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 333.3f, -45.0f }) {
        for (bool middleOut : { false, true }) {
            const GradientBitmap bitmap = gradient(37, 23, colour, colour, angle, middleOut);
            ASSERT_EQ(bitmap.pixels.size(), 37u * 23u);
            for (quint32 p : bitmap.pixels)
                ASSERT_EQ(p, pixel(12, 34, 56)) << "angle " << angle << " middle-out " << middleOut;
        }
    }
}

TEST(MakeGradient, Angle90RunsFromColour1AtTheBottomToColour2AtTheTop)
{
    const quint32 c1 = rgbRef(10, 20, 30);
    const quint32 c2 = rgbRef(200, 100, 50);
    // Thirty rows give 30 ramp entries with 29 steps between the end colours. Entry 1 is (10 + 6,
    // 20 + 2, 30 + 0) in integer division, that is (16, 22, 30).
    const GradientBitmap bitmap = gradient(100, 30, c1, c2, 90.0f, false);
    EXPECT_EQ(bitmap.headerSize, 40);
    EXPECT_EQ(bitmap.width, 100);
    EXPECT_EQ(bitmap.height, 30);
    EXPECT_EQ(bitmap.planes, 1);
    EXPECT_EQ(bitmap.bitCount, 32);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(bitmap.pixelAt(x, 29), pixel(10, 20, 30)) << x;
        EXPECT_EQ(bitmap.pixelAt(x, 0), pixel(200, 100, 50)) << x; // ramp entry 29 of 30
    }
    // One step of the 30-entry ramp per row: entry 1 on the second row from the bottom.
    EXPECT_EQ(bitmap.pixelAt(0, 28), pixel(10 + 190 / 29, 20 + 80 / 29, 30 + 20 / 29));
}

TEST(MakeGradient, Angle0GivesOneColourPerColumnFromColour1AtTheLeft)
{
    // The end colours make the steps whole numbers over 99 steps: 99 / 99 = 1 for red and 198 / 99
    // = 2 for green, so no rounding enters the comparison.
    const GradientBitmap bitmap
        = gradient(100, 30, rgbRef(0, 0, 0), rgbRef(99, 198, 0), 0.0f, false);
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(bitmap.pixelAt(x, y), bitmap.pixelAt(x, 0)) << x << "," << y;
        // 100 ramp entries: column x holds entry x.
        EXPECT_EQ(bitmap.pixelAt(x, 0), pixel(x, 2 * x, 0)) << x;
    }
}

TEST(MakeGradient, Angles180And270RunTheOtherWay)
{
    const quint32 c1 = rgbRef(0, 0, 0);
    const quint32 c2 = rgbRef(0, 0, 250);
    const GradientBitmap right = gradient(50, 10, c1, c2, 180.0f, false);
    EXPECT_EQ(right.pixelAt(49, 5), pixel(0, 0, 0));
    EXPECT_EQ(right.pixelAt(0, 5), pixel(0, 0, 250));
    const GradientBitmap top = gradient(10, 50, c1, c2, 270.0f, false);
    EXPECT_EQ(top.pixelAt(5, 0), pixel(0, 0, 0));
    EXPECT_EQ(top.pixelAt(5, 49), pixel(0, 0, 250));
}

TEST(MakeGradient, MiddleOutReordersTheRampEvenEntriesUpOddEntriesDown)
{
    struct Case
    {
        int length;
        // Expected blue values from the bottom row up. For length 5 the plain ramp is 0, 10, 20,
        // 30, 40; the even entries 0, 2, 4 come first, then the odd ones backwards, 3 and 1.
        std::vector<int> blueFromBottom;
    };
    // A 1-pixel-wide picture at angle 90 has one ramp entry per row; blue steps by 10.
    for (const Case &c : { Case { 4, { 0, 20, 30, 10 } }, Case { 5, { 0, 20, 40, 30, 10 } } }) {
        const GradientBitmap bitmap = gradient(
            1, c.length, rgbRef(0, 0, 0), rgbRef(0, 0, 10 * (c.length - 1)), 90.0f, true);
        for (int row = 0; row < c.length; ++row)
            EXPECT_EQ(bitmap.pixelAt(0, c.length - 1 - row), pixel(0, 0, c.blueFromBottom[row]))
                << "L=" << c.length << " row " << row;
    }
}

TEST(MakeGradient, SingleStepHoldsTheSumOfTheHalvedChannels)
{
    const GradientBitmap bitmap
        = gradient(1, 1, rgbRef(255, 3, 101), rgbRef(1, 5, 0), 90.0f, false);
    // Each colour is halved in integers before the sum: green is 3 / 2 + 5 / 2 = 1 + 2 = 3, not 8
    // / 2 = 4.
    EXPECT_EQ(bitmap.pixelAt(0, 0), pixel(127 + 0, 1 + 2, 50 + 0));
}

TEST(MakeGradient, EmptySizeLeavesTheBitmapAsItWas)
{
    GradientBitmap bitmap = gradient(3, 2, rgbRef(1, 2, 3), rgbRef(1, 2, 3), 0.0f, false);
    // This has to be a copy, because the calls below are given the same bitmap.
    const std::vector<quint32> before = bitmap.pixels;
    MakeGradient(bitmap, 0, 5, rgbRef(9, 9, 9), rgbRef(9, 9, 9), 0.0f, false);
    MakeGradient(bitmap, 5, -1, rgbRef(9, 9, 9), rgbRef(9, 9, 9), 0.0f, false);
    EXPECT_EQ(bitmap.pixels, before);
    EXPECT_EQ(bitmap.width, 3);
}

TEST(TranslateColor, PlainReferencesPassAndSystemColoursComeFromThePalette)
{
    EXPECT_EQ(TranslateColor(rgbRef(1, 2, 3)), rgbRef(1, 2, 3));
    const QPalette palette = QGuiApplication::palette();
    const QColor face = palette.color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(TranslateColor(ButtonFaceColor), rgbRef(face.red(), face.green(), face.blue()));
    const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
    EXPECT_EQ(TranslateColor(ButtonTextColor), rgbRef(text.red(), text.green(), text.blue()));
    // Grey text comes from the Disabled group, whereas the two button colours above come from the
    // Active one.
    const QColor grey = palette.color(QPalette::Disabled, QPalette::WindowText);
    EXPECT_EQ(TranslateColor(GrayTextColor), rgbRef(grey.red(), grey.green(), grey.blue()));
    EXPECT_EQ(TranslateColor(systemColor(25)), UntranslatableColor);
    EXPECT_EQ(TranslateColor(systemColor(4000)), UntranslatableColor);
}

TEST(RoundedRegion, NoCornersIsThePlainRectangle)
{
    EXPECT_EQ(RoundedRegion(0, 0, 40, 20, 0, 0, 0, 0), QRegion(0, 0, 40, 20));
}

TEST(RoundedRegion, ACornerOf5CutsAQuarterEllipse)
{
    // The pixels cut ('#') are those of the 5 x 5 corner square whose centres lie outside
    // the circle of radius 5 around (5, 5); nothing else of the 40 x 20 rectangle is cut.
    const char *const corner[] = { "###..", "#....", "#....", ".....", "....." };
    // Pixel (2, 0) has its centre at (2.5, 0.5), whose squared distance from (5, 5) is 6.25 +
    // 20.25 = 26.5, more than 25, so it is cut; (3, 0) gives 22.5 and stays.
    const QRegion region = RoundedRegion(0, 0, 40, 20, 5, 0, 0, 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool cut = x < 5 && y < 5 && corner[y][x] == '#';
            EXPECT_EQ(region.contains(QPoint(x, y)), !cut) << x << "," << y;
        }
    }
}

TEST(Shapes, HexagonIsAtLeast4PixelsThickAndEven)
{
    struct Case
    {
        int width, thickness;
    };
    // An odd thickness goes down to the next even number, 5 to 4, and anything below 4 is raised
    // to 4, as 3 and 1 show.
    for (const Case c : { Case { 3, 4 }, Case { 5, 4 }, Case { 6, 6 }, Case { 1, 4 } }) {
        EXPECT_EQ(hexagonRegion(c.width, 20).boundingRect().width(), c.thickness)
            << "W=" << c.width;
        EXPECT_EQ(hexagonRegion(20, c.width).boundingRect().height(), c.thickness)
            << "W=" << c.width;
    }
}

TEST(Shapes, TrapezoidsNarrowWhenShorterThanTwiceTheirThickness)
{
    struct Case
    {
        int width, thickness;
    };
    for (const Case c : { Case { 5, 4 }, Case { 3, 3 } }) {
        // At length 8 a width of 5 is too much, as 2 * 5 = 10 exceeds 8, and the thickness falls
        // to 8 / 2 = 4; a width of 3 needs 6 and stays.
        const int h = 8;
        EXPECT_EQ(trapezoidRegion(h, c.width, 1, 1).boundingRect().height(), c.thickness)
            << "top W=" << c.width;
        EXPECT_EQ(trapezoidRegion(c.width, h, -1, -1).boundingRect().width(), c.thickness)
            << "right W=" << c.width;
        EXPECT_EQ(trapezoidRegion(h, c.width, -1, -1).boundingRect().height(), c.thickness)
            << "bottom W=" << c.width;
        EXPECT_EQ(trapezoidRegion(c.width, h, 1, 1).boundingRect().width(), c.thickness)
            << "left W=" << c.width;
    }
    // The top trapezoid is wide at its top edge, the bottom one at its bottom edge.
    const QRegion top = trapezoidRegion(12, 3, 1, 1);
    EXPECT_TRUE(top.contains(QPoint(0, 0)));
    EXPECT_FALSE(top.contains(QPoint(0, 2)));
    const QRegion bottom = trapezoidRegion(12, 3, -1, -1);
    EXPECT_FALSE(bottom.contains(QPoint(0, 0)));
    EXPECT_TRUE(bottom.contains(QPoint(0, 2)));
}

TEST(Shapes, RectanglesExcludeTheirRightAndBottomEdgesAndSizeOneIsEmpty)
{
    EXPECT_EQ(rectangleRegion(3, 8), QRegion(0, 0, 2, 7));
    EXPECT_TRUE(rectangleRegion(1, 8).isEmpty());
    EXPECT_TRUE(rectangleRegion(8, 1).isEmpty());
}

TEST(CellSize, FollowsTheSegmentStyle)
{
    // Style 2 gives 8 + 3 = 11 pixels of width and style 0 gives 12 + 4 = 16, while style 1 comes
    // out 2 narrower at 14. Style 7 has no shape and gives an empty size.
    EXPECT_EQ(cellSize(2, 8, 3, 0), QSize(11, 21));
    EXPECT_EQ(cellSize(0, 12, 4, 0), QSize(16, 28));
    EXPECT_EQ(cellSize(1, 12, 4, 1), QSize(14, 28));
    EXPECT_EQ(cellSize(7, 12, 4, 1), QSize(0, 0));
}
