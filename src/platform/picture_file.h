#pragma once

#include <QImage>
#include <QString>

// Site-plan pictures are shown at their own size. An architect's A0 plan scanned at
// 300 dpi is about 9900 x 14000 pixels (139 million), far beyond the 128 MB Qt decodes
// by default; the limit leaves room above that: 268 million pixels, 1 GiB decoded at
// 4 bytes a pixel. A file declaring more is refused before decoding, since a few
// hundred bytes can declare gigabytes of pixels.
constexpr qint64 kMaxPictureSide = 16384;
constexpr qint64 kMaxPicturePixels = kMaxPictureSide * kMaxPictureSide;

struct PictureRead
{
    // Null unless the picture was read. A colour JPEG, and any other opaque picture Qt
    // decodes to 32 bits, comes as Format_RGB888, a quarter smaller with the same
    // pixels; others as decoded.
    QImage image;
    // Empty when the picture was read, else why not, in words that follow
    // "... cannot be shown: ": "it is too large: ...", "it is not a JPEG picture",
    // "it is damaged: ...", "it does not fit in the memory free: ...", "it cannot be
    // opened: ...", "it cannot be read: ...", "it does not exist".
    QString problem;
    bool missing = false; // there is no such file
};

// Reads the picture file at `path`; its content decides the format.
PictureRead readPicture(const QString &path);
