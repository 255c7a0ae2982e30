/*
 * Checks that ResetUnits clears each row of the table, beyond UnitCount too, sets positions and
 * Cor values to 100, and leaves UnitCount at 1 rather than 0.
 */
#include "config_store/model.h"

#include <gtest/gtest.h>

TEST(ResetUnits, EveryRowToItsDefaultAndUnitCountOne)
{
    Model model;
    model.Units[5].ID = 9;
    model.Units[5].Name = QStringLiteral("Gate");
    model.Units[128].CountA = 77;
    ResetUnits(model);
    EXPECT_EQ(model.UnitCount, 1);
    for (const UnitRecord &u : model.Units) {
        EXPECT_EQ(u.ID, 0);
        EXPECT_TRUE(u.Name.isEmpty());
        EXPECT_EQ(u.CountA, 0);
        EXPECT_EQ(u.Xpos, 100);
        EXPECT_EQ(u.Ypos, 100);
        EXPECT_EQ(u.Cor1, 100);
        EXPECT_EQ(u.Cor2, 100);
    }
}
