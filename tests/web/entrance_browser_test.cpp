// The door sign in a real browser: headless Chromium opens /entrance of a monitor that
// reads a logger simulator, and the page's text and main colour follow the zone from
// Welcome to Please wait and, with the logger stopped, to Please ask staff.
#include "app/web_link.h"
#include "config_store/config_store.h"
#include "limits/limits_file.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "support/location_folder.h"
#include "support/model_builders.h"
#include "support/no_store_view.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct BrowserRun
{
    // True when Chromium ended by itself without crashing; its exit code is not looked at. A run
    // stopped at the time limit gives false and an empty `out`.
    bool ran = false;
    QByteArray out;
};

// Chromium on `url`, with the event loop running so that the monitor in this process
// answers it. `extra` chooses what it gives: the DOM after the page's scripts ran, or
// a screenshot.
BrowserRun chromium(const QString &url, const QStringList &extra, const QString &profile)
{
    QProcess browser;
    browser.setProgram(QStringLiteral("chromium"));
    // The URL comes last, after the switches in `extra`. A user data directory of the test's own
    // keeps the run apart from the profile of whoever runs it. The virtual time budget lets the
    // page's timers and fetches proceed for up to 4000 ms of virtual time before the DOM or the
    // picture is taken.
    browser.setArguments(QStringList { QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + profile,
                             QStringLiteral("--virtual-time-budget=4000") }
        + extra + QStringList { url });
    QEventLoop loop;
    QObject::connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
    // A browser that cannot be started reports an error but never `finished`, so without this
    // connection the loop would run until the time limit. Both connections are made before
    // `start()` so that no signal is missed.
    QObject::connect(&browser, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The upper bound for one run is a minute. With `loop` as the receiver, the timer is dropped
    // if the loop is destroyed first.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    browser.start();
    loop.exec();
    // Still running here means the time limit ended the loop. The wait after `kill()` lets the
    // process end before its QProcess object is destroyed.
    if (browser.state() != QProcess::NotRunning) {
        browser.kill();
        browser.waitForFinished();
        return {};
    }
    return { browser.exitStatus() == QProcess::NormalExit, browser.readAllStandardOutput() };
}

// The text of the element with `id` in a DOM dump.
QString elementText(const QByteArray &dom, const char *id)
{
    // Skips the remaining attributes up to the closing bracket, then captures up to the next tag:
    // `id="word" class="x">Welcome<` gives `Welcome`. Text inside child elements is not collected,
    // and entities such as `&lt;` stay as the dump writes them. A missing element and an empty one
    // both give an empty string.
    const QRegularExpression element(
        QStringLiteral("id=\"%1\"[^>]*>([^<]*)<").arg(QLatin1String(id)));
    const QRegularExpressionMatch match = element.match(QString::fromUtf8(dom));
    return match.hasMatch() ? match.captured(1) : QString();
}

// The colour most pixels of the picture have.
QColor mainColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    // Every fourth pixel in each direction is enough for a dominant colour: a picture of 800 by
    // 600 needs 200 × 150 = 30000 lookups instead of 480000. The mask drops the alpha byte, so the
    // key is the RGB value alone.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            ++counts[image.pixel(x, y) & 0xffffff];
    }
    QRgb best = 0;
    // Starting below any real count lets the first colour win at once. A picture without pixels
    // leaves `best` at 0, which is black.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor(best);
}

// Each channel may differ by up to 8, so for an expected red of 0x13 (19) the values 11 to 27
// pass. An invalid colour reads as 0, 0, 0, which is not near any of the three sign colours tested
// here.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
        && std::abs(a.blue() - b.blue()) <= 8;
}

class EntranceInBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in `SetUp` keeps the test body from running, so the tests can rely on
        // all that is asserted here.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            << "scripts/setup.sh installs chromium";
        sim = std::make_unique<loggersim::LoggerSim>();
        sim->config().ratePerMinute = 0;
        // Listening has to come before the location is written, because the port the simulator got
        // goes into the location's files below.
        ASSERT_TRUE(sim->listen());
        ASSERT_TRUE(dir.isValid() && profile.isValid());
        const QString folder = dir.path();
        const QString location = folder + QStringLiteral("/North");
        ASSERT_TRUE(testfolder::writeLocationList(folder, { QStringLiteral("North") }));

        // This model only serves to write the location's files; the window gets the fixture's own
        // `model`.
        Model north;
        ResetUnits(north);
        north.LocationName = QStringLiteral("North site");
        north.IPaddress = QStringLiteral("127.0.0.1");
        north.PortNumber = QString::number(sim->port());
        north.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800);
        north.UnitCount = 1;
        // Quotes, spaces and angle brackets in the name make the tests exercise both the escaping
        // in the pages and the lookup of a zone by its encoded name.
        testfolder::addZone(north, 1, "Hall \"A\" <East>", 1);
        ASSERT_EQ(testfolder::writeLocation(folder, QStringLiteral("North"), north, { 600, 300 }),
            QStringList());
        limits::LocationLimits levels;
        // Warning from 25, full at 30 and no level for resuming. A count of 12 therefore leaves 30
        // - 12 = 18 places, and 31 is past full.
        levels.zones.insert(1, { 25, 30, std::nullopt });
        limits::writeLimits(location, levels, north);

        // Set before the window loads, since the first test expects the display to read 12 without
        // a refresh.
        sim->counters(1, 0).counter = { 12, 0, 0, 0 };
        // One second for each wait keeps the refresh short once the tests have taken the simulator
        // away.
        LoggerLimits waits;
        waits.connect = std::chrono::milliseconds(1000);
        waits.reply = std::chrono::milliseconds(1000);
        waits.firmware = std::chrono::milliseconds(1000);
        window = std::make_unique<FrmSiteplan>(model, folder, nullptr, &messages, waits);
        web::WebSettings settings;
        settings.enabled = true; // port 0: any free one
        webView = std::make_unique<WebLink>(*window, model, settings, folder);
        ASSERT_NE(webView->servedPort(), 0);
        // Comes last, when the folder, the limits, the simulator's count and the web link are all
        // in place.
        window->Form_Load();
    }

    // The strings are taken from the DOM dump and so are still escaped. The colour is invalid when
    // no screenshot could be read.
    struct Seen
    {
        QString word, detail, zone;
        QColor colour;
    };

    // SITEPLAN_SIGN_PICTURES=<folder> keeps each screenshot there as entrance-<name>.png
    // (the README's pictures).
    Seen open(const QString &zone, const QString &name)
    {
        // The port fills its marker first. The encoded zone holds sequences such as `%20`, which a
        // later `arg()` would take for place markers.
        const QString url = QStringLiteral("http://127.0.0.1:%1/entrance?zone=%2")
                                .arg(webView->servedPort())
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(zone)));
        // The page is loaded twice, once for its text and once for its picture, so nothing may
        // change in the monitor between the two runs.
        const BrowserRun dom = chromium(url, { QStringLiteral("--dump-dom") }, profile.path());
        EXPECT_TRUE(dom.ran);
        const QString shot = dir.filePath(QStringLiteral("sign.png"));
        // A test calls `open` several times with the same file name; without the removal, a failed
        // screenshot would go unnoticed and the previous picture would be judged.
        QFile::remove(shot);
        const BrowserRun picture = chromium(url,
            { QStringLiteral("--window-size=800,600"), QStringLiteral("--screenshot=") + shot },
            profile.path());
        EXPECT_TRUE(picture.ran);
        const QImage image(shot);
        // The checks in this method are EXPECT because ASSERT returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_FALSE(image.isNull()) << "no screenshot";
        const QString keep = qEnvironmentVariable("SITEPLAN_SIGN_PICTURES");
        if (!keep.isEmpty())
            image.save(QDir(keep).filePath(QStringLiteral("entrance-%1.png").arg(name)));
        return { elementText(dom.out, "word"), elementText(dom.out, "detail"),
            elementText(dom.out, "zone"), image.isNull() ? QColor() : mainColour(image) };
    }

    // Members are destroyed in reverse order: the web link goes before the window and the model it
    // was given, and the window before its model and messages. The temporary folders go last.
    QTemporaryDir dir, profile;
    std::unique_ptr<loggersim::LoggerSim> sim;
    Model model;
    RecordingMessages messages;
    std::unique_ptr<FrmSiteplan> window;
    std::unique_ptr<WebLink> webView;
};

