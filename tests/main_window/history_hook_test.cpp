// The main window keeps every reading in the location's history, and a history that
// cannot be written never gets in the way of counting.
#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "controls/sensor.h"
#include "dialogs/dialog_factory.h"
#include "history/store.h"
#include "history_window/export_dialog.h"
#include "history_window/history_view.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "support/history_builders.h"
#include "support/location_folder.h"
#include "support/model_builders.h"
#include "support/quiet_views.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPluginLoader>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests run as root, who may write anywhere: while it lives, files are checked as
// for an ordinary user. Only the effective user changes, so it can be undone.
class AsOrdinaryUser
{
public:
    // The effective user changes only when the process is root and seteuid succeeds. For any other
    // user the && stops at the first test, so nothing is switched and nothing needs undoing.
    AsOrdinaryUser()
        : m_switched(geteuid() == 0 && seteuid(65534) == 0)
    { }
    ~AsOrdinaryUser()
    {
        // Left unprivileged, the process would run every later test as user 65534, so a failed
        // return to root is reported as a failure of the current test.
        if (m_switched && seteuid(0) != 0)
            ADD_FAILURE() << "could not become root again";
    }
    // A copy would carry m_switched along, and its destructor would bring root back while the
    // first object still counts on being an ordinary user.
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;
    // False only when the process is root and could not switch. A test must check this first,
    // because as root the permission bits it sets would not hold anything back.
    bool ok() const { return m_switched || geteuid() != 0; }

private:
    bool m_switched;
};

using testfolder::addZone;

// One location, "North", on a logger simulator: unit 1 "Entrance" on bus 1 (in on
// channel A), unit 2 "Cafe" on bus 2 (omni-directional, counter 3); zones 1
// "Entries" (the entrance) and 2 "Cafe" (the cafe).
class HistoryHook : public ::testing::Test
{
protected:
    // The simulator must listen before the configuration is written, because its port goes into
    // the location. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        // The tests compare exact counts, so counters change only where a test sets them.
        sim.config().ratePerMinute = 0;
        ASSERT_TRUE(sim.listen());
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        location = folder + QStringLiteral("/North");
        ASSERT_TRUE(testfolder::writeLocationList(folder, { QStringLiteral("North") }));

        Model north = testfolder::locationOn(QStringLiteral("North site"), sim.port());
        north.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800);
        north.Units[2] = testmodel::unit(2, "Cafe", 2, 1, 1, 3, 0, 3000, 4500);
        north.UnitCount = 2;
        addZone(north, 1, "Entries", 1);
        addZone(north, 2, "Cafe", 2);
        ASSERT_EQ(testfolder::writeLocation(folder, QStringLiteral("North"), north, { 400, 300 }),
            QStringList());

        // The first index is the bus and the second selects the unit at address 1. Entrance reads
        // its first two counters, giving 57 in and 41 out; Cafe reads the third, giving 12.
        sim.counters(1, 0).counter = { 57, 41, 0, 0 };
        sim.counters(2, 0).counter = { 0, 0, 12, 0 };
    }

    // Whatever the window should find at start-up, such as a closed port, a damaged file or folder
    // permissions, has to be in place before this call. The window works on the fixture's model,
    // messages and dialogs, so it must be destroyed before the fixture.
    std::unique_ptr<FrmSiteplan> open()
    {
        const LoggerLimits limits = testfolder::shortLimits();
        auto window = std::make_unique<FrmSiteplan>(model, folder, &dialogs, &messages, limits);
        window->Form_Load();
        // Writes finish after the call that caused them. Waiting here lets a test read the
        // start-up reading as soon as it has the window.
        window->history().waitForWrites();
        return window;
    }

    // The rows of `sql` on the location's history, NULL as an empty value.
    QList<QVariantList> stored(const QString &sql)
    {
        QList<QVariantList> result;
        history::Store store;
        // A history that cannot be opened gives no rows, just as an empty table does, so a test
        // expecting nothing recorded passes whether or not the file was created. Read-only access
        // keeps the check itself from creating or changing it.
        if (!store.open(history::sqliteTarget(location), history::Store::Access::ReadOnly))
            return result;
        // Declared after the store, the query is destroyed before the connection it uses. A
        // failing statement is reported with its error text and then yields no rows.
        QSqlQuery query(store.database());
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next()) {
            QVariantList row;
            // NULL is turned into a plain QVariant() so that expected rows can be written that
            // way; the driver may return a null that still carries a type.
            for (int i = 0; i < query.record().count(); ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            result << row;
        }
        return result;
    }

    // Ordering by id gives the kinds in the order the readings were recorded. The tests pin 1 for
    // start-up, 2 for the count tick, 3 for a manual refresh and 4 for the query after the unit
    // list.
    QList<int> kinds()
    {
        QList<int> result;
        for (const QVariantList &row :
            stored(QStringLiteral("SELECT kind FROM reading ORDER BY id")))
            result << row.value(0).toInt();
        return result;
    }

    // Call it before open(), since the window queries the logger while it loads. The ASSERT leaves
    // only this helper, not the test that called it.
    void pointAtClosedPort() { ASSERT_TRUE(testfolder::setLoggerPort(location, closedPort())); }

    loggersim::LoggerSim sim;
    QTemporaryDir dir;
    QString folder;
    // The folder whose history stored() and kinds() read. A test may point it at another location
    // to look into that one's history.
    QString location;
    Model model;
    // Collects the messages the window would show, so a test can compare their texts and no box
    // waits for a click.
    RecordingMessages messages;
    NoDialogs dialogs;
};

