// The zone state rule, case by case: each case is a zone's levels and a run of checks,
// and says what the zone shows after each.
#include "limits/zone_rule.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <vector>

using limits::ZoneLevels;
using limits::ZoneState;

namespace {

constexpr auto O = ZoneState::Open;
constexpr auto N = ZoneState::NearlyFull;
constexpr auto F = ZoneState::Full;
constexpr auto X = ZoneState::NoData;
// The lowest 64-bit value marks a missing total, so that real negative totals such as -3 can still
// stand in a row. runCase leaves the report's total empty for it.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

// A row that leaves out the last two fields is a tick that asked the logger. kNone with asked true
// is a query that brought nothing and shows NoData at once when hold is 0; with asked false the
// old state stays until the newest reading is too old.
struct Step
{
    int second; // seconds after the first check
    std::int64_t total; // kNone: no data from this check's query
    ZoneState shows;
    bool asked = true; // false: a check that asked the logger nothing
    // false: a check between ticks, whose total a last-minute zone does not hold against its
    // levels.
    bool tick = true;
};

struct Case
{
    const char *name;
    ZoneLevels levels;
    std::vector<Step> steps;
    // Seconds a new state must last before it shows. The first check of a zone does not wait for
    // it.
    int hold = 0;
    // Seconds. A reading counts for twice this time, the end included: with 60 the state still
    // stands at second 120 and is NoData at 121, with 5 it stands at 10 and is gone at 11.
    int checkEvery = 60;
    bool lastMinute = false;
};

// An empty optional is a level that is not set. Without a resume level a full zone is left at one
// below the full level, so at 29 for a limit of 30.
ZoneLevels levels(std::optional<std::int64_t> warn, std::optional<std::int64_t> full,
    std::optional<std::int64_t> resume = std::nullopt)
{
    return ZoneLevels { warn, full, resume };
}

// A fixed moment in UTC keeps the steps independent of the clock and time zone of the machine.
const QDateTime kStart = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);

// The order of steps matters, since each builds on the track the one before it left. With a hold
// of 10, the total 30 at second 5 shows Full only at 15; the 10 at second 20 is interrupted by 30
// at second 25, so the wait for Open starts again at 30 and is over by 45. With levels 25, 30 and
// 27, a total of 29 shows Full on the way down but NearlyFull once 27 has been reached.
const std::vector<Case> kCases = {
    { "levels", levels(25, 30),
        { { 0, 10, O }, { 60, 25, N }, { 120, 29, N }, { 180, 30, F }, { 240, 34, F },
            { 300, 24, O } } },
    { "the first check shows its state at once", levels(25, 30), { { 0, 34, F } }, 20 },
    { "warning level only", levels(5, std::nullopt),
        { { 0, 4, O }, { 60, 5, N }, { 120, 900, N } } },
    { "full level only", levels(std::nullopt, 3), { { 0, 2, O }, { 60, 3, F }, { 120, 2, O } } },
    { "the margin keeps a full zone full down to its resume level", levels(25, 30, 27),
        { { 0, 30, F }, { 60, 29, F }, { 120, 28, F }, { 180, 27, N }, { 240, 29, N },
            { 300, 30, F } } },
    { "without a resume level it is one below full", levels(25, 30),
        { { 0, 30, F }, { 60, 29, N } } },
    { "resume below warn reopens the zone straight to open", levels(25, 30, 10),
        { { 0, 31, F }, { 60, 26, F }, { 120, 11, F }, { 180, 10, O } } },
    { "a negative total is open", levels(0, 30), { { 0, -3, O }, { 60, 0, N }, { 120, -1, O } } },
    { "hold: a state shows once it has lasted the hold time", levels(25, 30),
        { { 0, 10, O }, { 5, 30, O }, { 10, 31, O }, { 15, 30, F }, { 20, 10, F }, { 25, 30, F },
            { 30, 10, F }, { 45, 10, O } },
        10, 5 },
    { "hold: a count hovering at the limit does not flap", levels(std::nullopt, 30),
        { { 0, 29, O }, { 5, 30, O }, { 10, 29, O }, { 15, 30, O }, { 20, 29, O } }, 10, 5 },
    { "hold also waits out a query without data", levels(25, 30),
        { { 0, 10, O }, { 5, kNone, O }, { 10, 10, O }, { 15, kNone, O }, { 25, kNone, X } }, 10,
        5 },
    { "no data: the query did not reach the zone's data", levels(25, 30),
        { { 0, 34, F }, { 60, kNone, X }, { 120, 34, F }, { 180, 10, O } } },
    { "a gap without data does not reopen a full zone", levels(25, 30, 20),
        { { 0, 34, F }, { 60, kNone, X }, { 120, 28, F }, { 180, 20, O } } },
    { "no data: the newest reading is older than two check intervals", levels(25, 30),
        { { 0, 10, O }, { 60, kNone, O, false }, { 120, kNone, O, false }, { 121, kNone, X, false },
            { 180, 12, O } } },
    { "two intervals of the check setting, not of the minute", levels(25, 30),
        { { 0, 27, N }, { 10, kNone, N, false }, { 11, kNone, X, false } }, 0, 5 },
    { "no check without data stays no data until a reading comes", levels(25, 30),
        { { 0, kNone, X }, { 30, kNone, X, false }, { 60, 10, O } } },
    { "a skipped check leaves no data as it is", levels(25, 30),
        { { 0, 10, O }, { 5, kNone, X }, { 8, kNone, X, false } }, 0, 5 },
};

