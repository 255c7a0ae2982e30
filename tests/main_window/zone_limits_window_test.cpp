// The zone limits on the main window, against a logger simulator on loopback: a zone's
// state in colour and words, the alarm strip, No data for a failed connection or bus,
// and the checks between the minute's ticks.
#include "config_store/config_store.h"
#include "controls/controls_accessibility.h"
#include "controls/morph_display.h"
#include "dialogs/dialog_factory.h"
#include "history/csv_export.h"
#include "limits/limits_file.h"
#include "limits/zone_look.h"
#include "limits_view/alarm_strip.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "main_window/zone_display.h"
#include "support/location_folder.h"
#include "support/model_builders.h"
#include "support/no_store_view.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QAccessibleEvent>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class StepDialogs : public DialogFactory
{
public:
    void openUnitList(QWidget *) override { }
    void openZoneConfig(QWidget *) override { run(zoneConfig); }
    void openNewLocation(QWidget *) override { }
    void openImport(QWidget *) override { }
    void openZoneLimits(QWidget *) override { run(zoneLimits); }
    std::function<void()> zoneConfig, zoneLimits;

private:
    static void run(const std::function<void()> &step)
    {
        if (step)
            step();
    }
};

using testfolder::addZone;

// "North": unit 1 "Entrance" on bus 1 (channels 1 and 2), unit 2 "Cafe" on bus 2
// (omni-directional, counter 3), unit 3 "Store" on bus 1 (stopped: its RX never changes).
// Zones 1 "Inside" (the entrance, full at 30), 2 "Cafe" (nearly full from 10, full at
// 20), 3 "Plain" (the entrance, no limits), 4 "Door last min" (last minute, full at 5).
class ZoneLimitsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim = std::make_unique<loggersim::LoggerSim>();
        sim->config().ratePerMinute = 0;
        ASSERT_TRUE(sim->listen());
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        location = folder + QStringLiteral("/North");
        ASSERT_TRUE(testfolder::writeLocationList(folder, { QStringLiteral("North") }));

        Model north;
        ResetUnits(north);
        north.LocationName = QStringLiteral("North site");
        north.IPaddress = QStringLiteral("127.0.0.1");
        north.PortNumber = QString::number(sim->port());
        north.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800);
        north.Units[2] = testmodel::unit(2, "Cafe", 2, 1, 1, 3, 0, 3000, 4500);
        north.Units[3] = testmodel::unit(3, "Store", 1, 2, 0, 1, 2, 2000, 2000);
        north.UnitCount = 3;
        addZone(north, 1, "Inside", 1);
        addZone(north, 2, "Cafe", 2);
        addZone(north, 3, "Plain", 1);
        addZone(north, 4, "Door last min", 1, "1");
        ASSERT_EQ(testfolder::writeLocation(folder, QStringLiteral("North"), north, { 600, 300 }),
            QStringList());

        limits.zones.insert(1, { 25, 30, std::nullopt });
        limits.zones.insert(2, { 10, 20, std::nullopt });
        limits.zones.insert(4, { std::nullopt, 5, std::nullopt });
        limits::writeLimits(location, limits, north);

        sim->counters(1, 0).counter = { 34, 0, 0, 0 };
        sim->counters(2, 0).counter = { 0, 0, 4, 0 };
        sim->setFrozen(1, 1, true);
        observeAccessibleNotices([this](QAccessibleEvent *event) {
            notices << std::pair { event->object(), event->type() };
        });
    }

    void TearDown() override { observeAccessibleNotices({}); }

    std::unique_ptr<FrmSiteplan> open(Model &into)
    {
        LoggerLimits waits;
        waits.connect = std::chrono::milliseconds(1000);
        waits.reply = std::chrono::milliseconds(1000);
        waits.firmware = std::chrono::milliseconds(1000);
        auto window = std::make_unique<FrmSiteplan>(into, folder, &dialogs, &messages, waits);
        window->Form_Load();
        return window;
    }

    // A caption's text on one line (a long one stands on two).
    static QString captionText(const FrmSiteplan &window, int zone)
    {
        return window.zoneCaption(zone)->text().replace(QLatin1Char('\n'), QStringLiteral("  "));
    }

    static std::optional<limits::ZoneState> stateOf(const FrmSiteplan &window, int zone)
    {
        return window.zoneLimits().state(zone);
    }

    // The share of the widget's pixels in `colour`.
    static double share(QWidget *widget, const QColor &colour)
    {
        const QImage image = widget->grab().toImage();
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                matching += image.pixelColor(x, y).rgb() == colour.rgb();
        }
        return double(matching) / (image.width() * image.height());
    }

    std::unique_ptr<loggersim::LoggerSim> sim;
    QTemporaryDir dir;
    QString folder;
    QString location;
    limits::LocationLimits limits;
    Model model;
    RecordingMessages messages;
    StepDialogs dialogs;
    QList<std::pair<QObject *, QAccessible::Event>> notices;
};

} // namespace

