// The web view's module seen from the window: this test program links no web view, so the
// module it would load beside itself is missing, as in a program folder that lost it.
#include "app/web_link.h"
#include "config_store/model.h"
#include "controls/sensor.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "support/location_folder.h"
#include "support/model_builders.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a folder with one location, whose single unit is read from a simulated logger.
// The window is made but not loaded, so a test can create its WebLink first and call Form_Load
// afterwards.
class WebLinkModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The exact counts expected below need counters that change only when a test sets them.
        sim.config().ratePerMinute = 0;
        // Listening comes first, because the location written below stores the simulator's port.
        ASSERT_TRUE(sim.listen());
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testfolder::writeLocationList(dir.path(), { QStringLiteral("North") }));
        Model north = testfolder::locationOn(QStringLiteral("North site"), sim.port());
        north.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2, 1500, 800);
        north.UnitCount = 1;
        ASSERT_EQ(
            testfolder::writeLocation(dir.path(), QStringLiteral("North"), north, { 400, 300 }),
            QStringList());
        sim.counters(1, 0).counter = { 57, 41, 0, 0 };
        const LoggerLimits limits = testfolder::shortLimits();
        window = std::make_unique<FrmSiteplan>(model, dir.path(), nullptr, &messages, limits);
    }

    QTemporaryDir dir;
    loggersim::LoggerSim sim;
    Model model;
    RecordingMessages messages;
    // Declared last so that it is destroyed first, while the model, messages and simulator it
    // works with still exist.
    std::unique_ptr<FrmSiteplan> window;
};

TEST_F(WebLinkModule, MissingItIsOneStatusLineAndCountingGoesOn)
{
    web::WebSettings settings;
    settings.enabled = true;
    const WebLink web(*window, model, settings, dir.path());
    EXPECT_EQ(web.view(), nullptr);
    // The module is looked for beside the test program, not in the location folder that was passed
    // in.
    EXPECT_EQ(window->webStatusText(),
        QStringLiteral("Web view not started: %1/siteplan-web-view.so: "
                       "The shared library was not found.")
            .arg(QCoreApplication::applicationDirPath()));
    // Loading after the failed start shows that counting does not depend on the web view: the
    // marker takes 57 from the first read and 60 after the refresh. The empty message list at the
    // end proves that the failure was told in the status line alone, with no box to answer.
    window->Form_Load();
    ASSERT_NE(window->sensorMarker(1), nullptr);
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("57"));
    sim.counters(1, 0).counter = { 60, 41, 0, 0 };
    window->CmdRefresh_Click();
    EXPECT_EQ(window->sensorMarker(1)->Value1(), QStringLiteral("60"));
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(QLatin1Char('\n')).toStdString();
}

// Off, the module is not even looked for: no status line, whatever the folder holds.
TEST_F(WebLinkModule, OffLooksForNoModule)
{
    const WebLink web(*window, model, webSettingsOf(dir.path(), std::nullopt), dir.path());
    EXPECT_EQ(web.view(), nullptr);
    EXPECT_EQ(web.servedPort(), 0);
    // view() is null for a missing module too, so the empty status text is what tells switched off
    // from failed.
    EXPECT_TRUE(window->webStatusText().isEmpty()) << window->webStatusText().toStdString();
}

} // namespace
