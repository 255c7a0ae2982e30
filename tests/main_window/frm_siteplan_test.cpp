/*
 * Drives the main window through its own handlers, against a logger simulator and a program folder
 * written afresh for each test, and checks what the operator would see. SetUp writes the location
 * files and counters. open() then builds the window on the fixture's model and runs Form_Load,
 * which reads the files and makes the first query. After that a test changes counters, files or
 * the model, calls a handler, and reads the result from the window, the recorded messages, the
 * simulator's frame count or the files. Files must be in place before open(), and a test that
 * opens a second window first resets the model, because the window works directly on it.
 */
#include "main_window/frm_siteplan.h"

#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "controls/sensor.h"
#include "dialogs/dialog_factory.h"
#include "logger_sim.h"
#include "main_window/counts_display.h"
#include "main_window/sitemap_view.h"
#include "support/location_folder.h"
#include "support/picture_files.h"
#include "support/quiet_views.h"
#include "support/recording_messages.h"
#include "support/shown_text.h"
#include "support/test_support.h"

#include "support/model_builders.h"
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

using namespace marker_colors;

// Answers the configuration dialogs: each call is counted and may run a step of the test.
class FakeDialogs : public DialogFactory
{
public:
    void openUnitList(QWidget *) override { run(unitList, "unit list"); }
    void openZoneConfig(QWidget *) override { run(zoneConfig, "zone config"); }
    void openNewLocation(QWidget *) override { run(newLocation, "new location"); }
    void openImport(QWidget *) override { run(import, "import"); }
    void openZoneLimits(QWidget *) override { run(zoneLimits, "zone limits"); }

    // An empty step is allowed: the dialog then counts as opened and closed with nothing changed.
    // A step runs inside the window's handler that opened the dialog, so it may capture locals of
    // the test by reference.
    std::function<void()> unitList, zoneConfig, newLocation, import, zoneLimits;
    QStringList opened;

private:
    // The name is noted before the step runs, so a test can compare `opened` to prove that the
    // dialog was reached. Without that check, expectations inside a step that never ran would pass
    // unnoticed.
    void run(const std::function<void()> &step, const char *name)
    {
        opened << QString::fromLatin1(name);
        if (step)
            step();
    }
};

// The program's end is recorded instead of ending the test program.
class TestWindow : public FrmSiteplan
{
public:
    using FrmSiteplan::FrmSiteplan;
    // CmdClose_Click() must raise this, while an ordinary close() after start-up must leave it at
    // 0. A test that needs the real end of the program uses FrmSiteplan itself.
    int ends = 0;

protected:
    void endProgram() override { ++ends; }
};

// Messages that can act while a message is "on screen".
class ActingMessages : public RecordingMessages
{
public:
    // The text is recorded first, so `whileOpen` already finds it in the lists. The step runs
    // before error() returns, just as the event loop of a real message box would let timers fire
    // while the caller still waits.
    void error(const QString &text) override
    {
        RecordingMessages::error(text);
        if (whileOpen)
            whileOpen();
    }
    std::function<void()> whileOpen;
};

using testmodel::unit;

// Appends a zone in the model's own layout: zones count from 1, and element 0 of PlusUnit and
// MinusUnit holds the number of entries that follow. For units 1 and 2 as plus, PlusUnit begins 2,
// 1, 2, and the letters stand in PlusChannel at the same indexes 1 and 2. The caller keeps within
// the sizes of these tables.
void addZone(Model &m, const char *name, const char *type,
    std::initializer_list<std::pair<std::int16_t, const char *>> plus,
    std::initializer_list<std::pair<std::int16_t, const char *>> minus = {})
{
    const int z = ++m.ZoneCount;
    ZoneRecord &zone = m.Zones[std::size_t(z)];
    zone.ID = std::int16_t(z);
    zone.Name = QString::fromLatin1(name);
    zone.CType = QString::fromLatin1(type);
    for (const auto &[id, letter] : plus) {
        // Raising element 0 gives the new count and the free index at once, so the first entry
        // lands at 1 and never overwrites the count.
        const int j = ++zone.PlusUnit[0];
        zone.PlusUnit[std::size_t(j)] = id;
        zone.PlusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
    for (const auto &[id, letter] : minus) {
        const int j = ++zone.MinusUnit[0];
        zone.MinusUnit[std::size_t(j)] = id;
        zone.MinusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
}

// A program folder with two locations on a logger simulator:
//   North: units Entrance (bus 1 address 0, both channels, 90 % on counter 2),
//          Exit (bus 1 address 1, halved), Gate (bus 2 address 0, one channel);
//          zones "Inside" (day totals) and "Gate" (last minute); a 400 x 300 picture
//          stored as "siteplan.jpg".
//   South: one unit, one zone, no picture.
// The program folder's default picture is 320 x 200.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a rate of 0 the counters are meant to hold just what setCounters() puts there; the
        // exact figures in the tests depend on that.
        sim.config().ratePerMinute = 0;
        // Listening comes before the locations are written, because settings() puts sim.port()
        // into them.
        ASSERT_TRUE(sim.listen());
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        writeFile(QStringLiteral("locations.ini"),
            "[VXQsiteplan locationconfiguration]\r\n\r\nNorth\r\nSouth\r\n");
        // The default picture differs in size from North's 400 x 300, so a test can tell from the
        // size alone which of the two is shown.
        QImage(320, 200, QImage::Format_RGB32).save(folder + QStringLiteral("/Siteplantmp.jpg"));

        Model north = settings(QStringLiteral("North site"));
        // The simulator counts bus addresses from 0 and the units count them from 1: Entrance has
        // address 1 here and gets its counters from setCounters(1, 0, ...) below.
        north.Units[1] = unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800, 90);
        north.Units[2] = unit(2, "Exit", 1, 2, 2, 1, 0, 0, 0);
        north.Units[3] = unit(3, "Gate", 2, 1, 1, 3, 0, 3000, 4500);
        north.UnitCount = 3;
        addZone(north, "Inside", "0", { { 1, "A" }, { 2, "A" } }, { { 1, "B" } });
        addZone(north, "Gate", "1", { { 3, "A" } });
        writeLocation(QStringLiteral("North"), north);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(200, 220, 200));
        // This has to follow writeLocation(), which creates the North folder; saving a picture
        // does not create folders.
        picture.save(folder + QStringLiteral("/North/siteplan.jpg"));

        Model south = settings(QStringLiteral("South site"));
        south.Units[1] = unit(1, "Lobby", 1, 3, 0, 1, 2, 600, 600);
        south.UnitCount = 1;
        addZone(south, "Lobby", "0", { { 1, "A" } });
        writeLocation(QStringLiteral("South"), south);

        setCounters(1, 0, { 57, 41, 0, 0 });
        setCounters(1, 1, { 5, 0, 0, 0 });
        setCounters(2, 0, { 0, 0, 12, 0 });
    }

    Model settings(const QString &name) { return testfolder::locationOn(name, sim.port()); }

    // Replaces the whole file. The name is relative to the program folder, and a subfolder in it
    // must exist already. A failed ASSERT_TRUE leaves this helper alone: called from a test body,
    // the test carries on with the failure recorded.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Writes the location through the program's own ConfigStore, so the window reads files in the
    // format the program itself produces. Both the unit and the zone file are replaced. A message
    // from the store means the test data is wrong, hence the check that none came.
    void writeLocation(const QString &name, Model &m)
    {
        ASSERT_TRUE(QDir(folder).mkpath(name));
        RecordingMessages quiet;
        NoStoreView view;
        ConfigStore store(m, quiet, view, folder);
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('/');
        store.SaveUnitConfig(path);
        store.SaveZoneConfig(path);
        ASSERT_TRUE(quiet.all.isEmpty()) << quiet.all.join(QLatin1Char('|')).toStdString();
    }

    // Reads the saved units and settings into a fresh model, so the result shows what is on disk
    // and not what the window holds in memory. No zones are read here: handing the result to
    // writeLocation() also saves the zones of that model, so a test that needs zones writes them
    // afterwards.
    Model readBack(const QString &name)
    {
        Model m;
        ResetUnits(m);
        RecordingMessages quiet;
        NoStoreView view;
        ConfigStore store(m, quiet, view, folder);
        store.ReadUnitConfig(folder + QLatin1Char('/') + name + QLatin1Char('/'));
        return m;
    }

    void setCounters(int bus, int address, std::array<std::uint16_t, 4> counters)
    {
        sim.counters(bus, address).counter = counters;
    }

    // Returns with the first query already finished, so counts are on display and frames have been
    // sent. Tests that expect no query therefore take sim.frames().size() after this call.
    // Messages passed in must outlive the window, so they are declared before it.
    std::unique_ptr<TestWindow> open(Messages *messagesToUse = nullptr)
    {
        auto window = std::make_unique<TestWindow>(model, folder, &dialogs,
            messagesToUse ? messagesToUse : &messages, testfolder::shortLimits());
        window->Form_Load();
        return window;
    }

    // The window gets pointers to `dialogs` and `messages` and works on `model`, so tests keep it
    // in a local variable, which is gone before these members are destroyed.
    loggersim::LoggerSim sim;
    QTemporaryDir dir;
    QString folder;
    Model model;
    RecordingMessages messages;
    FakeDialogs dialogs;
};