TEST_F(ZoneLimitsWindow, AFullZoneShowsItInColourAndWordsWithAnAlarm)
{
    const auto window = open(model);
    ASSERT_EQ(window->zoneDisplayValue(1), QStringLiteral("34"));
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::Full);
    EXPECT_EQ(stateOf(*window, 2), limits::ZoneState::Open);
    EXPECT_FALSE(stateOf(*window, 3).has_value());

    QLabel *caption = window->zoneCaption(1);
    EXPECT_EQ(captionText(*window, 1), QStringLiteral("Inside  34 / 30  FULL"));
    EXPECT_TRUE(caption->autoFillBackground());
    EXPECT_EQ(caption->palette().color(QPalette::Window), QColor(200, 0, 0));
    EXPECT_EQ(captionText(*window, 2), QStringLiteral("Cafe"));
    EXPECT_FALSE(window->zoneCaption(2)->autoFillBackground());

    QWidget *full = window->zoneDisplay(1);
    EXPECT_EQ(full->accessibleName(), QStringLiteral("Inside"));
    EXPECT_EQ(full->accessibleDescription(), QStringLiteral("Full, 34 of 30"));
    EXPECT_GT(share(full, QColor(200, 0, 0)), 0.3);
    EXPECT_TRUE(notices.contains(
        std::pair { static_cast<QObject *>(full), QAccessible::DescriptionChanged }));

    // A zone without limits looks exactly as a display of the panel always did.
    QWidget *plain = window->zoneDisplay(3);
    std::unique_ptr<QWidget> reference(CreateZoneDisplay(nullptr));
    reference->resize(plain->size());
    SetZoneDisplayValue(reference.get(), window->zoneDisplayValue(3));
    EXPECT_EQ(plain->grab().toImage(), reference->grab().toImage());
    EXPECT_EQ(captionText(*window, 3), QStringLiteral("Plain"));
    EXPECT_EQ(plain->accessibleDescription(), QString());

    AlarmStrip *strip = window->alarmStrip();
    ASSERT_EQ(strip->count(), 1);
    EXPECT_TRUE(strip->item(0)->text().endsWith(QStringLiteral("  Inside: Full (34 / 30)")))
        << strip->item(0)->text().toStdString();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_TRUE(notices.contains(std::pair { static_cast<QObject *>(strip), QAccessible::Alert }));
    // The zone panel moved down by the strip, which stands above it.
    EXPECT_LE(strip->geometry().bottom(), window->zoneDisplay(1)->parentWidget()->geometry().top());

    // The cafe fills: nearly full, then full; the newest alarm comes first.
    sim->counters(2, 0).counter = { 0, 0, 12, 0 };
    window->CmdRefresh_Click();
    EXPECT_EQ(stateOf(*window, 2), limits::ZoneState::NearlyFull);
    EXPECT_EQ(captionText(*window, 2), QStringLiteral("Cafe  NEARLY FULL"));
    EXPECT_EQ(
        window->zoneDisplay(2)->accessibleDescription(), QStringLiteral("Nearly full, from 10 on"));
    EXPECT_GT(share(window->zoneDisplay(2), QColor(255, 191, 0)), 0.3);
    EXPECT_EQ(strip->count(), 1); // nearly full is no alarm
    sim->counters(2, 0).counter = { 0, 0, 25, 0 };
    window->CmdRefresh_Click();
    window->CmdRefresh_Click(); // the same state again: no second line
    ASSERT_EQ(strip->count(), 2);
    EXPECT_TRUE(strip->item(0)->text().endsWith(QStringLiteral("Cafe: Full (25 / 20)")));

    // Back under the level: the zone looks as before, its alarm line stays.
    sim->counters(1, 0).counter = { 12, 0, 0, 0 };
    window->CmdRefresh_Click();
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::Open);
    EXPECT_EQ(captionText(*window, 1), QStringLiteral("Inside"));
    EXPECT_FALSE(caption->autoFillBackground());
    EXPECT_EQ(static_cast<MorphDisplay *>(full)->segmentLitColor(), limits::panelColours().lit);
    EXPECT_EQ(full->accessibleDescription(), QStringLiteral("Open"));
    EXPECT_EQ(strip->count(), 2);
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join('|').toStdString();
}

