// The panel's zone looks kept from check to check: a row is shown again exactly when
// what it shows changed.
#include "limits/zone_look.h"
#include "limits/zone_rule.h"

#include <gtest/gtest.h>

namespace {

using limits::ZoneState;

// Warn at 20, full at 30, resume at 25. The steps below pass the state in themselves, so these
// numbers matter only for what a look shows.
const limits::ZoneLevels kLevels { 20, 30, 25 };

} // namespace

// All steps go to one row, and each is compared with the look left by the step before. Their order
// is part of the test: moving or adding a step can change what the next one expects.
TEST(ZoneLooks, ARowIsShownAgainOnlyWhenWhatItShowsChanged)
{
    limits::ZoneLooks looks;
    const QString inside = QStringLiteral("Inside");
    EXPECT_FALSE(looks.any());

    struct Step
    {
        const char *what;
        QString name;
        std::optional<ZoneState> state;
        limits::ZoneLevels levels;
        std::optional<std::int64_t> total;
        bool shown; // a look comes back to be shown
        QString stateText; // of the look shown
    };
    // Only what is visible counts. An open zone going from 12 to 15 gives nothing, but a full one
    // going from 34 to 35 changes its text to "35 / 30  FULL", and raising the full level to 32
    // changes it again.
    const std::vector<Step> steps = {
        { "first check", inside, ZoneState::Open, kLevels, 12, true, {} },
        { "the same again", inside, ZoneState::Open, kLevels, 12, false, {} },
        { "an open zone's total is not shown", inside, ZoneState::Open, kLevels, 15, false, {} },
        { "the same name in other memory", QStringLiteral("Inside"), ZoneState::Open, kLevels, 15,
            false, {} },
        { "nearly full", inside, ZoneState::NearlyFull, kLevels, 22, true,
            QStringLiteral("NEARLY FULL") },
        { "full", inside, ZoneState::Full, kLevels, 34, true, QStringLiteral("34 / 30  FULL") },
        { "a full zone's total is shown", inside, ZoneState::Full, kLevels, 35, true,
            QStringLiteral("35 / 30  FULL") },
        { "other levels", inside, ZoneState::Full, { 20, 32, 25 }, 35, true,
            QStringLiteral("35 / 32  FULL") },
        { "renamed", QStringLiteral("Hall"), ZoneState::Full, { 20, 32, 25 }, 35, true,
            QStringLiteral("35 / 32  FULL") },
        { "no data", QStringLiteral("Hall"), ZoneState::NoData, { 20, 32, 25 }, 35, true,
            QStringLiteral("NO DATA") },
    };
    for (const Step &step : steps) {
        const limits::ZoneLook *look
            = looks.changed(3, step.name, step.state, step.levels, step.total);
        // Stops the test on a mismatch, since later steps would be compared with the wrong look.
        ASSERT_EQ(look != nullptr, step.shown) << step.what;
        if (look) {
            // The kept look must equal one built afresh from the same values, so that nothing of
            // an earlier step lingers in it.
            EXPECT_EQ(*look, limits::zoneLook(step.name, step.state, step.levels, step.total))
                << step.what;
            EXPECT_EQ(look->state, step.stateText) << step.what;
        }
    }
    EXPECT_TRUE(looks.any());

    // Another row has its own look; a panel made anew shows every row again.
    EXPECT_NE(looks.changed(4, inside, std::nullopt, {}, std::nullopt), nullptr);
    // The first look of a row counts as a change even without state, levels or total; only the
    // repeat gives null.
    EXPECT_EQ(looks.changed(4, inside, std::nullopt, {}, std::nullopt), nullptr);
    looks.clear();
    EXPECT_FALSE(looks.any());
    EXPECT_NE(looks.changed(4, inside, std::nullopt, {}, std::nullopt), nullptr);
}

TEST(ZoneLooks, RowsOutsideThePanelHaveNone)
{
    limits::ZoneLooks looks;
    // Rows run from 1 to kRows, so 0 and kRows + 1 are the nearest ones refused.
    for (const int row : { -1, 0, limits::ZoneLooks::kRows + 1, 1000 })
        EXPECT_EQ(
            looks.changed(row, QStringLiteral("Inside"), ZoneState::Full, kLevels, 34), nullptr)
            << row;
    // The refused rows must not leave a look behind either.
    EXPECT_FALSE(looks.any());
    EXPECT_NE(looks.changed(
                  limits::ZoneLooks::kRows, QStringLiteral("Inside"), ZoneState::Full, kLevels, 34),
        nullptr);
}
