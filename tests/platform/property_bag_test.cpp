/*
 * Checks that PropertyBag finds a name whatever its case and stores only values that differ from
 * the default passed with them.
 */
#include "platform/property_bag.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(PropertyBag, NamesIgnoreCaseAndDefaultsAreNotStored)
{
    PropertyBag bag;
    bag.write(QStringLiteral("NumDigits"), 6, 20);
    bag.write(QStringLiteral("Value"), QStringLiteral("1234567890"), QStringLiteral("1234567890"));
    EXPECT_EQ(bag.names(), QStringList { QStringLiteral("NumDigits") });
    EXPECT_EQ(bag.read(QStringLiteral("NUMDIGITS"), 20).toInt(), 6);
    // The fallback "x" differs from what was written above, so getting it back proves that nothing
    // was stored.
    EXPECT_EQ(
        bag.read(QStringLiteral("Value"), QStringLiteral("x")).toString(), QStringLiteral("x"));

    // Writing the default again removes the stored value; a new value replaces it
    // in place.
    bag.write(QStringLiteral("BorderWidth"), 2, 1);
    // The entry keeps the spelling and the position of its first write.
    bag.write(QStringLiteral("numdigits"), 8, 20);
    EXPECT_EQ(
        bag.names(), (QStringList { QStringLiteral("NumDigits"), QStringLiteral("BorderWidth") }));
    EXPECT_EQ(bag.read(QStringLiteral("NumDigits"), 20).toInt(), 8);
    bag.write(QStringLiteral("NUMDIGITS"), 20, 20);
    EXPECT_FALSE(bag.contains(QStringLiteral("NumDigits")));
    EXPECT_EQ(bag.size(), 1);
}
