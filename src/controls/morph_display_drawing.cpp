/*
 * Turns colour references into plain colours, fills a pixel array with an angled gradient and
 * builds the regions of segments, marks and rounded panels. Colours have to pass through
 * TranslateColor before they reach MakeGradient or colorFromRef, because both read just the three
 * low bytes. MakeGradient writes a bottom-up array that pixelAt and gradientImage turn back into
 * top-down order. The region functions keep no state: each derives its outline from integer sizes,
 * and frameOf reduces a finished region to its edge.
 */
#include "controls/morph_display_drawing.h"

#include "platform/checked.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace morph {

namespace {

// Degrees per radian and radians per degree as single-precision values, so that
// the gradient's band width and direction come out as they always have.
constexpr double DegreesPerRadian = 57.2957763671875;
constexpr double RadiansPerDegree = 0.01745329238474369;
constexpr double QuarterTurn = 1.5707963705062866;

// Ignores the top byte, so an untranslated system colour such as 0x8000000F reads as red 15, green
// 0, blue 0.
int red(quint32 c)
{
    return int(c & 0xFF);
}
int green(quint32 c)
{
    return int((c >> 8) & 0xFF);
}
int blue(quint32 c)
{
    return int((c >> 16) & 0xFF);
}

// A ramp entry in the bitmap's own pixel order (blue in the low byte).
quint32 pixelOf(int r, int g, int b)
{
    // The order is the reverse of rgbRef: pure red is 0x00FF0000 here and 0x000000FF as a colour
    // reference. Nothing is masked, so each channel must already lie in 0..255.
    return quint32(b) | (quint32(g) << 8) | (quint32(r) << 16);
}

struct SystemColorRole
{
    quint32 index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// System colour indices as the colour references number them, mapped onto the
// roles of the application palette. Indices without a counterpart are missing
// from the table and do not translate.
// clang-format off
constexpr SystemColorRole SystemColorRoles[] = {
    { 0, QPalette::Active, QPalette::Button }, // scroll bar
    { 1, QPalette::Active, QPalette::Dark }, // desktop
    { 2, QPalette::Active, QPalette::Highlight }, // active caption
    { 3, QPalette::Inactive, QPalette::Highlight }, // inactive caption
    { 4, QPalette::Active, QPalette::Window }, // menu
    { 5, QPalette::Active, QPalette::Base }, // window background
    { 6, QPalette::Active, QPalette::Shadow }, // window frame
    { 7, QPalette::Active, QPalette::WindowText }, // menu text
    { 8, QPalette::Active, QPalette::WindowText }, // window text
    { 9, QPalette::Active, QPalette::HighlightedText }, // caption text
    { 10, QPalette::Active, QPalette::Window }, // active border
    { 11, QPalette::Inactive, QPalette::Window }, // inactive border
    { 12, QPalette::Active, QPalette::Dark }, // application workspace
    { 13, QPalette::Active, QPalette::Highlight }, // highlight
    { 14, QPalette::Active, QPalette::HighlightedText }, // highlighted text
    { 15, QPalette::Active, QPalette::Button }, // button face
    { 16, QPalette::Active, QPalette::Dark }, // button shadow
    { 17, QPalette::Disabled, QPalette::WindowText }, // grey text
    { 18, QPalette::Active, QPalette::ButtonText }, // button text
    { 19, QPalette::Inactive, QPalette::HighlightedText }, // inactive caption text
    { 20, QPalette::Active, QPalette::Light }, // button highlight
    { 21, QPalette::Active, QPalette::Shadow }, // 3D dark shadow
    { 22, QPalette::Active, QPalette::Midlight }, // 3D light
    { 23, QPalette::Active, QPalette::ToolTipText }, // tooltip text
    { 24, QPalette::Active, QPalette::ToolTipBase }, // tooltip background
    { 26, QPalette::Active, QPalette::Link }, // hot-tracked item
    { 27, QPalette::Active, QPalette::Highlight }, // active caption gradient
    { 28, QPalette::Inactive, QPalette::Highlight }, // inactive caption gradient
    { 29, QPalette::Active, QPalette::Highlight }, // menu highlight
    { 30, QPalette::Active, QPalette::Window }, // menu bar
};
// clang-format on

// Whole-number division truncated towards zero, as the gradient's ramp and
// lookup need it (C++ division already truncates; named for the reader).
long long truncDiv(long long a, long long b)
{
    return a / b;
}

} // namespace

// Safe to apply twice: a plain value comes back unchanged, and UntranslatableColor has the flag
// set but matches no table entry, so it yields itself again. The palette is read on every call, so
// results kept by a caller do not follow a later palette change.
quint32 TranslateColor(quint32 colour)
{
    if ((colour & SystemColorFlag) == 0)
        return colour;
    // Bits 24 to 30 are dropped, so they play no part in the lookup.
    const quint32 index = colour & 0x00FFFFFFu;
    const auto *role = std::find_if(std::begin(SystemColorRoles), std::end(SystemColorRoles),
        [index](const SystemColorRole &entry) { return entry.index == index; });
    if (role == std::end(SystemColorRoles))
        return UntranslatableColor;
    const QColor c = QGuiApplication::palette().color(role->group, role->role);
    return rgbRef(c.red(), c.green(), c.blue());
}

QColor colorFromRef(quint32 translated)
{
    return QColor(red(translated), green(translated), blue(translated));
}

quint32 GradientBitmap::pixelAt(int x, int y) const
{
    // Picture rows are flipped to memory rows: in a 3 by 2 bitmap, x = 1, y = 0 gives (2 - 1 - 0)
    // * 3 + 1 = 4. x needs its own range test below, since x == width could otherwise land on a
    // valid pixel of another row.
    const long long index = (long long)(height - 1 - y) * width + x;
    if (x < 0 || x >= width || y < 0 || y >= height || index >= (long long)pixels.size())
        throw Failure::subscriptOutOfRange();
    return pixels[std::size_t(index)];
}

void MakeGradient(GradientBitmap &bitmap, int w, int h, quint32 colour1, quint32 colour2,
    float angle, bool middleOut)
{
    if (w < 1 || h < 1 || !std::isfinite(angle))
        return;
    quint32 c1 = colour1;
    quint32 c2 = colour2;
    // For whole angles from 91 to 270 this cancels the quadrant swap further down, which keeps
    // colour 1 at the edges of a middle-out band.
    if (middleOut && angle >= 91.0f && angle <= 270.0f)
        std::swap(c1, c2);

    // Converts the angle to one measured from the vertical, in 0..359: angle 0 gives 90 (q = 1, r
    // = 0), and 180 gives -90, then 270 (q = 3, r = 0). fmod keeps the sign of its operand, hence
    // the added turn, and it runs before the conversion to int so that large angles fit.
    double a = std::fmod(checked::roundHalfEven(double(90.0f - angle)), 360.0);
    if (a < 0)
        a += 360.0;
    const int degrees = int(a);
    const int q = degrees / 90;
    const int r = degrees % 90;

    // The ramp length is the rectangle's extent along the gradient direction, from the diagonal
    // and its angle d. For 100 by 50 at angle 0, d is about 26.57 and the diagonal about 111.8, so
    // steps is 100: one entry per column.
    const double ratio = (q % 2 == 0) ? double(w) / double(h) : double(h) / double(w);
    const double d = std::atan(ratio) * DegreesPerRadian;
    const double diagonal = std::sqrt(double(w) * w + double(h) * h);
    long long steps = (long long)checked::roundHalfEven(
        diagonal * std::sin((90.0 - std::fabs(double(r) - d)) * RadiansPerDegree));
    steps = std::max(1LL, steps);

    // The lookup below moves only rightwards and up or down by quadrant, so the opposite
    // directions are made by exchanging the colours. At angle 180 the left column thus starts with
    // colour 2.
    if (q > 1)
        std::swap(c1, c2);

    std::vector<quint32> ramp(std::size_t(steps), 0);
    // A single entry cannot be interpolated, as steps - 1 would be a zero divisor. Each channel is
    // halved before adding, so 255 and 255 give 254.
    if (steps == 1) {
        ramp[0] = pixelOf(
            red(c1) / 2 + red(c2) / 2, green(c1) / 2 + green(c2) / 2, blue(c1) / 2 + blue(c2) / 2);
    } else {
        for (long long i = 0; i < steps; ++i) {
            auto channel = [&](int from, int to) {
                // Hits both end colours exactly and truncates towards the start colour: three
                // steps from 0 to 255 give 0, 127, 255, and from 255 to 0 give 255, 128, 0.
                return int(from + truncDiv((long long)(to - from) * i, steps - 1));
            };
            ramp[std::size_t(i)] = pixelOf(channel(red(c1), red(c2)), channel(green(c1), green(c2)),
                channel(blue(c1), blue(c2)));
        }
    }

    // Even entries go up and odd entries come back down, so the ramp runs to colour 2 and returns
    // at the same length. Six entries become 0, 2, 4, 5, 3, 1.
    if (middleOut) {
        std::vector<quint32> reordered;
        reordered.reserve(ramp.size());
        for (std::size_t i = 0; i < ramp.size(); i += 2)
            reordered.push_back(ramp[i]);
        const std::size_t lastOdd = ramp.size() % 2 == 0 ? ramp.size() - 1 : ramp.size() - 2;
        // The index is unsigned: stepping below 1 wraps to a huge value, and i < ramp.size() ends
        // the loop. The same test skips it for a one-entry ramp, where lastOdd has already
        // wrapped.
        for (std::size_t i = lastOdd; i >= 1 && i < ramp.size(); i -= 2)
            reordered.push_back(ramp[i]);
        ramp.swap(reordered);
    }

    const double radians = double(r) * RadiansPerDegree;
    const double direction = (q % 2 == 0) ? radians : QuarterTurn - radians;
    // Sine and cosine are held in thousandths so that the pixel loop works in integers; 45 degrees
    // gives 707 for both.
    const long long dx = (long long)checked::roundHalfEven(std::sin(direction) * 1000.0);
    const long long dy = (long long)checked::roundHalfEven(std::cos(direction) * 1000.0);
    const long long last = steps - 1;

    bitmap.pixels.assign(std::size_t(w) * std::size_t(h), 0);
    for (int row = 0; row < h; ++row) {
        // Even quadrants count rows from the bottom, odd ones from the top; the
        // array itself always starts with the bottom row.
        const int memoryRow = (q % 2 == 0) ? row : h - 1 - row;
        quint32 *line = bitmap.pixels.data() + std::size_t(memoryRow) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            // The clamp keeps the index inside the ramp even where the rounding of dx, dy and
            // steps does not agree.
            const long long index = std::clamp(truncDiv(x * dx + row * dy, 1000), 0LL, last);
            line[x] = ramp[std::size_t(index)];
        }
    }
    bitmap.headerSize = 40;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.planes = 1;
    bitmap.bitCount = 32;
}

