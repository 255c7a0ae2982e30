/*
 * Checks a segment display control by setting its properties and reading single pixels, or the
 * whole picture, back from its surface image. Repainting is made visible by covering the surface
 * with magenta first: whatever is still magenta after a change was not painted. Traces of earlier
 * values are found by comparing a display that went through several values with a fresh one that
 * got just the last. Further tests send the properties through a PropertyBag and back, and check
 * that displays sharing backgrounds and segment shapes do not disturb each other.
 */
#include "controls/morph_display.h"
#include "platform/failure.h"
#include "platform/property_bag.h"
#include "support/test_support.h"

#include <QPainter>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using morph::rgbRef;

namespace {

const QColor Cyan(0, 255, 255); // default lit colour
const QColor BurnIn(0, 80, 80); // default burn-in colour
const QColor Black(0, 0, 0);
// The marker colour of scribble(). It works as long as no display under test paints magenta
// itself, so keep it out of the configurations below.
const QColor Magenta(255, 0, 255);

} // namespace

// googletest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QColor. That is Qt's own namespace where Qt is built with one and the global one otherwise,
// which is why the unnamed namespace is closed before this and opened again after it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
QT_END_NAMESPACE

namespace {

// Reads the image the control paints into, so the control need not be shown. The position must lie
// inside the surface: QImage::pixelColor gives an invalid colour outside it, and that also differs
// from Magenta.
QColor at(const MorphDisplay &display, int x, int y)
{
    return display.surface().pixelColor(x, y);
}

// A control with the defaults of a new one, built and drawn.
std::unique_ptr<MorphDisplay> defaultDisplay()
{
    // Nothing shows this widget, so the build that a first show would bring about is asked for
    // here.
    auto display = std::make_unique<MorphDisplay>();
    display->Rebuild();
    display->Redraw();
    return display;
}

// A control configured as the main window configures a zone display.
void configureZoneDisplay(MorphDisplay *display)
{
    // There are 15 twips to a pixel: 2050 / 15 is 136.67 and becomes 137, and 555 / 15 is exactly
    // 37.
    display->setSizeTwips(2050, 555);
    display->setNumDigits(6);
    // Without exponent cells the display consists of the six main cells alone, which is why tests
    // on a zone display loop over cells 0 to 5.
    display->setNumDigitsExp(0);
    display->setSegmentHeight(12);
    display->setSegmentWidth(4);
    display->setSegmentHeightExp(3);
    display->setSegmentStyle(0);
    // Style 2 shades lit segments between the two 3D colours and leaves unlit ones unpainted, so
    // the pixels between lit segments of a zone display come from the background.
    display->setSegmentFillStyle(2);
    display->setSegmentLitColor(rgbRef(0, 192, 0));
    display->setSegmentLitColorNeg(rgbRef(255, 0, 0));
    display->setBurnInColor(rgbRef(0, 64, 0));
    display->setBurnInColorNeg(rgbRef(64, 0, 0));
    // Equal colours at both ends make the gradient a flat area. The colour is a system one and
    // depends on the palette, so tests compare it with another display and not with fixed numbers.
    display->setBackColor1(morph::ButtonFaceColor);
    display->setBackColor2(morph::ButtonFaceColor);
    display->setSeg3DColor1(morph::ButtonFaceColor);
    display->setSeg3DColor2(rgbRef(0, 128, 0));
    display->setBorderColor(rgbRef(128, 128, 128));
    display->setValue(QStringLiteral("0"));
}

std::unique_ptr<MorphDisplay> zoneDisplay()
{
    // Rebuild() and Redraw() are not called here: the setters keep the surface up to date by
    // themselves, and tests may read it at once.
    auto display = std::make_unique<MorphDisplay>();
    configureZoneDisplay(display.get());
    return display;
}

void scribble(MorphDisplay &display)
{
    // This paints behind the control's back, which still takes its cells for what it last drew
    // there, so the next change repaints just what the control considers changed. The painter ends
    // with the function, before the control paints on the same image again.
    QPainter painter(&display.surface());
    painter.fillRect(display.surface().rect(), Magenta);
}

// The centre of a main cell.
QPoint centreOf(const MorphDisplay &display, int cell)
{
    return display.cellRect(MorphDisplay::Field::Main, cell).center();
}

// Segment a (top) and g (middle) of a rectangular cell with the default sizes.
QPoint segmentA(int cellLeft)
{
    return QPoint(cellLeft + 2, 5);
}
QPoint segmentG(int cellLeft)
{
    // Row 14 passes through the middle bar, which separates a 0 or a C, where it is unlit, from a
    // minus, a b or a 3, where it is lit.
    return QPoint(cellLeft + 2, 14);
}
// Segment g of an exponent cell (segment height 6).
QPoint expSegmentG(int cellLeft)
{
    // The exponent's segments are shorter than the main ones, so its middle bar lies at row 12 and
    // not at row 14. The top bar starts at row 5 in both fields, and segmentA() serves for
    // exponent cells too.
    return QPoint(cellLeft + 2, 12);
}
int defaultCellLeft(int cell)
{
    // A cell is 11 pixels wide with a gap of 6 after it, which makes a pitch of 17. Cell 18 thus
    // starts at 6 + 17 * 18 = 312 and cell 19 at 329.
    return 6 + 17 * cell;
}
int defaultExpCellLeft(int cell)
{
    return 356 + 11 * cell;
}

} // namespace

TEST(MorphDisplay, DefaultCellsStartAt6And23And40)
{
    auto display = defaultDisplay();
    for (int cell : { 0, 1, 2 }) {
        const QRect rect = display->cellRect(MorphDisplay::Field::Main, cell);
        EXPECT_EQ(rect, QRect(defaultCellLeft(cell), 5, 11, 21)) << cell;
    }
    // "1234567890" in 20 cells: cell 0 is blank and shows its unlit segments; the
    // gap between cells 0 and 1 shows the background.
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(0)).x(), 5), BurnIn);
    // Cell 0 covers columns 6 to 16 and cell 1 starts at 23, so column 19 lies in the gap.
    EXPECT_EQ(at(*display, 19, 10), Black);
    // Text is aligned to the right: ten digits in 20 cells take cells 10 to 19, so cell 12 shows
    // the third digit.
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(12)).x(), 5), Cyan); // the 3 of 1234567890
}