TEST_F(MainWindow, StartUpShowsTheCountsOfTheFirstLocation)
{
    const auto window = open();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Siteplan"));
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("North"));
    EXPECT_EQ(window->nameText(), QStringLiteral("North site"));
    EXPECT_TRUE(window->mnuDayTotals()->isChecked());
    EXPECT_FALSE(window->mnuLastMinute()->isChecked());
    EXPECT_FALSE(window->mnuDragDrop()->isChecked());
    EXPECT_FALSE(window->mnuSaveConfiguration()->isEnabled());
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_EQ(window->logoToolTip(), QStringLiteral("Version: 3.0.1"));
    EXPECT_TRUE(window->locationMenuEntry(0)->isChecked());
    EXPECT_EQ(window->locationMenuEntry(1)->text(), QStringLiteral("South"));
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(QLatin1Char('|')).toStdString();

    Sensor *entrance = window->sensorMarker(1);
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->Value1(), QStringLiteral("57"));
    EXPECT_EQ(entrance->Value2(), QStringLiteral("37")); // 41 x 90 % = 36.9
    EXPECT_EQ(entrance->BackColor1(), kCountingBack);
    EXPECT_EQ(entrance->ForeColor2(), kCountingFore);
    // Positions are kept in twips, 15 to the pixel, with Ypos across and Xpos down: 800 / 15 = 53
    // from the left and 1500 / 15 = 100 from the top.
    EXPECT_EQ(entrance->pos(), QPoint(800 / 15, 1500 / 15)); // Ypos is the left edge
    EXPECT_EQ(entrance->size(), QSize(30, 32)); // two channels, template size
    EXPECT_EQ(entrance->toolTip(), QStringLiteral("Entrance"));

    Sensor *exit = window->sensorMarker(2);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->Value1(), QStringLiteral("2")); // 5 halved, 2.5 to even
    EXPECT_EQ(exit->pos(), QPoint(200 / 15, 300 / 15)); // no stored position
    EXPECT_EQ(exit->height(), 16); // one channel

    Sensor *gate = window->sensorMarker(3);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->Value1(), QStringLiteral("12"));
    // The highest unit address on each bus: Entrance and Exit use 1 and 2 on bus 1, Gate uses 1 on
    // bus 2.
    EXPECT_EQ(model.MaxAddressHW1, 2);
    EXPECT_EQ(model.MaxAddressHW2, 1);

    // "Inside": 57 + 2 / 2 - 37; "Gate": last minute of counter 3 against nothing before.
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("21"));
    EXPECT_EQ(window->zoneDisplayValue(2), QStringLiteral("12"));
    EXPECT_EQ(window->zoneCaption(1)->text(), QStringLiteral("Inside"));
    EXPECT_EQ(window->zoneCaption(2)->text(), QStringLiteral("Gate"));

    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Last update: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d$"))
            .match(window->updateText())
            .hasMatch())
        << window->updateText().toStdString();

    EXPECT_TRUE(window->refreshTimer().isActive());
    // One tick a minute is what makes the growth between two ticks a "last minute" count.
    EXPECT_EQ(window->refreshTimer().interval(), 60000);
    EXPECT_EQ(window->refreshTimer().timerType(), Qt::PreciseTimer);
}

