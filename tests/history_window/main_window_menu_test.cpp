// The main window's "History" menu opens one History window, which follows the
// location the main window shows and goes when the main window closes.
#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "dialogs/dialog_factory.h"
#include "main_window/frm_siteplan.h"
#include "support/quiet_views.h"
#include "support/recording_messages.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTcpServer>
#include <QtPlugin>

// The History window linked in, as the program loads it from its module.
Q_IMPORT_PLUGIN(HistoryWindowPlugin)

namespace {

using namespace windowtest;

// Two locations, "North" (whose folder holds the history of the fixture) and "South"
// (none yet), on a logger that cannot be reached.
class HistoryMenu : public HistoryWindowTest
{
protected:
    // Builds a program folder with two locations inside the fixture's temporary folder. The order
    // matters: the base class writes and closes the history first, and writeLocation() creates
    // North's folder before the history files are renamed into it.
    void SetUp() override
    {
        HistoryWindowTest::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so it has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        program = QDir(folder).filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program));
        QFile list(program + QStringLiteral("/locations.ini"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // The order of the names gives the menu index the tests use: 0 is North, 1 is South.
        list.write("[VXQsiteplan locationconfiguration]\r\n\r\nNorth\r\nSouth\r\n");
        list.close();
        QImage(320, 200, QImage::Format_RGB32).save(program + QStringLiteral("/Siteplantmp.jpg"));
        writeLocation(QStringLiteral("North"), QStringLiteral("North site"));
        writeLocation(QStringLiteral("South"), QStringLiteral("South site"));
        // The history written by the fixture belongs to North.
        for (const QString &file :
            QDir(folder).entryList({ QStringLiteral("history.sqlite*") }, QDir::Files))
            ASSERT_TRUE(QFile::rename(
                QDir(folder).filePath(file), program + QStringLiteral("/North/") + file));
    }

    // The folder name and the LocationName differ on purpose ("North" and "North site"), so a
    // window title shows which of the two it was taken from.
    void writeLocation(const QString &name, const QString &locationName)
    {
        ASSERT_TRUE(QDir(program).mkpath(name));
        Model m;
        ResetUnits(m);
        m.LocationName = locationName;
        m.IPaddress = QStringLiteral("127.0.0.1");
        m.PortNumber = QString::number(closedPort());
        // A recorder of its own, so that anything reported while saving fails here and does not
        // mix with the messages of the window under test.
        RecordingMessages quiet;
        NoStoreView view;
        ConfigStore store(m, quiet, view, program);
        store.SaveUnitConfig(program + QLatin1Char('/') + name + QLatin1Char('/'));
        store.SaveZoneConfig(program + QLatin1Char('/') + name + QLatin1Char('/'));
        ASSERT_TRUE(quiet.all.isEmpty()) << quiet.all.join(QLatin1Char('|')).toStdString();
    }

    // The window works with the fixture's model, dialogs and messages; being local to the test
    // body, it is destroyed before them.
    std::unique_ptr<FrmSiteplan> openMain()
    {
        LoggerLimits limits;
        limits.connect = std::chrono::milliseconds(500);
        limits.reply = std::chrono::milliseconds(500);
        limits.firmware = std::chrono::milliseconds(500);
        auto window = std::make_unique<FrmSiteplan>(model, program, &dialogs, &messages, limits);
        window->Form_Load();
        return window;
    }

    QString program;
    Model model;
    // Hides the base fixture's member of the same name, which open() there goes on using.
    RecordingMessages messages;
    NoDialogs dialogs;
};

TEST_F(HistoryMenu, ComesAfterTheThreeMenusWithShowHistoryFirst)
{
    const auto main = openMain();
    QStringList menus;
    for (const QAction *action : main->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus,
        (QStringList { QStringLiteral("General"), QStringLiteral("Configuration"),
            QStringLiteral("CountType"), QStringLiteral("History") }));
    // The two ASSERTs below guard the dereference and the call to first() on the list.
    const QMenu *history = main->menuBar()->actions().last()->menu();
    ASSERT_NE(history, nullptr);
    ASSERT_FALSE(history->actions().isEmpty());
    EXPECT_EQ(history->actions().first(), main->mnuShowHistory());
    EXPECT_EQ(main->mnuShowHistory()->text(), QStringLiteral("Show History..."));
    EXPECT_TRUE(main->mnuShowHistory()->isEnabled());
}

TEST_F(HistoryMenu, OpensOneWindowThatFollowsTheLocation)
{
    const auto main = openMain();
    // The window is created on the first trigger, not with the main window.
    EXPECT_EQ(main->historyWindow(), nullptr);
    main->mnuShowHistory()->trigger();
    HistoryWindow *window = qobject_cast<HistoryWindow *>(main->historyWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: North site"));
    // The fixture's readings lie on a fixed day, so that day has to be chosen before rows can be
    // counted.
    child<QDateEdit>(*window, "dtpDay")->setDate(kDay);
    // Five readings fill three rows: by quarter hour, 09:00:10, 09:01:10 and 09:14:50 share one,
    // while 09:15:30 and 10:30:00 have one each.
    EXPECT_EQ(filledRows(*window).size(), 3);

    main->mnuShowHistory()->trigger();
    EXPECT_EQ(main->historyWindow(), window) << "one window only";

    // Nothing triggers the menu again from here on: the open window has to follow the change of
    // location by itself.
    main->mnulocation1_Click(1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: South site"));
    EXPECT_EQ(
        window->message(), QStringLiteral("No history has been recorded for South site yet."));
    EXPECT_EQ(child<QDateEdit>(*window, "dtpDay")->date(), kDay) << "the day chosen stays";

    main->mnulocation1_Click(0);
    // Null and empty strings compare equal in Qt, so this only asks that no text is left over from
    // South.
    EXPECT_EQ(window->message(), QString());
    EXPECT_EQ(filledRows(*window).size(), 3);
}

TEST_F(HistoryMenu, RecorderReadingsReachTheWindowAndClosingTheMainWindowClosesIt)
{
    const auto main = openMain();
    main->mnuShowHistory()->trigger();
    HistoryWindow *window = qobject_cast<HistoryWindow *>(main->historyWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(filledRows(*window).isEmpty()) << "nothing recorded today yet";

    // A reading of today written as the recorder writes it, then its notice.
    site.counts(1, 40, 1);
    site.counts(2, 2, 0);
    // The fixture's writer was closed in SetUp(), so a second one adds to the history now in
    // North's folder.
    history::Writer today { ZoneTotal, history::Settings() };
    today.write(
        program + QStringLiteral("/North/"), site.reading(QDateTime::currentSecsSinceEpoch()));
    ASSERT_EQ(today.statusText(), QString());
    today.close();
    // Stands in for the recorder's own notice; the rows are checked right after, without an event
    // loop turn in between.
    Q_EMIT main->history().readingWritten(main->configStore().locationFolder());
    ASSERT_EQ(filledRows(*window).size(), 1);
    // mid(1) drops the time, which depends on the clock. Inside is 40 + 2 in minus 1 out = 41,
    // Entries is 40 + 2 = 42, and the last-minute zone has 0.
    EXPECT_EQ(filledRows(*window).first().mid(1),
        (QStringList { QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("0") }));

    // The pointer is used once more after this, so the History window must be hidden by the close
    // but not yet deleted.
    main->close();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
