// Renders the seven-segment display's six themes and every segment style with every
// fill style to PNG files, off screen, so that its looks can be reviewed at a glance.
//
//   siteplan-gallery OUTDIR [--scale N]
//
// Each file holds the display's surface as it would be shown; with --scale the
// pictures are enlarged N times, pixel for pixel.

#include "controls/morph_display.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>

namespace {

// Set once by main from --scale before the first picture is saved, and read only by save; 1 leaves
// the pictures at their own size.
int scale = 1;

// Reports each file as it goes: the path on standard output once written, the failure on standard
// error. It returns false instead of ending the program, so main can carry on with the remaining
// pictures.
bool save(const QImage &image, const QString &path)
{
    // The fast transformation repeats pixels without blending them, so at scale 3 each pixel
    // becomes a sharp 3 by 3 block; smoothing would blur the segment edges.
    const QImage out = scale > 1
        ? image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        : image;
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Stacks the surfaces of several displays into one picture, 4 pixels apart.
QImage stack(const std::vector<QImage> &images)
{
    // The sheet is as wide as the widest image and as high as all of them plus the gaps.
    int width = 0;
    int height = 0;
    for (const QImage &image : images) {
        width = std::max(width, image.width());
        height += image.height() + 4;
    }
    // The loop adds a gap after the last image too, and it is taken off here: three images 52 high
    // give 3 * 56 - 4 = 164. The lower bound of 1 keeps the height from going negative for an
    // empty list.
    QImage sheet(width, std::max(1, height - 4), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the gaps and the space beside narrower images are
    // never painted over, so the grey must go in first.
    sheet.fill(QColor(96, 96, 96));
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage &image : images) {
        painter.drawImage(0, y, image);
        y += image.height() + 4;
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to come before
    // it. A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: siteplan-gallery OUTDIR [--scale N]\n");
        return 2;
    }
    // indexOf gives -1 when the option is absent. A --scale with nothing after it is ignored, and
    // text that is not a number converts to 0, which the clamp raises to 1; 40 becomes 16.
    const int scaleAt = int(args.indexOf(QStringLiteral("--scale")));
    if (scaleAt > 0 && scaleAt + 1 < args.size())
        scale = std::clamp(args.at(scaleAt + 1).toInt(), 1, 16);
    const QDir out(args.at(1));
    // mkpath creates missing parent folders as well and succeeds when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    bool ok = true;

    // The six themes, each with a plain value and a negative one with an exponent.
    for (int theme = 1; theme <= 6; ++theme) {
        std::vector<QImage> shots;
        for (const char *value : { "1234567890", "-98765.4321E-07", "12:34" }) {
            MorphDisplay display;
            display.setTheme(theme);
            display.setValue(QString::fromLatin1(value));
            shots.push_back(display.surface());
        }
        // save stands to the left of && so that it still runs after an earlier failure; the other
        // way round, one failed file would skip all later ones.
        ok = save(stack(shots), out.filePath(QStringLiteral("theme%1.png").arg(theme))) && ok;
    }

    // Segment style x fill style, on a display configured for the purpose.
    for (int style = 0; style <= 2; ++style) {
        for (int fill = 0; fill <= 2; ++fill) {
            std::vector<QImage> shots;
            for (const char *value : { "-1234567.89E-12", "12:34", "8888888888" }) {
                // A new display for each value, so no state carries over from the previous one.
                MorphDisplay display;
                display.setSizeTwips(7500, 780);
                display.setNumDigits(10);
                display.setNumDigitsExp(3);
                display.setSegmentHeight(14);
                display.setSegmentWidth(4);
                display.setSegmentHeightExp(8);
                display.setSegmentWidthExp(4);
                display.setInterDigitGap(8);
                display.setXOffsetExp(405);
                display.setSegmentStyle(style);
                // The exponent's digits have a style setting of their own; both get the same one,
                // so each picture shows a single style.
                display.setSegmentStyleExp(style);
                display.setSegmentFillStyle(fill);
                display.setSegmentLitColor(morph::rgbRef(0, 220, 0));
                display.setSegmentLitColorNeg(morph::rgbRef(255, 40, 40));
                display.setBurnInColor(morph::rgbRef(0, 56, 0));
                display.setBurnInColorNeg(morph::rgbRef(64, 0, 0));
                display.setSeg3DColor1(morph::rgbRef(0, 40, 0));
                display.setSeg3DColor2(morph::rgbRef(160, 255, 160));
                display.setShowThousandsSeparator(true);
                display.setValue(QString::fromLatin1(value));
                shots.push_back(display.surface());
            }
            ok = save(stack(shots),
                     out.filePath(QStringLiteral("style%1_fill%2.png").arg(style).arg(fill)))
                && ok;
        }
    }

    // The main window's zone display.
    {
        // Here one display serves all three values, so its surface is taken after each setValue
        // and before the next.
        MorphDisplay display;
        display.setSizeTwips(2050, 555);
        display.setNumDigits(6);
        display.setNumDigitsExp(0);
        display.setSegmentHeight(12);
        display.setSegmentWidth(4);
        display.setSegmentHeightExp(3);
        display.setSegmentStyle(0);
        display.setSegmentFillStyle(2);
        display.setSegmentLitColor(morph::rgbRef(0, 192, 0));
        display.setSegmentLitColorNeg(morph::rgbRef(255, 0, 0));
        display.setBurnInColor(morph::rgbRef(0, 64, 0));
        display.setBurnInColorNeg(morph::rgbRef(64, 0, 0));
        display.setBackColor1(morph::ButtonFaceColor);
        display.setBackColor2(morph::ButtonFaceColor);
        display.setSeg3DColor1(morph::ButtonFaceColor);
        display.setSeg3DColor2(morph::rgbRef(0, 128, 0));
        display.setBorderColor(morph::rgbRef(128, 128, 128));
        std::vector<QImage> shots;
        for (const char *value : { "0", "1234", "-56" }) {
            display.setValue(QString::fromLatin1(value));
            shots.push_back(display.surface());
        }
        ok = save(stack(shots), out.filePath(QStringLiteral("zone.png"))) && ok;
    }
    return ok ? 0 : 1;
}