// Runs `act` once, just after `window` has first been shown.
class WhenShown : public QObject
{
public:
    // The action runs once the event loop turns again after the Show event, so a window that
    // starts its query without processing events never triggers it. The window is the parent, yet
    // tests put this object on the stack: it must be declared after the window, so that it is
    // destroyed first and takes itself off the parent's list of children.
    WhenShown(QWidget &window, std::function<void()> act)
        : QObject(&window)
        , m_act(std::move(act))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_act) {
            // std::exchange empties m_act as it hands the action on, so a second Show event does
            // nothing. The zero timer lets the window finish showing before the action looks at it
            // or closes it.
            QTimer::singleShot(0, this, std::exchange(m_act, nullptr));
        }
        return false;
    }

private:
    std::function<void()> m_act;
};

// The operator sees the window at once, also with a logger that is slow to answer: the
// picture, markers, zone panel and the busy pointer come while the start-up query waits.
TEST_F(MainWindow, TheWindowIsShownWhileTheStartUpQueryWaits)
{
    // Just the firmware reply is held back, for 700 ms. That is under the 1 s limit for it, so the
    // query still succeeds and the counts can be checked afterwards.
    sim.faults().targets = loggersim::TargetFirmware;
    sim.faults().delayMs = 700;
    TestWindow window(model, folder, &dialogs, &messages, testfolder::shortLimits());
    // A snapshot taken while Form_Load() is still inside the query. The starting values are all
    // wrong ones, so an action that never ran fails the checks; -1 frames cannot be mistaken for a
    // real count.
    struct
    {
        bool seen = false, busy = false, waitCursor = false, markers = false, zones = false;
        QSize picture;
        QString update;
        qsizetype frames = -1;
    } shown;
    WhenShown watch(window, [&] {
        shown.seen = window.isVisible();
        shown.busy = window.loggerLink().isBusy();
        shown.waitCursor = QGuiApplication::overrideCursor()
            && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        shown.markers = window.sensorMarker(1) && window.sensorMarker(1)->isVisible()
            && window.sensorMarker(3) && window.sensorMarker(3)->isVisible();
        shown.zones = window.zoneDisplay(2) && window.zoneDisplay(2)->isVisible();
        shown.picture = window.sitemapPicture().size();
        shown.update = window.updateText();
        shown.frames = sim.frames().size();
    });
    window.Form_Load();

    ASSERT_TRUE(shown.seen) << "the window came up during Form_Load";
    EXPECT_TRUE(shown.busy) << "while the query waited";
    EXPECT_TRUE(shown.waitCursor);
    EXPECT_TRUE(shown.markers);
    EXPECT_TRUE(shown.zones);
    EXPECT_EQ(shown.picture, QSize(400, 300));
    EXPECT_EQ(shown.update, QString()) << "no counts yet";
    EXPECT_EQ(shown.frames, 1) << "the firmware request is out, its reply not yet in";
    // Then the counts follow, as at any start.
    EXPECT_EQ(window.sensorMarker(1)->Value1(), QStringLiteral("57"));
    EXPECT_EQ(window.zoneDisplayValue(1), QStringLiteral("21"));
    EXPECT_TRUE(window.updateText().startsWith(QStringLiteral("Last update: ")));
    EXPECT_EQ(window.logoToolTip(), QStringLiteral("Version: 3.0.1"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(u'|').toStdString();
}

// With the window on screen during the start-up query, the operator may close it then:
// the query is dropped and the program ends, by the close box as by "Close".
TEST_F(MainWindow, ClosingDuringTheStartUpQueryEndsTheProgram)
{
    sim.faults().silent = true; // the query would wait 1 s for the firmware, 1 s per bus
    for (const bool closeBox : { true, false }) {
        SCOPED_TRACE(closeBox ? "close box" : "Close");
        // The first pass has filled the shared model, so the second pass starts from an empty one,
        // as a new program would.
        model = Model();
        TestWindow window(model, folder, &dialogs, &messages, testfolder::shortLimits());
        WhenShown watch(window, [&] {
            if (closeBox)
                window.close();
            else
                window.CmdClose_Click();
        });
        QElapsedTimer clock;
        clock.start();
        window.Form_Load();
        // Left to run, the silent logger would take 1 s for the firmware and 1 s for each of the
        // two buses, about 3 s in all. Ending under 2 s shows that the waiting was cut short.
        EXPECT_LT(clock.elapsed(), 2000) << "the query was dropped";
        EXPECT_GE(window.ends, 1);
        EXPECT_FALSE(window.loggerLink().isBusy());
        EXPECT_EQ(window.isVisible(), !closeBox); // "Close" leaves the window to the program's end
        // A query dropped by the operator is not a failed connection, so no failure text may
        // appear.
        EXPECT_EQ(window.statusText(), QString());
        EXPECT_FALSE(window.refreshTimer().isActive());
    }
}

// "Close" during the start-up query comes before the program's event loop runs; the
// program still ends once that loop starts.
TEST_F(MainWindow, CloseDuringTheStartUpQueryEndsTheEventLoopThatFollows)
{
    sim.faults().silent = true;
    // The base class is used here on purpose: TestWindow would merely count the end, and this test
    // needs the real endProgram().
    FrmSiteplan window(model, folder, &dialogs, &messages, testfolder::shortLimits());
    WhenShown watch(window, [&] { window.CmdClose_Click(); });
    window.Form_Load();
    QTimer fallback;
    fallback.setSingleShot(true);
    // Asking a Qt application to quit before its event loop runs has no effect, so the wish to end
    // must be carried over into the loop. If it is lost, this timer ends the loop after 3 s with
    // code 7 instead of hanging the test run.
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    fallback.start(3000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "7: the loop ran until the fallback";
}

TEST_F(MainWindow, LayoutFollowsThePictureAndTheZones)
{
    const auto window = open();
    EXPECT_EQ(window->sitemapPicture().size(), QSize(400, 300)); // "siteplan.jpg" as Siteplan.jpg

    // W 6000, H 4500 twips; 2 zones at 3 per row in one row.
    const auto *frame1 = window->findChild<QWidget *>(QStringLiteral("Frame1"));
    ASSERT_NE(frame1, nullptr);
    // The picture is 400 x 15 = 6000 by 300 x 15 = 4500 twips, and the frame adds 220 and 300.
    // 6220 / 15 = 414.67 is rounded to 415, while 4800 / 15 is exactly 320.
    EXPECT_EQ(frame1->geometry(), QRect(6, 9, 415, 320)); // 6220 x 4800 twips
    const auto *zones = window->findChild<QWidget *>(QStringLiteral("FraZones"));
    ASSERT_NE(zones, nullptr);
    EXPECT_FALSE(zones->isHidden());
    // The zone panel follows the picture frame: the frame's top of 135 twips, its height of 4800
    // and a gap of 50 give 4985, or 332 pixels after the integer division. A taller picture pushes
    // the panel down.
    EXPECT_EQ(zones->geometry(), QRect(6, (135 + 4800 + 50) / 15, 415, 80)); // 414.67
    EXPECT_EQ(window->zoneDisplay(2)->geometry(), QRect(144, 37, 137, 37)); // (2160, 550) twips
    EXPECT_EQ(window->zoneDisplay(3), nullptr);
    EXPECT_EQ(window->requestedOuterSize(), QSize(8000 / 15, (4500 + 1850 + 1200) / 15));
    // The frame is taken off once the shown window knows it.
    ASSERT_TRUE(window->isVisible());
    // The window system reports the size of the title bar and borders some time after the window
    // is shown, so the outer size is polled for up to 2 s rather than read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->frameGeometry().size() == window->requestedOuterSize(); }, 2000))
        << window->frameGeometry().width() << " x " << window->frameGeometry().height();
}

// "No siteplan.jpg found" is said only when there is none; a picture that is there but
// cannot be shown is named with the reason, and then the default picture is shown.
// The site plan is kept in fewer bits than Qt decodes a JPEG to; what is shown must
// still be exactly the picture Qt decodes, from the plan's top-left corner.
TEST_F(MainWindow, TheSitePlanShowsThePixelsOfThePicture)
{
    QImage plan(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < plan.height(); ++y) {
        // Red rises across, green rises down, and blue runs through its range several times, so a
        // shift, a swapped channel or lost colour bits would change pixels over the whole plan.
        for (int x = 0; x < plan.width(); ++x)
            plan.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, (x * 3 + y) % 256));
    }
    const QString path = folder + QStringLiteral("/North/siteplan.jpg");
    ASSERT_TRUE(plan.save(path));

    const auto window = open();
    window->show();
    auto *shown = window->findChild<SitemapView *>(QStringLiteral("Sitemap"));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->size(), QSize(400, 300));
    // JPEG is lossy, so the expected picture is decoded again from the saved file; `plan` itself
    // would not match.
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    // A part drawn again (a marker moved, a dialog closed) shows the same pixels, wide or
    // narrow, anywhere on the plan.
    for (const QRect part : { QRect(37, 51, 101, 67), QRect(5, 40, 390, 200), QRect(399, 0, 1, 300),
             QRect(0, 299, 400, 1) }) {
        SCOPED_TRACE(testing::Message() << part.x() << "," << part.y() << " " << part.width()
                                        << " x " << part.height());
        EXPECT_EQ(shown->grab(part).toImage().convertToFormat(QImage::Format_RGB32),
            expected.copy(part));
    }
}

