/*
 * Runs the history window against a temporary PostgreSQL cluster to check that it can show another
 * site's readings beside this computer's own. SetUp makes both sides: a copy of the fixture's
 * history in a North folder, and a Hall history that a Forwarder sends to the central database as
 * Store 2. A test that wants a centre writes siteplan-history.ini before it opens the window;
 * without that file there is no choice of sites. The search for sites goes on after the window has
 * opened, so tests wait for listingSites() to turn false before they judge the final list.
 */
#include "central/central_schema.h"
#include "central/connection.h"
#include "central/forwarder.h"
#include "support/history_builders.h"
#include "support/postgres_cluster.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {

using windowtest::HistoryWindowTest;
using windowtest::kDay;

// The fixture's location in a program folder of its own ("North" of Store 1), and the
// centre holding Store 2's "Hall", whose gate counted 40 in and 10 out by 09:00.
class CentralSiteChoice : public HistoryWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because its folder holds the history.sqlite that is copied
        // into North below.
        HistoryWindowTest::SetUp();
        ASSERT_TRUE(cluster.ok()) << cluster.error().toStdString();
        cluster.useInThisProcess();
        // The cluster is shared between tests, so what an earlier one forwarded has to go before
        // the schema is set up again.
        ASSERT_TRUE(cluster.resetDatabase()) << cluster.error().toStdString();
        central::Connection admin(QStringLiteral("service=") + pgtest::kAdminService);
        ASSERT_TRUE(admin.open()) << admin.errorText().toStdString();
        ASSERT_TRUE(central::setUp(admin.database(), central::kDefaultMonitorRole, kDay).ok);

        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("North")));
        north = QDir(program.path()).filePath(QStringLiteral("North"));
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QStringLiteral("history.sqlite")),
            QDir(north).filePath(QStringLiteral("history.sqlite"))));

        ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("Hall")));
        const QString hall = QDir(other.path()).filePath(QStringLiteral("Hall"));
        history::Writer writer({}, history::Settings());
        writer.write(hall, testhistory::gateReading(QDateTime(kDay, QTime(9, 0)), 40, 10));
        // The writer is closed before the forwarder reads the same folder.
        writer.close();
        central::Settings store2;
        store2.configured = true;
        store2.site = QStringLiteral("Store 2");
        store2.service = pgtest::kSiteBService;
        central::Forwarder forwarder(store2);
        // Anything but CaughtUp stops the test here, since the list of sites and the Hall figures
        // depend on this reading having arrived.
        ASSERT_EQ(forwarder.forwardAll(hall), central::Forwarder::Result::CaughtUp)
            << forwarder.errorText().toStdString();
    }

    // Points the window at a centre. `section` is the one line that says how to reach the server,
    // either Service= or Connection=, while the site name is fixed to the Store 1 that the list
    // later shows as this computer. The file is complete once `ini` goes out of scope, so call
    // this before openNorth().
    void writeCentral(const QByteArray &section)
    {
        QFile ini(QDir(program.path()).filePath(QStringLiteral("siteplan-history.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Central]\nSite=Store 1\n" + section + "\n");
    }

    // Opens North on kDay by the hour, so that a 09:00 reading lands in the row labelled 09:00. It
    // returns without waiting for the search for other sites, which lets a test look at the window
    // while that search still runs.
    std::unique_ptr<HistoryWindow> openNorth()
    {
        auto window = std::make_unique<HistoryWindow>(messages);
        window->showLocation(north, QStringLiteral("North"));
        child<QDateEdit>(*window, "dtpDay")->setDate(kDay);
        child<QComboBox>(*window, "CboInterval")->setCurrentText(QStringLiteral("1 hour"));
        return window;
    }

    static QStringList sites(const HistoryWindow &window)
    {
        const QComboBox *choice = child<QComboBox>(window, "CboSite");
        QStringList items;
        for (int i = 0; i < choice->count(); ++i)
            items << choice->itemText(i);
        return items;
    }

    pgtest::Cluster &cluster = pgtest::sharedCluster();
    // Parent folder of North; the ini file is written here, beside the location's folder and not
    // inside it.
    QTemporaryDir program;
    QTemporaryDir other;
    QString north;
};

TEST_F(CentralSiteChoice, NoChoiceWithoutACentralDatabase)
{
    const auto window = openNorth();
    EXPECT_FALSE(child<QComboBox>(*window, "CboSite")->isVisibleTo(window.get()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: North"));
    // Column 0 is the time and column 1 the first series. Using value() instead of at() makes a
    // missing row fail the comparison rather than abort the program.
    EXPECT_EQ(filledRows(*window).value(0).value(1), QStringLiteral("22"))
        << filledRows(*window).value(0).join(u',').toStdString();
}

TEST_F(CentralSiteChoice, ShowsAnotherSitesDayReadOnlyAndComesBack)
{
    writeCentral("Service=" + pgtest::kSiteAService.toUtf8());
    const auto window = openNorth();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window->listingSites(); }, 30000));
    QComboBox *choice = child<QComboBox>(*window, "CboSite");
    ASSERT_TRUE(choice->isVisibleTo(window.get()));
    EXPECT_EQ(sites(*window),
        (QStringList {
            QStringLiteral("Store 1 (this computer)"), QStringLiteral("Store 2 / Hall") }));
    // This site's own history is the default.
    EXPECT_EQ(choice->currentIndex(), 0);
    // Kept to compare with after the trip to Store 2 and back.
    const QList<QStringList> own = filledRows(*window);
    ASSERT_EQ(own.value(0).value(0).left(5), QStringLiteral("09:00"));
    EXPECT_EQ(own.value(0).value(1), QStringLiteral("22")) << own.value(0).join(u',').toStdString();

    // Keyboard: the choice is the first stop, and Down takes the next entry.
    window->show();
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentIndex(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: Store 2 / Hall"));
    EXPECT_EQ(window->message(), QString());
    const QList<QStringList> hall = filledRows(*window);
    ASSERT_EQ(hall.size(), 1) << hall.value(0).join(u',').toStdString();
    EXPECT_EQ(cells(*window).value(0).value(1), QStringLiteral("Inside"));
    EXPECT_EQ(hall.at(0).value(0).left(5), QStringLiteral("09:00"));
    // 40 in less 10 out leaves 30 inside.
    EXPECT_EQ(hall.at(0).value(1), QStringLiteral("30"));
    // Export is off while the other site is shown and has to come back on with this site's own
    // history, as checked further down.
    EXPECT_FALSE(child<QPushButton>(*window, "CmdExport")->isEnabled());
    // A reading of this computer's location does not take the other site's place.
    window->readingWritten(north);
    EXPECT_EQ(filledRows(*window), hall);

    QTest::keyClick(choice, Qt::Key_Up);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: North"));
    EXPECT_EQ(filledRows(*window), own);
    EXPECT_TRUE(child<QPushButton>(*window, "CmdExport")->isEnabled());

    // Assistive tools name it by its caption (on X11 a combo box's own name is its entry).
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel *label) {
        return label->text() == QStringLiteral("Site:") && label->buddy() == choice;
    }));
    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(choice);
    ASSERT_NE(described, nullptr);
    EXPECT_TRUE(described->text(QAccessible::Description).contains(QStringLiteral("read-only")));
}

