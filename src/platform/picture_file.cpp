#include "platform/picture_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <array>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <memory>
#include <optional>

namespace {

constexpr int kBytesPerPixel = 4; // Qt decodes a JPEG to 32-bit pixels

PictureRead refused(const QString &problem)
{
    return PictureRead { QImage(), problem, false };
}

PictureRead tooLarge(qint64 width, qint64 height)
{
    return refused(QStringLiteral("it is too large: %1 x %2 pixels, more than the %3 million "
                                  "(%4 x %4) a site plan may have")
                       .arg(width)
                       .arg(height)
                       .arg(kMaxPicturePixels / 1000000)
                       .arg(kMaxPictureSide));
}

// The JPEG library reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoding step that was running. Only the steps below are
// jumped over, and they keep nothing that needs destroying.
struct JpegErrors
{
    jpeg_error_mgr manager; // first: the library hands back the manager's address
    std::jmp_buf failed;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stopDecoding(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->failed, 1);
}

// Warnings (data cut short, a corrupt stretch) let decoding go on, as Qt's reader does:
// the plan is shown with what could be decoded.
void keepQuiet(j_common_ptr) { }

// The file read a piece at a time, as the library's own stdio source does: neither
// mapped (a plan copied over while it is read would end the program with a bus error)
// nor read whole (a stray file of gigabytes named siteplan.jpg).
struct FileSource
{
    jpeg_source_mgr manager; // first: the library hands back the manager's address
    QIODevice *file = nullptr;
    bool startOfFile = true;
    std::array<JOCTET, 64 * 1024> buffer {};
};

void startReading(j_decompress_ptr info)
{
    reinterpret_cast<FileSource *>(info->src)->startOfFile = true;
}

boolean fillBuffer(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<FileSource *>(info->src);
    qint64 read = source->file->read(
        reinterpret_cast<char *>(source->buffer.data()), qint64(source->buffer.size()));
    if (read <= 0) {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // Cut short: an end marker lets the library finish with what it has, as it does
        // for a file of its own.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        read = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = std::size_t(read);
    source->startOfFile = false;
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count)
{
    auto *source = reinterpret_cast<FileSource *>(info->src);
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        fillBuffer(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= std::size_t(count);
    }
}

void stopReading(j_decompress_ptr) { }

bool readHeader(jpeg_decompress_struct &info, JpegErrors &errors)
{
    if (setjmp(errors.failed))
        return false;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    return true;
}

bool decodeRows(jpeg_decompress_struct &info, JpegErrors &errors, QImage &image)
{
    if (setjmp(errors.failed))
        return false;
    jpeg_start_decompress(&info);
    if (info.output_width != JDIMENSION(image.width())
        || info.output_height != JDIMENSION(image.height()) || info.output_components != 3)
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

// A colour JPEG, the site plan as a rule, decoded straight into 24 bits: Qt's reader
// decodes it to 32 bits a pixel, one byte of them unused, and the plan is the largest
// thing the window keeps. The pixels are those Qt's reader gives (the same library,
// the same settings). Nothing (nullopt) for anything else, grey or CMYK JPEGs and other
// formats alike: Qt's reader takes those.
std::optional<PictureRead> readColourJpeg(QIODevice &file)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopDecoding;
    errors.manager.output_message = keepQuiet;
    jpeg_create_decompress(&info);
    auto source = std::make_unique<FileSource>();
    source->file = &file;
    source->manager.init_source = startReading;
    source->manager.fill_input_buffer = fillBuffer;
    source->manager.skip_input_data = skipBytes;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = stopReading;
    info.src = &source->manager;
    std::optional<PictureRead> result;
    if (readHeader(info, errors) && info.num_components == 3
        && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        const qint64 width = info.output_width;
        const qint64 height = info.output_height;
        if (width * height > kMaxPicturePixels) {
            result = tooLarge(width, height);
        } else {
            QImage image(int(width), int(height), QImage::Format_RGB888);
            if (image.isNull())
                result = refused(QStringLiteral("it does not fit in the memory free: %1 x %2 "
                                                "pixels")
                                     .arg(width)
                                     .arg(height));
            else if (decodeRows(info, errors, image))
                result = PictureRead { std::move(image), QString(), false };
            else
                result = refused(QStringLiteral("it is damaged: %1")
                                     .arg(errors.message[0] != 0
                                             ? QString::fromLocal8Bit(errors.message)
                                             : QStringLiteral("its data cannot be decoded")));
        }
    }
    jpeg_destroy_decompress(&info);
    return result;
}

} // namespace

PictureRead readPicture(const QString &path)
{
    if (!QFileInfo::exists(path))
        return PictureRead { QImage(), QStringLiteral("it does not exist"), true };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("it cannot be opened: %1").arg(file.errorString()));

    if (std::optional<PictureRead> read = readColourJpeg(file))
        return *std::move(read);
    if (!file.seek(0))
        return refused(QStringLiteral("it cannot be read: %1").arg(file.errorString()));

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
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels)
        return tooLarge(size.width(), size.height());
    // Qt's own guard stays in place, raised to the same limit, for a decoder that
    // finds a larger size than its header declared. The setting is Qt's, for the
    // whole process; every picture of the program is read here.
    QImageReader::setAllocationLimit(int(kMaxPicturePixels * kBytesPerPixel / (1024 * 1024)));
    QImage image;
    if (!reader->read(&image))
        return refused(QStringLiteral("it is damaged: %1").arg(reader->errorString()));
    // As for a colour JPEG above, an opaque 32-bit picture is kept in 24 bits, converted
    // in place. Pictures with alpha, or already smaller (grayscale, indexed), are kept.
    if (image.format() == QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB888);
    return PictureRead { image, QString(), false };
}