// The logo is read without Qt's search through its image format plugins: it must still
// be the picture Qt reads from the file.
TEST_F(MainWindow, TheLogoIsThePictureItsFileHolds)
{
    const auto window = open();
    const auto *logo = window->findChild<QLabel *>(QStringLiteral("Logo"));
    ASSERT_NE(logo, nullptr);
    const QImage expected = QPixmap(QStringLiteral(":/main_window/logo.png")).toImage();
    // Two null images compare equal, so without this check a logo that neither side could load
    // would pass.
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(logo->pixmap().toImage(), expected);
}

TEST_F(MainWindow, APictureThatCannotBeShownSaysWhyBeforeTheDefault)
{
    const QString plan = folder + QStringLiteral("/North/siteplan.jpg");
    const QString fallback = QStringLiteral(". Loading a default picture!");
    const struct
    {
        const char *what;
        // A null array means that no file is written at all, which differs from a file with
        // unusable content.
        QByteArray bytes; // null: no picture at all
        QString message; // one ending in ": " is followed by the decoder's reason
    } cases[] = {
        { "missing", QByteArray(),
            QStringLiteral("No siteplan.jpg found, loading a default picture!") },
        { "bomb", testpictures::declaringSize(60000, 60000),
            QStringLiteral("siteplan.jpg cannot be shown: it is too large: 60000 x 60000 pixels, "
                           "more than the 268 million (16384 x 16384) a site plan may have")
                + fallback },
        { "not a picture", "<html>plan</html>",
            QStringLiteral("siteplan.jpg cannot be shown: it is not a JPEG picture") + fallback },
        { "damaged", testpictures::damagedJpeg(),
            QStringLiteral("siteplan.jpg cannot be shown: it is damaged: ") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the picture of SetUp or of the case before, so that the "missing" case really
        // finds none.
        QFile::remove(plan);
        if (!c.bytes.isNull())
            writeFile(QStringLiteral("North/siteplan.jpg"), c.bytes);
        messages = RecordingMessages();
        model = Model();
        const auto window = open();
        // One message and no more: the reason and the notice about the default picture belong in a
        // single text.
        ASSERT_EQ(messages.errors.size(), 1) << messages.all.join(u'|').toStdString();
        const QString shown = messages.errors.first();
        if (c.message.endsWith(u": ")) {
            EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(fallback)) << shown.toStdString();
            // Longer than its fixed start and end together, so the decoder's reason between them
            // is not empty.
            EXPECT_GT(shown.size(), c.message.size() + fallback.size());
        } else {
            EXPECT_EQ(shown, c.message);
        }
        EXPECT_EQ(window->sitemapPicture().size(), QSize(320, 200)); // the default picture
        EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57")); // the rest goes on
    }
}

TEST_F(MainWindow, UnreachableLoggerAtStartAndOnRefreshShowsItsTwoTexts)
{
    // Both locations point to a port where nothing listens.
    for (const char *name : { "North", "South" }) {
        Model m = readBack(QString::fromLatin1(name));
        m.PortNumber = QString::number(closedPort());
        writeLocation(QString::fromLatin1(name), m);
    }
    const auto window = open();
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvologger Failed!"));
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("0"));
    EXPECT_EQ(window->updateText(), QString());

    // The tick words the same failure differently from start-up, and both texts are checked to the
    // letter.
    window->TTrefresch_Timer();
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvo logger failed!"));

    // The port is changed in the model alone and takes effect at the next refresh without the
    // files being read again. The success also has to clear the failure text.
    model.PortNumber = QString::number(sim.port());
    window->CmdRefresh_Click();
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57"));

    model.PortNumber = QString::number(closedPort());
    window->mnuRefresh_Click();
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvo logger failed!"));
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57")); // last values stay
}