TEST(MorphDisplay, BorderWidth0WithoutCornersLeavesTheFullRectangleToTheGradient)
{
    auto display = defaultDisplay();
    display->setBackColor1(rgbRef(10, 20, 30));
    display->setBackColor2(rgbRef(10, 20, 30));
    // With the burn-in off and blank text below, no cell paints a segment, and the background has
    // to account for each pixel.
    display->setShowBurnIn(false);
    display->setBorderWidth(0);
    display->setValue(QStringLiteral(" "));
    EXPECT_EQ(display->mask(), QRegion(display->rect()));
    const QImage &surface = display->surface();
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            ASSERT_EQ(surface.pixelColor(x, y), QColor(10, 20, 30)) << x << "," << y;
}

TEST(MorphDisplay, ACornerOf5ShapesTheWindowAndTheBorder)
{
    auto display = defaultDisplay();
    display->setCurveTopLeft(5);
    // A corner of 5 removes pixels within columns 0 to 4 and rows 0 to 4 only, so (5, 0) and (0,
    // 5) are the first positions past it on either edge.
    EXPECT_FALSE(display->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(display->mask().contains(QPoint(1, 0)));
    EXPECT_TRUE(display->mask().contains(QPoint(5, 0)));
    EXPECT_TRUE(display->mask().contains(QPoint(0, 5)));
    EXPECT_TRUE(display->mask().contains(QPoint(display->width() - 1, 0)));
    EXPECT_EQ(at(*display, 5, 0), QColor(0, 0, 255)); // ring along the top edge
    EXPECT_EQ(at(*display, 0, 5), QColor(0, 0, 255));
    EXPECT_EQ(at(*display, 5, 5), Black); // inside the inner rounded corner
}

TEST(MorphDisplay, OneChangedDigitRepaintsOneCell)
{
    auto display = zoneDisplay();
    display->setValue(QStringLiteral("123456"));
    scribble(*display);
    display->setValue(QStringLiteral("123457"));
    for (int cell = 0; cell < 5; ++cell)
        EXPECT_EQ(at(*display, centreOf(*display, cell).x(), centreOf(*display, cell).y()), Magenta)
            << cell;
    // The middle bar of a 7 is unlit and not painted in this fill style. The pixel loses its
    // magenta because a repainted cell is first erased to the background.
    EXPECT_NE(at(*display, centreOf(*display, 5).x(), centreOf(*display, 5).y()), Magenta);

    // The same text again repaints no cell.
    scribble(*display);
    display->setValue(QStringLiteral("123457"));
    for (int cell = 0; cell < 6; ++cell)
        EXPECT_EQ(at(*display, centreOf(*display, cell).x(), centreOf(*display, cell).y()), Magenta)
            << cell;
}

// The lit and the burn-in colour both change with the sign. Cells whose character stays the same,
// blank ones included, therefore need painting again, and so does the exponent field although
// neither value has an exponent.
TEST(MorphDisplay, ASignChangeRepaintsEveryCellOfBothFields)
{
    auto display = defaultDisplay();
    display->setValue(QStringLiteral("5"));
    scribble(*display);
    display->setValue(QStringLiteral("-5"));
    for (int cell = 0; cell < 20; ++cell) {
        const QPoint p = centreOf(*display, cell);
        EXPECT_NE(at(*display, p.x(), p.y()), Magenta) << cell;
    }
    for (int cell = 0; cell < 4; ++cell) {
        const QPoint p = display->cellRect(MorphDisplay::Field::Exponent, cell).center();
        EXPECT_NE(at(*display, p.x(), p.y()), Magenta) << "exponent " << cell;
    }
    // Negative colours (here the same as the positive ones) on the new cells.
    EXPECT_EQ(at(*display, segmentG(defaultCellLeft(18)).x(), segmentG(0).y()), Cyan); // the minus
}

TEST(MorphDisplay, NegativeValuesUseTheNegativeColours)
{
    auto display = defaultDisplay();
    // Fewer digits do not move the cells: the first one still starts at column 6, so
    // defaultCellLeft() holds here as well.
    display->setNumDigits(6);
    display->setSegmentLitColorNeg(rgbRef(255, 0, 0));
    display->setBurnInColorNeg(rgbRef(64, 0, 0));
    display->setValue(QStringLiteral("-12"));
    // '-12' in 6 cells: blanks in cells 0 to 2, then minus, 1, 2.
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(0)).x(), 5), QColor(64, 0, 0));
    // The minus lights just the middle bar. Its top bar, checked next, takes the negative burn-in
    // colour.
    EXPECT_EQ(at(*display, segmentG(defaultCellLeft(3)).x(), segmentG(0).y()), QColor(255, 0, 0));
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(3)).x(), 5), QColor(64, 0, 0));
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(5)).x(), 5), QColor(255, 0, 0));
}