QImage gradientImage(const GradientBitmap &bitmap)
{
    // The size must match exactly, because the copy below reads width * height pixels without
    // further checks.
    if (bitmap.width < 1 || bitmap.height < 1
        || bitmap.pixels.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height))
        return QImage();
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        const quint32 *source
            = bitmap.pixels.data() + std::size_t(bitmap.height - 1 - y) * std::size_t(bitmap.width);
        auto *target = reinterpret_cast<quint32 *>(image.scanLine(y));
        // The array leaves the top byte at 0, while Format_RGB32 expects it to be 0xFF.
        for (int x = 0; x < bitmap.width; ++x)
            target[x] = source[x] | 0xFF000000u;
    }
    return image;
}

QRegion RoundedRegion(
    int x1, int y1, int x2, int y2, int topLeft, int topRight, int bottomLeft, int bottomRight)
{
    QRegion region(x1, y1, x2 - x1, y2 - y1);
    // Removes the part of a corner square that lies outside an ellipse twice its size, so one
    // quarter of the ellipse shapes the corner.
    auto cut = [&region](int c, QRect square, QRect ellipseBox) {
        if (c <= 0)
            return;
        region -= QRegion(square) - QRegion(ellipseBox, QRegion::Ellipse);
    };
    cut(topLeft, QRect(x1, y1, topLeft, topLeft), QRect(x1, y1, 2 * topLeft, 2 * topLeft));
    // Right and bottom ellipse boxes sit one pixel further out than the squares: with x2 = 100 and
    // size 10, the square covers columns 90..99 and the box 81..100.
    cut(topRight, QRect(x2 - topRight, y1, topRight, topRight),
        QRect(x2 + 1 - 2 * topRight, y1, 2 * topRight, 2 * topRight));
    cut(bottomLeft, QRect(x1, y2 - bottomLeft, bottomLeft, bottomLeft),
        QRect(x1, y2 + 1 - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft));
    cut(bottomRight, QRect(x2 - bottomRight, y2 - bottomRight, bottomRight, bottomRight),
        QRect(
            x2 + 1 - 2 * bottomRight, y2 + 1 - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight));
    return region;
}

