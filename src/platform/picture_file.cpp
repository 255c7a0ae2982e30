#include "platform/picture_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace {

constexpr int kBytesPerPixel = 4; // a JPEG decodes to 32-bit pixels

PictureRead refused(const QString &problem)
{
    return PictureRead { QImage(), problem, false };
}

} // namespace

PictureRead readPicture(const QString &path)
{
    if (!QFileInfo::exists(path))
        return PictureRead { QImage(), QStringLiteral("it does not exist"), true };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("it cannot be opened: %1").arg(file.errorString()));

    // A site plan is a JPEG: asking the JPEG decoder first loads no other decoder. Any other
    // picture Qt reads is still shown, found by its content whatever its name.
    std::optional<QImageReader> reader;
    reader.emplace(&file, QByteArrayLiteral("jpeg"));
    if (!reader->canRead()) {
        if (!file.seek(0))
            return refused(QStringLiteral("it cannot be read: %1").arg(file.errorString()));
        reader.emplace(&file);
        reader->setDecideFormatFromContent(true);
        if (!reader->canRead())
            return refused(QStringLiteral("it is not a JPEG picture"));
    }
    // The size comes from the header, before any pixel is decoded.
    const QSize size = reader->size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        return refused(QStringLiteral("it is too large: %1 x %2 pixels, more than the %3 million "
                                      "(%4 x %4) a site plan may have")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPicturePixels / 1000000)
                           .arg(kMaxPictureSide));
    }
    // Qt's own guard stays in place, raised to the same limit, for a decoder that
    // finds a larger size than its header declared. The setting is Qt's, for the
    // whole process; every picture of the program is read here.
    QImageReader::setAllocationLimit(int(kMaxPicturePixels * kBytesPerPixel / (1024 * 1024)));
    QImage image;
    if (!reader->read(&image))
        return refused(QStringLiteral("it is damaged: %1").arg(reader->errorString()));
    // A JPEG decodes to 32 bits of which one byte is unused; the site plan stays in memory
    // as long as the window shows it, and the start's peak memory is reached just after it
    // is read. The conversion is done in place and gives the quarter back; the pixels stay
    // the same. Pictures with alpha, or already smaller (grayscale, indexed), are kept.
    if (image.format() == QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB888);
    return PictureRead { image, QString(), false };
}