TEST(MorphDisplay, ValueIsNormalisedAndReported)
{
    auto display = defaultDisplay();
    QStringList reported;
    QObject::connect(display.get(), &MorphDisplay::valueChanged,
        [&reported](const QString &value) { reported << value; });
    // The missing zero is added before the value is stored and reported, so listeners see the same
    // text as value(). The point takes no cell of its own: 0 and 5 go to cells 18 and 19.
    display->setValue(QStringLiteral(".5"));
    EXPECT_EQ(display->value(), QStringLiteral("0.5"));
    EXPECT_EQ(reported, QStringList { QStringLiteral("0.5") });
    // The square decimal mark belongs to cell 18, which shows the 0.
    const int markX = defaultCellLeft(18) + 11 + 3 - 1;
    // The mark lies in the gap between cell 18, whose last column is 322, and cell 19 at 329: its
    // first pixel is column 312 + 11 + 3 - 1 = 325, row 5 + 21 - 3 + 1 - 1 = 23.
    const int markY = 5 + 21 - 3 + 1 - 1;
    EXPECT_EQ(at(*display, markX, markY), Cyan);
    EXPECT_EQ(at(*display, markX + 1, markY + 1), Cyan);
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(18)).x(), 5), Cyan); // 0 has segment a

    display->setValue(QStringLiteral("abc"));
    EXPECT_EQ(display->value(), QStringLiteral("ABC"));
    EXPECT_EQ(at(*display, markX, markY), Black); // the decimal mark is gone
    // A, b, C in cells 17 to 19: b has no top segment, C no middle one.
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(17)).x(), 5), Cyan);
    // The stored text has a capital B, but the cell shows the small letter, because a capital
    // would look like an 8.
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(18)).x(), 5), BurnIn);
    EXPECT_EQ(at(*display, segmentG(defaultCellLeft(18)).x(), segmentG(0).y()), Cyan);
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(19)).x(), 5), Cyan);
    EXPECT_EQ(at(*display, segmentG(defaultCellLeft(19)).x(), segmentG(0).y()), BurnIn);
}

TEST(MorphDisplay, ColonDotsSitInTheGapAfterTheCell)
{
    auto display = defaultDisplay();
    display->setValue(QStringLiteral("12:34"));
    // "1234" in cells 16 to 19; the dots follow cell 17.
    const int x = defaultCellLeft(17) + 11 + 3 - 1 + 1;
    // Cell 17 starts at 6 + 17 * 17 = 295, so x is 295 + 14 = 309, just before cell 18 at 312. The
    // two dots begin at rows 10 and 18.
    const int upper = 4 + 5 + 1;
    for (int y : { upper, upper + 8 }) {
        EXPECT_EQ(at(*display, x, y), Cyan) << y;
        EXPECT_EQ(at(*display, x + 1, y + 1), Cyan) << y;
    }
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(16)).x(), 5), BurnIn); // the 1
    // The four digits stay in the same cells, so the removed colon alone has to cause the repaint,
    // and the erased area has to reach into the gap.
    display->setValue(QStringLiteral("1234"));
    EXPECT_EQ(at(*display, x, upper), Black);
    EXPECT_EQ(at(*display, x, upper + 8), Black);
}

TEST(MorphDisplay, ExponentFieldShowsSignCellAndZeroPaddedDigits)
{
    auto display = defaultDisplay();
    // The first of the four exponent cells is for the sign, and a plus leaves it blank. The other
    // three hold the digits, with 03 filled up to 003.
    display->setValue(QStringLiteral("1.5E+03"));
    // Exponent cells: blank, 0, 0, 3.
    EXPECT_EQ(at(*display, segmentA(defaultExpCellLeft(0)).x(), 5), BurnIn);
    EXPECT_EQ(at(*display, expSegmentG(defaultExpCellLeft(0)).x(), expSegmentG(0).y()), BurnIn);
    EXPECT_EQ(at(*display, segmentA(defaultExpCellLeft(1)).x(), 5), Cyan);
    // Unlit middle and lit top together tell a 0 from a blank cell and from an 8.
    EXPECT_EQ(at(*display, expSegmentG(defaultExpCellLeft(1)).x(), expSegmentG(0).y()), BurnIn);
    EXPECT_EQ(at(*display, expSegmentG(defaultExpCellLeft(3)).x(), expSegmentG(0).y()), Cyan);
    // The main part is '1.5': the decimal mark follows cell 18, which shows the 1.
    EXPECT_EQ(at(*display, defaultCellLeft(18) + 11 + 3 - 1, 23), Cyan);

    display->setValue(QStringLiteral("1.5E-3"));
    EXPECT_EQ(
        at(*display, expSegmentG(defaultExpCellLeft(0)).x(), expSegmentG(0).y()), Cyan); // minus
}

TEST(MorphDisplay, MovedOrRemovedMarksLeaveNoTrace)
{
    // Marks lie in the gaps outside the cell rectangles, so erasing a cell alone would leave them
    // behind. Each case moves a mark between cells and then removes it or reduces the number of
    // marks, with kind 0 for slanted and 1 for square marks.
    struct Case
    {
        const char *name;
        int kind;
        bool thousands;
        std::vector<const char *> steps;
    };
    const std::vector<Case> cases = {
        { "slanted decimal", 0, false, { "1.5", "12.5", "1.25", "125" } },
        { "square decimal", 1, false, { "1.5", "12.5", "1.25", "125" } },
        { "slanted colon", 0, false, { "12:34", "1:234", "1234" } },
        { "square colon", 1, false, { "12:34", "1:234", "1234" } },
        { "slanted thousands", 0, true, { "1234567", "12345", "12" } },
        { "square thousands", 1, true, { "1234567", "12345", "12" } },
    };
    for (int style : { 0, 1, 2 }) {
        for (const Case &c : cases) {
            // Both displays get the same settings through this function, so a difference between
            // their surfaces can come only from the values shown before the last one.
            auto configure = [&](MorphDisplay &display) {
                display.setSegmentStyle(style);
                display.setDecimalSeparator(c.kind);
                display.setThousandsSeparator(c.kind);
                display.setShowThousandsSeparator(c.thousands);
            };
            MorphDisplay moved;
            configure(moved);
            // For the decimal steps the mark follows cell 18 for 1.5 and 12.5, moves to cell 17
            // for 1.25 and is gone for 125.
            for (const char *value : c.steps)
                moved.setValue(QString::fromLatin1(value));
            MorphDisplay fresh;
            configure(fresh);
            fresh.setValue(QString::fromLatin1(c.steps.back()));
            EXPECT_EQ(moved.surface(), fresh.surface()) << c.name << ", style " << style;
        }
    }
}