TEST_F(HistoryHook, EveryQueryThatReachedTheLoggerLeavesAReading)
{
    const auto window = open();
    EXPECT_EQ(kinds(), (QList<int> { 1 })) << "start-up";

    // Entrance goes from 57 to 60, so reading 2 must hold an increase of 3. Cafe stays at 12 with
    // an increase of 0; it counts in one figure only, so its count_b is NULL while its raw
    // counters 1 and 2 are 0.
    sim.counters(1, 0).counter = { 60, 41, 0, 0 };
    // The tick comes first so that it becomes reading 2, which the unit query below selects by
    // number; the unit list's query becomes reading 4, used for the zones.
    window->TTrefresch_Timer();
    window->CmdRefresh_Click();
    window->mnuUnitConfiguration_Click();
    window->mnuLastMinute_Click(); // shows other numbers, asks the logger nothing
    window->history().waitForWrites();
    EXPECT_EQ(kinds(), (QList<int> { 1, 2, 3, 4 })) << "tick, manual refresh, after the unit list";

    // What the window showed, with the unit's names and raw counters.
    EXPECT_EQ(stored(QStringLiteral("SELECT u.name, u.bus, u.address, s.counter1, s.counter2, "
                                    "s.count_a, s.count_b, s.increase_a FROM unit_sample s "
                                    "JOIN unit_info u ON u.ref = s.unit_ref WHERE s.reading_id = 2 "
                                    "ORDER BY u.unit_id")),
        (QList<QVariantList> { { QStringLiteral("Entrance"), 1, 1, 60, 41, 60, 41, 3 },
            { QStringLiteral("Cafe"), 2, 1, 0, 0, 12, QVariant(), 0 } }));
    EXPECT_EQ(
        stored(QStringLiteral("SELECT z.name, s.total FROM zone_sample s JOIN zone_info z "
                              "ON z.ref = s.zone_ref WHERE s.reading_id = 4 ORDER BY z.zone_id")),
        (QList<QVariantList> { { QStringLiteral("Entries"), window->zoneDisplayValue(1).toInt() },
            { QStringLiteral("Cafe"), window->zoneDisplayValue(2).toInt() } }));
    // Pins the displayed number itself. The zone comparison above takes its expected values from
    // the window, and an empty text would turn into 0 there.
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("60"));
    EXPECT_EQ(window->historyStatusText(), QString());
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(QLatin1Char('|')).toStdString();
}

