// The forwarder of a running monitor: the window on a logger simulator, its history,
// and the central database beside it.
#include "app/central_link.h"
#include "config_store/config_store.h"
#include "forwarding_fixture.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "support/location_folder.h"
#include "support/model_builders.h"
#include "support/no_store_view.h"
#include "support/quiet_views.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>

namespace {

// True once `done` is, handling events meanwhile; false after `milliseconds`.
template <typename Done> bool waitFor(Done done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The time is checked only after `done` has failed, so a condition that the last round of
        // events made true still counts.
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One location, "North", on a logger simulator: unit 1 "Entrance" counting in on
// channel A, zone 1 "Entries" of it; [Central] in siteplan-history.ini.
class CentralForwarding : public ForwardingTest
{
protected:
    void SetUp() override
    {
        ForwardingTest::SetUp();
        // The simulator is to add no counts of its own: the exact totals below rely on counters
        // changing only where a test sets them.
        sim.config().ratePerMinute = 0;
        ASSERT_TRUE(sim.listen());
        folder = location(QStringLiteral("program"));
        north = folder + QStringLiteral("/North");
        Model model = testfolder::locationOn(QStringLiteral("North"), sim.port());
        model.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800);
        model.UnitCount = 1;
        testfolder::addZone(model, 1, "Entries", 1);
        ASSERT_EQ(testfolder::writeLocation(folder, QStringLiteral("North"), model, { 200, 100 }),
            QStringList());
        ASSERT_TRUE(testfolder::writeLocationList(folder, { QStringLiteral("North") }));
        sim.counters(1, 0).counter = { 57, 41, 0, 0 };
    }

    void configure(const QByteArray &central)
    {
        // WriteOnly empties an existing file, so each call replaces the section before it, and the
        // file is closed on return. Call this before open(), which builds the link on the same
        // folder.
        QFile ini(folder + QStringLiteral("/siteplan-history.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Central]\n" + central);
    }

    // The window and its central link, started; the link's retries a few tenths of a
    // second apart.
    void open()
    {
        const LoggerLimits limits = testfolder::shortLimits();
        window = std::make_unique<FrmSiteplan>(model, folder, &dialogs, &messages, limits);
        // Made before Form_Load, so that the link and its short pauses are in place when the first
        // reading is taken. On return from open() that reading is in the local history.
        link = std::make_unique<CentralLink>(*window, folder);
        if (link->forwarding())
            link->forwarding()->setRetryPauses(200, 1000);
        window->Form_Load();
        window->history().waitForWrites();
    }

    QString centralLine() const
    {
        // A missing label gives a text of its own, because the tests take an empty line to mean
        // that nothing is waiting.
        const auto *label = window->findChild<QLabel *>(QStringLiteral("lblCentral"));
        return label ? label->text() : QStringLiteral("no lblCentral");
    }

    void TearDown() override
    {
        // The link was given a reference to the window, so it goes first. A second call finds both
        // pointers empty and does nothing, which matters because one test calls TearDown itself.
        link.reset();
        window.reset();
    }

    loggersim::LoggerSim sim;
    QString folder;
    QString north;
    Model model;
    RecordingMessages messages;
    NoDialogs dialogs;
    // Declared after the model, messages and dialogs it is given, so that it is destroyed before
    // them.
    std::unique_ptr<FrmSiteplan> window;
    std::unique_ptr<CentralLink> link;
};

TEST_F(CentralForwarding, ReadingsArriveAfterStartUpAndTicks)
{
    configure("Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8() + "\n");
    open();
    ASSERT_NE(link->forwarding(), nullptr);
    EXPECT_TRUE(waitFor([&] { return centralReadings(QStringLiteral("Store 12")) == u"1"; }))
        << centralLine().toStdString();

    // Start-up read 57; the ticks now read 60 and 64. The increases expected below are therefore
    // NULL for the first reading, then 60 - 57 = 3 and 64 - 60 = 4.
    sim.counters(1, 0).counter = { 60, 41, 0, 0 };
    window->TTrefresch_Timer();
    sim.counters(1, 0).counter = { 64, 41, 0, 0 };
    window->TTrefresch_Timer();
    EXPECT_TRUE(waitFor([&] { return centralReadings(QStringLiteral("Store 12")) == u"3"; }));
    EXPECT_EQ(centralRows(QStringLiteral(
                  "SELECT r.kind, z.name, s.total, s.increase FROM siteplan.reading r "
                  "JOIN siteplan.zone_sample s USING (location_id, taken_at, reading_id) "
                  "JOIN siteplan.zone_info z ON z.ref = s.zone_ref ORDER BY r.reading_id")),
        (QStringList { QStringLiteral("1|Entries|57|NULL"), QStringLiteral("2|Entries|60|3"),
            QStringLiteral("2|Entries|64|4") }));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT members FROM siteplan.zone_definition")),
        QStringLiteral("+1A"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT name FROM siteplan.location")),
        QStringLiteral("North"));
    EXPECT_EQ(centralLine(), QString());
}

TEST_F(CentralForwarding, ServerStoppedTenReadingsThenStartedAllTenArriveOnce)
{
    configure("Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8() + "\n");
    open();
    // The start-up reading has to arrive before the server stops, or eleven readings would be
    // waiting later instead of ten.
    ASSERT_TRUE(waitFor([&] { return centralReadings(QStringLiteral("Store 12")) == u"1"; }));

    ASSERT_TRUE(cluster.stop());
    // From here to cluster.start() the checks are EXPECTs, which carry on after a failure; an
    // ASSERT could leave the shared cluster stopped for the tests that follow.
    for (int i = 1; i <= 10; ++i) {
        sim.counters(1, 0).counter = { quint16(57 + i), 41, 0, 0 };
        window->TTrefresch_Timer();
    }
    window->history().waitForWrites();
    // Counting went on: the window shows the last count.
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("67"));
    static const QRegularExpression line(QStringLiteral(
        "^Central history: 10 readings waiting, server unreachable since [0-2][0-9]:[0-5][0-9]$"));
    EXPECT_TRUE(waitFor([&] { return line.match(centralLine()).hasMatch(); }))
        << centralLine().toStdString();

    // Nothing prompts the link here: its own retries must notice the server. The start-up reading
    // and ten ticks make 11, and the highest total is 57 + 10 = 67.
    ASSERT_TRUE(cluster.start());
    EXPECT_TRUE(waitFor([&] { return centralLine().isEmpty(); })) << centralLine().toStdString();
    EXPECT_EQ(centralReadings(QStringLiteral("Store 12")), QStringLiteral("11"));
    EXPECT_EQ(
        cluster.value(QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT reading_id) || ' ' "
                                     "|| max(total) FROM siteplan.zone_sample")),
        QStringLiteral("11 11 67"));
}

// What cannot be had is one line each; counting and the local history go on.
TEST_F(CentralForwarding, EachTroubleIsOneLineAndCountingGoesOn)
{
    struct Case
    {
        QByteArray section;
        const char *line; // a pattern
        const char *before = ""; // the centre's administrator's doing
    };
    // [12] allows one or two readings, since the same pattern is checked before and after the
    // tick. The password case has neither a number nor a time, as its line is about the setting
    // and not about a server.
    const Case cases[] = {
        { "Site=S\nService=" + pgtest::kWrongPasswordService.toUtf8() + "\n",
            "^Central history: [12] readings? waiting, login refused by the server since "
            "\\d\\d:\\d\\d$" },
        { "Site=S\nService=nowhere\n",
            "^Central history: [12] readings? waiting, service not found in pg_service.conf since "
            "\\d\\d:\\d\\d$" },
        { "Site=S\nService=" + pgtest::kTlsService.toUtf8() + "\n",
            "^Central history: [12] readings? waiting, no TLS connection to the server since "
            "\\d\\d:\\d\\d$" },
        { "Site=S\nConnection=host=127.0.0.1 password=hunter2\n",
            "^Central history: \\[Central\\] Connection must not hold a password; put it in the "
            "password file \\(~/.pgpass\\)$" },
        { "Site=Taken\nService=" + pgtest::kSiteAService.toUtf8() + "\n",
            "^Central history: [12] readings? waiting, the server refused the readings since "
            "\\d\\d:\\d\\d$",
            "INSERT INTO siteplan.site (name, login_role) VALUES ('Taken', 'site_b')" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        // Each case starts without a history, or the count of 2 below would grow from case to
        // case. The -wal and -shm files go with the database, as SQLite could otherwise apply an
        // old log to the new file. In the first round there is nothing to remove, which does no
        // harm.
        for (const char *file : { "history.sqlite", "history.sqlite-wal", "history.sqlite-shm" })
            QFile::remove(north + QLatin1Char('/') + QLatin1String(file));
        sim.counters(1, 0).counter = { 57, 41, 0, 0 };
        if (*c.before)
            ASSERT_EQ(cluster.execute(QLatin1String(c.before)), QString());
        configure(c.section);
        open();
        const QRegularExpression line(QLatin1String(c.line));
        EXPECT_TRUE(waitFor([&] { return line.match(centralLine()).hasMatch(); }))
            << centralLine().toStdString();
        sim.counters(1, 0).counter = { 70, 41, 0, 0 };
        window->TTrefresch_Timer();
        window->history().waitForWrites();
        EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("70"));
        EXPECT_EQ(localRows(north, QStringLiteral("SELECT COUNT(*) FROM reading")),
            QStringList { QStringLiteral("2") });
        EXPECT_TRUE(line.match(centralLine()).hasMatch()) << centralLine().toStdString();
        // The centre is not emptied between cases, so this 0 speaks for the earlier cases too.
        EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.reading")),
            QStringLiteral("0"));
        // Needed before the next round: open() would otherwise replace the window while the old
        // link still refers to it, and the history files would be removed while in use.
        TearDown();
    }
}

} // namespace
