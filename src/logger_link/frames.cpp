/*
 * Turns field values into request bytes and reply bytes back into numbers, keeping no state
 * between calls. A request goes from a field builder through requestFrame; a reply should pass
 * CheckReply before its text or records are read, since those readers do not test the check byte
 * themselves.
 */
#include "logger_link/frames.h"

#include "platform/checked.h"

namespace frames {

QByteArray requestFrame(const Fields &fields)
{
    QByteArray frame(kRequestLength, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFF);
    for (std::size_t i = 0; i < fields.size(); ++i)
        frame[qsizetype(i) + 2] = char(checked::toByte(double(fields[i])));
    // The check starts at byte 1, so the second 0xFF counts and the first does not: for the
    // firmware request, 0xFF ^ 0x46 ^ 0x8D gives 0x34.
    frame[kRequestLength - 1] = char(checkByte(frame, 1, kRequestLength - 2));
    return frame;
}

std::uint8_t checkByte(const QByteArray &bytes, qsizetype first, qsizetype last)
{
    std::uint8_t x = 0;
    for (qsizetype i = first; i <= last; ++i) {
        if (i < 0 || i >= bytes.size())
            throw Failure::subscriptOutOfRange();
        x ^= std::uint8_t(bytes[i]);
    }
    return x ^ kCheckMask;
}

bool CheckReply(const QByteArray &buffer)
{
    const qsizetype n = buffer.size();
    if (n < 2 || std::uint8_t(buffer[0]) != 0xFF)
        return false;
    return std::uint8_t(buffer[n - 1]) == checkByte(buffer, 1, n - 2);
}

Fields firmwareRequest()
{
    return { kCommandFirmware, 0, 0, 0, 0, 0, 0, 0 };
}

Fields countAreaRequest(int start, int count, int width)
{
    // The end address is exclusive, and both addresses go low byte first, unlike the values in
    // replies: start 0x6000 with 10 records of 14 bytes ends at 0x608C, sent as 0x8C, 0x60, 0x00,
    // 0x60.
    const int end = start + count * width;
    return { kCommandCountArea, 0, 0, end & 0xFF, end >> 8, start & 0xFF, start >> 8, 0 };
}

int countReplyLength(int count, int width)
{
    return count * width + kCountReplyOverhead;
}

int RecordWidth(const QString &firmware)
{
    // Plain code-unit comparison, as the logger's version texts are ASCII.
    return firmware.compare(QLatin1String("1.08"), Qt::CaseSensitive) < 0 ? kNarrowRecord
                                                                          : kWideRecord;
}

QString firmwareText(const QByteArray &reply)
{
    QString text = QString::fromLatin1(reply.mid(2, 4));
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

std::int32_t value16(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset + 1 >= bytes.size())
        throw Failure::subscriptOutOfRange();
    // Going through uint8_t keeps a signed char from spreading its sign bit: 0x01, 0xF4 gives 500.
    return (std::int32_t(std::uint8_t(bytes[offset])) << 8) | std::uint8_t(bytes[offset + 1]);
}

void storeRecord(const QByteArray &reply, int record, int width, CountRecord &entry,
    bool CheckAlive, bool NewInterval)
{
    if (record < 1)
        throw Failure::subscriptOutOfRange();
    // Record 2 of width 14 starts at byte 16; the last two bytes of such a record are not read.
    const qsizetype base = 2 + qsizetype(record - 1) * width;
    // Read every field before changing anything, so a short reply leaves the entry whole.
    const std::int32_t tx = value16(reply, base + 0);
    const std::int32_t rx = value16(reply, base + 2);
    const std::int32_t c3 = value16(reply, base + 4);
    const std::int32_t c4 = value16(reply, base + 6);
    const std::int32_t c1 = value16(reply, base + 8);
    const std::int32_t c2 = value16(reply, base + 10);

    entry.TX = tx;
    if (CheckAlive) {
        // entry.RX still holds the last checked reading here, so it is replaced only after the
        // comparison.
        if (rx == entry.RX) {
            if (entry.RepeatCount < 5)
                ++entry.RepeatCount;
            else
                entry.Stale = 5;
        } else {
            entry.Stale = 0;
            entry.RepeatCount = 0;
        }
        entry.RX = rx;
    }
    // This must come before the new counters are stored, or the previous ones would equal them.
    if (NewInterval) {
        entry.Previous1 = entry.Counter1;
        entry.Previous2 = entry.Counter2;
        entry.Previous3 = entry.Counter3;
        entry.Previous4 = entry.Counter4;
    }
    entry.Counter3 = c3;
    entry.Counter4 = c4;
    entry.Counter1 = c1;
    entry.Counter2 = c2;
}

} // namespace frames
