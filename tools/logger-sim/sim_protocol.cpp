/*
 * Checks and unpacks request frames and builds the replies and counter records, without keeping
 * any state of its own.
 */
#include "sim_protocol.h"

namespace loggersim {

std::uint8_t xorCheck(const QByteArray &bytes)
{
    std::uint8_t x = kMask;
    for (const char c : bytes)
        x ^= std::uint8_t(c);
    return x;
}

// The check covers bytes 1 to 9, so the second FF counts and the first does not.
std::optional<Request> parseRequest(const QByteArray &frame)
{
    if (frame.size() != kFrameLength || std::uint8_t(frame[0]) != 0xFF
        || std::uint8_t(frame[1]) != 0xFF)
        return std::nullopt;
    if (xorCheck(frame.mid(1, 9)) != std::uint8_t(frame[10]))
        return std::nullopt;
    Request request;
    for (int i = 0; i < 8; ++i)
        request.fields[std::size_t(i)] = std::uint8_t(frame[2 + i]);
    return request;
}

// Here the leading FF is outside the check.
QByteArray reply(const QByteArray &body)
{
    QByteArray bytes;
    bytes.reserve(body.size() + 2);
    bytes.append(char(0xFF));
    bytes.append(body);
    bytes.append(char(xorCheck(body)));
    return bytes;
}

int recordWidth(const QString &firmware)
{
    // Compared as text, character by character: "1.07" gives 12 and "1.10" gives 14.
    return QString::compare(firmware, QStringLiteral("1.08")) < 0 ? 12 : 14;
}

// High byte first: 301 becomes 01 2D.
static void put16(QByteArray &bytes, std::uint16_t value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

QByteArray record(const AddressCounters &c, int width)
{
    QByteArray bytes;
    put16(bytes, c.tx);
    put16(bytes, c.rx);
    // Counters 2 and 3 go ahead of 0 and 1. These six values fill 12 bytes; width 14 adds two
    // zeros.
    put16(bytes, c.counter[2]);
    put16(bytes, c.counter[3]);
    put16(bytes, c.counter[0]);
    put16(bytes, c.counter[1]);
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes.left(width);
}

} // namespace loggersim