// The start-up reading is taken with the counts but written only once the window has
// been painted, so SQLite does not compete with the first paint; a window that is never
// painted (kept off the screen here, as a minimised one is) still has it written, at the
// hold's time limit.
TEST_F(HistoryHook, TheStartUpReadingWaitsForTheFirstPaint)
{
    for (const bool painted : { true, false }) {
        SCOPED_TRACE(painted ? "painted" : "never painted");
        // Each round starts without a history, so that the single kind expected at the end comes
        // from this round's window.
        QFile::remove(location + QStringLiteral("/history.sqlite"));
        // Built here and not with open(), which waits for the writes and so would not show when
        // the hold ends.
        FrmSiteplan window(model, folder, &dialogs, &messages);
        // Has to be set before Form_Load, which shows the window.
        window.setAttribute(Qt::WA_DontShowOnScreen, !painted);
        int written = 0;
        // Connected before loading, so that the start-up reading's signal cannot be missed.
        QObject::connect(&window.history(), &history::Recorder::readingWritten, &window,
            [&written] { ++written; });
        window.Form_Load();
        if (painted) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            // Well before the time limit: the paint released it.
            EXPECT_TRUE(QTest::qWaitFor([&written] { return written == 1; },
                int(history::Recorder::kHoldLimit.count() / 2)));
        } else {
            // Gives pending events their turn first, to show that handling them does not end the
            // hold when nothing is painted.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.history().isHeld());
            // The limit itself has to pass here; the additional five seconds are slack for a slow
            // machine.
            EXPECT_TRUE(QTest::qWaitFor([&written] { return written == 1; },
                int(history::Recorder::kHoldLimit.count()) + 5000));
        }
        EXPECT_FALSE(window.history().isHeld());
        EXPECT_EQ(kinds(), (QList<int> { 1 }));
        EXPECT_EQ(window.historyStatusText(), QString());
    }
}

TEST_F(HistoryHook, ReadingsGoToTheHistoryOfTheLocationShown)
{
    // A second location on the same logger: one unit, bus 1 address 3.
    const QString south = folder + QStringLiteral("/South");
    ASSERT_TRUE(QDir().mkpath(south));
    // South gets its own model and store, so writing its files leaves the fixture's model alone.
    Model m = testfolder::locationOn(QStringLiteral("South site"), sim.port());
    m.Units[1] = testmodel::unit(7, "Lobby", 1, 3, 0, 1, 2);
    m.UnitCount = 1;
    RecordingMessages quiet;
    NoStoreView view;
    ConfigStore store(m, quiet, view, folder);
    store.SaveUnitConfig(south + QLatin1Char('/'));
    // The list is rewritten with both names before the window opens. South comes second, which is
    // index 1 in the location menu.
    ASSERT_TRUE(testfolder::writeLocationList(
        folder, { QStringLiteral("North"), QStringLiteral("South") }));

    const auto window = open();
    // Changing the location leaves no reading of its own: South ends up with just the 3 of the
    // manual refresh that follows.
    window->mnulocation1_Click(1);
    window->CmdRefresh_Click();
    window->history().waitForWrites();
    EXPECT_EQ(kinds(), (QList<int> { 1 })) << "North: the start-up reading only";
    location = south;
    EXPECT_EQ(kinds(), (QList<int> { 3 }));
    // Only Lobby may appear. A unit of North here would mean that data of the previous location
    // had been carried over.
    EXPECT_EQ(stored(QStringLiteral("SELECT name FROM unit_info")),
        (QList<QVariantList> { { QStringLiteral("Lobby") } }));
}

TEST_F(HistoryHook, AQueryThatDidNotReachTheLoggerRecordsNothing)
{
    pointAtClosedPort();
    const auto window = open();
    window->TTrefresch_Timer();
    window->CmdRefresh_Click();
    window->history().waitForWrites();
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvo logger failed!"));
    EXPECT_EQ(kinds(), QList<int>());
    // An unreachable logger is not a history problem, so it is told in the logger's status text
    // and the history line stays empty.
    EXPECT_EQ(window->historyStatusText(), QString());
}

TEST_F(HistoryHook, ExportCsvOpensOnTheLocationShownOrSaysThereIsNoHistory)
{
    const auto window = open();
    QStringList menus;
    for (const QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus,
        (QStringList { QStringLiteral("General"), QStringLiteral("Configuration"),
            QStringLiteral("CountType"), QStringLiteral("History") }));
    // Relies on History being the last menu, which the comparison above has just checked.
    const QMenu *historyMenu = window->menuBar()->actions().constLast()->menu();
    ASSERT_NE(historyMenu, nullptr);
    EXPECT_TRUE(historyMenu->actions().contains(window->mnuExportCsv()));
    EXPECT_EQ(window->mnuExportCsv()->text(), QStringLiteral("Export CSV..."));

    // The start-up reading is there: the dialog opens, modal, on today.
    QString shownLocation;
    QDate shownLastDay;
    // trigger() does not return while the modal dialog is open. The timer is therefore started
    // beforehand and fires inside the dialog's own event loop, where it notes the values and
    // cancels. If no export dialog is active, the noted values stay empty and the comparisons
    // fail.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<ExportDialog *>(QApplication::activeModalWidget())) {
            shownLocation = dialog->lblLocation->text();
            shownLastDay = dialog->dtpTo->date();
            dialog->CmdCancel_Click();
        }
    });
    closer.start(0);
    window->mnuExportCsv()->trigger();
    EXPECT_EQ(shownLocation, QStringLiteral("North"));
    EXPECT_EQ(shownLastDay, QDate::currentDate());
    EXPECT_EQ(messages.errors, QStringList());
}

