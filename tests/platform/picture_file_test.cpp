#include "platform/picture_file.h"

#include "support/picture_files.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return encoded(image, "PNG");
}

// Red, green and blue each run their own way, so that channels swapped or shifted
// in a conversion show.
QImage colourful(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y,
                QColor(x * 255 / (width - 1), y * 255 / (height - 1), (x + y) % 256,
                    format == QImage::Format_ARGB32 ? (x * 7) % 256 : 255));
        }
    }
    return image;
}

// A JPEG written by Qt with its writer's options.
QByteArray jpegWith(const QImage &image, int quality, bool progressive, bool optimised)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimised);
    writer.write(image);
    return bytes;
}

// `jpeg` with an application marker of the greatest length right after its start: the
// decoder skips it, across more than one read of the file.
QByteArray withLongMarker(const QByteArray &jpeg)
{
    const QByteArray marker = QByteArray("\xFF\xEF\xFF\xFF", 4) + QByteArray(0xFFFF - 2, '\x5A');
    return jpeg.left(2) + marker + jpeg.mid(2);
}

class PictureFile : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

// An 8000 x 6000 plan takes 192 MB decoded, beyond the 128 MB Qt decodes by default.
TEST_F(PictureFile, ALargePlanIsRead)
{
    const PictureRead read
        = readPicture(write(QStringLiteral("plan.jpg"), testpictures::jpeg(8000, 6000)));
    EXPECT_EQ(read.problem, QString());
    EXPECT_FALSE(read.missing);
    EXPECT_EQ(read.image.size(), QSize(8000, 6000));
}

TEST_F(PictureFile, WhatCannotBeShownSaysWhy)
{
    const QString tooLarge = QStringLiteral(
        "it is too large: %1 pixels, more than the 268 million (16384 x 16384) a site plan "
        "may have");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString problem; // a problem that ends in ": " is followed by the decoder's reason
    } cases[] = {
        { "bomb.jpg", testpictures::declaringSize(60000, 60000),
            tooLarge.arg(QStringLiteral("60000 x 60000")) },
        { "just over.jpg", testpictures::declaringSize(16385, 16384),
            tooLarge.arg(QStringLiteral("16385 x 16384")) },
        { "damaged.jpg", testpictures::damagedJpeg(), QStringLiteral("it is damaged: ") },
        { "text.jpg", "a site plan, honestly", QStringLiteral("it is not a JPEG picture") },
        { "empty.jpg", QByteArray(), QStringLiteral("it is not a JPEG picture") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PictureRead read = readPicture(write(QString::fromLatin1(c.name), c.bytes));
        if (c.problem.endsWith(u": ")) {
            EXPECT_TRUE(read.problem.startsWith(c.problem)) << read.problem.toStdString();
            EXPECT_GT(read.problem.size(), c.problem.size()) << "the decoder's reason follows";
        } else {
            EXPECT_EQ(read.problem, c.problem);
        }
        EXPECT_FALSE(read.missing);
        EXPECT_TRUE(read.image.isNull());
    }
}

TEST_F(PictureFile, AMissingFileIsToldApart)
{
    const PictureRead read = readPicture(dir.filePath(QStringLiteral("siteplan.jpg")));
    EXPECT_TRUE(read.missing);
    EXPECT_EQ(read.problem, QStringLiteral("it does not exist"));
    EXPECT_TRUE(read.image.isNull());
}

// The file's content decides, not its name: a PNG saved as .jpg is shown.
TEST_F(PictureFile, AnyPictureQtReadsIsShown)
{
    const PictureRead read = readPicture(write(QStringLiteral("plan.jpg"), png(30, 20)));
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.image.size(), QSize(30, 20));
}

// An opaque picture is kept at 24 bits, a quarter less than Qt decodes it to, with the
// same pixels; one with alpha or already smaller is kept as decoded.
TEST_F(PictureFile, AnOpaquePictureIsKeptInTwentyFourBits)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QImage::Format decoded; // what Qt's own reader gives
        QImage::Format kept;
    } cases[] = {
        { "colour.jpg", encoded(colourful(64, 48, QImage::Format_RGB32), "JPG"),
            QImage::Format_RGB32, QImage::Format_RGB888 },
        { "opaque png.jpg", encoded(colourful(64, 48, QImage::Format_RGB32), "PNG"),
            QImage::Format_RGB32, QImage::Format_RGB888 },
        { "alpha png.jpg", encoded(colourful(64, 48, QImage::Format_ARGB32), "PNG"),
            QImage::Format_ARGB32, QImage::Format_ARGB32 },
        { "grey.jpg",
            encoded(
                colourful(64, 48, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8),
                "JPG"),
            QImage::Format_Grayscale8, QImage::Format_Grayscale8 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        const QImage byQt(path);
        ASSERT_EQ(byQt.format(), c.decoded);

        const PictureRead read = readPicture(path);
        ASSERT_EQ(read.problem, QString());
        EXPECT_EQ(read.image.format(), c.kept);
        EXPECT_EQ(read.image.convertToFormat(QImage::Format_ARGB32),
            byQt.convertToFormat(QImage::Format_ARGB32));
    }
}

// A colour JPEG is decoded straight into 24 bits, pixel for pixel as Qt's own reader
// decodes it, whatever its encoding; a file cut short is shown as far as it goes, as
// Qt's reader shows it.
TEST_F(PictureFile, AColourJpegGivesThePixelsQtsReaderGives)
{
    const QImage odd = colourful(37, 23, QImage::Format_RGB32);
    const QImage wide = colourful(301, 97, QImage::Format_RGB32);
    const QByteArray whole = jpegWith(wide, 90, false, false);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "odd size", jpegWith(odd, 75, false, false) },
        { "best quality", jpegWith(odd, 100, false, false) },
        { "low quality", jpegWith(wide, 10, false, false) },
        { "progressive", jpegWith(wide, 80, true, false) },
        { "optimised tables", jpegWith(wide, 80, false, true) },
        { "cut short", whole.left(whole.size() * 3 / 5) },
        { "a long marker to skip", withLongMarker(whole) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = write(QStringLiteral("plan.jpg"), c.bytes);
        QImageReader qtReader(path, "jpeg");
        const QImage byQt = qtReader.read();
        ASSERT_FALSE(byQt.isNull()) << qtReader.errorString().toStdString();

        const PictureRead read = readPicture(path);
        ASSERT_EQ(read.problem, QString());
        EXPECT_EQ(read.image.format(), QImage::Format_RGB888);
        EXPECT_EQ(read.image, byQt.convertToFormat(QImage::Format_RGB888));
    }
}

} // namespace