TEST_F(ZoneLimitsWindow, AFailedConnectionOrBusGivesNoData)
{
    sim->counters(1, 0).counter = { 3, 0, 0, 0 };
    const auto window = open(model);
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::Open);
    EXPECT_EQ(stateOf(*window, 2), limits::ZoneState::Open);

    // Bus 2 does not answer: the cafe (bus 2) has no data, the entrance's zones go on.
    sim->faults().targets = loggersim::TargetBus2;
    sim->faults().garbage = true;
    window->CmdRefresh_Click();
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::Open);
    EXPECT_EQ(stateOf(*window, 2), limits::ZoneState::NoData);
    EXPECT_EQ(captionText(*window, 2), QStringLiteral("Cafe  NO DATA"));
    EXPECT_EQ(window->zoneDisplay(2)->accessibleDescription(), QStringLiteral("No data"));
    EXPECT_EQ(static_cast<MorphDisplay *>(window->zoneDisplay(2))->segmentLitColor(),
        0x606060u); // grey, never the panel's green
    ASSERT_EQ(window->alarmStrip()->count(), 1);
    EXPECT_TRUE(window->alarmStrip()->item(0)->text().endsWith(QStringLiteral("Cafe: No data")));

    // The logger is gone: every zone with limits has no data.
    sim.reset();
    window->TTrefresch_Timer();
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::NoData);
    EXPECT_EQ(stateOf(*window, 4), limits::ZoneState::NoData);
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvo logger failed!"));
    EXPECT_EQ(window->alarmStrip()->count(), 3); // Inside and the last-minute zone
}

TEST_F(ZoneLimitsWindow, ChecksBetweenTicksLeaveTheIntervalAndTheStaleRuleToTheTicks)
{
    // The same logger twice: once read at the ticks only, once with checks in between
    // that find the counters somewhere else each time.
    const auto run = [this](Model &m, bool checks) {
        sim = std::make_unique<loggersim::LoggerSim>();
        sim->config().ratePerMinute = 0;
        ASSERT_TRUE(sim->listen());
        sim->setFrozen(1, 1, true);
        ASSERT_TRUE(testfolder::setLoggerPort(location, sim->port()));

        sim->counters(1, 0).counter = { 10, 2, 0, 0 };
        sim->counters(1, 1).counter = { 5, 5, 0, 0 };
        const auto window = open(m);
        const auto at = [](int value) { return quint16(value); };
        for (int tick = 1; tick <= 7; ++tick) {
            if (checks) {
                sim->counters(1, 0).counter = { at(10 + 7 * tick), at(90 + tick), 0, 0 };
                sim->counters(1, 1).counter = { at(500 + tick), 5, 0, 0 };
                window->CheckTimer_Timer();
                window->CheckTimer_Timer();
            }
            sim->counters(1, 0).counter = { at(10 + 10 * tick), at(2 + tick), 0, 0 };
            sim->counters(1, 1).counter = { at(5 + tick), 5, 0, 0 };
            window->TTrefresch_Timer();
        }
        ASSERT_TRUE(window->checkTimer().isActive());
        EXPECT_EQ(window->checkTimer().interval(), 5000);
    };
    limits.checkEverySeconds = 5;
    limits::writeLimits(location, limits, Model());

    Model ticksOnly;
    run(ticksOnly, false);
    const QList<QByteArray> ticksOnlyFrames = sim->frames();
    Model withChecks;
    run(withChecks, true);
    EXPECT_GT(sim->frames().size(), ticksOnlyFrames.size()); // the checks did ask the logger

    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        const UnitRecord &a = ticksOnly.Units[std::size_t(row)];
        const UnitRecord &b = withChecks.Units[std::size_t(row)];
        EXPECT_EQ(a.LastA, b.LastA);
        EXPECT_EQ(a.LastB, b.LastB);
        EXPECT_EQ(a.CountA, b.CountA);
    }
    EXPECT_EQ(ticksOnly.Units[1].LastA, 10);
    for (int address = 1; address <= 2; ++address) {
        SCOPED_TRACE(address);
        const CountRecord &a = ticksOnly.CountsHW1[std::size_t(address)];
        const CountRecord &b = withChecks.CountsHW1[std::size_t(address)];
        EXPECT_EQ(std::tie(a.Previous1, a.Previous2, a.Previous3, a.Previous4),
            std::tie(b.Previous1, b.Previous2, b.Previous3, b.Previous4));
        EXPECT_EQ(a.Stale, b.Stale);
        EXPECT_EQ(a.RepeatCount, b.RepeatCount);
    }
    EXPECT_EQ(ticksOnly.CountsHW1[2].Stale, 5); // the stopped unit did turn stale
}

