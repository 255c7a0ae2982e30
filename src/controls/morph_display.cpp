/*
 * Draws a number, with an optional exponent, as seven-segment digits into an image the widget
 * keeps; paintEvent only copies that image to the screen. Setters store a value and hand
 * afterChange a code for how much must be redone, from nothing up to Rebuild, which prepares
 * background, segment images, shapes, colours and cell positions. RenderValue then splits the text
 * into main and exponent cells and repaints those whose character changed, or the whole field when
 * asked to. Digits and marks are erased by copying the background buffer back, so that buffer has
 * to match the surface in size and content before cells are painted. While properties load, or
 * while changeTogether is collecting, ordinary setters store and announce but do not build.
 */
#include "controls/morph_display.h"

#include "controls/controls_accessibility.h"
#include "platform/checked.h"
#include "platform/property_bag.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

using morph::rgbRef;
using morph::TranslateColor;

namespace {

// Displays configured alike (a panel of zone totals) have the same gradient: the image is
// made once and shared (an image is copied on its first change, so a display that paints
// into its copy never touches another's). Only the last few small ones are kept, so that
// the cache holds little and never a large display's picture.
struct GradientKey
{
    // Every input of MakeGradient has to be in this key. One left out would let a display take a
    // gradient made for other settings.
    int width = 0;
    int height = 0;
    // Holds the colours as TranslateColor returned them, not the raw property values, because
    // those are what the gradient is made from.
    quint32 colour1 = 0;
    quint32 colour2 = 0;
    // Compared exactly, so angles that differ by a rounding error get separate entries. That costs
    // a slot but does not give a wrong picture.
    float angle = 0;
    bool middleOut = false;
    bool operator==(const GradientKey &) const = default;
};

constexpr qsizetype kSharedGradients = 8;
// Compared with width times height: 512 by 128 is 65536 pixels and is still kept, 512 by 129 is
// not.
constexpr qint64 kLargestSharedGradient = 64 * 1024; // pixels

// One cache slot. A null image marks a slot that has not been filled yet.
struct SharedGradient
{
    GradientKey key;
    QImage image;
};

std::array<SharedGradient, kSharedGradients> &sharedGradients()
{
    // One cache for the whole process, made on first use. It has no lock and relies on widgets
    // living in the GUI thread.
    static std::array<SharedGradient, kSharedGradients> gradients;
    return gradients;
}

// Returns a pointer into the cache, or null when nothing matches. The next keepGradient shifts the
// slots, so a caller must copy the image at once and not hold on to the pointer.
const QImage *sharedGradient(const GradientKey &key)
{
    for (const SharedGradient &entry : sharedGradients()) {
        // The null test comes first because an unused slot has a default key, which a display of
        // size 0 by 0 with zero colours could otherwise match.
        if (!entry.image.isNull() && entry.key == key)
            return &entry.image;
    }
    return nullptr;
}

// Puts a new gradient in front and drops the oldest. Duplicates are not looked for, so it should
// be called only after sharedGradient found nothing; a hit does not move its entry forward, so
// entries leave in the order they came.
void keepGradient(const GradientKey &key, const QImage &image)
{
    // Widened before multiplying, so that a large width and height cannot overflow an int.
    if (qint64(image.width()) * image.height() > kLargestSharedGradient)
        return;
    auto &gradients = sharedGradients();
    // Moves slots 0 to 6 into 1 to 7, starting at the end so that no entry is overwritten before
    // it has been moved on.
    std::move_backward(gradients.begin(), gradients.end() - 1, gradients.end());
    gradients.front() = { key, image };
}

// Which segments a character lights, in the order a (top), b, c, d, e, f, g
// (middle): digits 0-9, blank, minus, A, b, C, d, E, F, P.
constexpr std::array<const char *, 19> SegmentPatterns = {
    "1111110", // 0
    "0110000", // 1
    "1101101", // 2
    "1111001", // 3
    "0110011", // 4
    "1011011", // 5
    "1011111", // 6
    "1110000", // 7
    "1111111", // 8
    "1111011", // 9
    "0000000", // blank
    "0000001", // minus
    "1110111", // A
    "0011111", // b
    "1001110", // C
    "0111101", // d
    "1001111", // E
    "1000111", // F
    "1100111", // P
};
// A blank with burn-in still goes through the segment painting: all seven segments are unlit and
// get the burn-in colour.
constexpr int BlankPattern = 10;
constexpr int MinusPattern = 11;
// Not an index into SegmentPatterns. It tells PaintDigit to stop once the cell has been erased.
constexpr int NoPattern = -1;

// The type held in the default matters as much as its value: convertStored turns a stored value
// into exactly that type, so a float default has to be written 90.0f and a 16-bit one qint16(1).
struct PropertyInfo
{
    const char *name;
    QVariant defaultValue;
    const char *description;
};

// Every property in its stored order, with its default and its description.
const std::vector<PropertyInfo> &propertyTable()
{
    // InitProperties and ReadProperties also call the setters in this order. Theme comes after
    // many of the properties a theme would overwrite, which does no harm because setTheme only
    // stores its number while properties load.
    static const std::vector<PropertyInfo> table = {
        { "BackAngle", QVariant::fromValue(90.0f),
            "The angle, in degrees, of the colors in the control's background gradient." },
        { "BackColor1", QVariant::fromValue(rgbRef(0, 0, 0)),
            "The first color of the background gradient." },
        { "BackColor2", QVariant::fromValue(rgbRef(0, 0, 0)),
            "The second color of the background gradient." },
        { "BackMiddleOut", QVariant::fromValue(true),
            "If True, the background gradient is middle-out (Color1 > Color2 > Color1)." },
        { "BorderColor", QVariant::fromValue(rgbRef(0, 0, 255)),
            "The color of the control's border." },
        { "BorderWidth", QVariant::fromValue(qint16(1)),
            "The width, in pixels, of the control's border." },
        { "BurnInColor", QVariant::fromValue(rgbRef(0, 80, 80)),
            "The color of 'burned-in' segments.  If the .ShowBurnIn property is True, this helps "
            "the display look more like a physical LED/LCD." },
        { "BurnInColorNeg", QVariant::fromValue(rgbRef(0, 80, 80)),
            "The color to paint unlit segments in .ShowBurnIn=True display mode if the value being "
            "displayed is negative." },
        { "CurveBottomLeft", QVariant::fromValue(0),
            "The amount of curvature of the bottom left corner of the control." },
        { "CurveBottomRight", QVariant::fromValue(0),
            "The amount of curvature of the bottom right corner of the control." },
        { "CurveTopLeft", QVariant::fromValue(0),
            "The amount of curvature of the top left corner of the control." },
        { "CurveTopRight", QVariant::fromValue(0),
            "The amount of curvature of the top right corner of the control." },
        { "DecimalSeparator", QVariant::fromValue(1),
            "The character to use as the decimal point character: a period or a comma." },
        { "InterDigitGap", QVariant::fromValue(6),
            "The number of pixels separating each display digit in the main value." },
        { "InterDigitGapExp", QVariant::fromValue(2),
            "The number of pixels separating each display digit in the exponent value." },
        { "InterSegmentGap", QVariant::fromValue(0),
            "The number of pixels separating individual segments in a main value display digit." },
        { "InterSegmentGapExp", QVariant::fromValue(0),
            "The number of pixels separating individual segments in an exponent value display "
            "digit." },
        { "NumDigits", QVariant::fromValue(20),
            "The maximum number of main value digits to display." },
        { "NumDigitsExp", QVariant::fromValue(4),
            "The maximum number of exponent value digits to display." },
        { "Picture", QVariant::fromValue(QImage()),
            "The bitmap to display in the control's background in lieu of a gradient." },
        { "PictureMode", QVariant::fromValue(0),
            "The method used to display the background bitmap - Regular, Tiled or Stretched." },
        { "Seg3DAngle", QVariant::fromValue(90.0f), "" },
        { "Seg3DColor1", QVariant::fromValue(rgbRef(0, 0, 0)), "" },
        { "Seg3DColor2", QVariant::fromValue(rgbRef(192, 192, 192)), "" },
        { "Seg3DMiddleOut", QVariant::fromValue(true), "" },
        { "SegmentFillStyle", QVariant::fromValue(1),
            "Determines whether the digit segments are painted in regular (filled-in) or filament "
            "(outline) style." },
        { "SegmentHeight", QVariant::fromValue(8),
            "The height, in pixels, of the long dimension of a main value digit segment." },
        { "SegmentHeightExp", QVariant::fromValue(6),
            "The height, in pixels, of the long dimension of an exponent digit segment." },
        { "SegmentLitColor", QVariant::fromValue(rgbRef(0, 255, 255)),
            "The color with which to display an activated LCD digit segment when the value to "
            "display is positive." },
        { "SegmentLitColorNeg", QVariant::fromValue(rgbRef(0, 255, 255)),
            "The color with which to display an activated LCD digit segment when the value to "
            "display is negative." },
        { "SegmentStyle", QVariant::fromValue(2),
            "The shape of main value digit segments: Rectangular, Hexagonal or Trapezoidal." },
        { "SegmentStyleExp", QVariant::fromValue(2),
            "The shape of exponent digit segments: Rectangular, Hexagonal or Trapezoidal." },
        { "SegmentWidth", QVariant::fromValue(3),
            "The length, in pixels, of the short dimension of an individual main value display "
            "digit segment." },
        { "SegmentWidthExp", QVariant::fromValue(3),
            "The length, in pixels, of the short dimension of an individual exponent display digit "
            "segment." },
        { "ShowBurnIn", QVariant::fromValue(true),
            "If True, unlit segments are displayed with a faint \"burn-in' color to simulate a "
            "physical LED/LCD display." },
        { "ShowExponent", QVariant::fromValue(true),
            "If True, an exponent is shown.  Set to False when using control as a simple "
            "counter." },
        { "ShowThousandsSeparator", QVariant::fromValue(false),
            "If True, groups of thousands are separated by the character in the "
            ".ThousandsSeparator property (comma or period)." },
        { "Theme", QVariant::fromValue(5), "One of several predefined display styles." },
        { "ThousandsGrouping", QVariant::fromValue(3),
            "The number of digits between thousands groups in a value (in the U.S., for example, "
            "the value is 3)." },
        { "ThousandsSeparator", QVariant::fromValue(0),
            "The character to be used to separate groups of digits (a comma or period)." },
        { "Value", QVariant::fromValue(QStringLiteral("1234567890")),
            "The value to be shown in the digital display." },
        { "XOffset", QVariant::fromValue(5),
            "The number of pixels from the left edge of the control to start displaying main value "
            "digits." },
        { "XOffsetExp", QVariant::fromValue(355),
            "The number of pixels from the left edge of the control to start displaying exponent "
            "digits." },
        { "YOffset", QVariant::fromValue(5),
            "The number of pixels from the top side of the control to display the LCD main value "
            "digits (does not take border into account)." },
        { "YOffsetExp", QVariant::fromValue(5),
            "The number of pixels from the top side of the control to display the LCD exponent "
            "digits (does not take border into account)." },
    };
    return table;
}

// Pixel sizes and offsets are kept in a range where no position sum can overflow;
// nothing that fits on a screen comes near it.
constexpr int GeometryLimit = 1 << 20;
// Takes a long long so that a sum can be worked out wide and cut before it becomes an int. A value
// of 2000000 comes back as 1048576, and a negative one is cut at the same distance below zero.
int pixelGeometry(long long value)
{
    return int(std::clamp<long long>(value, -GeometryLimit, GeometryLimit));
}

// The numeric value at the start of a text, read the way the sign of a display
// value has always been read: blanks anywhere are ignored, then an optional sign,
// digits, an optional fraction and an optional exponent; reading stops at the
// first character that does not fit. No number gives 0.
double leadingNumber(const QString &text)
{
    // First a copy without blanks is made, then the part that forms a number is moved from it to a
    // second string, which is what strtod gets to see.
    std::string compact;
    for (QChar ch : text) {
        if (ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r')
            continue;
        // A character outside ASCII becomes a question mark, which ends the reading. Merely
        // narrowed, U+0131 would keep its low byte 0x31 and pass for the digit 1.
        compact.push_back(ch.unicode() < 128 ? char(ch.unicode()) : '?');
    }
    std::size_t i = 0;
    std::string number;
    // Moves a run of digits over and tells whether there was at least one. It advances the shared
    // index, so the order of its calls is the order of the number's parts.
    auto digits = [&]() {
        bool any = false;
        while (i < compact.size() && compact[i] >= '0' && compact[i] <= '9') {
            number.push_back(compact[i++]);
            any = true;
        }
        return any;
    };
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-'))
        number.push_back(compact[i++]);
    bool any = digits();
    if (i < compact.size() && compact[i] == '.') {
        number.push_back(compact[i++]);
        // digits() has to stand first: with the operands swapped, "1.5" would skip the call
        // because a digit was already seen, and the fraction would stay unread.
        any = digits() || any;
    }
    // A lone sign, a lone point or an exponent without digits before it ends here, so such a text
    // counts as zero and is drawn in the positive colours.
    if (!any)
        return 0.0;
    // Needs at least one character after the exponent letter, so "5E" is read as plain 5.
    if (i + 1 < compact.size()
        && (compact[i] == 'E' || compact[i] == 'e' || compact[i] == 'D' || compact[i] == 'd')) {
        // The place is remembered because the exponent letter may turn out to have no digits after
        // it: "5E+" goes back to "5".
        std::size_t save = i;
        std::string saveNumber = number;
        // Written as e whichever letter was found, since strtod does not know D as an exponent
        // letter.
        number.push_back('e');
        ++i;
        if (i < compact.size() && (compact[i] == '+' || compact[i] == '-'))
            number.push_back(compact[i++]);
        if (!digits()) {
            i = save;
            number = saveNumber;
        }
    }
    // For example "- 1.5E3" becomes "-1.5e3" and gives -1500, and "12:30" gives 12. "-0" gives a
    // negative zero, which is not less than zero, so it counts as positive.
    return std::strtod(number.c_str(), nullptr);
}

// Turns a character into an index into SegmentPatterns. Only capitals are recognised, which is
// enough because RenderValue puts the text in upper case first.
int patternOf(QChar character, bool showBurnIn)
{
    const char16_t c = character.unicode();
    if (c == u' ')
        return showBurnIn ? BlankPattern : NoPattern;
    if (c == u'-')
        return MinusPattern;
    // The letters follow the minus in the table: A is 65 and 65 - 53 is 12, up to F with 70 - 53,
    // which is 17.
    if (c >= u'A' && c <= u'F')
        return int(c) - 53;
    if (c == u'P')
        return 18;
    if (c >= u'0' && c <= u'9')
        return int(c - u'0');
    // A character with no pattern of its own is shown as the digit 0.
    return 0;
}

// The test is needed because QString::right returns the whole string for a negative count, and
// RenderValue asks for one character fewer than the exponent cells, which is -1 when there are
// none.
QString rightPart(const QString &text, int count)
{
    return count <= 0 ? QString() : text.right(count);
}

// Gives exactly as many characters as there are cells, so callers can index by cell. With 3 cells
// "7" becomes two blanks and 7, and "12345" loses its left end and becomes "345".
QString rightAligned(const QString &text, int cells)
{
    return rightPart(QString(cells, u' ') + text, cells);
}

} // namespace

MorphDisplay::MorphDisplay(QWidget *parent)
    : QWidget(parent)
{
    installControlsAccessibility();
    // Tells Qt not to fill the background before a paint event, since the surface covers the whole
    // widget and the fill would only flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // This only stores values. Shapes and positions are not built until the widget is first shown
    // or a setter asks for it.
    InitProperties();
    // The size in twips that applyTheme gives theme 5, which is also the default theme number in
    // the property table.
    resize(6045 / TwipsPerPixel, 465 / TwipsPerPixel);
}

// Images, regions and colours are value types; nothing is left to free by hand.
MorphDisplay::~MorphDisplay() = default;

void MorphDisplay::setBackAngle(float value)
{
    m_backAngle = value;
    // Only the background gradient depends on this value. The GD path remakes it and paints
    // everything over it, but keeps shapes and cell positions.
    afterChange(Change::GD);
}

void MorphDisplay::setBackColor1(quint32 value)
{
    m_backColor1 = value;
    afterChange(Change::GD);
}

void MorphDisplay::setBackColor2(quint32 value)
{
    m_backColor2 = value;
    afterChange(Change::GD);
}

void MorphDisplay::setBackMiddleOut(bool value)
{
    m_backMiddleOut = value;
    afterChange(Change::GD);
}

void MorphDisplay::setBorderColor(quint32 value)
{
    m_borderColor = value;
    // The D path repaints background, border and cells from what is already built.
    afterChange(Change::D);
}

void MorphDisplay::setBorderWidth(qint16 value)
{
    m_borderWidth = value;
    afterChange(Change::D);
}

void MorphDisplay::setBurnInColor(quint32 value)
{
    m_burnInColor = value;
    afterChange(Change::RF);
}

void MorphDisplay::setBurnInColorNeg(quint32 value)
{
    m_burnInColorNeg = value;
    afterChange(Change::RF);
}

void MorphDisplay::setCurveBottomLeft(int value)
{
    m_curveBottomLeft = value;
    afterChange(Change::D);
}

void MorphDisplay::setCurveBottomRight(int value)
{
    m_curveBottomRight = value;
    afterChange(Change::D);
}

void MorphDisplay::setCurveTopLeft(int value)
{
    m_curveTopLeft = value;
    afterChange(Change::D);
}

void MorphDisplay::setCurveTopRight(int value)
{
    m_curveTopRight = value;
    afterChange(Change::D);
}

void MorphDisplay::setDecimalSeparator(int value)
{
    m_decimalSeparator = value;
    afterChange(Change::RF);
}

void MorphDisplay::setInterDigitGap(int value)
{
    m_interDigitGap = value;
    afterChange(Change::RF);
}

void MorphDisplay::setInterDigitGapExp(int value)
{
    m_interDigitGapExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setInterSegmentGap(int value)
{
    m_interSegmentGap = value;
    afterChange(Change::RF);
}

void MorphDisplay::setInterSegmentGapExp(int value)
{
    m_interSegmentGapExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setNumDigits(int value)
{
    m_numDigits = value;
    afterChange(Change::RF);
}

void MorphDisplay::setNumDigitsExp(int value)
{
    m_numDigitsExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setPictureMode(int value)
{
    m_pictureMode = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSeg3DAngle(float value)
{
    m_seg3DAngle = value;
    // S does no work by itself: the segment images keep the old angle until the next Rebuild.
    afterChange(Change::S);
}

void MorphDisplay::setSeg3DColor1(quint32 value)
{
    m_seg3DColor1 = value;
    afterChange(Change::RD);
}

void MorphDisplay::setSeg3DColor2(quint32 value)
{
    m_seg3DColor2 = value;
    afterChange(Change::RD);
}

void MorphDisplay::setSeg3DMiddleOut(bool value)
{
    m_seg3DMiddleOut = value;
    afterChange(Change::S);
}

void MorphDisplay::setSegmentFillStyle(int value)
{
    m_segmentFillStyle = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentHeight(int value)
{
    m_segmentHeight = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentHeightExp(int value)
{
    m_segmentHeightExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentLitColor(quint32 value)
{
    m_segmentLitColor = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentLitColorNeg(quint32 value)
{
    m_segmentLitColorNeg = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentStyle(int value)
{
    m_segmentStyle = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentStyleExp(int value)
{
    m_segmentStyleExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentWidth(int value)
{
    m_segmentWidth = value;
    afterChange(Change::RF);
}

void MorphDisplay::setSegmentWidthExp(int value)
{
    m_segmentWidthExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setShowBurnIn(bool value)
{
    m_showBurnIn = value;
    afterChange(Change::RF);
}

void MorphDisplay::setShowExponent(bool value)
{
    m_showExponent = value;
    afterChange(Change::RF);
}

void MorphDisplay::setShowThousandsSeparator(bool value)
{
    m_showThousandsSeparator = value;
    afterChange(Change::RF);
}

void MorphDisplay::setThousandsGrouping(int value)
{
    m_thousandsGrouping = value;
    // Grouping only decides which cells have a separator after them, so painting the value again
    // is enough and nothing has to be built.
    afterChange(Change::F);
}

void MorphDisplay::setThousandsSeparator(int value)
{
    m_thousandsSeparator = value;
    afterChange(Change::RF);
}

void MorphDisplay::setXOffset(int value)
{
    m_xOffset = value;
    afterChange(Change::RF);
}

void MorphDisplay::setXOffsetExp(int value)
{
    m_xOffsetExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setYOffset(int value)
{
    m_yOffset = value;
    afterChange(Change::RF);
}

void MorphDisplay::setYOffsetExp(int value)
{
    m_yOffsetExp = value;
    afterChange(Change::RF);
}

void MorphDisplay::setPicture(const QImage &value)
{
    m_picture = value;
    // Set before afterChange, because the PaintBorder reached from there reads the flag and clears
    // it. If properties are loading, it stays set until the next PaintBorder.
    m_pictureChanged = true;
    afterChange(Change::RF);
}

// Numbers 1 to 6 overwrite the display's look and size. Any other number is stored and leaves the
// rest of the properties alone.
void MorphDisplay::setTheme(int value)
{
    m_theme = value;
    Q_EMIT propertyChanged();
    // When properties load, only the number is kept. Applying the theme here would overwrite
    // stored properties that differ from it.
    if (m_loading)
        return;
    if (value >= 1 && value <= 6)
        applyTheme(value);
    Rebuild();
    Redraw();
    RenderValue(m_value, true);
    present();
}

// RenderValue gets the member by reference and tidies it, so the signals below carry the tidied
// text: ".5" is announced as "0.5" and "1e+5" as "1E+5". While properties load, the text stays as
// given until the next rendering.
void MorphDisplay::setValue(const QString &value)
{
    m_value = value;
    if (!m_loading)
        RenderValue(m_value, false);
    Q_EMIT propertyChanged();
    Q_EMIT valueChanged(m_value);
    announceValueChange(this, m_value);
}

// The one place where ordinary setters meet. It announces the change at all times, then does
// nothing, notes the change for the open batch, or carries it out.
void MorphDisplay::afterChange(Change change)
{
    Q_EMIT propertyChanged();
    if (m_loading)
        return;
    if (m_together) {
        // Ranks the changes so that a stronger one includes the work of a weaker one: GD ends in
        // Redraw, which is all of D, and D ends in a full rendering, which is all of F.
        const auto strength = [](Change c) {
            switch (c) {
            case Change::RF:
            case Change::RD:
                return 4;
            case Change::GD:
                return 3;
            case Change::D:
                return 2;
            case Change::F:
                return 1;
            case Change::S:
                break;
            }
            return 0;
        };
        // A border colour (2) followed by a gradient angle (3) leaves GD, and a grouping change
        // (1) after that alters nothing. RD is noted as RF because changeTogether turns RF back
        // into RD at the end.
        if (strength(change) > strength(*m_together))
            m_together = change == Change::RD ? Change::RF : change;
        return;
    }
    carryOut(change);
}

void MorphDisplay::carryOut(Change change)
{
    switch (change) {
    case Change::RF:
        // Rebuild repaints the surface with background and border only, which wipes the digits.
        // The full rendering after it puts them back.
        Rebuild();
        RenderValue(m_value, true);
        break;
    case Change::GD:
        backgroundChanged();
        break;
    case Change::D:
        Redraw();
        break;
    case Change::RD:
        Rebuild();
        Redraw();
        break;
    case Change::F:
        RenderValue(m_value, true);
        break;
    case Change::S:
        break;
    }
}

// Runs several setters and builds once for all of them. The setters still store their values and
// emit their signals at once; only the painting waits.
void MorphDisplay::changeTogether(const std::function<void()> &change)
{
    if (m_loading || m_together) {
        change(); // the outer load or batch builds
        return;
    }
    // S is the weakest code, so a batch that changes nothing, or only S properties, ends without
    // painting.
    m_together = Change::S;
    try {
        change();
    } catch (...) {
        // Without this reset later setters would go on collecting and the display would stop
        // changing. Values set before the exception stay stored, but nothing is built for them
        // here.
        m_together.reset();
        throw;
    }
    const Change strongest = *m_together;
    m_together.reset();
    // Each setter would have rebuilt from the values as they then were; one build from
    // the final ones, and a full redraw, leaves the same pixels.
    carryOut(strongest == Change::RF ? Change::RD : strongest);
}

// Writes the members directly instead of through the setters, so that no signal or build runs for
// each value. The caller must pass 1 to 6 and rebuild afterwards. The Value and Seg3D properties
// are left as they are.
void MorphDisplay::applyTheme(int theme)
{
    struct Theme
    {
        // Each of these colours fills two members: back is used for both ends of the gradient,
        // burnIn and lit for both positive and negative values.
        quint32 back, burnIn, lit;
        int style, height, heightExp, width, widthExp, digitGap, digitGapExp, segmentGap,
            xOffsetExp;
        int widthTwips, heightTwips;
    };
    // Rows are filled by position, so their order must follow the struct. The fifth row repeats
    // the defaults of the property table, such as height 8, width 3, digit gap 6 and exponent
    // offset 355; changing one without the other makes a new display differ from one set to theme
    // 5.
    static const std::array<Theme, 6> themes = { {
        { rgbRef(0, 0, 0), rgbRef(96, 0, 0), rgbRef(255, 0, 0), 0, 8, 5, 4, 3, 4, 2, 0, 335, 5715,
            450 },
        { rgbRef(0, 0, 0), rgbRef(96, 0, 0), rgbRef(255, 0, 0), 0, 12, 8, 4, 4, 6, 2, 1, 490, 8355,
            630 },
        { rgbRef(224, 224, 224), rgbRef(208, 208, 208), rgbRef(0, 0, 0), 1, 12, 6, 4, 3, 4, 2, 1,
            370, 6525, 570 },
        { rgbRef(224, 224, 224), rgbRef(208, 208, 208), rgbRef(0, 0, 0), 1, 14, 8, 4, 4, 6, 2, 1,
            455, 7875, 630 },
        { rgbRef(0, 0, 0), rgbRef(0, 80, 80), rgbRef(0, 255, 255), 2, 8, 6, 3, 3, 6, 2, 0, 355,
            6045, 465 },
        { rgbRef(0, 0, 0), rgbRef(80, 80, 0), rgbRef(255, 255, 0), 2, 4, 4, 2, 2, 4, 3, 0, 195,
            3525, 300 },
    } };
    const Theme &t = checked::at(themes, theme - 1);

    // From here to the vertical exponent offset are the values shared by all themes; those that
    // vary are taken from the row below.
    m_backAngle = 90.0f;
    m_backMiddleOut = true;
    m_borderColor = rgbRef(0, 0, 255);
    m_borderWidth = 1;
    m_curveTopLeft = m_curveTopRight = m_curveBottomLeft = m_curveBottomRight = 0;
    m_decimalSeparator = 1;
    m_numDigits = 20;
    m_numDigitsExp = 4;
    m_interSegmentGapExp = 0;
    // A theme removes the picture, since a usable picture would hide the gradient.
    m_picture = QImage();
    m_pictureMode = 0;
    m_segmentFillStyle = 1;
    m_segmentStyleExp = 2;
    m_showBurnIn = true;
    m_showExponent = true;
    m_showThousandsSeparator = false;
    m_thousandsGrouping = 3;
    m_thousandsSeparator = 0;
    m_xOffset = 5;
    m_yOffset = 5;
    m_yOffsetExp = 5;

    m_backColor1 = m_backColor2 = t.back;
    m_burnInColor = m_burnInColorNeg = t.burnIn;
    m_segmentLitColor = m_segmentLitColorNeg = t.lit;
    m_segmentStyle = t.style;
    m_segmentHeight = t.height;
    m_segmentHeightExp = t.heightExp;
    m_segmentWidth = t.width;
    m_segmentWidthExp = t.widthExp;
    m_interDigitGap = t.digitGap;
    m_interDigitGapExp = t.digitGapExp;
    m_interSegmentGap = t.segmentGap;
    m_xOffsetExp = t.xOffsetExp;
    // Comes last because resizing a visible widget runs resizeEvent at once, and that builds and
    // paints from the members set above.
    setSizeTwips(t.widthTwips, t.heightTwips);
}

void MorphDisplay::setSizeTwips(int widthTwips, int heightTwips)
{
    const auto pixels
        = [](int twips) { return int(checked::roundHalfEven(double(twips) / TwipsPerPixel)); };
    // A negative size counts as zero.
    resize(std::max(0, pixels(widthTwips)), std::max(0, pixels(heightTwips)));
}

int MorphDisplay::mainCellCount() const
{
    // Limits only the number used for drawing. The property keeps what was set, so it is also
    // written back unchanged. There is at least one main cell, while the exponent field may have
    // none.
    return std::clamp(m_numDigits, 1, MaxDigits);
}
int MorphDisplay::exponentCellCount() const
{
    return std::clamp(m_numDigitsExp, 0, MaxDigitsExp);
}

// Collects the sizes of one field, each cut to the geometry limit, so that the position sums built
// from them stay in range. The style is passed on as it is; PaintDigit draws nothing for one it
// does not know.
MorphDisplay::FieldParams MorphDisplay::params(Field field) const
{
    if (field == Field::Main)
        return { pixelGeometry(m_segmentHeight), pixelGeometry(m_segmentWidth),
            pixelGeometry(m_interSegmentGap), pixelGeometry(m_interDigitGap), m_segmentStyle };
    return { pixelGeometry(m_segmentHeightExp), pixelGeometry(m_segmentWidthExp),
        pixelGeometry(m_interSegmentGapExp), pixelGeometry(m_interDigitGapExp), m_segmentStyleExp };
}

// Works from the properties and not from the built cell metrics, so it gives an answer before the
// first build too.
QSize MorphDisplay::sizeHint() const
{
    const int border = std::max(0, int(m_borderWidth));
    auto fieldExtent = [&](Field field, int cells, int xOffset, int yOffset) {
        const FieldParams p = params(field);
        const QSize cell = morph::cellSize(p.style, p.h, p.w, p.g);
        // There is one gap fewer than there are cells: 20 cells with a gap of 6 have 114 pixels of
        // gaps. The sum is taken in long long because cells times width may pass the int range
        // before it is cut.
        const long long right = border + pixelGeometry(xOffset) + (long long)cells * cell.width()
            + (long long)std::max(0, cells - 1) * p.d;
        return QSize(
            pixelGeometry(right), pixelGeometry((long long)pixelGeometry(yOffset) + cell.height()));
    };
    QSize extent = fieldExtent(Field::Main, mainCellCount(), m_xOffset, m_yOffset);
    // The exponent field has its own offsets and may lie beside or below the main field, so the
    // larger extent is taken in each direction.
    if (m_showExponent && exponentCellCount() > 0)
        extent = extent.expandedTo(
            fieldExtent(Field::Exponent, exponentCellCount(), m_xOffsetExp, m_yOffsetExp));
    // The left offset is repeated on the right and the top offset at the bottom, so that the
    // digits sit evenly. A negative offset adds no margin.
    const int margin = std::max(0, pixelGeometry(m_xOffset));
    return QSize(std::max(1, extent.width() + margin + border),
        std::max(1, extent.height() + std::max(0, pixelGeometry(m_yOffset)) + border));
}

QRect MorphDisplay::cellRect(Field field, int cell) const
{
    const FieldMetrics &metrics = field == Field::Main ? m_mainMetrics : m_expMetrics;
    // An empty rectangle is returned for a cell outside the field, and for any cell before
    // ComputeCellMetrics has run, since the list of positions is empty until then.
    if (cell < 0 || std::size_t(cell) >= metrics.left.size())
        return QRect();
    return QRect(
        metrics.left[std::size_t(cell)], metrics.top, metrics.cellWidth, metrics.cellHeight);
}

// --- Surface, background and border ---------------------------------------------

void MorphDisplay::ensureSurface()
{
    const QSize wanted = size();
    if (m_surface.size() == wanted)
        return;
    // A null surface is the sign for the painting methods to do nothing, so an empty widget has to
    // end up with one.
    if (wanted.isEmpty()) {
        m_surface = QImage();
        return;
    }
    QImage fresh(wanted, QImage::Format_RGB32);
    // The old drawing is laid over the black at the top left, so only newly gained area is black
    // until the repaint.
    fresh.fill(Qt::black);
    if (!m_surface.isNull()) {
        QPainter painter(&fresh);
        painter.drawImage(0, 0, m_surface);
    }
    m_surface = fresh;
}

void MorphDisplay::computeBackgroundGradient()
{
    // The bitmap is only the image's source: kept, it would hold every display's
    // background twice. A size it cannot take leaves the image as it was.
    const GradientKey key { width(), height(), TranslateColor(m_backColor1),
        TranslateColor(m_backColor2), m_backAngle, m_backMiddleOut };
    // The pointer is only good until the cache next changes, so the image is copied straight away.
    // The copy shares its pixels.
    if (const QImage *shared = sharedGradient(key)) {
        m_gradientImage = *shared;
        return;
    }
    morph::GradientBitmap gradient;
    morph::MakeGradient(
        gradient, key.width, key.height, key.colour1, key.colour2, key.angle, key.middleOut);
    if (gradient.pixels.empty())
        return;
    m_gradientImage = morph::gradientImage(gradient);
    keepGradient(key, m_gradientImage);
}

// Decides between two kinds of background. With a usable picture the buffer is captured from the
// painted surface, border included; without one it is the gradient alone, and eraseRect puts the
// border back.
bool MorphDisplay::pictureUsable() const
{
    return !m_picture.isNull() && m_picture.width() > 0 && m_picture.height() > 0;
}

void MorphDisplay::backgroundChanged()
{
    // The buffer has to take the new gradient before Redraw, because each cell is erased from it.
    // With the old one, digits would stand in boxes of the former colours. With a picture the
    // gradient is not visible and the buffer is left alone.
    computeBackgroundGradient();
    if (!pictureUsable() && !m_background.isNull()) {
        QPainter painter(&m_background);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_gradientImage);
    }
    Redraw();
}

void MorphDisplay::paintPictureStep(QPainter &painter)
{
    const int sw = m_surface.width();
    const int sh = m_surface.height();
    const int bw = m_borderWidth;
    // Mode 0 draws the picture at its own size from the top left, 1 stretches it and 2 tiles it.
    // Any other number draws nothing and leaves what the surface held.
    switch (m_pictureMode) {
    case 0:
        // The picture as the surface's own background: the part it does not cover
        // shows the widget's window colour.
        painter.fillRect(m_surface.rect(), palette().color(QPalette::Window));
        painter.drawImage(0, 0, m_picture);
        break;
    case 1:
        painter.drawImage(QRect(bw, bw, sw - bw, sh - bw), m_picture);
        break;
    case 2: {
        // RGB888 has no alpha channel, so the tiles cover what lies under them completely.
        const QBrush pattern(QPixmap::fromImage(m_picture.convertToFormat(QImage::Format_RGB888)));
        // Without this the pattern would start at the corner of the surface and the first tile
        // would be cut by the border.
        painter.setBrushOrigin(bw, bw);
        painter.fillRect(QRect(bw, bw, sw - 2 * bw, sh - 2 * bw), pattern);
        painter.setBrushOrigin(0, 0);
        break;
    }
    default:
        break;
    }
}

// Covers the digits as well, so it must be followed by the border and a full rendering, in the
// order Redraw keeps.
void MorphDisplay::PaintBackground()
{
    ensureSurface();
    if (m_surface.isNull())
        return;
    QPainter painter(&m_surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!pictureUsable()) {
        const int bw = m_borderWidth;
        const QRect area(bw, bw, m_surface.width() - 2 * bw, m_surface.height() - 2 * bw);
        // The gradient was made for the whole widget, so the same rectangle is read and written.
        // Drawing it from its own corner would shift it by the border width against the background
        // buffer.
        painter.drawImage(area.topLeft(), m_gradientImage, area);
        return;
    }
    paintPictureStep(painter);
}

void MorphDisplay::PaintBorder()
{
    if (m_surface.isNull())
        return;
    const int sw = m_surface.width();
    const int sh = m_surface.height();
    const int bw = m_borderWidth;
    // The inner region is given by its edges while m_interior is given by its size: with a surface
    // of 100 by 100 and a border of 2, the first gets 2, 2, 98, 98 and the second 2, 2, 96, 96.
    const QRegion outer = morph::RoundedRegion(
        0, 0, sw, sh, m_curveTopLeft, m_curveTopRight, m_curveBottomLeft, m_curveBottomRight);
    const QRegion inner = morph::RoundedRegion(bw, bw, sw - bw, sh - bw, m_curveTopLeft,
        m_curveTopRight, m_curveBottomLeft, m_curveBottomRight);
    {
        QPainter painter(&m_surface);
        // Ring, interior and colour are kept for eraseRect, which uses them to restore border
        // pixels. They must describe the border as it was last painted.
        m_ring = outer - inner;
        m_interior = QRect(bw, bw, sw - 2 * bw, sh - 2 * bw);
        m_borderPaint = morph::colorFromRef(TranslateColor(m_borderColor));
        fillShape(painter, m_ring, 0, 0, m_borderPaint);
    }
    // Cuts the widget to the rounded outline, so that the corners outside the curves show what
    // lies behind it.
    setMask(outer);
    update();
    if (m_pictureChanged) {
        // Only a picture has to be captured with the surface. Without one the background is
        // the gradient, shared by displays configured alike (every new display starts with
        // its picture "changed" to none); the border it lacks is restored wherever a cell
        // is erased.
        if (pictureUsable())
            m_background = m_surface.copy();
        m_pictureChanged = false;
    }
}

// Prepares all that RenderValue needs from the current properties and leaves a surface without
// digits. The order matters: the surface has to exist before its size is compared with the
// gradient's, and the background has to be ready before any cell is erased.
void MorphDisplay::Rebuild()
{
    // The surface is painted over below, so no separator stands on it any longer.
    m_separatorFlags.assign(std::size_t(mainCellCount()), false);
    ensureSurface();
    computeBackgroundGradient();
    // Without a picture the background is the gradient itself; displays configured alike
    // then share one image until one of them paints into its own.
    if (!m_surface.isNull() && !pictureUsable() && m_gradientImage.size() == m_surface.size()
        && m_gradientImage.format() == QImage::Format_RGB32) {
        // This shares the pixels instead of copying them. Qt makes a private copy only when
        // something is painted into one of the two images.
        m_background = m_gradientImage;
    } else {
        // Reached with a picture, with an empty widget, or when the gradient does not fit the
        // surface.
        m_background
            = m_surface.isNull() ? QImage() : QImage(m_surface.size(), QImage::Format_RGB32);
        if (!m_background.isNull())
            m_background.fill(Qt::black);
    }
    BuildSegmentImages();

    if (!m_surface.isNull()) {
        if (pictureUsable()) {
            {
                // The inner block ends this painter before PaintBorder opens its own, as an image
                // can have only one active painter.
                QPainter painter(&m_surface);
                paintPictureStep(painter);
            }
            PaintBorder();
            // Captured after the border is painted, so that erasing a cell brings back both
            // picture and border.
            m_background = m_surface.copy();
        } else {
            // Equal cache keys mean the buffer still is the gradient image. Painting it into
            // itself would change no pixel but would make Qt copy the shared image.
            if (m_background.cacheKey() != m_gradientImage.cacheKey()) {
                QPainter painter(&m_background);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(0, 0, m_gradientImage);
            }
            {
                QPainter painter(&m_surface);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(0, 0, m_background);
            }
            PaintBorder();
        }
    }

    BuildShapes();
    BuildBrushes();
    ComputeCellMetrics();
    // From here on RenderValue paints. Before, it only tidies the text and notes its sign.
    m_built = true;
}

// The order is that of the layers: background, border, digits. The rendering is a full one because
// the background has just covered all cells, changed or not.
void MorphDisplay::Redraw()
{
    PaintBackground();
    PaintBorder();
    RenderValue(m_value, true);
    present();
}

void MorphDisplay::present()
{
    // Only asks for a paint event. Several requests before control returns to the event loop are
    // merged into one.
    update();
}

void MorphDisplay::paintEvent(QPaintEvent *event)
{
    if (m_surface.isNull())
        return;
    QPainter painter(this);
    // Copies just the part that needs painting, from the same place in the surface.
    painter.drawImage(event->rect().topLeft(), m_surface, event->rect());
}

void MorphDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Has to come first, because the test below compares the buffer with the surface at its new
    // size.
    ensureSurface();
    // Cells are erased from the background buffer; one captured at another size
    // would leave old segments standing wherever it does not reach, so a built
    // control whose size changed captures its buffers anew.
    if (m_built && m_background.size() != m_surface.size())
        Rebuild();
    else
        computeBackgroundGradient();
    // Needed after either branch: Rebuild leaves the digits out, and a new gradient alone has not
    // reached the surface. Before the first build this paints background and border only.
    Redraw();
}

void MorphDisplay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_separatorFlags.resize(std::size_t(mainCellCount()), false);
    // Outside design mode the build happens on the first showing only; later showings find
    // everything ready.
    if (m_designMode || !m_built) {
        Rebuild();
        Redraw();
    }
}

// --- Shapes, brushes, images and cells --------------------------------------------

void MorphDisplay::BuildSegmentImages()
{
    // Makes the shaded images that fill style 2 uses: a horizontal and a vertical one for each
    // field, and a small one for the dot.
    const quint32 c1 = TranslateColor(m_seg3DColor1);
    const quint32 c2 = TranslateColor(m_seg3DColor2);
    QImage mainHorizontalGradient;
    auto build
        = [&](int h, int w, QImage &horizontal, QImage &vertical, QImage *horizontalGradient) {
              // Cleared first, so that a size too small to shade leaves null images, which
              // PaintSegment skips, and not those of an earlier size.
              horizontal = QImage();
              vertical = QImage();
              // The crop below takes a strip w - 1 pixels thick, so a thickness of at least 2 is
              // needed.
              if (h < 1 || w - 1 < 1)
                  return;
              morph::GradientBitmap across;
              // With h 8 and w 3 the ramp is 8 by 4. Rows 1 and 2 are kept and stretched to 3
              // rows, by plain repetition so that no blended colours appear.
              morph::MakeGradient(across, h, w + 1, c1, c2, 90.0f, m_seg3DMiddleOut);
              const QImage horizontalSource = morph::gradientImage(across);
              // The two end rows of the ramp are dropped; the rows between are stretched
              // to the segment's thickness.
              horizontal = horizontalSource.copy(0, 1, h, w - 1)
                               .scaled(h, w, Qt::IgnoreAspectRatio, Qt::FastTransformation);
              morph::GradientBitmap along;
              // The same with the axes swapped: the ramp is w + 1 wide, and its first and last
              // columns are dropped.
              morph::MakeGradient(along, w + 1, h, c1, c2, 180.0f, m_seg3DMiddleOut);
              vertical = morph::gradientImage(along)
                             .copy(1, 0, w - 1, h)
                             .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
              // The dot is cut from the ramp before cropping, which is why the uncropped image is
              // handed out. It stays null when the size is too small, and then there is no dot
              // image either.
              if (horizontalGradient)
                  *horizontalGradient = horizontalSource;
          };
    const FieldParams main = params(Field::Main);
    const FieldParams exp = params(Field::Exponent);
    build(main.h, main.w, m_mainHorizontal, m_mainVertical, &mainHorizontalGradient);
    // Marks are drawn in the main field only, so the exponent needs no dot.
    build(exp.h, exp.w, m_expHorizontal, m_expVertical, nullptr);
    // The dot: the bottom-left square of the main horizontal gradient, where its
    // colour ramp starts.
    m_dot = mainHorizontalGradient.isNull()
        ? QImage()
        : mainHorizontalGradient.copy(0, 2, main.w - 1, main.w - 1);
}

void MorphDisplay::BuildShapes()
{
    const FieldParams main = params(Field::Main);
    const FieldParams exp = params(Field::Exponent);
    // Pairs each filled region with its outline, since fill style 0 draws the outline and the
    // other styles the area.
    auto shape = [](const QRegion &area) { return Shape { area, morph::frameOf(area) }; };
    // Displays configured alike (a panel of zone totals) have the same segment shapes,
    // and working out a region's frame is most of a build. Regions are shared data, so
    // the segments (types 0 to 7) of the last few sizes are kept and handed out again.
    constexpr std::size_t kSegmentShapes = 8;
    // The eight segment shapes depend on these four numbers and nothing else. Style and gaps only
    // change which shapes are used and where, so they do not belong here.
    struct Key
    {
        int mainW, mainH, expW, expH;
        bool operator==(const Key &) const = default;
    };
    struct Kept
    {
        Key key;
        ShapeSet main;
        ShapeSet exponent;
    };
    constexpr std::size_t kKeptSizes = 4;
    static std::array<std::optional<Kept>, kKeptSizes> kept;
    const Key key { main.w, main.h, exp.w, exp.h };
    const auto found = std::find_if(kept.cbegin(), kept.cend(),
        [&key](const std::optional<Kept> &set) { return set && set->key == key; });
    if (found != kept.cend()) {
        // Copies types 0 to 7 only. The kept sets also contain the marks of the display that made
        // them, which may have other separators, so types 8 and 9 are made anew below.
        std::copy_n((*found)->main.cbegin(), kSegmentShapes, m_mainShapes.begin());
        std::copy_n((*found)->exponent.cbegin(), kSegmentShapes, m_expShapes.begin());
    } else {
        // The order of the two sizes gives the direction: thickness first makes an upright
        // segment, length first a lying one. Types 0 and 1 are hexagons, 2 to 5 trapezoids and 6
        // and 7 rectangles, the numbers PaintDigit places.
        m_mainShapes[6] = shape(morph::rectangleRegion(main.w, main.h));
        m_mainShapes[7] = shape(morph::rectangleRegion(main.h, main.w));
        m_expShapes[6] = shape(morph::rectangleRegion(exp.w, exp.h));
        m_expShapes[7] = shape(morph::rectangleRegion(exp.h, exp.w));
        m_mainShapes[0] = shape(morph::hexagonRegion(main.w, main.h));
        m_mainShapes[1] = shape(morph::hexagonRegion(main.h, main.w));
        m_expShapes[0] = shape(morph::hexagonRegion(exp.w, exp.h));
        m_expShapes[1] = shape(morph::hexagonRegion(exp.h, exp.w));
        for (auto [set, p] :
            { std::pair { &m_mainShapes, main }, std::pair { &m_expShapes, exp } }) {
            (*set)[2] = shape(morph::trapezoidRegion(p.h, p.w, 1, 1));
            (*set)[3] = shape(morph::trapezoidRegion(p.w, p.h, -1, -1));
            (*set)[4] = shape(morph::trapezoidRegion(p.h, p.w, -1, -1));
            (*set)[5] = shape(morph::trapezoidRegion(p.w, p.h, 1, 1));
        }
        // Makes room in front, so the size built longest ago falls out. A hit does not renew an
        // entry.
        std::move_backward(kept.begin(), kept.end() - 1, kept.end());
        kept.front() = Kept { key, m_mainShapes, m_expShapes };
    }
    // Kind 0 is the slanted mark and 1 the square one. Any other number leaves the shape that was
    // there.
    auto markShape = [&](int kind, Shape &target) {
        if (kind == 0)
            target = shape(morph::slantedMarkRegion(main.h, main.w, pixelGeometry(m_yOffset)));
        else if (kind == 1)
            target = shape(morph::squareMarkRegion(main.w));
    };
    // Type 8 serves the decimal mark and both dots of the colon; type 9 is the thousands mark.
    markShape(m_decimalSeparator, m_mainShapes[8]);
    markShape(m_thousandsSeparator, m_mainShapes[9]);
}

void MorphDisplay::BuildBrushes()
{
    m_litPositive = morph::colorFromRef(TranslateColor(m_segmentLitColor));
    m_burnInPositive = morph::colorFromRef(TranslateColor(m_burnInColor));
    m_litNegative = morph::colorFromRef(TranslateColor(m_segmentLitColorNeg));
    m_burnInNegative = morph::colorFromRef(TranslateColor(m_burnInColorNeg));
    // Picks the pair that fits the sign found by the last rendering, so that the current colours
    // follow a changed property too.
    m_lit = m_negative ? m_litNegative : m_litPositive;
    m_burnIn = m_negative ? m_burnInNegative : m_burnInPositive;
}

// Works out where every cell of both fields starts. PaintDigit and the marks read only these
// lists, so a change of offset, gap, size or digit count shows after this has run again.
void MorphDisplay::ComputeCellMetrics()
{
    const int border = m_borderWidth;
    auto compute = [&](Field field, int cells, int xOffset, int yOffset, FieldMetrics &metrics) {
        const FieldParams p = params(field);
        const QSize cell = morph::cellSize(p.style, p.h, p.w, p.g);
        metrics.cellWidth = cell.width();
        metrics.cellHeight = cell.height();
        metrics.top = pixelGeometry(yOffset);
        metrics.left.assign(std::size_t(cells), 0);
        // The border counts for the horizontal position but not for the vertical one. With border
        // 1 and both offsets 5 the first cell starts at x 6 and y 5.
        long long x = (long long)border + pixelGeometry(xOffset);
        for (int k = 0; k < cells; ++k) {
            // The running sum stays wide and only the stored copy is cut, so far-off cells gather
            // at the limit instead of wrapping round.
            metrics.left[std::size_t(k)] = pixelGeometry(x);
            x += (long long)cell.width() + p.d;
        }
    };
    compute(Field::Main, mainCellCount(), m_xOffset, m_yOffset, m_mainMetrics);
    compute(Field::Exponent, exponentCellCount(), m_xOffsetExp, m_yOffsetExp, m_expMetrics);
}

// --- Painting ----------------------------------------------------------------------

void MorphDisplay::fillShape(
    QPainter &painter, const QRegion &shape, int x, int y, const QColor &colour)
{
    if (shape.isEmpty())
        return;
    // The region clips the fill: it is painted rectangle by rectangle, which is
    // what a clipped fill of its bounding box comes to, without a clip to set up.
    for (const QRect &rect : shape)
        painter.fillRect(rect.translated(x, y), colour);
}

// Restores background at the same place in the surface, clipped to the buffer. It removes whatever
// stood there, including parts of neighbouring digits or marks, which the caller has to paint
// again.
void MorphDisplay::eraseRect(QPainter &painter, const QRect &rect)
{
    const QRect area = rect & m_background.rect();
    if (area.isEmpty())
        return;
    painter.drawImage(area.topLeft(), m_background, area);
    // A mark or cell may reach into the border, and the background buffer does not
    // always hold the border: restore the border under what was erased.
    if (!m_ring.isEmpty() && !m_interior.contains(area)) {
        for (const QRect &ringPart : m_ring.intersected(area))
            painter.fillRect(ringPart, m_borderPaint);
    }
}

void MorphDisplay::eraseShape(QPainter &painter, const QRegion &shape, const QPoint &at)
{
    if (shape.isEmpty())
        return;
    // Goes through the shape's own rectangles and not its bounding box, so that less of a digit
    // beside a slanted mark is lost.
    for (const QRect &rect : shape)
        eraseRect(painter, rect.translated(at));
}

void MorphDisplay::PaintDigit(QPainter &painter, Field field, int cell, QChar character)
{
    const FieldMetrics &metrics = field == Field::Main ? m_mainMetrics : m_expMetrics;
    // Cells without a known position are skipped, which covers a digit count that grew since the
    // last build.
    if (cell < 0 || std::size_t(cell) >= metrics.left.size())
        return;
    const FieldParams p = params(field);
    const int x = metrics.left[std::size_t(cell)];
    const int y = metrics.top;
    const int cw = metrics.cellWidth;
    const int ch = metrics.cellHeight;
    const int border = m_borderWidth;

    // Style 0 clears the full height between the borders, the others just the cell's box.
    // markDamage uses the same rectangles, so the two have to be changed together.
    if (p.style == 0)
        eraseRect(painter, QRect(x, border, cw, m_surface.height() - 2 * border));
    else
        eraseRect(painter, QRect(x, y, cw, ch));

    const int pattern = patternOf(character, m_showBurnIn);
    // Checked after the erasing, so that a blank still removes the digit that was there.
    if (pattern == NoPattern)
        return;
    const char *lit = SegmentPatterns[std::size_t(pattern)];
    const ShapeSet &set = field == Field::Main ? m_mainShapes : m_expShapes;
    const int H = p.h, W = p.w, G = p.g;

    // A shape number as in BuildShapes, and the surface position of that shape's top-left corner.
    struct Placement
    {
        int type, x, y;
    };
    // Shape type and position of segments a to g for each segment style.
    std::array<Placement, 7> segments {};
    // clang-format off
    switch (p.style) {
    // With H 8, W 4 and G 0 the lying segments start at x + 2 and at y, y + 8 and y + 16, the
    // upright ones at y + 2 and y + 10. Half the width is a whole number only for an even W, which
    // is why ReadProperties evens the sizes up.
    case 0:
        segments = { { { 1, x + W / 2 + G,         y },
                       { 0, x + H + 2 * G,         y + W / 2 + G },
                       { 0, x + H + 2 * G,         y + H + W / 2 + 3 * G },
                       { 1, x + W / 2 + G,         y + 2 * H + 4 * G },
                       { 0, x,                     y + H + W / 2 + 3 * G },
                       { 0, x,                     y + W / 2 + G },
                       { 1, x + W / 2 + G,         y + H + 2 * G } } };
        break;
    // With H 12, W 4 and G 1 the right-hand segments start at x + 10, the lower ones at y + 15,
    // the bottom one at y + 24 and the middle one at y + 12.
    case 1:
        // The middle segment of the trapezoidal style is a horizontal hexagon.
        segments = { { { 2, x + G,                 y },
                       { 3, x + H + 2 * G - W,     y + G },
                       { 3, x + H + 2 * G - W,     y + H + 3 * G },
                       { 4, x + G,                 y + 2 * H + 4 * G - W },
                       { 5, x,                     y + H + 3 * G },
                       { 5, x,                     y + G },
                       { 1, x + G,                 y + H + 2 * G - W / 2 } } };
        break;
    // The subtracted pixels set each segment one pixel closer than its neighbour's full width.
    // With H 8, W 3 and G 0 the top one starts at x + 2, the right ones at x + 9, and the middle
    // and bottom ones at y + 9 and y + 18.
    case 2:
        segments = { { { 7, x + W + G - 1,         y },
                       { 6, x + W + H + 2 * G - 2, y + W + G - 1 },
                       { 6, x + W + H + 2 * G - 2, y + H + 2 * W + 3 * G - 3 },
                       { 7, x + W + G - 1,         y + 2 * H + 2 * W + 4 * G - 4 },
                       { 6, x,                     y + H + 2 * W + 3 * G - 3 },
                       { 6, x,                     y + W + G - 1 },
                       { 7, x + W + G - 1,         y + H + W + 2 * G - 2 } } };
        break;
    // An unknown style leaves the cell erased.
    default:
        return;
    }
    // clang-format on
    for (std::size_t s = 0; s < segments.size(); ++s)
        PaintSegment(painter, set, segments[s].type, segments[s].x, segments[s].y, lit[s] == '1');
}

// Draws one segment or mark in the current colours. Fill style 0 draws the outline, 1 the whole
// area, and 2 the shaded image for lit segments; unlit ones are drawn only with burn-in, and only
// in styles 0 and 1.
void MorphDisplay::PaintSegment(
    QPainter &painter, const ShapeSet &set, int type, int x, int y, bool lit)
{
    const Shape &shape = checked::at(set, type);
    if (!lit) {
        if (!m_showBurnIn)
            return;
        if (m_segmentFillStyle == 0)
            fillShape(painter, shape.frame, x, y, m_burnIn);
        else if (m_segmentFillStyle == 1)
            fillShape(painter, shape.area, x, y, m_burnIn);
        return;
    }
    switch (m_segmentFillStyle) {
    case 0:
        fillShape(painter, shape.frame, x, y, m_lit);
        break;
    case 1:
        fillShape(painter, shape.area, x, y, m_lit);
        break;
    case 2: {
        // There is no shaded image for the thousands mark, so it gets the plain lit colour.
        if (type == 9) {
            fillShape(painter, shape.area, x, y, m_lit);
            break;
        }
        const QImage *image = nullptr;
        // Types 0, 3, 5 and 6 stand upright and take the vertical image, and the others lie flat.
        // The m_drawingExponent flag, set at the start of each field's rendering, chooses the
        // field.
        if (type == 8)
            image = &m_dot;
        else if (type == 0 || type == 3 || type == 5 || type == 6)
            image = m_drawingExponent ? &m_expVertical : &m_mainVertical;
        else
            image = m_drawingExponent ? &m_expHorizontal : &m_mainHorizontal;
        if (image->isNull() || shape.area.isEmpty())
            break;
        // The image is copied with its top-left corner at (x, y), clipped to the
        // shape: each rectangle of the shape takes the image's pixels under it.
        const QRect imageRect = image->rect();
        for (const QRect &rect : shape.area) {
            // The shape may reach beyond the image, and pixels outside the image do not exist to
            // be copied.
            const QRect source = rect & imageRect;
            if (!source.isEmpty())
                painter.drawImage(source.topLeft() + QPoint(x, y), *image, source);
        }
        break;
    }
    default:
        break;
    }
}

// --- Marks -------------------------------------------------------------------------

QPoint MorphDisplay::markPosition(int cell, int kind) const
{
    // Gives the place of a mark belonging to the given cell, which stands at that cell's right
    // side. The cell must be in range, as the list is read without a check.
    const FieldParams p = params(Field::Main);
    const int xk = m_mainMetrics.left[std::size_t(cell)];
    const int cw = m_mainMetrics.cellWidth;
    const int ch = m_mainMetrics.cellHeight;
    const int yOffset = pixelGeometry(m_yOffset);
    // The slanted mark lies inside the right edge of the cell, the square one in the middle of the
    // gap after it: with gap 6 and width 3 it starts 3 - 1, so 2 pixels past the cell.
    if (kind == 0)
        return QPoint(xk + cw - p.w, yOffset + ch - p.w - 1);
    return QPoint(
        xk + cw + p.d / 2 - p.w / 2, yOffset + ch - p.w + 1 - (m_segmentStyle == 2 ? 1 : 0));
}

// Gives the area that erasing a mark touches, for markDamage. It has to agree with eraseMarkAt,
// which clears a whole square for kind 1 and the mark's own shape otherwise.
QRect MorphDisplay::markBounds(const QPoint &at, int kind, int shapeType) const
{
    if (kind == 1) {
        const int w = params(Field::Main).w;
        return QRect(at, QSize(w, w));
    }
    return m_mainShapes[std::size_t(shapeType)].area.translated(at).boundingRect();
}

void MorphDisplay::eraseMarkAt(QPainter &painter, const QPoint &at, int kind, int shapeType)
{
    if (kind == 1)
        eraseRect(painter, markBounds(at, kind, shapeType));
    else
        eraseShape(painter, m_mainShapes[std::size_t(shapeType)].area, at);
}

// Notes each main cell whose box meets an erased mark, so that renderMain paints it again even
// though its character is the same.
void MorphDisplay::markDamage(const QRect &erased)
{
    const int border = m_borderWidth;
    // Stops at the shorter list, since the damage list may cover fewer cells than have positions.
    for (std::size_t i = 0; i < m_mainMetrics.left.size() && i < m_damagedCells.size(); ++i) {
        const int x = m_mainMetrics.left[i];
        const QRect cell = m_segmentStyle == 0
            ? QRect(x, border, m_mainMetrics.cellWidth, m_surface.height() - 2 * border)
            : QRect(x, m_mainMetrics.top, m_mainMetrics.cellWidth, m_mainMetrics.cellHeight);
        if (cell.intersects(erased))
            m_damagedCells[i] = true;
    }
}

void MorphDisplay::paintDecimalMark(QPainter &painter, int cell)
{
    // The position is remembered because the next value may have its point elsewhere, and erasing
    // needs the old place.
    m_decimalAt = markPosition(cell, m_decimalSeparator);
    m_decimalShown = true;
    PaintSegment(painter, m_mainShapes, 8, m_decimalAt.x(), m_decimalAt.y(), true);
}

void MorphDisplay::paintThousandsMark(QPainter &painter, int cell)
{
    const QPoint at = markPosition(cell, m_thousandsSeparator);
    PaintSegment(painter, m_mainShapes, 9, at.x(), at.y(), true);
}

void MorphDisplay::paintColon(QPainter &painter, int cell)
{
    const FieldParams p = params(Field::Main);
    const int xk = m_mainMetrics.left[std::size_t(cell)];
    // Middle of the gap after the cell, one pixel further right than a square mark.
    const int x = xk + m_mainMetrics.cellWidth + p.d / 2 - p.w / 2 + 1;
    // With height 8, width 3 and vertical offset 5 the upper dot is at 4 + 5 + 1, so y 10, and the
    // lower one a segment height below, at y 18.
    const int y1 = p.h / 2 + pixelGeometry(m_yOffset) + p.w / 2;
    m_colonUpper = QPoint(x, y1);
    m_colonLower = QPoint(x, y1 + p.h);
    m_colonShown = true;
    PaintSegment(painter, m_mainShapes, 8, m_colonUpper.x(), m_colonUpper.y(), true);
    PaintSegment(painter, m_mainShapes, 8, m_colonLower.x(), m_colonLower.y(), true);
}

void MorphDisplay::eraseColon(QPainter &painter)
{
    for (const QPoint &at : { m_colonUpper, m_colonLower }) {
        // The dots are drawn with the decimal mark's shape, so they are erased with its kind and
        // type as well.
        eraseMarkAt(painter, at, m_decimalSeparator, 8);
        markDamage(markBounds(at, m_decimalSeparator, 8));
    }
    m_colonShown = false;
}

// --- Value rendering ---------------------------------------------------------------

void MorphDisplay::computeSeparatorFlags(const QString &m)
{
    // Sets a flag for each cell that has a thousands mark after it, counting groups leftwards from
    // the decimal point.
    const int n = mainCellCount();
    m_separatorFlags.assign(std::size_t(n), false);
    const int g = m_thousandsGrouping;
    // A grouping of zero or less means no marks. The loop below would not end with a step of zero.
    if (g <= 0)
        return;
    // A text without a point is given one at its end, so that counting has a place to start.
    const QString s = m.contains(u'.') ? m : m + u'.';
    const QString t = rightPart(QString(n, u'0') + s, n);
    // Positions below count from 1, as in the text; because t still holds the
    // ".", position k of t is cell k of the field for the digits before it.
    const long long d = t.indexOf(u'.') + 1;
    // The position of the first real character after the zeros in front. For "1234567" in 20 cells
    // it is 20 - 8 + 1, so 13.
    long long f = (long long)n - s.size() + 1;
    // Steps over a leading minus, so that "-123456" gets no mark between the sign and the first
    // digit.
    if (f >= 1 && f <= t.size() && t.at(f - 1) == u'-')
        f += 1;
    // For "1234567" in 20 cells with groups of 3, d is 20 and k runs 16, 13. Those cells hold 4
    // and 1, which gives 1,234,567. A text too long for the field can make k negative, hence the
    // range test.
    for (long long k = d - (g + 1LL); k >= f; k -= g) {
        if (k >= 0 && k < n)
            m_separatorFlags[std::size_t(k)] = true;
    }
}

// Paints the value, either all cells or just those that differ from the last rendering. It also
// changes the text it is given, so passing m_value tidies the stored value.
void MorphDisplay::RenderValue(QString &text, bool full)
{
    text = text.toUpper();
    if (text.startsWith(u'.'))
        text.prepend(u'0');

    const int mainCells = mainCellCount();
    const int expCells = exponentCellCount();
    // The sign comes from the number at the start of the text, not from a minus found anywhere in
    // it, so a negative exponent does not change the colours.
    const bool negative = leadingNumber(text) < 0.0;
    m_lit = negative ? m_litNegative : m_litPositive;
    m_burnIn = negative ? m_burnInNegative : m_burnInPositive;
    // A change of sign changes the colour of every cell, even where the character stays. The X
    // equals no digit, blank or minus, so the comparison below repaints them.
    if (negative != m_negative) {
        m_previousMain = QString(mainCells, u'X');
        m_previousExp = QString(expCells, u'X');
    }
    m_negative = negative;

    QString mainPart;
    QString exponentPart;
    // Only an E followed by a sign starts an exponent. In "1E5" the E is an ordinary character and
    // is drawn as a hexadecimal digit.
    int p = int(text.indexOf(QStringLiteral("E+")));
    if (p < 0)
        p = int(text.indexOf(QStringLiteral("E-")));
    if (p < 0) {
        mainPart = text;
        // Blanks, so that the exponent of an earlier value is cleared.
        exponentPart = QString(expCells, u' ');
    } else {
        mainPart = text.left(p);
        const QChar sign = text.at(p + 1);
        // With 4 exponent cells, "E-12" is padded to "00012", cut to "012" and shown as "-012".
        // When the value contains a colon one digit more is kept, which makes the text a character
        // too long, and renderExponent then drops the sign from its left end.
        const QString zerosAndDigits = QString(std::max(0, expCells - 1), u'0') + text.mid(p + 2);
        const QString digitPart = text.contains(u':') ? rightPart(zerosAndDigits, expCells)
                                                      : rightPart(zerosAndDigits, expCells - 1);
        exponentPart = (sign == u'-' ? QStringLiteral("-") : QStringLiteral(" ")) + digitPart;
    }

    // The text and colours are settled before this return, so the first rendering after the build
    // finds them ready.
    if (m_surface.isNull() || !m_built)
        return;
    QPainter painter(&m_surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    renderMain(painter, mainPart, full);
    if (m_showExponent)
        renderExponent(painter, exponentPart, full);
    painter.end();
    present();
}

// Takes its own copy of the text because point and colon are removed from it: they are drawn
// between cells and use none themselves. Marks come first, since erasing them may damage digits
// that must then be repainted.
void MorphDisplay::renderMain(QPainter &painter, QString m, bool full)
{
    m_drawingExponent = false;
    // Positions may stem from a build with another digit count, so only cells that exist in both
    // are painted.
    const int n = std::min<int>(mainCellCount(), int(m_mainMetrics.left.size()));
    m_damagedCells.assign(std::size_t(n), false);
    if (m_separatorFlags.size() < std::size_t(n))
        m_separatorFlags.resize(std::size_t(n), false);

    if (m_showThousandsSeparator) {
        // Copied because computeSeparatorFlags overwrites the flags, and the old ones tell where a
        // mark has really gone.
        std::vector<bool> wasShown = m_separatorFlags;
        computeSeparatorFlags(m);
        for (int k = 0; k < n; ++k) {
            if (m_separatorFlags[std::size_t(k)]) {
                paintThousandsMark(painter, k);
            } else {
                const QPoint at = markPosition(k, m_thousandsSeparator);
                eraseMarkAt(painter, at, m_thousandsSeparator, 9);
                if (std::size_t(k) < wasShown.size() && wasShown[std::size_t(k)])
                    markDamage(markBounds(at, m_thousandsSeparator, 9));
            }
        }
    }

    if (m_decimalShown) {
        eraseMarkAt(painter, m_decimalAt, m_decimalSeparator, 8);
        markDamage(markBounds(m_decimalAt, m_decimalSeparator, 8));
        m_decimalShown = false;
    }
    if (const int p = int(m.indexOf(u'.')); p >= 0) {
        // For "12.5" in 20 cells this is 20 - 4 + 2, so 18. Without the point "125" fills cells 17
        // to 19 and the mark stands after the 2. A point in the part that was cut off on the left
        // gives a negative number and is not drawn.
        const long long k = (long long)n - m.size() + p;
        if (k >= 0 && k < n)
            paintDecimalMark(painter, int(k));
        m.remove(p, 1);
    }

    if (m_colonShown)
        eraseColon(painter);
    if (const int p = int(m.indexOf(u':')); p >= 0) {
        // Worked out the same way, after the point has left the text: "12:30" gives 20 - 5 + 2, so
        // 17, the cell of the 2.
        const long long k = (long long)n - m.size() + p;
        if (k >= 0 && k < n)
            paintColon(painter, int(k));
        m.remove(p, 1);
    }

    const QString cells = rightAligned(m, mainCellCount());
    bool anyPainted = false;
    for (int i = 0; i < n; ++i) {
        // A remembered text shorter than the field, as on the first rendering, counts as changed.
        const bool changed = i >= m_previousMain.size() || cells.at(i) != m_previousMain.at(i);
        if (full || changed || m_damagedCells[std::size_t(i)]) {
            PaintDigit(painter, Field::Main, i, cells.at(i));
            anyPainted = true;
        }
    }

    // A repainted cell may have covered part of a mark next to it: paint the marks
    // shown once more on top.
    if (anyPainted) {
        if (m_showThousandsSeparator) {
            for (int k = 0; k < n; ++k) {
                if (m_separatorFlags[std::size_t(k)])
                    paintThousandsMark(painter, k);
            }
        }
        if (m_decimalShown)
            PaintSegment(painter, m_mainShapes, 8, m_decimalAt.x(), m_decimalAt.y(), true);
        if (m_colonShown) {
            PaintSegment(painter, m_mainShapes, 8, m_colonUpper.x(), m_colonUpper.y(), true);
            PaintSegment(painter, m_mainShapes, 8, m_colonLower.x(), m_colonLower.y(), true);
        }
    }
    // Must hold what is now on the surface, because the next rendering trusts it to skip cells.
    m_previousMain = cells;
}

void MorphDisplay::renderExponent(QPainter &painter, const QString &exponentPart, bool full)
{
    // Makes PaintSegment take the exponent's shaded images. No marks are drawn in this field, so
    // there is no damage to keep track of.
    m_drawingExponent = true;
    const int cellsCount = exponentCellCount();
    const QString cells = rightAligned(exponentPart, cellsCount);
    for (int i = 0; i < cellsCount; ++i) {
        const bool changed = i >= m_previousExp.size() || cells.at(i) != m_previousExp.at(i);
        if (full || changed)
            PaintDigit(painter, Field::Exponent, i, cells.at(i));
    }
    m_previousExp = cells;
}

// --- Persistence -------------------------------------------------------------------

QStringList MorphDisplay::propertyNames()
{
    QStringList names;
    for (const PropertyInfo &info : propertyTable())
        names << QString::fromLatin1(info.name);
    return names;
}

// Names match in any letter case. An unknown name gives a null text, and the Seg3D properties have
// an empty one.
QString MorphDisplay::propertyDescription(const QString &name)
{
    for (const PropertyInfo &info : propertyTable()) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(info.description);
    }
    return QString();
}

void MorphDisplay::InitProperties()
{
    // Keeps the setters from building for each default, and keeps the default theme from being
    // applied.
    m_loading = true;
    for (const PropertyInfo &info : propertyTable())
        setProperty(info.name, info.defaultValue);
    m_loading = false;
}

namespace {

// A stored value converted to the type of the property's default. Numbers that do
// not fit fail with "Overflow", values that are not numbers with "Type mismatch".
QVariant convertStored(const QVariant &stored, const QVariant &defaultValue)
{
    // The type of the default decides the conversion; what the bag holds may be another type,
    // often text.
    const int type = defaultValue.typeId();
    if (type == QMetaType::QString)
        return stored.toString();
    if (type == QMetaType::QImage)
        return stored.canConvert<QImage>() ? stored : QVariant::fromValue(QImage());
    if (type == QMetaType::Bool) {
        // Text goes through its own conversion, because QVariant would take nearly any text other
        // than "0", "false" or an empty one for true.
        if (stored.typeId() == QMetaType::QString)
            return checked::toBool(stored.toString());
        return stored.toBool();
    }
    bool ok = false;
    const double number = stored.typeId() == QMetaType::QString
        ? checked::parseNumber(stored.toString())
        : stored.toDouble(&ok);
    if (stored.typeId() != QMetaType::QString && !ok)
        throw Failure::typeMismatch();
    if (type == QMetaType::Float) {
        // Tested as a double, since a number beyond the float range could not be converted soundly
        // afterwards.
        if (!std::isfinite(number) || std::fabs(number) > double(FLT_MAX))
            throw Failure::overflow();
        return QVariant::fromValue(float(number));
    }
    if (type == QMetaType::Short)
        return QVariant::fromValue(checked::toInt16(number));
    if (type == QMetaType::UInt) {
        // A colour reference is a 32-bit pattern; stored as a signed number it is
        // read back as the same bits.
        const double whole = checked::roundHalfEven(number);
        // Accepts -2147483648 to 4294967295, so that both the signed and the unsigned spelling of
        // a colour pass.
        if (whole < double(std::numeric_limits<qint32>::min())
            || whole > double(std::numeric_limits<quint32>::max()))
            throw Failure::overflow();
        // Goes through a 64-bit integer because converting a negative double straight to an
        // unsigned type is undefined. This way -1 becomes 4294967295, the same bits.
        return QVariant::fromValue(quint32(qint64(whole)));
    }
    return QVariant::fromValue(checked::toInt32(number));
}

// Gives the next even number above an odd one: 5 becomes 6 and -3 becomes -2.
int evenedUp(int value)
{
    if (value % 2 == 0)
        return value;
    // Added as a double, so that the largest int reaches toInt32 as a number out of range instead
    // of overflowing here.
    return checked::toInt32(double(value) + 1.0);
}

} // namespace

// Loads the properties with building switched off and builds once at the end. If a value cannot be
// converted the exception is passed on, and the properties read before it keep their new values.
void MorphDisplay::ReadProperties(const PropertyBag &bag)
{
    m_loading = true;
    try {
        const QVariant picture = bag.read(QStringLiteral("Picture"), QVariant::fromValue(QImage()));
        m_picture = picture.canConvert<QImage>() ? picture.value<QImage>() : QImage();
        for (const PropertyInfo &info : propertyTable()) {
            const QString name = QString::fromLatin1(info.name);
            if (name == QLatin1String("Picture"))
                continue;
            // Goes through the setters, which store and announce but do not paint while the flag
            // is set.
            setProperty(
                info.name, convertStored(bag.read(name, info.defaultValue), info.defaultValue));
        }
        // Only the hexagonal and trapezoidal styles place segments by half the width. The members
        // are written directly, so these corrections send no signal of their own; the exponent
        // sizes are left as read.
        if (m_segmentStyle == 0 || m_segmentStyle == 1) {
            m_segmentWidth = evenedUp(m_segmentWidth);
            m_segmentHeight = evenedUp(m_segmentHeight);
        }
    } catch (...) {
        // Left set, the flag would keep every later setter from painting.
        m_loading = false;
        throw;
    }
    m_loading = false;
    Rebuild();
}

void MorphDisplay::WriteProperties(PropertyBag &bag) const
{
    // Writes in table order and passes each default along with its value. The sizes go out as they
    // now are, so an odd width evened up on loading is written as the even one.
    for (const PropertyInfo &info : propertyTable()) {
        const QString name = QString::fromLatin1(info.name);
        if (name == QLatin1String("Picture")) {
            // Without a picture an empty value is written against an empty default, so the two are
            // equal. The null image of the property table is not used here.
            if (m_picture.isNull())
                bag.write(name, QVariant(), QVariant());
            else
                bag.write(name, QVariant::fromValue(m_picture), QVariant());
            continue;
        }
        bag.write(name, property(info.name), info.defaultValue);
    }
}
