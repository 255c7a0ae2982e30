// Arbitrary bytes from the logger: the reply check, the firmware text, the record
// width it selects and the storing of count records, for any record count and
// width a query can use and any reply.
//
// Input layout: byte 0 the number of bus addresses N (0..255, what MaxAddressHW1/2
// can hold), byte 1 the flags (bit 0 CheckAlive, bit 1 NewInterval, bit 2 wide
// records), the rest the reply as it arrived.
#include "fuzz_support.h"
#include "logger_link/connection.h"
#include "logger_link/frames.h"
#include "platform/checked.h"

namespace {

bool referenceCheck(const QByteArray &reply)
{
    if (reply.size() < 2 || std::uint8_t(reply[0]) != 0xFF)
        return false;
    std::uint8_t x = 0;
    for (qsizetype i = 1; i < reply.size() - 1; ++i)
        x ^= std::uint8_t(reply[i]);
    return std::uint8_t(reply.back()) == (x ^ 0x8D);
}

bool sameEntry(const CountRecord &a, const CountRecord &b)
{
    return a.TX == b.TX && a.RX == b.RX && a.Counter1 == b.Counter1 && a.Counter2 == b.Counter2
        && a.Counter3 == b.Counter3 && a.Counter4 == b.Counter4 && a.Previous1 == b.Previous1
        && a.Previous2 == b.Previous2 && a.Previous3 == b.Previous3 && a.Previous4 == b.Previous4
        && a.Stale == b.Stale && a.RepeatCount == b.RepeatCount;
}

bool is16(std::int32_t value)
{
    return value >= 0 && value <= 0xFFFF;
}

void checkRequests(int count)
{
    for (const int width : { frames::kNarrowRecord, frames::kWideRecord }) {
        for (const int start : { frames::kBus1Start, frames::kBus2Start }) {
            const QByteArray frame
                = frames::requestFrame(frames::countAreaRequest(start, count, width));
            FUZZ_EXPECT(frame.size() == frames::kRequestLength);
            // The same rule protects both directions: the request passes the reply check.
            FUZZ_EXPECT(referenceCheck(frame));
        }
        const int replyLength = frames::countReplyLength(count, width);
        FUZZ_EXPECT(replyLength >= frames::kCountReplyOverhead);
        FUZZ_EXPECT(replyLength <= kReceiveBufferCap);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    if (input.size() < 2)
        return 0;
    const int count = std::uint8_t(input[0]);
    const auto flags = std::uint8_t(input[1]);
    const bool checkAlive = flags & 1;
    const bool newInterval = flags & 2;
    const QByteArray reply = input.mid(2);

    FUZZ_EXPECT(frames::CheckReply(reply) == referenceCheck(reply));

    const QString firmware = frames::firmwareText(reply);
    FUZZ_EXPECT(firmware.size() <= 4);
    FUZZ_EXPECT(!firmware.startsWith(u' ') && !firmware.endsWith(u' '));
    const int firmwareWidth = frames::RecordWidth(firmware);
    FUZZ_EXPECT(firmwareWidth == frames::kNarrowRecord || firmwareWidth == frames::kWideRecord);

    checkRequests(count);

    // Store records 1..N as a query does, into a table with history of its own.
    const int width = (flags & 4) ? frames::kWideRecord : frames::kNarrowRecord;
    static std::array<CountRecord, kCountRows> table {};
    for (int record = 1; record <= count; ++record) {
        CountRecord *entry = nullptr;
        try {
            entry = &checked::at(table, record);
        } catch (const Failure &failure) {
            FUZZ_EXPECT(record >= kCountRows);
            FUZZ_EXPECT(failure.description() == u"Subscript out of range");
            break;
        }
        const CountRecord before = *entry;
        try {
            frames::storeRecord(reply, record, width, *entry, checkAlive, newInterval);
        } catch (const Failure &failure) {
            // Only a reply too short for the record fails, and it leaves the entry whole.
            FUZZ_EXPECT(2 + qsizetype(record) * width > reply.size());
            FUZZ_EXPECT(sameEntry(*entry, before));
            break; // every later record lies further out
        }
        const qsizetype base = 2 + qsizetype(record - 1) * width;
        FUZZ_EXPECT(entry->TX == frames::value16(reply, base));
        FUZZ_EXPECT(entry->Counter1 == frames::value16(reply, base + 8));
        FUZZ_EXPECT(entry->Counter2 == frames::value16(reply, base + 10));
        FUZZ_EXPECT(is16(entry->TX) && is16(entry->RX) && is16(entry->Counter1)
            && is16(entry->Counter2) && is16(entry->Counter3) && is16(entry->Counter4));
        FUZZ_EXPECT(entry->RepeatCount <= 5 && (entry->Stale == 0 || entry->Stale == 5));
        FUZZ_EXPECT(checkAlive || (entry->RX == before.RX && entry->Stale == before.Stale));
        if (newInterval)
            FUZZ_EXPECT(entry->Previous1 == before.Counter1 && entry->Previous4 == before.Counter4);
        else
            FUZZ_EXPECT(entry->Previous1 == before.Previous1);
    }
    return 0;
}
