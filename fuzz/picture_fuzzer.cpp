// Arbitrary bytes as a site plan: readPicture either gives a picture within the size a
// plan may have, in 24 bits when it is a colour JPEG, or says why not; never anything
// else. Seeds: small colour, grey and progressive JPEGs and a PNG.
#include "fuzz_support.h"
#include "platform/picture_file.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with libFuzzer's exit().
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("siteplan.jpg"));
    {
        QFile file(path);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const PictureRead read = readPicture(path);
    FUZZ_EXPECT(!read.missing);
    FUZZ_EXPECT(read.image.isNull() != read.problem.isEmpty());
    if (!read.image.isNull()) {
        FUZZ_EXPECT(qint64(read.image.width()) * read.image.height() <= kMaxPicturePixels);
        FUZZ_EXPECT(read.image.format() != QImage::Format_RGB32);
    }
    return 0;
}