TEST_F(EntranceInBrowser, FollowsTheZoneFromWelcomeToWaitToAskStaff)
{
    ASSERT_EQ(window->zoneDisplayValue(1), QStringLiteral("12"));
    const Seen welcome = open(QStringLiteral("1"), QStringLiteral("welcome"));
    EXPECT_EQ(welcome.word, QStringLiteral("Welcome"));
    EXPECT_EQ(welcome.detail, QStringLiteral("18 places left"));
    // The name is shown as text: its markup is escaped in the DOM, never made elements.
    EXPECT_EQ(welcome.zone, QStringLiteral("Hall \"A\" &lt;East&gt;"));
    EXPECT_TRUE(near(welcome.colour, QColor(0x13, 0x79, 0x2e)))
        << welcome.colour.name().toStdString();

    sim->counters(1, 0).counter = { 31, 0, 0, 0 };
    // The page shows what the window last read, so a new count in the simulator reaches the sign
    // only after a query.
    window->CmdRefresh_Click();
    ASSERT_EQ(window->zoneLimits().state(1), limits::ZoneState::Full);
    const Seen wait = open(QStringLiteral("Hall \"A\" <East>"), QStringLiteral("wait")); // by name
    EXPECT_EQ(wait.word, QStringLiteral("Please wait"));
    EXPECT_EQ(wait.detail, QStringLiteral("Full"));
    EXPECT_TRUE(near(wait.colour, QColor(0xc8, 0, 0))) << wait.colour.name().toStdString();

    sim.reset(); // the logger stops answering
    window->CmdRefresh_Click();
    // Confirms that the failed query has already changed the zone's state before the browser is
    // started.
    ASSERT_EQ(window->zoneLimits().state(1), limits::ZoneState::NoData);
    const Seen staff = open(QStringLiteral("1"), QStringLiteral("staff"));
    EXPECT_EQ(staff.word, QStringLiteral("Please ask staff"));
    EXPECT_TRUE(staff.detail.isEmpty()) << "no figure that could be old";
    EXPECT_TRUE(near(staff.colour, QColor(0x60, 0x60, 0x60))) << staff.colour.name().toStdString();
}

TEST_F(EntranceInBrowser, OverviewShowsTheZonesAndSaysWhenTheLoggerIsSilent)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(webView->servedPort());
    const BrowserRun first = chromium(url, { QStringLiteral("--dump-dom") }, profile.path());
    ASSERT_TRUE(first.ran);
    EXPECT_EQ(elementText(first.out, "location"), QStringLiteral("North site"));
    // Only the start is compared, as the time that follows differs from run to run.
    EXPECT_TRUE(elementText(first.out, "updated").startsWith(QStringLiteral("Last update: ")));
    // The fragment is spelled as the browser writes its DOM out: in text, angle brackets become
    // entities while quotes stay as they are.
    EXPECT_TRUE(first.out.contains(
        R"(<li class="zone zone-open"><span class="zone-name">Hall "A" &lt;East&gt;</span><span class="zone-total">12</span><span class="zone-state">Open</span></li>)"))
        << first.out.toStdString();
    // The empty value is how a DOM dump writes an attribute that is merely present.
    EXPECT_TRUE(first.out.contains(R"(<p id="warning" role="alert" hidden="")"))
        << "no warning while all is well";
    const QString keep = qEnvironmentVariable("SITEPLAN_SIGN_PICTURES");
    // Taken while the logger still answers, so the picture shows the normal view. It is made only
    // on request and its result is not checked.
    if (!keep.isEmpty())
        chromium(url,
            { QStringLiteral("--window-size=480,400"),
                QStringLiteral("--screenshot=")
                    + QDir(keep).filePath(QStringLiteral("overview.png")) },
            profile.path());

    sim.reset();
    window->CmdRefresh_Click();
    // The same address is loaded afresh after the failed query, so the warning comes from the
    // monitor's current state.
    const BrowserRun second = chromium(url, { QStringLiteral("--dump-dom") }, profile.path());
    EXPECT_EQ(elementText(second.out, "warning"),
        QStringLiteral("The monitor does not reach the logger: the figures below may be old."));
    EXPECT_TRUE(second.out.contains(R"(<span class="zone-state">No data</span>)"))
        << second.out.toStdString();
}

TEST_F(EntranceInBrowser, StatusFollowsTheWindowAfterEachQuery)
{
    const QString url
        = QStringLiteral("http://127.0.0.1:%1/api/v1/status").arg(webView->servedPort());
    // Chromium wraps a JSON reply in a page of its own, so the test looks for fragments instead of
    // parsing the output as JSON.
    const BrowserRun first = chromium(url, { QStringLiteral("--dump-dom") }, profile.path());
    ASSERT_TRUE(first.ran);
    // A zone's total is a number, while a unit's channel `a` below is a string in quotes; the
    // fragments pin both forms.
    EXPECT_TRUE(first.out.contains(R"("total":12)")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(R"("loggerAnswered":true)"));
    EXPECT_TRUE(first.out.contains(R"("firmware":"1.08")"));
    EXPECT_TRUE(first.out.contains(R"("a":"12")")) << first.out.toStdString();

    sim.reset();
    window->CmdRefresh_Click();
    const BrowserRun second = chromium(url, { QStringLiteral("--dump-dom") }, profile.path());
    EXPECT_TRUE(second.out.contains(R"("loggerAnswered":false)")) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(R"("state":"No data")"));
}

} // namespace