TEST_F(MainWindow, CountTypeSwitchesTextsWithoutAQuery)
{
    const auto window = open();
    setCounters(1, 0, { 60, 45, 0, 0 });
    // The tick makes the start-up counts the earlier reading. Entrance then has 60 - 57 = 3 on
    // channel A and 45 - 41 = 4 on channel B, where 90 % gives 3.6, shown as 4.
    window->TTrefresch_Timer(); // new interval: previous 57 / 41
    const auto framesBefore = sim.frames().size();

    window->mnuLastMinute_Click();
    EXPECT_TRUE(window->mnuLastMinute()->isChecked());
    EXPECT_FALSE(window->mnuDayTotals()->isChecked());
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("3"));
    EXPECT_EQ(window->sensorMarker(1)->Value2(), QStringLiteral("4")); // 4 x 90 % = 3.6

    window->mnuDayTotals_Click();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("60"));
    EXPECT_EQ(window->sensorMarker(1)->Value2(), QStringLiteral("40")); // 40.5 to even
    // Both count types come from readings already held, so switching between them sends nothing to
    // the logger.
    EXPECT_EQ(sim.frames().size(), framesBefore);
}

TEST_F(MainWindow, ManualRefreshKeepsTheIntervalOfTheLastTick)
{
    const auto window = open();
    window->mnuLastMinute_Click();
    setCounters(1, 0, { 60, 41, 0, 0 });
    window->TTrefresch_Timer();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("3"));
    setCounters(1, 0, { 64, 41, 0, 0 });
    window->CmdRefresh_Click();
    // A manual refresh replaces the current reading and leaves the one it is compared with: 64 -
    // 57 = 7. Had it begun a new interval as a tick does, this would be 64 - 60 = 4.
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("7")); // since the tick
}

TEST_F(MainWindow, LocationSwitchLaysOutTheNewLocationWithoutAQuery)
{
    const auto window = open();
    const auto framesBefore = sim.frames().size();
    messages.errors.clear();

    // The index counts from 0 in the order of locations.ini, so 1 is South.
    window->mnulocation1_Click(1);
    EXPECT_EQ(sim.frames().size(), framesBefore);
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("South"));
    EXPECT_EQ(window->nameText(), QStringLiteral("South site"));
    EXPECT_FALSE(window->locationMenuEntry(0)->isChecked());
    EXPECT_TRUE(window->locationMenuEntry(1)->isChecked());

    // No picture in South: the message, then the default picture.
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("No siteplan.jpg found, loading a default picture!") });
    EXPECT_EQ(window->sitemapPicture().size(), QSize(320, 200));

    // Fewer zones than before: only the new one stands.
    EXPECT_EQ(window->zoneCaption(1)->text(), QStringLiteral("Lobby"));
    // The counts of North must not carry over: until the next query the new location shows 0,
    // although its unit shares bus 1 with the old ones.
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("0"));
    EXPECT_EQ(window->zoneDisplay(2), nullptr);
    // findChildren() also finds hidden labels, so a single hit shows that the second caption of
    // North is gone and not just out of sight.
    EXPECT_EQ(window->findChildren<QLabel *>(QStringLiteral("lblZoneName")).size(), 1);

    // One marker, waiting for the next refresh.
    ASSERT_NE(window->sensorMarker(1), nullptr);
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("0"));
    EXPECT_EQ(window->sensorMarker(2), nullptr);
    EXPECT_EQ(window->sensorMarker(3), nullptr);
    EXPECT_EQ(window->firmwareText(), QString());

    // Simulator address 2 is unit address 3, where Lobby sits.
    setCounters(1, 2, { 9, 0, 0, 0 });
    window->CmdRefresh_Click();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("9"));
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("9"));
}

// Names come from files anyone may edit: markup in them is shown, never interpreted.
TEST_F(MainWindow, NamesFromTheFilesAreShownAsPlainText)
{
    Model north = readBack(QStringLiteral("North"));
    north.LocationName = QStringLiteral("North <b>site</b>");
    north.Units[1].Name = QStringLiteral("Door <B>");
    writeLocation(QStringLiteral("North"), north);
    // Written after writeLocation(), which saves a Zone.ini of its own and would replace this one.
    writeFile(QStringLiteral("North/Zone.ini"),
        "[VXQsiteplan zoneconfiguration]\r\n\r\n[Zone]\r\nID=1\r\n"
        "Name=<img src=x.png>Inside\r\nCtype=0\r\nCH=+A1\r\n");
    writeFile(QStringLiteral("locations.ini"),
        "[VXQsiteplan locationconfiguration]\r\n\r\nNorth\r\nR&D <i>lab</i>\r\n");
    const auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(shownText(window->findChild<QLabel *>(QStringLiteral("lblNaam"))),
        QStringLiteral("North <b>site</b>"));
    EXPECT_EQ(shownText(window->zoneCaption(1)), QStringLiteral("<img src=x.png>Inside"));
    window->Sensor_MouseMove1(1);
    EXPECT_TRUE(shownText(window->findChild<QLabel *>(QStringLiteral("lblinfo")))
                    .startsWith(QStringLiteral("Location: Door <B>  Counts: 57")))
        << shownText(window->findChild<QLabel *>(QStringLiteral("lblinfo"))).toStdString();
    // The menu shows "&" itself, not as the mark of a shortcut letter.
    EXPECT_EQ(window->locationMenuEntry(1)->iconText(), QStringLiteral("R&D <i>lab</i>"));

    // The marker's tooltip away from its two fields: the unit's name.
    Sensor *marker = window->sensorMarker(1);
    ASSERT_NE(marker, nullptr);
    const QPoint plate(marker->width() - 1, marker->height() - 1);
    QHelpEvent help(QEvent::ToolTip, plate, marker->mapToGlobal(plate));
    QApplication::sendEvent(marker, &help);
    // A Qt tooltip decides from its text whether to treat it as rich text, so the check reads the
    // string under the same rule.
    EXPECT_EQ(shownText(QToolTip::text(), Qt::AutoText), QStringLiteral("Door <B>"));
    QToolTip::hideText();
}

TEST_F(MainWindow, BadLocationIndexIsReported)
{
    const auto window = open();
    window->mnulocation1_Click(7);
    EXPECT_EQ(messages.errors.last(), QStringLiteral("Subscript out of range"));
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("North"));
}