TEST(MorphDisplay, ThousandsFlagsFollowTheGrouping)
{
    auto display = defaultDisplay();
    display->setNumDigits(10);
    display->setThousandsSeparator(1);
    display->setShowThousandsSeparator(true);
    // Seven digits in ten cells fill cells 3 to 9. Counted in threes from the right they read
    // 1,234,567, which puts marks after cells 3 and 6 and none after the last.
    display->setValue(QStringLiteral("1234567"));
    auto markShown
        = [&](int cell) { return at(*display, defaultCellLeft(cell) + 11 + 3 - 1, 23) == Cyan; };
    // Marks after the 1 (cell 3) and after the 4 (cell 6) only.
    for (int cell = 0; cell < 10; ++cell)
        EXPECT_EQ(markShown(cell), cell == 3 || cell == 6) << cell;

    // Group sizes of 0 and below are accepted and give no marks at all, so the grouping must not
    // be used as a divisor unchecked.
    display->setThousandsGrouping(0);
    for (int cell = 0; cell < 10; ++cell)
        EXPECT_FALSE(markShown(cell)) << cell;
    display->setThousandsGrouping(-2);
    for (int cell = 0; cell < 10; ++cell)
        EXPECT_FALSE(markShown(cell)) << cell;
}

TEST(MorphDisplay, BlankCellWithoutBurnInShowsOnlyBackground)
{
    auto display = defaultDisplay();
    // The value is still 1234567890, which leaves cell 0 blank. Both calls take effect on the
    // surface at once, with no new value needed.
    display->setShowBurnIn(false);
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(0)).x(), 5), Black);
    display->setShowBurnIn(true);
    EXPECT_EQ(at(*display, segmentA(defaultCellLeft(0)).x(), 5), BurnIn);
}

TEST(MorphDisplay, DigitCountsAreClampedToTheCellTables)
{
    MorphDisplay display;
    display.setNumDigits(0);
    // The property returns the number as it was set, and just the count of cells is limited: 0
    // becomes 1 cell, and further down 51 becomes 50. Code that walks the cells has to use
    // mainCellCount().
    EXPECT_EQ(display.numDigits(), 0);
    EXPECT_EQ(display.mainCellCount(), 1);
    display.setValue(QStringLiteral("42"));
    // "42" in one cell shows the 2: top segment lit, upper left one unlit.
    EXPECT_EQ(at(display, segmentA(defaultCellLeft(0)).x(), 5), Cyan);
    EXPECT_EQ(at(display, defaultCellLeft(0), 8), BurnIn);

    // This makes the control 1000 by 40 pixels. Cell 49 starts at 6 + 17 * 49 = 839 and so fits on
    // the surface.
    display.setSizeTwips(15 * 1000, 15 * 40);
    display.setNumDigits(51);
    EXPECT_EQ(display.numDigits(), 51);
    EXPECT_EQ(display.mainCellCount(), 50);
    EXPECT_TRUE(display.cellRect(MorphDisplay::Field::Main, 49).isValid());
    EXPECT_FALSE(display.cellRect(MorphDisplay::Field::Main, 50).isValid());
    // Sixty characters for 50 cells: the text may be longer than the cell table, and painting it
    // must stay within the table.
    display.setValue(QString(60, u'8'));

    display.setNumDigitsExp(6);
    EXPECT_EQ(display.numDigitsExp(), 6);
    EXPECT_EQ(display.exponentCellCount(), 5);
    display.setValue(QStringLiteral("1E+123456"));
    // The lower limits differ: the exponent field may have no cells at all, while the main field
    // keeps at least one. A value with an exponent must still be accepted then.
    display.setNumDigitsExp(-1);
    EXPECT_EQ(display.exponentCellCount(), 0);
    display.setValue(QStringLiteral("1E-7"));
    EXPECT_FALSE(display.cellRect(MorphDisplay::Field::Exponent, 0).isValid());
}

TEST(MorphDisplay, Theme7StoresOnlyTheNumberButRedraws)
{
    auto display = defaultDisplay();
    // A size set away from what the control had before gives the theme something to overwrite, so
    // an unwanted reset would show in the comparison.
    display->setSegmentHeight(10);
    PropertyBag before;
    display->WriteProperties(before);
    scribble(*display);
    display->setTheme(7);
    EXPECT_EQ(display->theme(), 7);
    PropertyBag after;
    display->WriteProperties(after);
    // An invalid default stands for a name that is not in the bag. A property stored before but
    // not after the theme, or the other way round, therefore fails the comparison too.
    for (const QString &name : MorphDisplay::propertyNames()) {
        if (name != QLatin1String("Theme")) {
            EXPECT_EQ(after.read(name, QVariant()), before.read(name, QVariant()))
                << name.toStdString();
        }
    }
    EXPECT_EQ(after.read(QStringLiteral("Theme"), QVariant()).toInt(), 7);
    EXPECT_NE(at(*display, 200, 15), Magenta);
}

TEST(MorphDisplay, Theme3IsLightGreyWithBlackTrapezoidalDigits)
{
    auto display = defaultDisplay();
    // A picture set beforehand shows that applying a theme also removes it; otherwise the picture
    // would take the place of the theme's background.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    display->setPicture(picture);
    display->setTheme(3);
    EXPECT_TRUE(display->picture().isNull());
    EXPECT_EQ(display->size(), QSize(6525 / 15, 570 / 15));
    EXPECT_EQ(display->segmentStyle(), 1);
    EXPECT_EQ(display->backColor1(), rgbRef(224, 224, 224));
    EXPECT_EQ(display->segmentLitColor(), rgbRef(0, 0, 0));
    EXPECT_EQ(at(*display, 3, 3), QColor(224, 224, 224));
    // The last cell shows the 0 of 1234567890: its left segment is black.
    const QRect last = display->cellRect(MorphDisplay::Field::Main, 19);
    EXPECT_EQ(at(*display, last.left() + 1, last.top() + 8), Black);
}

TEST(MorphDisplay, SettingSeg3DMiddleOutWaitsForTheNextRebuild)
{
    auto display = zoneDisplay();
    display->setValue(QStringLiteral("8"));
    const QImage before = display->surface();
    // This setter only stores the value. The 8 lights all seven segments, so new shading would be
    // bound to show somewhere on the surface.
    display->setSeg3DMiddleOut(false);
    EXPECT_EQ(display->surface(), before);
    // The colour is the one the display already has, and the setter rebuilds all the same. The
    // difference found below is thus due to the stored middle-out setting alone.
    display->setSegmentLitColor(rgbRef(0, 192, 0)); // any rebuilding change
    EXPECT_NE(display->surface(), before);
}

