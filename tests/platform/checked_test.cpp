/*
 * Checks the rounding, text conversions and bounds-checked access of the checked namespace, mostly
 * with tables of inputs. Conversions that succeed are compared by value, while those that cannot
 * must throw a Failure, whose description tells overflow, type mismatch and a bad subscript apart.
 * The tests share no state, so they can run in any order.
 */
#include "platform/checked.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // Exact ties tell this rule from std::round, which goes away from zero: 2.5 must give 2, not
    // 3. The entry for -0.5 accepts -0.0 as well, because the two zeros compare equal.
    const struct { double in, out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999, 2}, {2.5001, 3}, {7, 7}, {-7.2, -7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checked::roundHalfEven(c.in), c.out) << c.in;
}

TEST(CheckedConversion, RangesAndFailures)
{
    EXPECT_EQ(checked::toByte(QStringLiteral("255")), 255);
    EXPECT_EQ(checked::toByte(QStringLiteral(" 0 ")), 0);
    EXPECT_EQ(checked::toByte(QStringLiteral("2.5")), 2);
    EXPECT_EQ(checked::toInt16(QStringLiteral("-32768")), -32768);
    EXPECT_EQ(checked::toInt32(QStringLiteral("+2147483647")), 2147483647);

    // The width picks the conversion: 8 for toByte, 16 for toInt16, anything else for toInt32. The
    // overflow entries lie one past an edge: 256 and -1 around 0 to 255, 32768 above 32767.
    const struct { const char *text; const char *failure; int width; } bad[] = {
        {"256", "Overflow", 8},      {"-1", "Overflow", 8},         {"32768", "Overflow", 16},
        {"2147483648", "Overflow", 32}, {"abc", "Type mismatch", 8}, {"", "Type mismatch", 16},
        {"12a", "Type mismatch", 32}, {"-", "Type mismatch", 8},    {"1.2.3", "Type mismatch", 8},
    };
    for (const auto &c : bad) {
        const QString text = QString::fromLatin1(c.text);
        try {
            if (c.width == 8)
                checked::toByte(text);
            else if (c.width == 16)
                checked::toInt16(text);
            else
                checked::toInt32(text);
            ADD_FAILURE() << "no failure for '" << c.text << "'";
        } catch (const Failure &f) {
            EXPECT_EQ(f.description(), QString::fromLatin1(c.failure)) << c.text;
        }
    }
}

// Whole numbers are added up digit by digit, the rest converted by QString: either way
// the value is the one QString's conversion gives.
TEST(CheckedConversion, NumbersAreWhatQStringReads)
{
    // 999999999999999 lies below 2^53 and is exact in a double; 9999999999999999 lies above it and
    // has to be rounded just as QString rounds it.
    const char *texts[] = { "0", "-0", "+0", "7", "007", "-32768", "+2147483647", " 42 ",
        "999999999999999", "-999999999999999", "9999999999999999", "12345678901234567890",
        "2.5", "-2.5", ".5", "5.", "0.1", "1e3x" };
    for (const char *text : texts) {
        const QString t = QString::fromLatin1(text);
        bool ok = false;
        const double byQString = t.trimmed().toDouble(&ok);
        if (!ok) {
            EXPECT_THROW(checked::parseNumber(t), Failure) << text;
            continue;
        }
        const double parsed = checked::parseNumber(t);
        EXPECT_EQ(parsed, byQString) << text;
        // 0.0 == -0.0 holds, so only the sign bit can show that "-0" kept its sign.
        EXPECT_EQ(std::signbit(parsed), std::signbit(byQString)) << text;
    }
}

TEST(CheckedConversion, Booleans)
{
    EXPECT_TRUE(checked::toBool(QStringLiteral("TRUE")));
    EXPECT_FALSE(checked::toBool(QStringLiteral("false")));
    EXPECT_TRUE(checked::toBool(QStringLiteral("-1")));
    EXPECT_FALSE(checked::toBool(QStringLiteral("0")));
    EXPECT_THROW(checked::toBool(QStringLiteral("yes")), Failure);
}

TEST(CheckedAccess, OutsideTheTableIsSubscriptOutOfRange)
{
    std::array<int, 3> table{1, 2, 3};
    EXPECT_EQ(checked::at(table, 2), 3);
    // 1 << 40 cut to 32 bits would be 0, a valid index, so the check has to be made on the full
    // width.
    for (long long index : {-1LL, 3LL, 1LL << 40}) {
        try {
            checked::at(table, index);
            ADD_FAILURE() << index;
        } catch (const Failure &f) {
            EXPECT_EQ(f.description(), QStringLiteral("Subscript out of range"));
        }
    }
}

} // namespace
