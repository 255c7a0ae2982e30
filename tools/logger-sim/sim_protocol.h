#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The logger's side of the byte protocol, written apart from the program's own frame code
// so that the simulator checks the program rather than mirroring it.
namespace loggersim {

constexpr int kFrameLength = 11;
constexpr std::uint8_t kMask = 0x8D;
constexpr std::uint8_t kReadMemory = 0x03;
constexpr std::uint8_t kFirmware = 0x46;
constexpr int kBus1Area = 0x6000;
constexpr int kBus2Area = 0x6400;
constexpr int kAddresses = 256; // bus addresses the memory image holds
constexpr int kLongestRead = 4096; // longer reads are refused
constexpr int kShortestFirmwareReply = 7; // FF, the command, four version bytes, check byte
constexpr int kLongestFirmwareReply = 4096;

struct Request
{
    std::array<std::uint8_t, 8> fields {}; // b1 (the command) .. b8
    std::uint8_t command() const { return fields[0]; }
    int rangeEnd() const { return fields[3] | (fields[4] << 8); }
    int rangeStart() const { return fields[5] | (fields[6] << 8); }
};

// XOR of every byte of `bytes` XOR 0x8D.
std::uint8_t xorCheck(const QByteArray &bytes);

// A whole 11-byte frame: FF FF, eight fields, check byte over bytes 1..9.
std::optional<Request> parseRequest(const QByteArray &frame);

// Reply frame: 0xFF, the body, and the check byte over the body.
QByteArray reply(const QByteArray &body);

// Bytes per bus address for this firmware text: 12 below "1.08", 14 from it on.
int recordWidth(const QString &firmware);

struct AddressCounters
{
    std::uint16_t tx = 0;
    std::uint16_t rx = 0;
    std::array<std::uint16_t, 4> counter {}; // counters 1..4

    bool operator==(const AddressCounters &) const = default;
};

// One record of `width` bytes: TX, RX, counter 3, counter 4, counter 1, counter 2, each
// high byte first, then zero bytes up to the width.
QByteArray record(const AddressCounters &counters, int width);

} // namespace loggersim