TEST(MorphDisplay, ThemesSizeTheControlInTwips)
{
    struct Case
    {
        int theme, widthTwips, heightTwips;
    };
    for (const Case c : { Case { 1, 5715, 450 }, Case { 2, 8355, 630 }, Case { 3, 6525, 570 },
             Case { 4, 7875, 630 }, Case { 5, 6045, 465 }, Case { 6, 3525, 300 } }) {
        MorphDisplay display;
        display.setTheme(c.theme);
        EXPECT_EQ(display.size(), QSize(c.widthTwips / 15, c.heightTwips / 15)) << c.theme;
        // The surface takes the new size at once, without the control being shown or the event
        // loop running.
        EXPECT_EQ(display.surface().size(), display.size()) << c.theme;
    }
    MorphDisplay zone;
    zone.setSizeTwips(2050, 555);
    // The theme sizes are multiples of 15 and divide evenly. This one does not, and 137 shows that
    // the width is rounded and not cut to 136.
    EXPECT_EQ(zone.size(), QSize(137, 37));
}

TEST(MorphDisplayPersistence, ANewControlStoresNothing)
{
    MorphDisplay display;
    PropertyBag bag;
    // A property is written only if it differs from its default, so the defaults used for writing
    // must agree with the values a new control starts with. The names are printed on failure to
    // show which one does not.
    display.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty()) << bag.names().join(u',').toStdString();
    EXPECT_EQ(MorphDisplay::propertyNames().size(), 45);
}

TEST(MorphDisplayPersistence, RoundTripKeepsEveryChangedProperty)
{
    auto source = zoneDisplay();
    // Angles such as 33.5 and 12.25 have exact float values, so they can go through the bag and be
    // compared for equality.
    source->setBackAngle(33.5f);
    source->setBorderWidth(3);
    source->setCurveBottomRight(4);
    source->setShowExponent(false);
    source->setSeg3DAngle(12.25f);
    source->setValue(QStringLiteral("-42"));
    PropertyBag bag;
    source->WriteProperties(bag);
    // The name is written here in small letters on purpose: the bag finds NumDigits regardless of
    // case.
    EXPECT_TRUE(bag.contains(QStringLiteral("numdigits")));
    // NumDigitsExp 0 differs from its default of 4 and is stored; properties left at
    // their defaults are not.
    EXPECT_EQ(bag.read(QStringLiteral("NumDigitsExp"), 4).toInt(), 0);
    for (const char *untouched : { "CurveTopLeft", "InterDigitGap", "ThousandsGrouping", "Theme" })
        EXPECT_FALSE(bag.contains(QString::fromLatin1(untouched))) << untouched;

    MorphDisplay copy;
    copy.ReadProperties(bag);
    // Reading through Qt's property system covers new properties without a change here, provided
    // they are listed in propertyNames(). A later test makes sure that each listed name is a real
    // Qt property.
    for (const QString &name : MorphDisplay::propertyNames()) {
        const QByteArray key = name.toLatin1();
        EXPECT_EQ(copy.property(key.constData()), source->property(key.constData()))
            << key.constData();
    }
    PropertyBag again;
    copy.WriteProperties(again);
    // Equal names show that reading marked nothing extra as changed and lost nothing.
    EXPECT_EQ(again.names(), bag.names());
}

TEST(MorphDisplayPersistence, StoredNamesIgnoreCaseAndStringsConvert)
{
    PropertyBag bag;
    // The invalid third argument is the default to compare with; no value here equals it, so each
    // one is stored. The number is given as a string to show that reading converts it.
    bag.write(QStringLiteral("segmentheight"), QStringLiteral("14"), QVariant());
    bag.write(QStringLiteral("VALUE"), QStringLiteral("7"), QVariant());
    bag.write(QStringLiteral("backangle"), 45.5, QVariant());
    MorphDisplay display;
    display.ReadProperties(bag);
    EXPECT_EQ(display.segmentHeight(), 14);
    EXPECT_EQ(display.value(), QStringLiteral("7"));
    EXPECT_FLOAT_EQ(display.backAngle(), 45.5f);

    PropertyBag bad;
    // The value 40000 is beyond 32767, the largest signed 16-bit number, and is refused with a
    // Failure instead of being cut down.
    bad.write(QStringLiteral("BorderWidth"), 40000, QVariant());
    MorphDisplay other;
    try {
        other.ReadProperties(bad);
        ADD_FAILURE() << "an out-of-range border width was accepted";
    } catch (const Failure &failure) {
        // Reached when ReadProperties() throws; without an exception the ADD_FAILURE() above fails
        // the test.
        EXPECT_EQ(failure.description(), QStringLiteral("Overflow"));
    }
}

TEST(MorphDisplayPersistence, ReadingEvensOddSegmentSizesForHexagonalAndTrapezoidalStyles)
{
    struct Case
    {
        int style, expectedWidth, expectedHeight;
    };
    // For styles 0 and 1 odd sizes go up to the next even number, 3 to 4 and 9 to 10, while style
    // 2 keeps them. The exponent width of 5 stays odd in all three.
    for (const Case c : { Case { 0, 4, 10 }, Case { 1, 4, 10 }, Case { 2, 3, 9 } }) {
        PropertyBag bag;
        // The default passed here is 2, so the third case stores no style, and the control falls
        // back on its own default of 2.
        bag.write(QStringLiteral("SegmentStyle"), c.style, 2);
        bag.write(QStringLiteral("SegmentWidth"), 3, QVariant());
        bag.write(QStringLiteral("SegmentHeight"), 9, QVariant());
        bag.write(QStringLiteral("SegmentWidthExp"), 5, QVariant());
        MorphDisplay display;
        display.ReadProperties(bag);
        EXPECT_EQ(display.segmentWidth(), c.expectedWidth) << c.style;
        EXPECT_EQ(display.segmentHeight(), c.expectedHeight) << c.style;
        EXPECT_EQ(display.segmentWidthExp(), 5) << c.style;
    }
    // The setters never adjust.
    MorphDisplay display;
    // An odd width set directly stays as it is even in style 0, so drawing code has to cope with
    // odd sizes.
    display.setSegmentStyle(0);
    display.setSegmentWidth(3);
    EXPECT_EQ(display.segmentWidth(), 3);
}

