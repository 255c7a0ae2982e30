// What the real program loads to show its window: no image format plugin for a colour
// site plan, its own pictures or its menu bar.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "monitor_run.h"
#include "support/installed_run.h"
#include "support/test_support.h"

namespace {

using apptest::mappedFiles;
using apptest::Monitor;

TEST(ImagePlugins, NoneIsLoadedToShowTheWindowWithAColourPlan)
{
    const apptest::SmokeFolder site;
    ASSERT_TRUE(site.ready);
    QImage plan(320, 200, QImage::Format_RGB32);
    plan.fill(QColor(200, 220, 240));
    ASSERT_TRUE(plan.save(site.folder + QStringLiteral("/Smoke/siteplan.jpg"), "JPG"));

    Monitor monitor(QStringLiteral(SITEPLAN_PROGRAM), { QStringLiteral("--folder"), site.folder });
    ASSERT_FALSE(monitor.waitForLine(QStringLiteral("operator: main window")).isEmpty())
        << monitor.lines.join(QLatin1Char('\n')).toStdString();
    const QString maps = mappedFiles(monitor.process.processId());
    ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets.so"))) << "maps not read";
    const QStringList plugins = maps.split(QLatin1Char('\n')).filter(QStringLiteral("/imageformats/"));
    EXPECT_EQ(plugins, QStringList());
    // The plan was read: a missing or unreadable one brings a message box.
    EXPECT_EQ(monitor.linesStartingWith(QStringLiteral("operator: message box")), QStringList());
}

} // namespace