TEST_F(MainWindow, TickIsSkippedWhileAConfigurationDialogIsOpen)
{
    const auto window = open();
    const auto framesBefore = sim.frames().size();
    // Set by hand here, as the window does around its dialogs. The second half of the test shows
    // that the tick works again once the flag is cleared, so the skip is not permanent.
    model.DialogOpen = true;
    window->TTrefresch_Timer();
    EXPECT_EQ(sim.frames().size(), framesBefore);
    model.DialogOpen = false;
    window->TTrefresch_Timer();
    EXPECT_GT(sim.frames().size(), framesBefore);
}

TEST_F(MainWindow, TickIsSkippedWhileARefreshMessageIsOpen)
{
    ActingMessages acting;
    const auto window = open(&acting);
    model.Zones[1].CType = QStringLiteral("x"); // the next zone update fails
    qsizetype framesWhileOpen = -1;
    qsizetype framesAtError = -1;
    // The tick is fired from inside the error message, while the refresh that raised it has not
    // yet returned. If the tick were not skipped, it would query again and meet the same bad zone.
    acting.whileOpen = [&] {
        framesAtError = sim.frames().size();
        window->TTrefresch_Timer();
        framesWhileOpen = sim.frames().size();
    };
    window->TTrefresch_Timer();
    EXPECT_EQ(acting.errors.last(), QStringLiteral("Type mismatch"));
    // Still -1 if the message never came; the comparison below would then hold with nothing
    // tested.
    EXPECT_GE(framesAtError, 0);
    EXPECT_EQ(framesWhileOpen, framesAtError);
}

TEST_F(MainWindow, OneQueryAtATimeAndClosingAbortsTheRunningOne)
{
    const auto window = open();
    window->show();
    const auto framesBefore = sim.frames().size();
    sim.faults().delayMs = 3000; // the logger keeps the refresh waiting
    qsizetype framesAtTick = -1;
    qsizetype framesAfterTick = -1;
    // Runs in the event loop that the refresh keeps turning while it waits for the reply. The tick
    // comes before close(), since closing ends the query that the tick has to find running.
    QTimer::singleShot(100, window.get(), [&] {
        framesAtTick = sim.frames().size();
        window->TTrefresch_Timer(); // skipped: a query is running
        framesAfterTick = sim.frames().size();
        window->close();
    });
    window->CmdRefresh_Click();
    EXPECT_EQ(framesAtTick, framesBefore + 1); // the bus-1 request
    EXPECT_EQ(framesAfterTick, framesAtTick);
    EXPECT_EQ(sim.frames().size(), framesBefore + 1); // aborted before bus 2 was asked
    EXPECT_FALSE(window->loggerLink().isBusy());
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_FALSE(window->refreshTimer().isActive());
}

// A unit address beyond the count tables (possible only in a hand-edited UnitConfig.ini)
// ends SetCounts there: the units before it are shown, the rest, the zone totals and the
// update stamp keep what they showed.
TEST_F(MainWindow, SetCountsStopsAtAUnitAddressBeyondTheTables)
{
    const auto window = open();
    auto *stamp = window->findChild<QLabel *>(QStringLiteral("lblUpdate"));
    ASSERT_NE(stamp, nullptr);
    // The stamp shows no seconds, so an update within the same minute would look unchanged; a text
    // of its own makes any rewriting visible.
    stamp->setText(QStringLiteral("Last update: before"));
    // Unit 2 stands between the two changed counts: unit 1 is already showing its new 70 when the
    // loop stops, and unit 3 never gets its 20.
    model.Units[2].Address = 65;
    model.CountsHW1[1].Counter1 = 70; // Entrance, channel A
    model.CountsHW2[1].Counter3 = 20; // Gate, channel A
    window->SetCounts();
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Subscript out of range") });
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("70")); // before the failure
    EXPECT_EQ(window->sensorMarker(3)->Value1(), QStringLiteral("12")); // after it
    // The zone still shows 21 although Entrance has new counts, so no total is worked out from a
    // half-finished pass.
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("21"));
    EXPECT_EQ(window->zoneDisplayValue(2), QStringLiteral("12"));
    EXPECT_EQ(window->updateText(), QStringLiteral("Last update: before"));
}

TEST_F(MainWindow, HoverShowsTheUnitAndArmsOnlyWhileDraggingIsOn)
{
    const auto window = open();
    const UnitRecord &u = model.Units[1];
    // The two handlers belong to the marker's two channels: this one reports the 37 of channel B,
    // Sensor_MouseMove1 the 57 of channel A.
    window->Sensor_MouseMove2(1);
    EXPECT_TRUE(window->infoVisible());
    EXPECT_EQ(window->infoText(),
        QStringLiteral("Location: Entrance  Counts: 37  [HW:1| ADD:1]  [TX:%1| RX:%2]")
            .arg(u.TX)
            .arg(u.RX));
    EXPECT_FALSE(window->sensorMarker(1)->dragArmed());

    window->mnuDragDrop_Click();
    EXPECT_TRUE(window->mnuDragDrop()->isChecked());
    window->Sensor_MouseMove1(1);
    // The two blanks after the number are part of the check; without them 570 would match as well.
    EXPECT_TRUE(window->infoText().contains(QStringLiteral("Counts: 57  ")));
    EXPECT_TRUE(window->sensorMarker(1)->dragArmed());
    EXPECT_EQ(window->dragIndex(), 1);

    window->Sitemap_MouseMove();
    EXPECT_FALSE(window->infoVisible());
    EXPECT_FALSE(window->sensorMarker(1)->dragArmed());
    EXPECT_EQ(window->dragIndex(), 0);

    // Leaves marker 3 armed without moving on to the picture, so it must be the menu entry that
    // disarms it.
    window->Sensor_MouseMove1(3);
    window->mnuDragDrop_Click(); // off: every marker disarmed
    EXPECT_FALSE(window->sensorMarker(3)->dragArmed());
}

