#include "platform/picture_file.h"

#include "support/picture_files.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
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

} // namespace