TEST(MorphDisplayProperties, DescriptionsAreTheControlsOwnTexts)
{
    EXPECT_EQ(MorphDisplay::propertyDescription(QStringLiteral("ShowBurnIn")),
        QStringLiteral("If True, unlit segments are displayed with a faint \"burn-in' color to "
                       "simulate a physical LED/LCD display."));
    EXPECT_EQ(MorphDisplay::propertyDescription(QStringLiteral("Value")),
        QStringLiteral("The value to be shown in the digital display."));
    // Some properties have no text, and callers get an empty string for them.
    EXPECT_TRUE(MorphDisplay::propertyDescription(QStringLiteral("Seg3DAngle")).isEmpty());
    EXPECT_TRUE(MorphDisplay::propertyDescription(QStringLiteral("Seg3DColor2")).isEmpty());
    // Every property is a Qt property of the same name.
    MorphDisplay display;
    // property() returns an invalid variant for an unknown name, so a misspelt entry in the list
    // is caught here.
    for (const QString &name : MorphDisplay::propertyNames())
        EXPECT_TRUE(display.property(name.toLatin1().constData()).isValid()) << name.toStdString();
}

TEST(MorphDisplay, FillStylesPaintOutlinesFillsOr3DImages)
{
    MorphDisplay display;
    display.setNumDigits(1);
    display.setShowExponent(false);
    // This width makes the top bar four rows high, rows 5 to 8, so that (12, 6) lies inside the
    // outline and tells an outline from a filled shape.
    display.setSegmentWidth(5);
    display.setValue(QStringLiteral("8"));
    // Segment a: a 7 by 4 rectangle at (10, 5).
    display.setSegmentFillStyle(0);
    EXPECT_EQ(at(display, 10, 5), Cyan);
    EXPECT_EQ(at(display, 10, 8), Cyan);
    EXPECT_EQ(at(display, 12, 6), Black); // only the outline is lit
    display.setSegmentFillStyle(1);
    EXPECT_EQ(at(display, 12, 6), Cyan);

    // 3D: lit segments show the shading between the two 3D colours; unlit ones are
    // not painted even with burn-in on.
    display.setSeg3DColor1(rgbRef(0, 0, 100));
    display.setSeg3DColor2(rgbRef(0, 0, 200));
    display.setSegmentFillStyle(2);
    // The exact shade depends on where the pixel falls in the gradient, so the test asks for a
    // blue between the two ends, 100 to 200, and no red.
    const QColor shaded = at(display, 12, 6);
    EXPECT_EQ(shaded.red(), 0);
    EXPECT_GE(shaded.blue(), 100);
    EXPECT_LE(shaded.blue(), 200);
    display.setValue(QStringLiteral(" "));
    EXPECT_EQ(at(display, 12, 6), Black);
}

TEST(MorphDisplay, PictureModesPaintTheBackgroundAndCellsEraseToIt)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelColor(x, y, (x + y) % 2 ? QColor(200, 0, 0) : QColor(0, 0, 200));

    MorphDisplay display;
    // Without burn-in, unlit segments leave the picture uncovered, and its pixels can be compared
    // directly.
    display.setShowBurnIn(false);
    display.setNumDigits(4);
    display.setValue(QStringLiteral("8"));
    display.setPicture(picture);

    display.setPictureMode(2); // tiled from (1, 1)
    // The picture repeats every 4 pixels counted from (1, 1): point (6, 2) shows picture pixel ((6
    // - 1) % 4, (2 - 1) % 4) = (1, 1).
    for (QPoint p : { QPoint(1, 1), QPoint(2, 1), QPoint(5, 1), QPoint(6, 2) })
        EXPECT_EQ(at(display, p.x(), p.y()), picture.pixelColor((p.x() - 1) % 4, (p.y() - 1) % 4))
            << p.x() << "," << p.y();
    // A cell that turns blank is erased to the picture, not to the gradient.
    const QRect last = display.cellRect(MorphDisplay::Field::Main, 3);
    // The trailing blank takes a cell and pushes the 8 from cell 3 to cell 2, which leaves cell 3
    // empty.
    display.setValue(QStringLiteral("8 "));
    const QPoint inCell(last.left() + 5, last.top() + 4);
    EXPECT_EQ(at(display, inCell.x(), inCell.y()),
        picture.pixelColor((inCell.x() - 1) % 4, (inCell.y() - 1) % 4));

    display.setPictureMode(1); // stretched over the interior
    EXPECT_NE(at(display, 200, 15), Black);

    display.setPictureMode(0); // natural size at (0, 0), the rest in the window colour
    EXPECT_EQ(at(display, 2, 2), picture.pixelColor(2, 2));
    // Column 200 is far outside the 4 by 4 picture. In this mode neither repeats of the picture
    // nor the gradient fill the rest.
    EXPECT_EQ(at(display, 200, 15), display.palette().color(QPalette::Window));

    display.setPicture(QImage()); // no picture: the gradient again
    EXPECT_EQ(at(display, 200, 15), Black);
}

TEST(MorphDisplay, AControlNeverBuiltIsBuiltOnItsFirstShow)
{
    MorphDisplay display;
    // No setter and no Rebuild() comes before this, so show() alone has to build the control, and
    // it does so before it returns.
    display.show();
    EXPECT_EQ(at(display, segmentA(defaultCellLeft(12)).x(), 5), Cyan);
    EXPECT_EQ(at(display, 0, 0), QColor(0, 0, 255));
}