// A long export from the export dialog (modal, as the menu opens it) runs beside the
// window: the count tick goes on querying and recording while it writes.
TEST_F(HistoryHook, ALongExportLeavesTheCountTickRunning)
{
    testhistory::writeLongHistory(location, 120, 30);
    // Every day kept by the minute, so that the ticks' retention leaves the quarter hours
    // of the whole range to export.
    {
        // The inner block closes the file, and so flushes it, before the window is opened.
        QFile settings(folder + QStringLiteral("/siteplan-history.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[History]\r\nMinuteDays=3660\r\n");
    }
    const auto window = open();
    auto *tick = window->findChild<QTimer *>(QStringLiteral("TTrefresch"));
    ASSERT_NE(tick, nullptr);
    // Ticks every 10 ms give many chances for a reading to fall within the export.
    tick->setInterval(10);
    QTemporaryDir reports;
    ASSERT_TRUE(reports.isValid());
    const QString path = reports.filePath(QStringLiteral("North.csv"));

    // Set only while the dialog exists. The recorder's signal stays connected longer than that, so
    // the handler tests the pointer before asking whether an export is running.
    ExportDialog *running = nullptr;
    int readingsDuringTheExport = 0;
    QObject::connect(&window->history(), &history::Recorder::readingWritten, window.get(), [&] {
        if (running && running->exporting())
            ++readingsDuringTheExport;
    });
    // Returns only once the dialog has closed. The callback prepares the dialog before that,
    // replacing the file chooser with a fixed path so that nothing waits for a user.
    openExportDialog(window.get(), QStringLiteral("North"), window->configStore().locationFolder(),
        messages, [&](ExportDialog &dialog) {
            running = &dialog;
            dialog.chooseFile = [&](QWidget *, const QString &) { return path; };
            dialog.dtpFrom->setDate(dialog.dtpFrom->minimumDate());
            dialog.CboInterval->setCurrentIndex(0); // quarter hours of 121 days
            // Deferred to the event loop, so the export starts when the dialog is already running
            // modally, as it would after a click.
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.CmdExport_Click(); });
            // A failed export would leave the dialog open.
            QObject::connect(&dialog, &ExportDialog::exportEnded, &dialog, [&dialog] {
                // A dialog that has closed itself after a successful export is left alone; one
                // still open is rejected, or the test would wait forever.
                if (dialog.isVisible())
                    dialog.reject();
            });
        });
    // The dialog is gone by now, and a reading written later must not reach it through this
    // pointer.
    running = nullptr;
    tick->stop();
    EXPECT_EQ(messages.errors, QStringList());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_GT(readingsDuringTheExport, 0) << "no tick recorded a reading while the export ran";
}

