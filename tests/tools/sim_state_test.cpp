// logger-sim --state: the counters are day totals kept from one run to the next, in a
// file that is read as outside input.
#include "logger_sim.h"
#include "sim_state.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using loggersim::SavedState;

// A fixed date keeps the expected text `day 2026-06-15` constant, and `kMonday.addDays(1)` serves
// as the day after midnight.
const QDate kMonday(2026, 6, 15);

// The entries sit at the edges of what a state may hold: 1:0 is the lowest bus and address, 2:255
// the highest, and 65535 the largest value. TX and RX differ at 2:3 (812 and 790), so swapping
// them would show. The midnight test relies on 2:3 being the second entry.
SavedState sample()
{
    return { kMonday,
        { { 1, 0, { 812, 812, { 0, 0, 233, 240 } } }, { 2, 3, { 812, 790, { 17, 0, 0, 0 } } },
            { 2, 255, { 65535, 0, { 1, 2, 3, 65535 } } } } };
}

TEST(SimState, TextRoundTrip)
{
    QString error;
    const QByteArray text = loggersim::formatState(sample());
    // The match begins with a line feed, so the day line has to follow some other line, and the
    // first address has to come directly after it as BUS:ADDRESS, TX, RX and the four counters.
    EXPECT_TRUE(text.contains("\nday 2026-06-15\n1:0 812 812 0 0 233 240\n")) << text.toStdString();
    EXPECT_EQ(loggersim::parseState(text, error), sample()) << error.toStdString();
    // Line ends of either kind, blank lines and comments.
    EXPECT_EQ(loggersim::parseState("\r\n# kept\r\nday 2026-06-15\r\n\r\n", error),
        (SavedState { kMonday, {} }));
}

TEST(SimState, RefusesWhatIsNoState)
{
    struct Case
    {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        { "", "no day line" },
        { "1:0 1 1 1 1 1 1\n", "no day line" },
        { "day 2026-02-30\n", "line 1: the day is not a date YYYY-MM-DD" },
        { "day 2026-06-15\nday 2026-06-15\n", "line 2: a second day" },
        { "day 2026-06-15\n3:0 1 1 1 1 1 1\n", "line 2: the bus is 1 or 2, the address 0 to 255" },
        { "day 2026-06-15\n1:256 1 1 1 1 1 1\n",
            "line 2: the bus is 1 or 2, the address 0 to 255" },
        { "day 2026-06-15\n1:-1 1 1 1 1 1 1\n", "line 2: the bus is 1 or 2, the address 0 to 255" },
        { "day 2026-06-15\n1:0 1 1 1 1 1 65536\n",
            "line 2: TX, RX and the counters are 0 to 65535" },
        { "day 2026-06-15\n1:0 1 1 1 1 1 -1\n", "line 2: TX, RX and the counters are 0 to 65535" },
        { "day 2026-06-15\n1:0 1 1 1 1 1 0x1\n", "line 2: TX, RX and the counters are 0 to 65535" },
        { "day 2026-06-15\n1:0 1 1 1 1 1\n",
            "line 2: neither a day nor BUS:ADDRESS followed by TX, RX and four counters" },
        { "day 2026-06-15\n1:0 1 1 1 1 1 1\n\n1:0 2 2 2 2 2 2\n", "line 4: 1:0 a second time" },
    };
    for (const Case &c : cases) {
        // Declared anew for each case, so a message left by the case before cannot satisfy the
        // comparison.
        QString error;
        EXPECT_EQ(loggersim::parseState(c.text, error), std::nullopt) << c.text;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.text;
    }
}

// A simulator keeping day totals whose calendar the test turns.
class DayTotals : public ::testing::Test
{
protected:
    std::unique_ptr<loggersim::LoggerSim> simulator()
    {
        loggersim::Config config;
        config.ratePerMinute = 0;
        config.dayTotals = true;
        // The lambda reads the fixture's `today` at each call, so assigning to it later moves the
        // calendar of a simulator that already exists. It holds `this`, so the simulator must not
        // outlive the fixture.
        config.today = [this] { return today; };
        return std::make_unique<loggersim::LoggerSim>(config);
    }
    QDate today = kMonday;
};

