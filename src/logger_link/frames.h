#pragma once

#include "config_store/model.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The logger's byte protocol on plain byte strings: request frames, reply checks and the
// layout of count records. Nothing here touches a socket. Positions inside a reply count
// from 0 here (the leading 0xFF is byte 0).
namespace frames {

constexpr int kRequestLength = 11;
constexpr std::uint8_t kCheckMask = 0x8D;

constexpr int kCommandCountArea = 0x03;
constexpr int kCommandFirmware = 0x46;

constexpr int kBus1Start = 0x6000;
constexpr int kBus2Start = 0x6400;

constexpr int kNarrowRecord = 12;
constexpr int kWideRecord = 14;

// Bytes of a count reply around its records: the leading 0xFF, one byte before the
// records, one after them and the check byte.
constexpr int kCountReplyOverhead = 4;

// A firmware reply holds its version text in bytes 2..5.
constexpr int kFirmwareReplyMinimum = 6;

using Fields = std::array<int, 8>;

// The 11-byte request carrying the eight fields b1..b8 and its check byte. A field outside
// 0..255 is Failure::overflow().
QByteArray requestFrame(const Fields &fields);

// XOR of bytes first..last (inclusive, 0-based) XOR 0x8D; an empty range gives 0x8D.
std::uint8_t checkByte(const QByteArray &bytes, qsizetype first, qsizetype last);

// True when the buffer holds one whole valid reply: leading 0xFF and, as last byte, the
// XOR of everything between the first and the last byte, XOR 0x8D.
bool CheckReply(const QByteArray &buffer);

Fields firmwareRequest();

// Count area read of one bus: `count` bus addresses of `width` bytes from `start`.
Fields countAreaRequest(int start, int count, int width);
int countReplyLength(int count, int width);

// Bytes per bus address kept by a logger with this firmware: 12 for texts that sort below
// "1.08" by character codes (a text that starts a longer one is the lesser), 14 otherwise.
int RecordWidth(const QString &firmware);

// The version text of a firmware reply: the four bytes after the first two (fewer when
// the reply is shorter), spaces at either end removed.
QString firmwareText(const QByteArray &reply);

// Unsigned 16-bit value, high byte first, at `offset` of `bytes`; an offset outside the
// bytes is Failure::subscriptOutOfRange().
std::int32_t value16(const QByteArray &bytes, qsizetype offset);

// Stores record `record` (1-based) of a valid count reply into `entry`. With CheckAlive
// the RX value is taken and its repeats counted (Stale becomes 5 at the sixth unchanged
// reading); with NewInterval the counters held so far become the previous ones.
void storeRecord(const QByteArray &reply, int record, int width, CountRecord &entry,
    bool CheckAlive, bool NewInterval);

} // namespace frames