TEST_F(HistoryHook, ExportCsvWithoutAHistorySaysSo)
{
    pointAtClosedPort();
    const auto window = open();
    window->mnuExportCsv()->trigger();
    // An ASSERT, because constLast() must not be called on an empty list.
    ASSERT_FALSE(messages.errors.isEmpty());
    EXPECT_EQ(messages.errors.constLast(),
        QStringLiteral("No history has been recorded for location \"North\" yet."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HistoryHook, AFailedBusLeavesAGapNeverAZero)
{
    const auto window = open();
    // The faults begin after open(), so reading 1 is complete and only reading 2 lacks bus 2,
    // where Cafe is the only unit.
    sim.faults().targets = loggersim::TargetBus2;
    sim.faults().badCheck = true;
    window->CmdRefresh_Click();
    window->history().waitForWrites();
    // The failed unit has no row at all in reading 2. A stored 0 would claim that the cafe had
    // counted nothing, and its next 12 would look like twelve new counts.
    EXPECT_EQ(
        stored(QStringLiteral("SELECT s.reading_id, u.name FROM unit_sample s JOIN unit_info u "
                              "ON u.ref = s.unit_ref ORDER BY s.reading_id, u.unit_id")),
        (QList<QVariantList> { { 1, QStringLiteral("Entrance") }, { 1, QStringLiteral("Cafe") },
            { 2, QStringLiteral("Entrance") } }));
    // The Cafe zone consists of that unit alone, so it has no total to store either, while Entries
    // is recorded as usual.
    EXPECT_EQ(
        stored(QStringLiteral("SELECT s.reading_id, z.name FROM zone_sample s JOIN zone_info z "
                              "ON z.ref = s.zone_ref ORDER BY s.reading_id, z.zone_id")),
        (QList<QVariantList> { { 1, QStringLiteral("Entries") }, { 1, QStringLiteral("Cafe") },
            { 2, QStringLiteral("Entries") } }));
}

TEST_F(HistoryHook, ACounterThatDropsIsARestartNotANegativeIncrease)
{
    const auto window = open();
    // The increases of channel A run so: the first reading has none before it and stores NULL, 57
    // to 70 gives 13, and the drop from 70 to 2 counts as 2 since the restart, not as -68. Channel
    // B drops from 41 to 0 and gives 0.
    sim.counters(1, 0).counter = { 70, 41, 0, 0 };
    window->TTrefresch_Timer();
    sim.counters(1, 0).counter = { 2, 0, 0, 0 }; // the logger started its day again
    window->TTrefresch_Timer();
    window->history().waitForWrites();
    EXPECT_EQ(stored(QStringLiteral("SELECT s.increase_a, s.increase_b FROM unit_sample s "
                                    "JOIN unit_info u ON u.ref = s.unit_ref WHERE u.unit_id = 1 "
                                    "ORDER BY s.reading_id")),
        (QList<QVariantList> { { QVariant(), QVariant() }, { 13, 0 }, { 2, 0 } }));
    // Zone totals follow the same rule: 57 without an increase, 70 with 13, then 2 with 2.
    EXPECT_EQ(
        stored(QStringLiteral("SELECT s.total, s.increase FROM zone_sample s JOIN zone_info z "
                              "ON z.ref = s.zone_ref WHERE z.zone_id = 1 ORDER BY s.reading_id")),
        (QList<QVariantList> { { 57, QVariant() }, { 70, 13 }, { 2, 2 } }));
}

TEST_F(HistoryHook, ADamagedHistoryIsMovedAsideAndCountingGoesOn)
{
    {
        // Written before the window opens, so the damage is met by the start-up reading. The bytes
        // lack the header that every SQLite database begins with.
        QFile damaged(location + QStringLiteral("/history.sqlite"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(10000, '\x7f'));
    }
    const auto window = open();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57"));
    const QString keptAs = QStringLiteral("history-damaged-%1.sqlite")
                               .arg(QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(QFile::exists(location + QLatin1Char('/') + keptAs));
    EXPECT_EQ(window->historyStatusText(),
        QStringLiteral("New history started; the damaged file is %1").arg(keptAs));
    // The notice belongs to the history line; the logger's own status text stays empty because the
    // query succeeded.
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(QLatin1Char('|')).toStdString();

    sim.counters(1, 0).counter = { 61, 41, 0, 0 };
    window->TTrefresch_Timer();
    window->history().waitForWrites();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("61"));
    // Both readings are in the new file, so the start-up reading that met the damage was not lost.
    EXPECT_EQ(kinds(), (QList<int> { 1, 2 }));
}

TEST_F(HistoryHook, AReadOnlyLocationFolderIsOneStatusLineAndCountingGoesOn)
{
    // The execute bits stay on because a directory cannot be entered without them, and the
    // configuration inside must still be read.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    // Everything readable by the ordinary user, whatever the umask made of it.
    for (const QString &file :
        { QStringLiteral("/locations.ini"), QStringLiteral("/North/UnitConfig.ini"),
            QStringLiteral("/North/Zone.ini"), QStringLiteral("/North/siteplan.jpg") })
        ASSERT_TRUE(QFile::setPermissions(folder + file,
            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner));
    // The location folder loses write permission for everyone, its owner included, so the test
    // also works when it is not run as root.
    ASSERT_TRUE(QFile::setPermissions(location, readOnly));
    {
        // Declared before the window, so the window is also closed as the ordinary user and root
        // returns only afterwards. The permissions had to be set earlier, while the process still
        // owned the files.
        const AsOrdinaryUser ordinary;
        ASSERT_TRUE(ordinary.ok());
        const auto window = open();
        // A missing marker means that the location itself could not be read, in which case the
        // checks below would say nothing about the history.
        ASSERT_NE(window->sensorMarker(1), nullptr)
            << messages.all.join(QLatin1Char('|')).toStdString();
        const QString line
            = QStringLiteral("History not recorded: history.sqlite cannot be written");
        EXPECT_EQ(window->historyStatusText(), line);
        EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57"));

        sim.counters(1, 0).counter = { 64, 41, 0, 0 };
        // Several ticks show that a repeated failure neither adds to the line nor replaces it, and
        // that the counts still follow the logger.
        for (int tick = 0; tick < 3; ++tick)
            window->TTrefresch_Timer();
        window->history().waitForWrites();
        EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("64"));
        EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("64"));
        EXPECT_EQ(window->historyStatusText(), line);
        EXPECT_EQ(window->statusText(), QString())
            << "the logger's status line keeps its own texts";
        EXPECT_TRUE(messages.all.isEmpty()) << "no message box, at any tick";
        // Its own line below the window's fixed layout, which keeps its size.
        const auto *label = window->findChild<QLabel *>(QStringLiteral("lblHistory"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), QStringLiteral("History status"));
        EXPECT_FALSE(window->statusBar()->isHidden());
        const int outerHeight
            = window->requestedOuterSize().height() + window->statusBar()->sizeHint().height();
        // The window may get its new size only after events have been handled, so the height is
        // polled for up to two seconds.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->frameGeometry().height() == outerHeight; }, 2000))
            << window->frameGeometry().height() << " against " << outerHeight;
    }
    EXPECT_FALSE(QFile::exists(location + QStringLiteral("/history.sqlite")));
    // Gives the owner write permission again, without which an ordinary user's temporary folder
    // could not be removed.
    QFile::setPermissions(location, readOnly | QFileDevice::WriteOwner);
}

// This program has no History window linked in nor its module beside it, as an
// installation that lost the module: the menu entry says so and counting goes on.
TEST_F(HistoryHook, ShowHistoryWithoutTheWindowsModuleSaysSoAndCountingGoesOn)
{
    const auto window = open();
    window->mnuShowHistory()->trigger();
    EXPECT_EQ(window->historyWindow(), nullptr);
    // An ASSERT, because first() below needs an entry; the exact count also shows that one click
    // gives one message.
    ASSERT_EQ(messages.errors.size(), 1) << messages.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.errors.first(),
        QStringLiteral("The History window cannot be shown: %1/siteplan-history-window.so: "
                       "The shared library was not found.")
            .arg(QCoreApplication::applicationDirPath()));

    sim.counters(1, 0).counter = { 60, 41, 0, 0 };
    window->CmdRefresh_Click();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("60"));
}

// The module the program loads: a Qt plugin whose factory makes the window, which shows
// a location's history on its own.
TEST(HistoryWindowModule, LoadsAndMakesTheWindow)
{
    QPluginLoader module(QStringLiteral(SITEPLAN_HISTORY_MODULE));
    // instance() loads the library and returns null if that fails. The cast passes the null on,
    // and also gives null for a plugin of another type, so one check covers both.
    auto *factory = qobject_cast<HistoryViewFactory *>(module.instance());
    ASSERT_NE(factory, nullptr) << module.errorString().toStdString();
    QTemporaryDir location;
    ASSERT_TRUE(location.isValid());
    RecordingMessages messages;
    // The caller owns the view. Declared last, it is destroyed before the messages and the folder
    // it was given.
    const std::unique_ptr<HistoryView> view(factory->createHistoryView(messages));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("FrmHistory"));
    EXPECT_TRUE(view->isWindow());
    // The folder is empty, so the window has to open and take its title for a location that has no
    // history yet.
    view->showLocation(location.path(), QStringLiteral("North site"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("History: North site"));
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

} // namespace