TEST_F(DayTotals, AStateOfTheSameDayGoesOnWhereItStopped)
{
    const auto first = simulator();
    EXPECT_EQ(first->state(), (SavedState { kMonday, {} })) << "a new logger's day starts at 0";
    // Writing through `counters()` is what brings an address into the state: it was empty just
    // before and holds two entries after these two lines.
    first->counters(1, 0) = { 812, 812, { 0, 0, 233, 240 } };
    first->counters(2, 3) = { 812, 790, { 17, 0, 0, 0 } };
    const SavedState saved = first->state();
    EXPECT_EQ(saved.day, kMonday);
    EXPECT_EQ(saved.addresses.size(), 2U);

    const auto second = simulator();
    second->restore(saved);
    EXPECT_EQ(second->state(), saved);
    EXPECT_EQ(
        second->counters(1, 0), (loggersim::AddressCounters { 812, 812, { 0, 0, 233, 240 } }));
}

TEST_F(DayTotals, CountersStartAgainAtMidnightAndTxRxGoOn)
{
    const auto sim = simulator();
    sim->restore(sample());
    // The day turns after the restore, so `state()` itself has to notice that the totals it holds
    // belong to Monday.
    today = kMonday.addDays(1);
    const SavedState tuesday = sim->state();
    EXPECT_EQ(tuesday.day, today);
    ASSERT_EQ(tuesday.addresses.size(), 3U);
    for (const loggersim::SavedAddress &a : tuesday.addresses)
        EXPECT_EQ(a.values.counter, (std::array<std::uint16_t, 4> {})) << a.bus << ":" << a.address;
    // Entry 1 is 2:3 of the sample. Its first counter falls from 17 to 0 while TX 812 and RX 790
    // stay.
    EXPECT_EQ(tuesday.addresses[1].values.tx, 812);
    EXPECT_EQ(tuesday.addresses[1].values.rx, 790);

    // A state saved on an earlier day: its day totals are over.
    const auto later = simulator();
    later->restore(sample());
    // This simulator was created when the calendar already said Tuesday, yet it must end up in the
    // same state as the one that ran through midnight.
    EXPECT_EQ(later->state(), tuesday);
}

struct StateRun
{
    // Stays -1 when the program did not start, crashed or did not end in time, which matches
    // neither of the exit codes 0 and 2 that the test expects.
    int status = -1;
    QString err;
};

StateRun runWithState(const QString &path, const QStringList &more = {})
{
    QProcess sim;
    sim.start(QStringLiteral(LOGGER_SIM_PATH),
        QStringList {
            QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--state"), path }
            + more);
    if (!sim.waitForStarted(5000))
        return {};
    // It has read its state once it says where it listens; a refused state ends it first.
    sim.waitForReadyRead(5000);
    if (sim.state() == QProcess::Running)
        ::kill(pid_t(sim.processId()), SIGTERM);
    // The state is tested first because `waitForFinished()` also returns false for a process that
    // has already ended, which is the usual course when the state file is refused.
    if ((sim.state() != QProcess::NotRunning && !sim.waitForFinished(5000))
        || sim.exitStatus() != QProcess::NormalExit)
        return {};
    return { sim.exitCode(), QString::fromLocal8Bit(sim.readAllStandardError()) };
}

TEST(LoggerSimProgram, StateIsReadAtStartAndWrittenWhenTerminated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logger-sim.state"));
    QString error;

    // No file yet: a day from 0, saved when it ends.
    StateRun run = runWithState(path);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(loggersim::readStateFile(path, error), (SavedState { QDate::currentDate(), {} }));

    SavedState today = sample();
    today.day = QDate::currentDate();
    // The program has to read this file and write it again when terminated, so equality afterwards
    // covers both directions.
    ASSERT_TRUE(loggersim::writeStateFile(path, today, error)) << error.toStdString();
    run = runWithState(path);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    if (QDate::currentDate() == today.day) // not across midnight
        EXPECT_EQ(loggersim::readStateFile(path, error), today) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("day 2026-06-15\n1:0 1 1 1 1 1 70000\n");
    file.close();
    run = runWithState(path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
        QStringLiteral("logger-sim: %1: line 2: TX, RX and the counters are 0 to 65535\n")
            .arg(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A run that ends normally writes its state, so this shows that the refusing run ended without
    // doing so.
    EXPECT_EQ(file.readAll(), "day 2026-06-15\n1:0 1 1 1 1 1 70000\n")
        << "a refused state is left as it is";
}

} // namespace
