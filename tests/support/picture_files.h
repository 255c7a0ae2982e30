#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// Site-plan pictures made at test time, so that no large or broken file is kept in the
// repository.
namespace testpictures {

// A JPEG of the given size, filled with one colour.
inline QByteArray jpeg(int width, int height, QColor fill = QColor(200, 220, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A small JPEG whose frame header declares `width` x `height` pixels: a few hundred
// bytes that would take gigabytes to decode.
inline QByteArray declaringSize(int width, int height)
{
    QByteArray bytes = jpeg(16, 16);
    // Start of frame: FF C0, length (2), precision (1), height (2), width (2).
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0 || frame + 9 > bytes.size())
        return {};
    bytes[frame + 5] = char((height >> 8) & 0xFF);
    bytes[frame + 6] = char(height & 0xFF);
    bytes[frame + 7] = char((width >> 8) & 0xFF);
    bytes[frame + 8] = char(width & 0xFF);
    return bytes;
}

// Starts like a JPEG, then holds nothing a decoder can use.
inline QByteArray damagedJpeg()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, '\x5A');
}

} // namespace testpictures
