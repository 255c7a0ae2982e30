/*
 * Checks the logger's wire format byte by byte, without a socket. Requests are built from their
 * fields and compared with literal frames; replies written as hex go through the check byte, the
 * length and version rules, and the storing of records into a CountRecord. Values out of range
 * must arrive as a thrown Failure with a fixed description. Most tests stand alone, but the one
 * for the two flags carries a single record through a run of readings, so there the order of calls
 * counts.
 */
#include "logger_link/frames.h"

#include "platform/failure.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// fromHex skips the blanks between the pairs.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

struct RequestCase
{
    const char *name;
    frames::Fields fields;
    const char *wire;
};

TEST(Frames, RequestFramesMatchTheWorkedExamples)
{
    // The sixth byte is addresses times width: 10 * 12 = 120 = 78 hex, 5 * 14 = 70 = 46 hex. The
    // last byte is 8D XORed with the bytes after the first: for the firmware request 8D ^ FF ^ 46
    // = 34.
    const RequestCase cases[] = {
        { "firmware", frames::firmwareRequest(), "FF FF 46 00 00 00 00 00 00 00 34" },
        { "bus 1, 10 addresses of 12", frames::countAreaRequest(frames::kBus1Start, 10, 12),
            "FF FF 03 00 00 78 60 00 60 00 09" },
        { "bus 2, 5 addresses of 14", frames::countAreaRequest(frames::kBus2Start, 5, 14),
            "FF FF 03 00 00 46 64 00 64 00 37" },
        { "bus 1, no address", frames::countAreaRequest(frames::kBus1Start, 0, 12),
            "FF FF 03 00 00 00 60 00 60 00 71" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(frames::requestFrame(c.fields), bytes(c.wire)) << c.name;
}

TEST(Frames, ReplyLengthsFollowCountAndWidth)
{
    // Four bytes surround the records: 10 * 12 + 4 = 124.
    EXPECT_EQ(frames::countReplyLength(10, 12), 124);
    EXPECT_EQ(frames::countReplyLength(5, 14), 74);
    EXPECT_EQ(frames::countReplyLength(0, 14), 4);
}

TEST(Frames, AFieldAboveAByteIsAnOverflow)
{
    try {
        // 256 is the first value that no longer fits a byte; it must be refused, not cut down to
        // 0.
        frames::requestFrame({ 3, 0, 0, 256, 0, 0, 0, 0 });
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Overflow"));
    }
}

TEST(Frames, CheckReply)
{
    // A valid reply starts with FF and ends with 8D XORed with the bytes between. With nothing
    // between, that is 8D itself; FF alone has no check byte. The last two rows have the right
    // check byte but a wrong first one.
    const struct
    {
        const char *hex;
        bool valid;
    } cases[] = {
        { "FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A1", true },
        { "FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A0", false }, // last byte one bit off
        { "FF 12 34 AB", true }, // 12 ^ 34 ^ 8D = AB
        { "FF 12 34 AA", false },
        { "FF 8D", true },
        { "FF", false },
        { "", false },
        { "06 12 34 AB", false },
        { "15 12 34 AB", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(frames::CheckReply(bytes(c.hex)), c.valid) << c.hex;
}

TEST(Frames, RecordWidthComparesVersionTexts)
{
    // The texts are compared character by character, not as numbers: a question mark sorts after
    // the digits and so gets 14, and 1.080 comes after 1.07.
    const struct
    {
        const char *firmware;
        int width;
    } cases[] = {
        { "1.07", 12 },
        { "0", 12 },
        { "1.0", 12 },
        { "0.99", 12 },
        { "1.08", 14 },
        { "1.10", 14 },
        { "2.00", 14 },
        { "?", 14 },
        { "1.080", 14 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(frames::RecordWidth(QString::fromLatin1(c.firmware)), c.width) << c.firmware;
}

TEST(Frames, FirmwareTextIsBytesThreeToSixWithoutOuterSpaces)
{
    // The 99 is the seventh byte and stays out. A reply that ends early gives the characters it
    // has.
    EXPECT_EQ(frames::firmwareText(bytes("FF 46 31 2E 30 38 99")), QStringLiteral("1.08"));
    EXPECT_EQ(frames::firmwareText(bytes("FF 46 20 31 2E 37")), QStringLiteral("1.7"));
    EXPECT_EQ(frames::firmwareText(bytes("FF 46 32 2E")), QStringLiteral("2."));
    EXPECT_EQ(frames::firmwareText(bytes("FF")), QString());
}

TEST(Frames, WorkedRecordIsStoredFieldByField)
{
    CountRecord entry;
    frames::storeRecord(
        bytes("FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A1"), 1, 12, entry, true, false);
    // The record starts at the third byte, high byte first: 01 2C is 300. Counters 3 and 4 come
    // before 1 and 2.
    EXPECT_EQ(entry.TX, 5);
    EXPECT_EQ(entry.RX, 300);
    EXPECT_EQ(entry.Counter3, 3);
    EXPECT_EQ(entry.Counter4, 4);
    EXPECT_EQ(entry.Counter1, 1);
    EXPECT_EQ(entry.Counter2, 2);
}

TEST(Frames, ValuesAreUnsignedSixteenBit)
{
    // Second record of a 14-byte layout, every field with its high bit set.
    QByteArray reply = bytes("FF 00") + QByteArray(14, '\0')
        + bytes("9C 40 FF FF 80 00 80 01 9C 40 FF FE 12 34") + bytes("00 00");
    CountRecord entry;
    frames::storeRecord(reply, 2, 14, entry, true, false);
    // 9C 40 would be negative as a signed 16-bit number.
    EXPECT_EQ(entry.TX, 40000);
    EXPECT_EQ(entry.RX, 65535);
    EXPECT_EQ(entry.Counter3, 32768);
    EXPECT_EQ(entry.Counter4, 32769);
    EXPECT_EQ(entry.Counter1, 40000);
    EXPECT_EQ(entry.Counter2, 65534);
}

TEST(Frames, RecordsOutsideTheReplyAreSubscriptFailures)
{
    const QByteArray reply = bytes("FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A1");
    CountRecord entry;
    entry.TX = 77;
    // Records count from 1 and this reply holds one, so 0 and 2 lie just outside. TX is set to 77
    // beforehand to show that nothing is written before the failure.
    for (int record : { 0, 2, -1 }) {
        try {
            frames::storeRecord(reply, record, 12, entry, true, true);
            FAIL() << record;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.description(), QStringLiteral("Subscript out of range"));
        }
    }
    EXPECT_EQ(entry.TX, 77) << "a failed record leaves the entry alone";
}

// The flags decide what a reading changes: RX and its repeat count only with CheckAlive,
// the previous counters only with NewInterval.
TEST(Frames, CheckAliveAndNewIntervalRules)
{
    // Builds a one-record reply of width 12 in which only RX and Counter1 vary. The check byte is
    // computed last, over bytes 1 to 14.
    auto reply = [](int rx, int c1) {
        QByteArray r = bytes("FF 00 00 01");
        r.append(char(rx >> 8)).append(char(rx & 0xFF));
        r += bytes("00 03 00 04");
        r.append(char(c1 >> 8)).append(char(c1 & 0xFF));
        r += bytes("00 02 00");
        r.append(char(frames::checkByte(r, 1, r.size() - 1)));
        return r;
    };

    CountRecord e;
    frames::storeRecord(reply(300, 10), 1, 12, e, true, true);
    EXPECT_EQ(e.RX, 300);
    EXPECT_EQ(e.RepeatCount, 0);
    EXPECT_EQ(e.Previous1, 0);
    EXPECT_EQ(e.Counter1, 10);

    for (int i = 1; i <= 5; ++i) {
        frames::storeRecord(reply(300, 10 + i), 1, 12, e, true, true);
        EXPECT_EQ(e.RepeatCount, i);
        EXPECT_EQ(e.Stale, 0) << "after " << i << " unchanged readings";
    }
    // With NewInterval the old Counter1 moves to Previous1 before the new one is stored: the
    // fourth pass left 14, the fifth brought 15.
    EXPECT_EQ(e.Previous1, 14);
    EXPECT_EQ(e.Counter1, 15);

    // A reading without either flag changes only TX and the counters.
    frames::storeRecord(reply(999, 20), 1, 12, e, false, false);
    EXPECT_EQ(e.RX, 300);
    EXPECT_EQ(e.RepeatCount, 5);
    EXPECT_EQ(e.Stale, 0);
    EXPECT_EQ(e.Previous1, 14);
    EXPECT_EQ(e.Counter1, 20);

    // The RX of 999 was not stored, so 300 still counts as unchanged. RepeatCount stays at 5 and
    // Stale is set instead.
    frames::storeRecord(reply(300, 21), 1, 12, e, true, false);
    EXPECT_EQ(e.Stale, 5) << "sixth unchanged reading with CheckAlive";
    EXPECT_EQ(e.RepeatCount, 5);
    EXPECT_EQ(e.Previous1, 14);

    // A changed RX clears both counts. Previous1 becomes 21, the Counter1 of the reading just
    // before, although that one began no interval.
    frames::storeRecord(reply(301, 22), 1, 12, e, true, true);
    EXPECT_EQ(e.Stale, 0);
    EXPECT_EQ(e.RepeatCount, 0);
    EXPECT_EQ(e.RX, 301);
    EXPECT_EQ(e.Previous1, 21);
}

} // namespace