// The 9 at second 65 is above the full level 8 but comes between ticks, so the zone stays
// NearlyFull until the tick at 120. In the second case Full is back at second 10 although no tick
// has come since the failed query.
const std::vector<Case> kLastMinuteCases = {
    { "last minute: only a tick's total is held against the levels", levels(5, 8),
        { { 0, 50, O, true, false }, { 60, 6, N }, { 65, 9, N, true, false }, { 120, 9, F },
            { 125, 2, F, true, false }, { 180, 2, O } },
        0, 5, true },
    { "last minute: a failed query is still no data", levels(5, 8),
        { { 0, 9, F }, { 5, kNone, X, true, false }, { 10, 9, F, true, false } }, 0, 5, true },
};

// Starts from an empty track, so the first step is the zone's first check, and hands the track
// from each result to the next call.
void runCase(const Case &c)
{
    SCOPED_TRACE(c.name);
    limits::ZoneTrack track;
    for (const Step &step : c.steps) {
        SCOPED_TRACE(step.second);
        limits::ZoneReport report;
        report.lastMinute = c.lastMinute;
        if (step.total != kNone)
            report.total = step.total;
        const limits::Check check { kStart.addSecs(step.second), step.asked, step.tick, c.hold,
            c.checkEvery };
        // Before the first check the zone counts as Open: a first step that shows Full must report
        // a change, one that shows Open must not.
        const ZoneState before = track.shown.value_or(O);
        const limits::RuleResult result = limits::nextState(c.levels, track, report, check);
        track = result.track;
        // The lines below read the value, so a missing one ends this case; the cases after it
        // still run.
        ASSERT_TRUE(track.shown.has_value());
        EXPECT_EQ(int(*track.shown), int(step.shows))
            << limits::stateWord(*track.shown).toStdString();
        // A change is told exactly when the shown state changed.
        EXPECT_EQ(result.change.has_value(), before != step.shows);
    }
}

} // namespace

TEST(ZoneRule, TableOfCases)
{
    for (const Case &c : kCases)
        runCase(c);
}

TEST(ZoneRule, LastMinuteZones)
{
    for (const Case &c : kLastMinuteCases)
        runCase(c);
}

// Hold is 0 and each total lands in another state than the one before, so a change is due at every
// step.
TEST(ZoneRule, ChangeCarriesTotalAndTheLevelCrossed)
{
    const ZoneLevels zone = levels(25, 30, 27);
    const limits::Check first { kStart, true, true, 0, 60 };
    struct Expect
    {
        std::optional<std::int64_t> total;
        ZoneState from, to;
        std::optional<std::int64_t> level;
    };
    // The level told is the one that decided the change: 25 on entering NearlyFull, 30 on entering
    // Full, even straight from Open, and the resume level 27 on leaving Full, even when the total
    // falls to 1. Going to NoData, or from there to Open, crosses none.
    const std::vector<std::pair<std::optional<std::int64_t>, Expect>> steps = {
        { 26, { 26, O, N, 25 } },
        { 34, { 34, N, F, 30 } },
        { 27, { 27, F, N, 27 } },
        { std::nullopt, { std::nullopt, N, X, std::nullopt } },
        { 3, { 3, X, O, std::nullopt } },
        { 31, { 31, O, F, 30 } },
        { 1, { 1, F, O, 27 } },
    };
    limits::ZoneTrack track;
    int minute = 0;
    for (const auto &[total, expect] : steps) {
        limits::Check check = first;
        // Counting up first puts the first check at second 60 and makes the number in a failure
        // message the step's place in the table, from 1.
        check.at = kStart.addSecs(60 * ++minute);
        const limits::RuleResult result
            = limits::nextState(zone, track, limits::ZoneReport { total, false }, check);
        track = result.track;
        ASSERT_TRUE(result.change.has_value()) << minute;
        EXPECT_EQ(result.change->at, check.at);
        EXPECT_EQ(result.change->total, expect.total) << minute;
        EXPECT_EQ(int(result.change->from), int(expect.from)) << minute;
        EXPECT_EQ(int(result.change->to), int(expect.to)) << minute;
        EXPECT_EQ(result.change->level, expect.level) << minute;
        EXPECT_EQ(result.change->levels.fullAt, 30);
    }
}

TEST(ZoneRule, LevelsThatContradictEachOther)
{
    // Warn may equal full, but resume must lie below it. With 1 and -30 warn is also above full,
    // and the negative level is the problem told.
    const std::vector<std::pair<ZoneLevels, const char *>> cases = {
        { levels(25, 30), "" },
        { levels(30, 30), "" },
        { levels(std::nullopt, 30, 0), "" },
        { levels(31, 30), "\"Warn at\" is above \"Full at\"" },
        { levels(25, 30, 30), "\"Resume at\" must be below \"Full at\"" },
        { levels(25, 30, 31), "\"Resume at\" must be below \"Full at\"" },
        { levels(-1, 30), "\"Warn at\" cannot be negative" },
        { levels(1, -30), "\"Full at\" cannot be negative" },
        { levels(1, 30, -2), "\"Resume at\" cannot be negative" },
        { levels(1, std::nullopt, 2), "\"Resume at\" needs \"Full at\"" },
    };
    for (const auto &[zone, problem] : cases)
        EXPECT_EQ(limits::levelsProblem(zone), QString::fromLatin1(problem));
}

// Words are read back without regard to case, and an unknown word gives an empty optional, not
// some default state.
TEST(ZoneRule, StateWordsReadBack)
{
    for (const ZoneState state : { O, N, F, X })
        EXPECT_EQ(limits::stateFromWord(limits::stateWord(state)), state);
    EXPECT_EQ(limits::stateWord(N), QStringLiteral("Nearly full"));
    EXPECT_EQ(limits::stateFromWord(QStringLiteral("no DATA")), X);
    EXPECT_FALSE(limits::stateFromWord(QStringLiteral("Closed")).has_value());
}