namespace {
QRegion windingRegion(const QPolygon &polygon)
{
    return QRegion(polygon, Qt::WindingFill);
}
} // namespace

// The shorter side sets the thickness, raised to at least 4 and made even so that the tips fall at
// half of it. A width of 7 and height of 30 give t = 6 and m = 3, an upright segment; equal sides
// take the horizontal form.
QRegion hexagonRegion(int w, int h)
{
    int t = std::min(w, h);
    if (t < 4)
        t = 4;
    if (t % 2 != 0)
        t -= 1;
    const int m = t / 2;
    QPolygon polygon;
    if (h > w) {
        polygon << QPoint(m, h) << QPoint(t, h - m) << QPoint(t, m - 1) << QPoint(m, -1)
                << QPoint(m - 1, 0) << QPoint(0, m - 1) << QPoint(0, h - m);
    } else {
        polygon << QPoint(0, m) << QPoint(m, t) << QPoint(w - m, t) << QPoint(w, m)
                << QPoint(w, m - 1) << QPoint(w - m + 1, 0) << QPoint(m - 1, 0) << QPoint(0, m - 1);
    }
    return windingRegion(polygon);
}

// The longer side decides the orientation, with a square treated as upright. f1 shapes the left or
// top end and f2 the right or bottom end: negative makes the bottom or right edge the long one,
// positive the top or left edge, and 0 cuts straight.
QRegion trapezoidRegion(int w, int h, int f1, int f2)
{
    QPolygon polygon;
    // True when both ends slant towards the same edge, given values of -1, 0 or 1. The short edge
    // would then have negative length if the thickness exceeded half the length, so it is limited:
    // w = 30, h = 20 becomes h = 15, a triangle.
    const bool narrows = std::abs(f1 + f2) == 2;
    if (w > h) {
        if (narrows && w < 2 * h)
            h = w / 2;
        polygon << QPoint(f1 < 0 ? h - 1 : 0, 0)
                << QPoint(f1 < 0    ? -1
                           : f1 > 0 ? h
                                    : 0,
                       h)
                << QPoint(f2 < 0    ? w + 1
                           : f2 > 0 ? w - h
                                    : w,
                       h)
                << QPoint(f2 < 0 ? w + 1 - h : w, 0);
    } else {
        if (narrows && h < 2 * w)
            w = h / 2;
        polygon << QPoint(0,
            f1 < 0       ? w - 1
                : f1 > 0 ? -1
                         : 0)
                << QPoint(0, f2 < 0 ? h - w : h) << QPoint(w, f2 > 0 ? h - w : h)
                << QPoint(w,
                       f1 < 0       ? -1
                           : f1 > 0 ? w - 1
                                    : 0);
    }
    return windingRegion(polygon);
}