TEST(MorphDisplay, ThousandsGroupingRepaintsEveryCellButRebuildsNothing)
{
    auto display = zoneDisplay();
    display->setValue(QStringLiteral("123456"));
    scribble(*display);
    // The text does not change, so a check for changed characters alone would skip these cells;
    // the setter has to force them all to be painted.
    display->setThousandsGrouping(2);
    for (int cell = 0; cell < 6; ++cell) {
        const QPoint p = centreOf(*display, cell);
        EXPECT_NE(at(*display, p.x(), p.y()), Magenta) << cell;
    }
    // The border is not painted again: nothing was rebuilt or redrawn.
    EXPECT_EQ(at(*display, 0, 0), Magenta);
}

TEST(MorphDisplay, SizeHintHoldsEveryCell)
{
    auto display = zoneDisplay();
    const QRect last = display->cellRect(MorphDisplay::Field::Main, 5);
    // QRect::right() and bottom() are the last pixels inside the cell, so a size that holds the
    // cell must be greater than them, not equal.
    EXPECT_GT(display->sizeHint().width(), last.right());
    EXPECT_GT(display->sizeHint().height(), last.bottom());
    MorphDisplay withExponent;
    withExponent.Rebuild();
    // The exponent field lies to the right of the main one, so its last cell decides the width
    // needed.
    const QRect lastExp = withExponent.cellRect(MorphDisplay::Field::Exponent, 3);
    EXPECT_GT(withExponent.sizeHint().width(), lastExp.right());
}

// A run of value changes must leave exactly what a fresh display shows for the
// last value: no segment of an earlier value may survive in a repainted cell.
TEST(MorphDisplay, ChangedCellsShowOnlyTheNewValue)
{
    // The cases differ in what has to vanish: digits that are no longer there, a changed middle
    // digit between equal ones, five full cells that go blank, and the negative colours with their
    // minus.
    const struct
    {
        const char *name;
        QStringList values;
    } cases[] = {
        { "shorter", { QStringLiteral("616"), QStringLiteral("626"), QStringLiteral("636"), QStringLiteral("12") } },
        { "middle digit", { QStringLiteral("636"), QStringLiteral("616") } },
        { "to zero", { QStringLiteral("888888"), QStringLiteral("0") } },
        { "sign", { QStringLiteral("-467"), QStringLiteral("231") } },
    };
    for (const auto &c : cases) {
        auto changed = zoneDisplay();
        for (const QString &value : c.values)
            changed->setValue(value);
        auto fresh = zoneDisplay();
        // The zone configuration has already set 0, so for the case "to zero" this sets the same
        // text again and the fresh picture is the one left by the configuration.
        fresh->setValue(c.values.last());
        EXPECT_EQ(changed->surface(), fresh->surface()) << c.name;
    }
}

// The main window configures a display first and sizes it afterwards, while it is
// hidden; the display must erase changed cells over its whole new size.
TEST(MorphDisplay, ADisplaySizedAfterItsConfigurationErasesWholeCells)
{
    QWidget parent;
    parent.resize(300, 200);
    auto *resized = zoneDisplay().release();
    // The pointer was released from its unique_ptr, and from here on the parent owns the display
    // and deletes it when the test ends.
    resized->setParent(&parent);
    resized->setGeometry(0, 0, 100, 30); // a new widget's own size
    resized->Rebuild();                    // configured, and so built, at that size
    resized->show();
    parent.show();
    // A background kept from the build at 100 by 30 would not reach columns 100 to 136 or rows 30
    // to 36, and old digits would stay there. The new size equals that of a zone display, so the
    // two surfaces can be compared.
    resized->setGeometry(4, 26, 137, 37);
    for (const char *value : { "616", "626", "636", "12" })
        resized->setValue(QString::fromLatin1(value));

    auto fresh = zoneDisplay();
    fresh->setValue(QStringLiteral("12"));
    EXPECT_EQ(resized->surface(), fresh->surface());
}

// The setters of `changeTogether` only store; the one build after them must leave the
// pixels that building after each setter left.
TEST(MorphDisplay, PropertiesChangedTogetherLookAsChangedOneByOne)
{
    struct Case
    {
        const char *name;
        // The same function is run on both displays, once with each setter taking effect by itself
        // and once inside changeTogether().
        std::function<void(MorphDisplay &)> change;
    };
    const std::vector<Case> cases = {
        { "zone display colours: Full",
            [](MorphDisplay &d) {
                d.setSegmentLitColor(rgbRef(255, 255, 255));
                d.setSegmentLitColorNeg(rgbRef(255, 255, 0));
                d.setBurnInColor(rgbRef(120, 0, 0));
                d.setBurnInColorNeg(rgbRef(120, 0, 0));
                d.setBackColor1(rgbRef(200, 0, 0));
                d.setBackColor2(rgbRef(200, 0, 0));
                d.setSeg3DColor1(rgbRef(200, 0, 0));
                d.setSeg3DColor2(rgbRef(255, 255, 255));
            } },
        { "sizes, style and a gradient",
            [](MorphDisplay &d) {
                d.setSegmentStyle(1);
                d.setSegmentHeight(10);
                d.setSegmentWidth(2);
                d.setBackColor1(rgbRef(0, 0, 128));
                d.setBackAngle(30.0f);
                d.setBorderColor(rgbRef(255, 0, 0));
                d.setValue(QStringLiteral("-42"));
            } },
        { "a redraw without a build: the border",
            [](MorphDisplay &d) {
                d.setBorderWidth(3);
                d.setBorderColor(rgbRef(255, 0, 0));
            } },
        { "a background without a build",
            [](MorphDisplay &d) {
                d.setBackColor1(rgbRef(0, 0, 128));
                d.setBackMiddleOut(false);
                d.setValue(QStringLiteral("7"));
            } },
        { "a build after a redraw-only change",
            [](MorphDisplay &d) {
                d.setBorderWidth(3);
                // The earlier border change asks for a redraw and this one for a build, so the
                // combined change must carry out the stronger of the two.
                d.setNumDigits(4);
                d.setValue(QStringLiteral("1234"));
            } },
    };
    for (const Case &c : cases) {
        const auto oneByOne = zoneDisplay();
        c.change(*oneByOne);
        const auto together = zoneDisplay();
        // The surface is compared right after this call, so the function must have run and the
        // single build must be finished when changeTogether() returns. That also makes the capture
        // by reference sound.
        together->changeTogether([&] { c.change(*together); });
        EXPECT_EQ(together->surface(), oneByOne->surface()) << c.name;
        EXPECT_EQ(together->value(), oneByOne->value()) << c.name;
    }
}