TEST_F(ZoneLimitsWindow, ChecksBetweenTicksWaitForDialogsAndQueries)
{
    limits.checkEverySeconds = 10;
    limits::writeLimits(location, limits, Model());
    const auto window = open(model);
    const int connections = sim->connectionCount();

    // Skipped while a dialog is open.
    model.DialogOpen = true;
    window->CheckTimer_Timer();
    model.DialogOpen = false;
    EXPECT_EQ(sim->connectionCount(), connections);

    // A check while a refresh waits for the logger does not start a second query.
    sim->faults().delayMs = 300;
    QTimer::singleShot(50, window.get(), [&] {
        window->CheckTimer_Timer();
        EXPECT_EQ(sim->connectionCount(), connections + 1);
    });
    window->CmdRefresh_Click();
    EXPECT_EQ(sim->connectionCount(), connections + 1);

    // A tick that comes while a check waits runs once the check is done.
    sim->counters(1, 0).counter = { 40, 0, 0, 0 };
    QTimer::singleShot(50, window.get(), [&] { window->TTrefresch_Timer(); });
    window->CheckTimer_Timer();
    EXPECT_EQ(sim->connectionCount(), connections + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(sim->connectionCount(), connections + 3);
    EXPECT_EQ(model.CountsHW1[1].Previous1, 34); // the tick began a new interval
}

TEST_F(ZoneLimitsWindow, RemovedZonesLoseTheirLimitsAndNewLimitsShowAtOnce)
{
    const auto window = open(model);
    dialogs.zoneLimits = [this] {
        limits::LocationLimits changed = limits;
        changed.zones[2] = { std::nullopt, 3, std::nullopt };
        limits::writeLimits(location, changed, model);
    };
    window->mnuZoneLimits_Click();
    EXPECT_EQ(stateOf(*window, 2), limits::ZoneState::Full);
    EXPECT_EQ(captionText(*window, 2), QStringLiteral("Cafe  4 / 3  FULL"));

    // The zone dialog removes zone 1 ("Inside").
    dialogs.zoneConfig = [this] {
        model.Zones[1] = model.Zones[2];
        model.Zones[2] = model.Zones[3];
        model.Zones[3] = model.Zones[4];
        model.Zones[4] = ZoneRecord {};
        model.ZoneCount = 3;
    };
    window->mnuZoneConfiguration_Click();
    const limits::LocationLimits kept = limits::readLimits(location).limits;
    EXPECT_EQ(kept.zones.keys(), (QList<int> { 2, 4 }));
    EXPECT_FALSE(stateOf(*window, 1).has_value());
    EXPECT_EQ(captionText(*window, 1), QStringLiteral("Cafe  4 / 3  FULL"));
}

TEST_F(ZoneLimitsWindow, ABadLimitsFileIsOneLineBelowTheWindow)
{
    QFile file(location + QStringLiteral("/ZoneLimits.ini"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Colour=red\r\n");
    file.close();
    const auto window = open(model);
    EXPECT_TRUE(window->limitsStatusText().startsWith(QStringLiteral("ZoneLimits.ini: line ")))
        << window->limitsStatusText().toStdString();
    EXPECT_EQ(stateOf(*window, 1), limits::ZoneState::Full); // the rest was read
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneLimitsWindow, EachChangeIsRecordedOnceAndExportedAsAnEvent)
{
    limits.checkEverySeconds = 5;
    limits::writeLimits(location, limits, Model());
    const auto window = open(model); // Inside: full at start-up
    window->CmdRefresh_Click();
    window->CheckTimer_Timer();
    window->TTrefresch_Timer(); // the same state three times more
    sim->counters(1, 0).counter = { 26, 0, 0, 0 };
    window->CheckTimer_Timer(); // nearly full, found between ticks
    window->CmdRefresh_Click();
    window->history().waitForWrites();

    history::ExportRequest request;
    request.from = QDate::currentDate().addDays(-1);
    request.to = QDate::currentDate().addDays(1);
    request.stateChanges = true;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const history::ExportResult result
        = history::exportCsv(location, QStringLiteral("North"), request, out);
    const QList<QByteArray> lines = out.data().split('\n');
    ASSERT_EQ(lines.size(), 4) << out.data().toStdString(); // header, two changes, end
    EXPECT_TRUE(lines[1].endsWith(",Inside,Open,Full,34,30\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",Inside,Full,Nearly full,26,29\r")) << lines[2].toStdString();
    Q_UNUSED(result);
}
