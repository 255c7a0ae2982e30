/*
 * Checks that a list of font families can be cut down to the first installed one without changing
 * what is drawn. The first test covers the choice itself; the second draws the same texts with the
 * full and the cut list and compares the images pixel by pixel. The outcome depends on the fonts
 * of the machine, so both tests stop early where they would have nothing to compare.
 */
#include "controls/font_families.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// `text` drawn in `font` on white, as a label draws it.
QImage drawn(const QFont &font, const QString &text)
{
    // Size, background and pen are the same for every call, so two images can differ only through
    // the font or the text.
    QImage image(260, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

TEST(FontFamilies, TheFirstInstalledFamilyAloneOrAllWhenNoneIs)
{
    // Any installed family will do; value(0) gives an empty string when there is none, which the
    // next line catches.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty()) << "no font installed";
    const QString missing = QStringLiteral("No Such Family 4711");
    EXPECT_EQ(installedFamily({ missing, installed }), QStringList { installed });
    EXPECT_EQ(installedFamily({ installed, missing }), QStringList { installed });
    // Case is ignored when matching, but the result keeps the spelling that was asked for.
    EXPECT_EQ(installedFamily({ installed.toUpper(), missing }), QStringList { installed.toUpper() });
    // With nothing installed the list comes back whole, which leaves the choice of a substitute to
    // Qt.
    EXPECT_EQ(installedFamily({ missing }), QStringList { missing });
    EXPECT_EQ(installedFamily({}), QStringList());
}

// The window's fonts draw every text, stand-in glyphs for other scripts included,
// exactly as they do with the whole list of families.
TEST(FontFamilies, AFontDrawsAsWithTheWholeList)
{
    const struct
    {
        QStringList families;
        int pixelSize;
        bool bold;
        bool crisp; // the markers' fields: no smoothing, full hinting
    } fonts[] = {
        { { QStringLiteral("Arial"), QStringLiteral("Liberation Sans") }, 19, false, false },
        { { QStringLiteral("Arial"), QStringLiteral("Liberation Sans") }, 9, false, false },
        { { QStringLiteral("Arial"), QStringLiteral("Liberation Sans") }, 9, false, true },
        { { QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans") }, 13, true, false },
    };
    const QString texts[] = {
        QStringLiteral("Exhibition Hall"),
        QStringLiteral("Last update: 15-12-2026 07:07"),
        QStringLiteral("0123456789 -42"),
        QStringLiteral("Caf\u00E9 \u00C4u\u00DFen \u20AC AV Ty"),
        QStringLiteral("\u4F1A\u5834 \u0417\u0430\u043B \u05D0\u05D5\u05DC\u05DD"),
    };
    for (const auto &f : fonts) {
        // Builds both fonts with the same settings, so the family list is the only difference
        // between them.
        const auto fontWith = [&f](const QStringList &families) {
            QFont font;
            font.setFamilies(families);
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(f.pixelSize);
            font.setBold(f.bold);
            if (f.crisp) {
                font.setStyleStrategy(QFont::NoAntialias);
                font.setHintingPreference(QFont::PreferFullHinting);
            }
            return font;
        };
        const QFont whole = fontWith(f.families);
        const QFont cut = fontWith(installedFamily(f.families));
        for (const QString &text : texts) {
            SCOPED_TRACE(testing::Message() << f.families.join(u',').toStdString() << " "
                                            << f.pixelSize << " px: " << text.toStdString());
            const QImage expected = drawn(whole, text);
            // Two blank images would be equal and prove nothing, so the text must first differ
            // from an empty drawing.
            ASSERT_NE(expected, drawn(whole, QString())) << "nothing drawn";
            EXPECT_EQ(drawn(cut, text), expected);
        }
    }
}

} // namespace