TEST_F(MainWindow, DropMovesTheGrabbedPointUnderThePointer)
{
    const auto window = open();
    window->Sensor_DragOver(2, 100, 50);
    // The first drag-over fixes both the marker and the grabbed point until the drop. If this call
    // counted, unit 1 would move instead of unit 2.
    window->Sensor_DragOver(1, 5, 5); // later drag-overs change nothing
    window->Sitemap_DragDrop(1000, 600);
    // Across: 1000 - (100 - 90) = 990. Down: 600 - (50 - 175) = 725. In whole pixels that puts the
    // marker at 66 and 48.
    EXPECT_EQ(model.Units[2].Ypos, 990);
    EXPECT_EQ(model.Units[2].Xpos, 725);
    EXPECT_EQ(window->sensorMarker(2)->pos(), QPoint(66, 48));
    EXPECT_EQ(model.Units[1].Xpos, 1500);
    EXPECT_TRUE(window->mnuSaveConfiguration()->isEnabled());
    EXPECT_FALSE(window->grabTaken());

    // A drop beyond what a position holds is refused.
    window->Sensor_DragOver(2, 0, 0);
    // The position would be 40000 + 90 = 40090. The drop is refused as a whole, so the earlier 990
    // stays and is not cut to some limit.
    window->Sitemap_DragDrop(40000, 600);
    EXPECT_EQ(model.Units[2].Ypos, 990);
}

TEST_F(MainWindow, PictureTakesOnlyMarkerDrops)
{
    const auto window = open();
    window->show();
    auto *picture = window->findChild<SitemapView *>(QStringLiteral("Sitemap"));
    ASSERT_NE(picture, nullptr);
    // Grabs marker 1 at 30 and 15 twips. The drop event itself brings only the pointer's place in
    // pixels, so the grabbed point has to be known before it arrives.
    window->Sensor_DragOver(1, 30, 15);

    QMimeData foreign;
    foreign.setText(QStringLiteral("file:///tmp/x"));
    QDragEnterEvent enterForeign(
        QPoint(10, 10), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &enterForeign);
    // Other programs can drag things over the window too. Without the marker's own MIME type the
    // picture does not accept the drag, even though a marker has been grabbed.
    EXPECT_FALSE(enterForeign.isAccepted());

    QMimeData marker;
    marker.setData(SitemapView::kMarkerMimeType, "1");
    QDragEnterEvent enter(QPoint(20, 40), Qt::MoveAction, &marker, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &enter); // the drop goes where the drag was taken
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 40), Qt::MoveAction, &marker, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &drop);
    EXPECT_EQ(model.Units[1].Ypos, 300 - (30 - 90)); // picture x 20 px = 300 twips
    EXPECT_EQ(model.Units[1].Xpos, 600 - (15 - 175)); // picture y 40 px = 600 twips
}

TEST_F(MainWindow, CloseRequestSavesDraggedPositionsButCloseDoesNot)
{
    {
        const auto window = open();
        window->Sensor_DragOver(1, 100, 50);
        window->Sitemap_DragDrop(1000, 600);
        window->CmdClose_Click();
        EXPECT_EQ(window->ends, 1);
        EXPECT_FALSE(window->refreshTimer().isActive());
    }
    // The window is gone and the file still holds 1500, so leaving by "Close" discards the dragged
    // position.
    EXPECT_EQ(readBack(QStringLiteral("North")).Units[1].Xpos, 1500);

    // The model still holds the dragged 725 from the first half. Without the reset, the second
    // window would not start from a clean state.
    model = Model();
    {
        const auto window = open();
        window->show();
        window->Sensor_DragOver(1, 100, 50);
        window->Sitemap_DragDrop(1000, 600);
        window->close();
        // Closing by the close box after start-up leaves the ending to Qt; endProgram() is needed
        // for it only while the start-up query runs.
        EXPECT_EQ(window->ends, 0);
    }
    const Model saved = readBack(QStringLiteral("North"));
    EXPECT_EQ(saved.Units[1].Xpos, 725);
    EXPECT_EQ(saved.Units[1].Ypos, 990);
}

TEST_F(MainWindow, CloseRequestWithoutDraggingWritesNothing)
{
    const auto window = open();
    const QString path = folder + QStringLiteral("/North/UnitConfig.ini");
    // With the file removed, any write at closing shows up as a new file, whatever it contains.
    QFile::remove(path);
    window->show();
    window->close();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MainWindow, SaveConfigurationWritesAndDisablesItself)
{
    const auto window = open();
    window->Sensor_DragOver(3, 0, 0);
    window->Sitemap_DragDrop(1500, 1500);
    window->mnuSaveConfiguration_Click();
    EXPECT_FALSE(window->mnuSaveConfiguration()->isEnabled());
    // 1500 - (0 - 90) = 1590, read from the disk.
    EXPECT_EQ(readBack(QStringLiteral("North")).Units[3].Ypos, 1590);
}

TEST_F(MainWindow, ImportSiteplanReloadsTheLocationThatWasCurrent)
{
    const auto window = open(); // North, the first of two
    // The same dialog serves this entry and "New location..."; NewLocationMode tells it which of
    // the two was chosen, so it must be false here.
    dialogs.newLocation = [&] { EXPECT_FALSE(model.NewLocationMode); };
    window->mnuSiteplanJPG_Click();
    EXPECT_EQ(dialogs.opened, QStringList { QStringLiteral("new location") });
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("North"));
    EXPECT_EQ(window->nameText(), QStringLiteral("North site"));
    EXPECT_TRUE(window->locationMenuEntry(0)->isChecked());
    EXPECT_FALSE(window->locationMenuEntry(1)->isChecked());
}

TEST_F(MainWindow, NewLocationSelectsTheAddedEntry)
{
    const auto window = open();
    dialogs.newLocation = [&] {
        EXPECT_TRUE(model.NewLocationMode);
        writeFile(QStringLiteral("locations.ini"),
            "[VXQsiteplan locationconfiguration]\r\n\r\nNorth\r\nSouth\r\nWest\r\n");
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("West")));
        // Does what the window relies on the dialog for: the list, the folder and LocationCount.
        // Three names go with a LocationCount of 2, and the window then selects menu entry 2,
        // counted from 0.
        model.LocationCount = 2;
    };
    window->mnuNewLocation_Click();
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("West"));
    EXPECT_TRUE(window->locationMenuEntry(2)->isChecked());
}

// The Highway import changes units in place: a reused marker takes the size of its
// unit's new type, both ways.
TEST_F(MainWindow, HighwayImportSizesEveryMarkerForItsUnitsType)
{
    const auto window = open();
    ASSERT_EQ(window->sensorMarker(1)->size(), QSize(30, 32));
    ASSERT_EQ(window->sensorMarker(2)->height(), 16);
    dialogs.import = [&] {
        // Type 0 gives a marker two fields and 32 pixels of height; types 1 and 2 give it one
        // field and 16. The three changes cover shrinking, growing, and moving between the two
        // one-field types.
        model.Units[1].SensorType = 1; // bi-directional -> omni-directional
        model.Units[2].SensorType = 0; // omni-directional div 2 -> bi-directional
        model.Units[3].SensorType = 2; // omni-directional -> omni-directional div 2
    };
    window->mnuImportHW_Click();
    EXPECT_EQ(dialogs.opened, QStringList { QStringLiteral("import") });
    EXPECT_EQ(window->sensorMarker(1)->height(), 16);
    EXPECT_EQ(window->sensorMarker(2)->size(), QSize(30, 32)); // both channels, as at start
    EXPECT_EQ(window->sensorMarker(3)->height(), 16);
}