TEST_F(CentralSiteChoice, AnUnreachableCentreLeavesThisSitesHistory)
{
    // Listening and closing again yields a port number on which nothing listens, so the connection
    // is refused at once instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    writeCentral("Connection=host=127.0.0.1 port=" + port + " dbname=siteplan");
    const auto window = openNorth();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window->listingSites(); }, 30000));
    EXPECT_EQ(sites(*window), QStringList { QStringLiteral("Store 1 (this computer)") });
    // The failure is told in the tool tip of the choice, and the own site stays in the list as its
    // single entry.
    EXPECT_EQ(child<QComboBox>(*window, "CboSite")->toolTip(),
        QStringLiteral("Central history: server unreachable"));
    EXPECT_EQ(filledRows(*window).value(0).value(1), QStringLiteral("22"));
}

// The other sites are looked for beside the window: a centre that takes the connection
// and never answers leaves the window showing this site's own day, and its answer (here
// the connection dropped) comes in when it comes.
TEST_F(CentralSiteChoice, ASilentCentreHoldsUpNeitherTheWindowNorThisSitesHistory)
{
    QTcpServer silent; // the system accepts for it; nothing ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    writeCentral("Connection=host=127.0.0.1 port=" + QByteArray::number(silent.serverPort())
        + " dbname=siteplan connect_timeout=0"); // 0: libpq waits as long as it takes
    const auto window = openNorth();
    const QComboBox *choice = child<QComboBox>(*window, "CboSite");
    // These checks come straight after opening, without a wait: the search is still pending and
    // the own figures are already there.
    EXPECT_TRUE(window->listingSites());
    EXPECT_EQ(sites(*window), QStringList { QStringLiteral("Store 1 (this computer)") });
    EXPECT_EQ(choice->toolTip(), QStringLiteral("Central history: looking for the other sites"));
    EXPECT_EQ(filledRows(*window).value(0).value(1), QStringLiteral("22"));

    // With no connect timeout set, dropping the connection is what ends the search; the wait below
    // would otherwise run out.
    silent.close(); // the waiting connection is reset
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window->listingSites(); }, 30000));
    EXPECT_EQ(sites(*window), QStringList { QStringLiteral("Store 1 (this computer)") });
    // The reason given after the prefix is left open; it just has to differ from the text shown
    // during the search.
    EXPECT_TRUE(choice->toolTip().startsWith(QStringLiteral("Central history: ")));
    EXPECT_NE(choice->toolTip(), QStringLiteral("Central history: looking for the other sites"));
}

} // namespace