// Displays built alike in one go keep one background between them, as long as neither has
// a picture: a picture is captured into each display's own.
TEST(MorphDisplay, DisplaysBuiltAlikeShareTheirBackgroundUnlessTheyHaveAPicture)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 200));
    struct Case
    {
        const char *name;
        QImage picture;
        bool shared;
    };
    for (const Case &c : { Case { "no picture", QImage(), true },
             Case { "picture", picture, false } }) {
        SCOPED_TRACE(c.name);
        // Both displays stay alive until the comparison, since sharing can only be seen between
        // two existing backgrounds.
        std::array<std::unique_ptr<MorphDisplay>, 2> displays;
        for (auto &display : displays) {
            display = std::make_unique<MorphDisplay>();
            MorphDisplay *d = display.get();
            // Grouping the setters gives one build with the final properties, picture included, so
            // no background of a half-configured state comes into play.
            d->changeTogether([d, &c] {
                configureZoneDisplay(d);
                d->setPicture(c.picture);
            });
        }
        const QImage &first = displays[0]->background();
        // Null images have the same cache key, 0, so the keys mean something only once a real
        // background of the right size is known to exist.
        ASSERT_EQ(first.size(), displays[0]->surface().size());
        // QImage copies that still use the same pixel data have equal cache keys, so equal keys
        // show shared memory and not merely equal contents.
        EXPECT_EQ(first.cacheKey() == displays[1]->background().cacheKey(), c.shared);
        if (!c.shared)
            EXPECT_EQ(first.pixelColor(10, 10), QColor(10, 20, 200));
    }
}

// Displays configured alike start from one shared background; a display that changes its
// own must leave the others' backgrounds, which their cells are erased from, as they were.
TEST(MorphDisplay, AChangedBackgroundStaysWithItsDisplay)
{
    const auto first = zoneDisplay();
    const auto second = zoneDisplay();
    const auto untouched = zoneDisplay();
    // From here on the second display needs a background of its own; painting the red into the
    // shared image would reach the other two.
    second->setBackColor1(rgbRef(200, 0, 0));
    second->setBackColor2(rgbRef(200, 0, 0));
    second->setValue(QStringLiteral("88"));
    // The six 8s are followed by a single 1, so five cells go blank and get their pixels back from
    // the background, where a foreign colour would show.
    for (MorphDisplay *display : { first.get(), untouched.get() }) {
        display->setValue(QStringLiteral("888888"));
        display->setValue(QStringLiteral("1"));
    }
    EXPECT_EQ(first->surface(), untouched->surface());
    EXPECT_NE(second->surface(), untouched->surface());
    // The erased cells show the panel's colour, not the red of the other display.
    EXPECT_EQ(
        at(*first, centreOf(*first, 0).x(), 3), at(*untouched, centreOf(*untouched, 0).x(), 3));
    // The two displays compared above could have been changed in the same way, so this checks for
    // the red itself.
    EXPECT_NE(at(*first, 20, 3), QColor(200, 0, 0));
}

namespace {

// A zone display with segments `height` x `width` showing 8.8.8 and a decimal mark.
QImage zoneDisplayWithSegments(int height, int width, int style)
{
    auto display = std::make_unique<MorphDisplay>();
    MorphDisplay *d = display.get();
    d->changeTogether([d, height, width, style] {
        configureZoneDisplay(d);
        d->setSegmentHeight(height);
        d->setSegmentWidth(width);
        d->setSegmentStyle(style);
        // The 8s use all seven segments, the minus just the middle one, and the point adds a
        // decimal mark, so one picture covers these shapes together.
        d->setValue(QStringLiteral("-88.8"));
    });
    // The image is returned by value and keeps its pixels after the display is destroyed at the
    // end of the function.
    return d->surface();
}

} // namespace

// Displays alike share their segment shapes. A display looks the same whichever
// displays of other sizes and styles were made before it: built in the opposite order,
// each looks as it did.
TEST(MorphDisplay, SegmentShapesHandedOnLookAsMadeAnew)
{
    struct Segments
    {
        int height, width, style;
    };
    // Entries 0 and 7 are the same, with six others between them. Entry 3 differs from entry 0 in
    // style alone and entry 6 in width alone, so shapes looked up by too few of the three values
    // would be mixed up.
    const std::vector<Segments> sizes { { 12, 4, 0 }, { 10, 4, 1 }, { 14, 6, 2 }, { 12, 4, 2 },
        { 8, 2, 0 }, { 16, 4, 1 }, { 12, 6, 0 }, { 12, 4, 0 } };
    std::vector<QImage> forward;
    for (const Segments &s : sizes)
        forward.push_back(zoneDisplayWithSegments(s.height, s.width, s.style));
    // The index is unsigned, so it is tested and then lowered in the condition: the body runs for
    // 7 down to 0 and the loop ends without wrapping inside it.
    for (std::size_t i = sizes.size(); i-- > 0;) {
        const Segments &s = sizes[i];
        SCOPED_TRACE(testing::Message() << s.height << " x " << s.width << ", style " << s.style);
        // Two null images would compare equal, so the picture must exist before the comparison
        // counts.
        ASSERT_FALSE(forward[i].isNull());
        EXPECT_EQ(zoneDisplayWithSegments(s.height, s.width, s.style), forward[i]);
    }
    // Widths 4 and 6 must give different pictures, or the equalities above would also hold for a
    // display that ignores its segment size.
    EXPECT_NE(forward[0], forward[6]) << "the sizes differ on screen";
    EXPECT_EQ(forward[0], forward[7]);
}
