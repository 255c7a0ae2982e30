/*
 * Runs a separate gallery program on a temporary directory, then loads the pictures it left there.
 * The test is compiled when SITEPLAN_GALLERY_PROGRAM names the program to start. It expects 6 + 9
 * + 1 = 16 pictures and checks that each one has a minimum size and several colours.
 */
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef SITEPLAN_GALLERY_PROGRAM

TEST(Gallery, RendersEveryThemeAndStyleToPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin lets the program draw without a screen; the rest of the test's
    // own environment is passed on to it unchanged.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gallery.setProcessEnvironment(environment);
    gallery.start(QStringLiteral(SITEPLAN_GALLERY_PROGRAM), { dir.path() });
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

    QStringList expected;
    for (int theme = 1; theme <= 6; ++theme)
        expected << QStringLiteral("theme%1.png").arg(theme);
    for (int style = 0; style <= 2; ++style)
        for (int fill = 0; fill <= 2; ++fill)
            expected << QStringLiteral("style%1_fill%2.png").arg(style).arg(fill);
    expected << QStringLiteral("zone.png");
    for (const QString &name : expected) {
        const QImage image(QDir(dir.path()).filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GE(image.width(), 100) << name.toStdString();
        EXPECT_GE(image.height(), 30) << name.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        // Background, border, separating strip, lit and unlit segments at least.
        EXPECT_GE(colours.size(), 4) << name.toStdString();
    }
}

#endif