TEST_F(MainWindow, UnitListReloadsUnitsAndCountsAndGuardsTheTick)
{
    const auto window = open();
    dialogs.unitList = [&] {
        EXPECT_TRUE(model.DialogOpen);
        const auto framesBefore = sim.frames().size();
        window->TTrefresch_Timer(); // a tick while the dialog is open asks nothing
        EXPECT_EQ(sim.frames().size(), framesBefore);
        Model m = readBack(QStringLiteral("North"));
        m.LocationName = QStringLiteral("North renamed");
        // The new unit goes to the files and not to the shared model, so marker 4 can appear only
        // if the window reads the location again when the dialog closes. It uses Exit's address
        // with the channels swapped: B takes counter 1, which stands at 5 and is not halved for
        // type 0.
        m.Units[4] = unit(4, "Side door", 1, 2, 0, 2, 1, 2000, 2000);
        m.UnitCount = 4;
        writeLocation(QStringLiteral("North"), m);
    };
    window->mnuUnitConfiguration_Click();
    EXPECT_FALSE(model.DialogOpen);
    EXPECT_EQ(window->nameText(), QStringLiteral("North renamed"));
    ASSERT_NE(window->sensorMarker(4), nullptr);
    EXPECT_EQ(window->sensorMarker(4)->Value2(), QStringLiteral("5")); // counter 1 of address 1
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57"));
}

TEST_F(MainWindow, ZoneDialogIsSavedReadAndShown)
{
    const auto window = open();
    dialogs.zoneConfig = [&] {
        EXPECT_TRUE(model.DialogOpen);
        // Here the step edits the shared model, unlike the unit list: the window has to save the
        // zones before it reads them back, or the new name and the third zone would be lost.
        model.Zones[1].Name = QStringLiteral("Everyone");
        addZone(model, "Exit only", "0", { { 2, "A" } });
    };
    window->mnuZoneConfiguration_Click();
    EXPECT_FALSE(model.DialogOpen);
    EXPECT_EQ(window->zoneCaption(1)->text(), QStringLiteral("Everyone"));
    EXPECT_EQ(window->zoneCaption(3)->text(), QStringLiteral("Exit only"));
    EXPECT_EQ(window->zoneDisplayValue(1), QStringLiteral("21"));
    EXPECT_EQ(window->zoneDisplayValue(3), QStringLiteral("1")); // 2 / 2
    EXPECT_TRUE(QFile(folder + QStringLiteral("/North/Zone.ini")).exists());
}

TEST_F(MainWindow, WithoutDialogsTheirEntriesAreDisabled)
{
    // Form_Load() is not called: whether the entry is enabled follows from the constructor and
    // setDialogFactory() alone, and takes effect at once.
    FrmSiteplan window(model, folder, nullptr, &messages);
    const auto *entry = window.findChild<QAction *>(QStringLiteral("mnuUnitConfiguration"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());
    window.setDialogFactory(&dialogs);
    EXPECT_TRUE(entry->isEnabled());
}

} // namespace

namespace {

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    // A widget without an interface gives a readable text, so the comparison fails with a message
    // instead of crashing on a null pointer.
    return a ? a->text(text) : QStringLiteral("<no interface>");
}

TEST_F(MainWindow, MarkersAndZoneDisplaysTellAssistiveToolsWhatTheyShow)
{
    const auto window = open();
    struct Marker
    {
        int index;
        const char *name, *value, *state;
    };
    // ASSERT_NE inside leaves this lambda alone, so the checks after the call still run.
    auto expectMarkers = [&](std::initializer_list<Marker> markers) {
        for (const Marker &m : markers) {
            SCOPED_TRACE(m.name);
            Sensor *marker = window->sensorMarker(m.index);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(accessibleText(marker, QAccessible::Name), QString::fromLatin1(m.name));
            EXPECT_EQ(accessibleText(marker, QAccessible::Value), QString::fromLatin1(m.value));
            EXPECT_EQ(
                accessibleText(marker, QAccessible::Description), QString::fromLatin1(m.state));
        }
    };
    auto expectZones = [&](const char *inside, const char *gate) {
        EXPECT_EQ(accessibleText(window->zoneDisplay(1), QAccessible::Name), u"Inside");
        EXPECT_EQ(accessibleText(window->zoneDisplay(1), QAccessible::Value),
            window->zoneDisplayValue(1));
        EXPECT_EQ(window->zoneDisplayValue(1), QString::fromLatin1(inside));
        EXPECT_EQ(accessibleText(window->zoneDisplay(2), QAccessible::Name), u"Gate");
        EXPECT_EQ(accessibleText(window->zoneDisplay(2), QAccessible::Value),
            window->zoneDisplayValue(2));
        EXPECT_EQ(window->zoneDisplayValue(2), QString::fromLatin1(gate));
    };

    // After the first query: Exit and Gate are one-channel markers.
    expectMarkers({ { 1, "Entrance", "A 57, B 37", "counting" }, { 2, "Exit", "A 2", "counting" },
        { 3, "Gate", "A 12", "counting" } });
    expectZones("21", "12");

    // A refresh with new counts: the texts follow at once.
    setCounters(1, 0, { 70, 0, 0, 0 });
    window->CmdRefresh_Click();
    // One word describes the marker when both channels agree, and each channel is named when they
    // differ.
    expectMarkers({ { 1, "Entrance", "A 70, B 0", "A counting, B idle" } });
    expectZones("71", "12"); // 70 + 2 / 2 - 0

    // Last-minute counts of an interval without growth: both channels idle.
    window->TTrefresch_Timer();
    window->mnuLastMinute_Click();
    expectMarkers({ { 1, "Entrance", "A 0, B 0", "idle" } });

    // The firmware field is named by its caption.
    auto *firmware = window->findChild<QLineEdit *>(QStringLiteral("txtFirmware"));
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(accessibleText(firmware, QAccessible::Name), u"Firmware:");
}

} // namespace
