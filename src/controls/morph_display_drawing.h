#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QtGlobal>
#include <vector>

// Drawing primitives of the seven-segment display: colour references, the
// background gradient, rounded regions and the segment and mark shapes. They are
// free functions so that each can be checked on its own pixels.
namespace morph {

// A colour reference: red in the low byte, then green, then blue. A reference
// with the top bit set names a system colour (its low bits are the system colour
// index) and only TranslateColor can turn it into red, green and blue.
constexpr quint32 rgbRef(int red, int green, int blue)
{
    return quint32(red & 0xFF) | (quint32(green & 0xFF) << 8) | (quint32(blue & 0xFF) << 16);
}
constexpr quint32 SystemColorFlag = 0x80000000u;
constexpr quint32 systemColor(int index)
{
    return SystemColorFlag | quint32(index);
}

// System colour indices used by the main window.
constexpr quint32 ButtonFaceColor = systemColor(15);
constexpr quint32 ButtonTextColor = systemColor(18);
constexpr quint32 GrayTextColor = systemColor(17);
constexpr quint32 WindowTextColor = systemColor(8);

// The result when a system colour cannot be translated: all 32 bits set.
constexpr quint32 UntranslatableColor = 0xFFFFFFFFu;

// Turns a colour reference into a plain 0x00BBGGRR value. System colours are
// looked up in the application palette (see the table in the .cpp file); an
// unknown system colour index gives UntranslatableColor.
quint32 TranslateColor(quint32 colour);

// The QColor of a translated colour reference (the top byte is ignored, so the
// untranslatable value paints as white).
QColor colorFromRef(quint32 translated);

// A 32-bit device-independent pixel array: pixels are 0x00RRGGBB (blue in the low
// byte, top byte 0), rows of `width` pixels, the first row in memory being the
// bottom row of the picture.
struct GradientBitmap
{
    int headerSize = 0;
    int width = 0;
    int height = 0;
    int planes = 0;
    int bitCount = 0;
    std::vector<quint32> pixels;

    // Pixel at column x of picture row y counted from the top.
    quint32 pixelAt(int x, int y) const;
};

// Fills `bitmap` with a linear gradient from colour 1 to colour 2 at `angle`
// degrees (0: left to right, 90: bottom to top); with middle-out, colour 1 at both
// edges of the band and colour 2 in its middle. A zero or negative size, or an
// angle that is not a finite number, leaves the bitmap as it was.
void MakeGradient(GradientBitmap &bitmap, int w, int h, quint32 colour1, quint32 colour2,
    float angle, bool middleOut);

// The bitmap as a top-down opaque image (a null image for an empty bitmap).
QImage gradientImage(const GradientBitmap &bitmap);

// The rectangle (x1, y1)-(x2, y2), right and bottom edges excluded, with each
// corner rounded to a quarter ellipse of the given size. A corner of 0 or less
// removes nothing.
QRegion RoundedRegion(
    int x1, int y1, int x2, int y2, int topLeft, int topRight, int bottomLeft, int bottomRight);

// Segment and mark shapes, all with their origin at (0, 0), filled with the
// winding rule.
QRegion hexagonRegion(int w, int h);
QRegion trapezoidRegion(int w, int h, int f1, int f2);
QRegion rectangleRegion(int w, int h);
QRegion slantedMarkRegion(int segmentHeight, int segmentWidth, int yOffset);
QRegion squareMarkRegion(int segmentWidth);

// The 1-pixel outline just inside a region.
QRegion frameOf(const QRegion &region);

// Width and height of one digit cell for a segment style (0 hexagonal,
// 1 trapezoidal, 2 rectangular); an unknown style has an empty cell.
QSize cellSize(int style, int segmentHeight, int segmentWidth, int segmentGap);

} // namespace morph