// Covers one column and one row less than asked: 5 by 5 fills 4 by 4 pixels, and a side of 1 or
// less gives an empty region.
QRegion rectangleRegion(int w, int h)
{
    if (w - 1 < 1 || h - 1 < 1)
        return QRegion();
    return QRegion(0, 0, w - 1, h - 1);
}

// A parallelogram whose top edge is shifted right by half its height. With height 20, width 4 and
// yOffset 4, the top runs from x = 10 to 14 at y = 0 and the bottom from 0 to 4 at y = 20.
QRegion slantedMarkRegion(int segmentHeight, int segmentWidth, int yOffset)
{
    const int y0 = yOffset - segmentWidth;
    QPolygon polygon;
    polygon << QPoint(segmentHeight / 2, y0) << QPoint(segmentHeight / 2 + segmentWidth, y0)
            << QPoint(segmentWidth, y0 + segmentHeight) << QPoint(0, y0 + segmentHeight);
    return windingRegion(polygon);
}

QRegion squareMarkRegion(int segmentWidth)
{
    return rectangleRegion(segmentWidth, segmentWidth);
}

QRegion frameOf(const QRegion &region)
{
    // A pixel is inner when its four direct neighbours also belong to the region; diagonal ones do
    // not count. A 5 by 5 square keeps a 3 by 3 interior and yields 16 outline pixels, while parts
    // up to two pixels thick are all outline.
    const QRegion inner = region & region.translated(1, 0) & region.translated(-1, 0)
        & region.translated(0, 1) & region.translated(0, -1);
    return region - inner;
}

// One segment length goes into the width and two into the height, plus gaps and the thickness each
// style adds. For height 20, width 4 and gap 1, the styles give 26 by 48, 22 by 44 and 27 by 52.
QSize cellSize(int style, int segmentHeight, int segmentWidth, int segmentGap)
{
    const int h = segmentHeight;
    const int w = segmentWidth;
    const int g = segmentGap;
    switch (style) {
    case 0:
        return QSize(h + w + 2 * g, 2 * h + w + 4 * g);
    case 1:
        return QSize(h + 2 * g, 2 * h + 4 * g);
    case 2:
        return QSize(2 * w + h + 2 * g - 3, 2 * h + 3 * w + 4 * g - 4);
    default:
        return QSize(0, 0);
    }
}

} // namespace morph
