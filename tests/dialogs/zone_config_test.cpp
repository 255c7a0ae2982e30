/*
 * Tests the zone dialog FrmZoneConfig, in which the channel rows of a grid are marked as off,
 * added or subtracted for the zone chosen in CboZone. Tests set up zones in the model, open the
 * dialog, which turns the zone's entries into marks, and then call the click handlers directly or
 * send real mouse and key events. CmdSave_Click turns the marks back into the entries of the
 * ZoneRecord in memory, while adding or deleting a zone rewrites Zone.ini at once. Entry lists
 * keep their count in element 0 and their entries from element 1 on.
 */
#include "dialog_fixture.h"
#include "dialogs/frm_zone_config.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace {

// With the two units of SetUp the grid has the heading as row 0, Gate's channels as rows 1 and 2
// and Hall's single channel as row 3. The row numbers in the tests and the three-character mark
// strings rest on this.
class ZoneDialog : public DialogTest
{
protected:
    // One Bi-directional unit (ID 3, "1-A"/"2-B") and one Omni-directional unit (ID 5, "3-A").
    void SetUp() override
    {
        DialogTest::SetUp();
        addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
        addUnit(5, QStringLiteral("Hall"), 1, 3, 4);
    }

    // The dialog reads the model when it is built, so zones and extra units have to be added
    // before this call.
    std::unique_ptr<FrmZoneConfig> open()
    {
        return std::make_unique<FrmZoneConfig>(model, messages, store);
    }

    // The marks of the channel rows: "O", "+" or "-" per row.
    static QString marks(const FrmZoneConfig &dialog)
    {
        // Row 0 holds the headings and is skipped. For the units of SetUp the result has three
        // characters; "O+O" means that only Gate's second channel is added.
        QString result;
        for (int row = 1; row < dialog.gridRows(); ++row) {
            // The marks of a row exclude each other, so exactly one of the columns 3 (off), 4 (+)
            // and 5 (-) may hold a "V". Counting them catches a click that sets a new mark without
            // clearing the old one.
            const int marked = int(dialog.gridText(row, 3) == u"V")
                + int(dialog.gridText(row, 4) == u"V") + int(dialog.gridText(row, 5) == u"V");
            EXPECT_EQ(marked, 1) << "row " << row;
            result += dialog.gridText(row, 4) == u"V" ? u'+'
                : dialog.gridText(row, 5) == u"V"     ? u'-'
                                                      : u'O';
        }
        return result;
    }

    QByteArray zoneFile() const { return fileBytes(depot(QStringLiteral("Zone.ini"))); }
};

TEST_F(ZoneDialog, GridListsEveryChannelOff)
{
    addUnit(0, QStringLiteral("Free"), 1, 9, 0); // a free row is listed too, channel text empty
    auto dialog = open();
    const QStringList expected[] = {
        { "ID", "Name", "Channel", "Off", "+", "-" },
        { "3", "Gate", "1A", "V", "", "" },
        { "", "", "2B", "V", "", "" },
        { "5", "Hall", "3A", "V", "", "" },
        { "0", "Free", "", "V", "", "" },
    };
    // The heading, two rows for Gate, one for Hall and one for the free unit. A Bi-directional
    // unit's second row leaves ID and name empty, and Hall's second channel number 4 does not
    // appear.
    ASSERT_EQ(dialog->gridRows(), 5);
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(dialog->gridText(row, column), expected[row][column]) << row << "," << column;

    const int widths[] = { 26, 133, 80, 60, 60, 60 };
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(dialog->LsvSensor->columnWidth(column), widths[column]);
        const QFont font = dialog->LsvSensor->horizontalHeaderItem(column)->font();
        // The three mark columns have bold headings, but only "+" and "-" use 10 points.
        EXPECT_EQ(font.bold(), column >= 3) << column;
        EXPECT_EQ(font.pointSize() == 10, column >= 4) << column;
    }
    EXPECT_FALSE(dialog->CmdSave->isEnabled());
    EXPECT_TRUE(dialog->OpTotal[0]->isChecked());
}

TEST_F(ZoneDialog, SaveStoresTheMarkedChannels)
{
    addZone(1, QStringLiteral("Inside"));
    auto dialog = open();
    dialog->LsvSensor_Click(2, 4); // Gate's channel B added
    dialog->LsvSensor_Click(3, 5); // Hall's channel subtracted
    dialog->OpTotal[1]->setChecked(true);
    EXPECT_TRUE(dialog->CmdSave->isEnabled());
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_FALSE(dialog->CmdSave->isEnabled());

    const ZoneRecord &zone = model.Zones[1];
    EXPECT_EQ(zone.CType, QStringLiteral("1"));
    // Element 0 is the number of entries, so the first unit and its channel are found in element
    // 1.
    EXPECT_EQ(zone.PlusUnit[0], 1);
    EXPECT_EQ(zone.PlusChannel[1], QStringLiteral("B"));
    EXPECT_EQ(zone.PlusUnit[1], 3);
    EXPECT_EQ(zone.MinusUnit[0], 1);
    // The one row of an Omni-directional unit is stored with the letter C, whereas Gate's second
    // row is stored as B.
    EXPECT_EQ(zone.MinusChannel[1], QStringLiteral("C"));
    EXPECT_EQ(zone.MinusUnit[1], 5);
    EXPECT_EQ(zoneFile(), QByteArray("<missing>")); // Save changes memory only
}

TEST_F(ZoneDialog, ZoneEntriesMarkTheirRows)
{
    struct Entry
    {
        const char *channel;
        std::int16_t unit;
    };
    struct Case
    {
        const char *what;
        std::vector<Entry> plus, minus;
        // The expected result of marks(), one character for each of the three channel rows.
        const char *marks;
    };
    const Case cases[] = {
        { "B of a Bi-directional unit is its second row", { { "B", 3 } }, {}, "O+O" },
        { "D of a Bi-directional unit too", {}, { { "D", 3 } }, "O-O" },
        { "A stays on the first row", { { "A", 3 } }, { { "C", 3 } }, "-OO" },
        { "an Omni-directional unit has one row whatever the letter", { { "D", 5 } }, {}, "OO+" },
        { "an unknown unit is not shown", { { "A", 9 } }, {}, "OOO" },
    };
    for (const Case &c : cases) {
        // Starts the zone table afresh, so that the dialog opens on this case's zone and not on
        // that of the case before.
        model.ZoneCount = 0;
        ZoneRecord &zone = addZone(1, QStringLiteral("Z"));
        for (const Entry &e : c.plus) {
            // Raises the count in element 0 and uses the new count as the index: the first entry
            // goes to element 1.
            const int k = ++zone.PlusUnit[0];
            zone.PlusChannel[k] = QString::fromLatin1(e.channel);
            zone.PlusUnit[k] = e.unit;
        }
        for (const Entry &e : c.minus) {
            const int k = ++zone.MinusUnit[0];
            zone.MinusChannel[k] = QString::fromLatin1(e.channel);
            zone.MinusUnit[k] = e.unit;
        }
        auto dialog = open();
        EXPECT_EQ(marks(*dialog), QString::fromLatin1(c.marks)) << c.what;
        // Showing stored entries is not a change, so Save stays off, even where an entry could not
        // be shown.
        EXPECT_FALSE(dialog->CmdSave->isEnabled()) << c.what;
    }
}

TEST_F(ZoneDialog, AnUnknownUnitIsDroppedAtTheNextSave)
{
    ZoneRecord &zone = addZone(1, QStringLiteral("Z"));
    // Two entries, for unit 9, which does not exist, and for unit 3. Saving rebuilds the list from
    // the grid, where unit 9 has no row, so the count drops to 1 and unit 3 moves up to element 1.
    zone.PlusUnit = { 2, 9, 3 };
    zone.PlusChannel[1] = QStringLiteral("A");
    zone.PlusChannel[2] = QStringLiteral("A");
    auto dialog = open();
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(model.Zones[1].PlusUnit[0], 1);
    EXPECT_EQ(model.Zones[1].PlusUnit[1], 3);
}

TEST_F(ZoneDialog, OnlyTheMarkColumnsOfChannelRowsReactToClicks)
{
    addZone(1, QStringLiteral("Z"));
    auto dialog = open();
    // The clicks hit the heading row, the three text columns of a channel row, and row 4, one past
    // the last channel row.
    for (const auto &[row, column] :
        std::vector<std::pair<int, int>> { { 0, 4 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 4, 4 } })
        dialog->LsvSensor_Click(row, column);
    EXPECT_EQ(marks(*dialog), QStringLiteral("OOO"));
    EXPECT_FALSE(dialog->CmdSave->isEnabled());

    // A real click on the "+" cell of the second row.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTableWidget *grid = dialog->LsvSensor;
    // The table's own headings are not part of its model, so model row 1 is grid row 2, Gate's
    // second channel.
    const QRect cell = grid->visualRect(grid->model()->index(1, 4));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(marks(*dialog), QStringLiteral("O+O"));
    EXPECT_TRUE(dialog->CmdSave->isEnabled());
    // The click left an unsaved change, so closing asks; the answer No lets the dialog go without
    // saving.
    messages.answers = { false };
    dialog->close();
}

TEST_F(ZoneDialog, ChoosingAZoneOfTheOtherCountTypeCountsAsAChange)
{
    addZone(1, QStringLiteral("Day"), QStringLiteral("0"));
    addZone(2, QStringLiteral("Minute"), QStringLiteral("1"));
    auto dialog = open();
    EXPECT_FALSE(dialog->CmdSave->isEnabled());
    // The second zone has count type 1, so choosing it moves the option from OpTotal[0] to
    // OpTotal[1]. That move alone enables Save, although nothing was edited.
    dialog->CboZone->setCurrentIndex(1);
    EXPECT_TRUE(dialog->OpTotal[1]->isChecked());
    EXPECT_TRUE(dialog->CmdSave->isEnabled());
}

TEST_F(ZoneDialog, ClosingWithChangesAsksAndNoKeepsTheZone)
{
    ZoneRecord &zone = addZone(1, QStringLiteral("Minute"), QStringLiteral("1"));
    // One entry, unit 5, which is grid row 3. The click below turns it off in the grid, and the
    // count that is still 1 after No shows that the model was left alone.
    zone.PlusUnit = { 1, 5 };
    zone.PlusChannel[1] = QStringLiteral("C");
    auto dialog = open();
    EXPECT_TRUE(dialog->CmdSave->isEnabled()); // the option moved to "Last Minute" on opening
    dialog->LsvSensor_Click(3, 3);
    messages.answers = { false };
    dialog->CmdClose_Click();
    EXPECT_EQ(messages.questions,
        QStringList { QStringLiteral("Configuration is changed, Save first!") });
    EXPECT_EQ(model.Zones[1].PlusUnit[0], 1);
    EXPECT_EQ(model.Zones[1].CType, QStringLiteral("1"));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ZoneDialog, ClosingWithChangesAndYesSavesThemFirst)
{
    addZone(1, QStringLiteral("Z"));
    auto dialog = open();
    dialog->show();
    dialog->LsvSensor_Click(1, 5);
    messages.answers = { true };
    dialog->close(); // the window's close box takes the same way
    EXPECT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(model.Zones[1].MinusUnit[0], 1);
    EXPECT_EQ(model.Zones[1].MinusChannel[1], QStringLiteral("A"));
    EXPECT_EQ(model.Zones[1].MinusUnit[1], 3);
}

TEST_F(ZoneDialog, NewZoneIsWrittenToZoneIniAtOnce)
{
    addZone(4, QStringLiteral("Old"));
    auto dialog = open();
    // Opens the name box. Until OK or Cancel, the buttons for closing, adding and deleting are
    // off, which keeps the half-entered zone from being mixed with another action.
    dialog->CmdZoneNew_Click();
    EXPECT_TRUE(dialog->txtNewZone->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->CmdClose->isEnabled());
    EXPECT_FALSE(dialog->CmdZoneNew->isEnabled());
    EXPECT_FALSE(dialog->CmdDelete->isEnabled());
    dialog->LsvSensor_Click(1, 4); // lost: the grid is rebuilt
    dialog->txtNewZone->setText(QStringLiteral("Exit"));
    dialog->OpTotal[1]->setChecked(true);
    dialog->CmdOK_Click();

    // The new zone gets the highest ID plus one, 4 + 1 = 5, and the whole file is written, the old
    // zone included.
    EXPECT_EQ(zoneFile(),
        QByteArray("[VXQsiteplan zoneconfiguration]\r\n\r\n"
                   "[Zone]\r\nID=4\r\nName=Old\r\nCtype=0\r\n\r\n"
                   "[Zone]\r\nID=5\r\nName=Exit\r\nCtype=1\r\n\r\n"));
    EXPECT_EQ(model.ZoneCount, 2);
    EXPECT_EQ(dialog->CboZone->currentText(), QStringLiteral("Exit"));
    EXPECT_EQ(marks(*dialog), QStringLiteral("OOO"));
    EXPECT_FALSE(dialog->txtNewZone->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->CmdClose->isEnabled());
    EXPECT_TRUE(dialog->CmdZoneNew->isEnabled());
}

TEST_F(ZoneDialog, NewZoneNames)
{
    auto dialog = open();
    dialog->CmdZoneNew_Click();
    dialog->txtNewZone->setText(QStringLiteral("Hall [east]"));
    dialog->CmdOK_Click();
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("A zone name cannot hold \"[\", \"]\" or \"{\"!") });
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_EQ(zoneFile(), QByteArray("<missing>"));
    // A refused name leaves the box open, which is why the next names can be tried without another
    // CmdZoneNew_Click.
    EXPECT_TRUE(dialog->txtNewZone->isVisibleTo(dialog.get()));

    messages.errors.clear();
    dialog->txtNewZone->setText(
        QStringLiteral("Caf\u00E9 \u0141\u00F3d\u017A")); // é fits, Ł and ź do not
    dialog->CmdOK_Click();
    EXPECT_EQ(messages.errors,
        QStringList {
            QStringLiteral("A zone name cannot hold \"\u0141\" or \"\u017A\": the configuration "
                           "files keep only Latin-1 (Western European) characters!") });
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_EQ(zoneFile(), QByteArray("<missing>"));

    dialog->txtNewZone->clear(); // an empty name is accepted
    dialog->CmdOK_Click();
    EXPECT_EQ(model.ZoneCount, 1);
    // The count tells a zone with an empty name from no zone at all, since both would give an
    // empty text.
    EXPECT_EQ(dialog->CboZone->count(), 1);
    EXPECT_EQ(dialog->CboZone->itemText(0), QString());

    dialog->CmdZoneNew_Click();
    dialog->CmdCancel_Click();
    EXPECT_FALSE(dialog->txtNewZone->isVisibleTo(dialog.get()));
    EXPECT_EQ(model.ZoneCount, 1);
}

TEST_F(ZoneDialog, KeysWhileTypingANewZone)
{
    auto dialog = open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::mouseClick(dialog->CmdZoneNew, Qt::LeftButton);
    // A QDialog normally closes on Escape. While a name is being typed, the key may only cancel
    // the new zone.
    QTest::keyClick(dialog->txtNewZone, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->txtNewZone->isVisible());

    QTest::mouseClick(dialog->CmdZoneNew, Qt::LeftButton);
    QTest::keyClicks(dialog->txtNewZone, QStringLiteral("Lobby"));
    // Return confirms the name as CmdOK does and must not reach another button or close the
    // dialog.
    QTest::keyClick(dialog->txtNewZone, Qt::Key_Return);
    EXPECT_EQ(model.ZoneCount, 1);
    EXPECT_EQ(model.Zones[1].Name, QStringLiteral("Lobby"));
    EXPECT_TRUE(dialog->isVisible());
    messages.answers = { false };
}

TEST_F(ZoneDialog, TwentyFiveZonesDisableNewZoneUntilOneIsDeleted)
{
    // One zone below the number at which the button goes off, so that adding a single zone crosses
    // it.
    for (int z = 1; z <= 24; ++z)
        addZone(std::int16_t(z), QStringLiteral("Zone %1").arg(z));
    auto dialog = open();
    EXPECT_TRUE(dialog->CmdZoneNew->isEnabled());
    dialog->CmdZoneNew_Click();
    dialog->txtNewZone->setText(QStringLiteral("Zone 25"));
    dialog->CmdOK_Click();
    EXPECT_EQ(model.ZoneCount, 25);
    EXPECT_FALSE(dialog->CmdZoneNew->isEnabled());

    // Index 3 is the fourth entry, "Zone 4". After the deletion the selection goes back to the
    // first zone.
    dialog->CboZone->setCurrentIndex(3);
    dialog->CmdDelete_Click();
    EXPECT_EQ(messages.questions.last(), QStringLiteral("Are you sure to delete zone Zone 4?"));
    EXPECT_EQ(model.ZoneCount, 24);
    EXPECT_TRUE(dialog->CmdZoneNew->isEnabled());
    EXPECT_EQ(dialog->CboZone->currentIndex(), 0);
    EXPECT_FALSE(zoneFile().contains("Zone 4\r\n"));
    EXPECT_TRUE(zoneFile().contains("Name=Zone 25\r\n"));
}

TEST_F(ZoneDialog, OkAt31ZonesIsRefused)
{
    for (int z = 1; z <= 31; ++z)
        addZone(std::int16_t(z), QStringLiteral("Z%1").arg(z));
    auto dialog = open();
    // The handlers are called directly and so do not depend on the button, which already goes off
    // at 25 zones. This reaches the limit of the zone table itself, where OK has to refuse.
    dialog->CmdZoneNew_Click();
    dialog->CmdOK_Click();
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("The zone table is full: no zone can be added!") });
    EXPECT_EQ(model.ZoneCount, 31);
    EXPECT_EQ(zoneFile(), QByteArray("<missing>"));
}

TEST_F(ZoneDialog, DeleteAsksAndRewritesZoneIni)
{
    ZoneRecord &zone = addZone(1, QStringLiteral("Only"));
    zone.PlusUnit = { 1, 3 };
    zone.PlusChannel[1] = QStringLiteral("B");
    auto dialog = open();
    EXPECT_EQ(marks(*dialog), QStringLiteral("O+O"));

    // Answers just the next question with No. The second CmdDelete_Click finds no prepared answer
    // left and gets Yes.
    messages.answers = { false };
    dialog->CmdDelete_Click();
    EXPECT_EQ(
        messages.questions, QStringList { QStringLiteral("Are you sure to delete zone Only?") });
    EXPECT_EQ(model.Zones[1].ID, 1);
    EXPECT_EQ(zoneFile(), QByteArray("<missing>"));

    dialog->CmdDelete_Click(); // Yes
    // Deleting the last zone still writes the file, now with nothing but its heading.
    EXPECT_EQ(zoneFile(), QByteArray("[VXQsiteplan zoneconfiguration]\r\n\r\n"));
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_EQ(dialog->CboZone->count(), 0);
    EXPECT_EQ(marks(*dialog), QStringLiteral("OOO"));

    const int asked = int(messages.questions.size());
    dialog->CmdDelete_Click(); // nothing left to delete
    EXPECT_EQ(messages.questions.size(), asked);
}

TEST_F(ZoneDialog, SaveRefusesMoreThan100EntriesAndKeepsTheZone)
{
    // Drops the units of SetUp. The 101 Omni-directional units that follow have one row each, so
    // grid row n belongs to the unit with ID n.
    model.UnitCount = 0;
    for (int id = 1; id <= 101; ++id)
        addUnit(std::int16_t(id), QStringLiteral("U%1").arg(id), 1, 1, 0);
    ZoneRecord &zone = addZone(1, QStringLiteral("Big"));
    zone.PlusUnit = { 1, 7 };
    zone.PlusChannel[1] = QStringLiteral("A");
    auto dialog = open();
    for (int row = 1; row <= 101; ++row)
        dialog->LsvSensor_Click(row, 4);
    EXPECT_FALSE(dialog->CmdSave_Click());
    EXPECT_EQ(messages.errors,
        QStringList {
            QStringLiteral("A zone holds at most 100 added and 100 subtracted channels!") });
    // The stored zone still has its one entry for unit 7, so the number of marks is checked before
    // the record is touched.
    EXPECT_EQ(model.Zones[1].PlusUnit[0], 1);
    EXPECT_EQ(model.Zones[1].PlusUnit[1], 7);
    EXPECT_TRUE(dialog->CmdSave->isEnabled());

    // The limit holds for each list by itself: 101 channels in all are accepted once one of them
    // is subtracted.
    dialog->LsvSensor_Click(101, 5); // 100 added, 1 subtracted fit
    EXPECT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(model.Zones[1].PlusUnit[0], 100);
    // Entries are stored in grid order, and the hundredth uses element 100, because element 0 is
    // the count.
    EXPECT_EQ(model.Zones[1].PlusUnit[100], 100);
    EXPECT_EQ(model.Zones[1].MinusUnit[1], 101);
}

TEST_F(ZoneDialog, ACountTypeThatIsNoNumberIsReported)
{
    // Count types are stored as text and normally hold a number such as "0" or "1". With "x" the
    // dialog reports the error once and still opens with all channels off.
    addZone(1, QStringLiteral("Odd"), QStringLiteral("x"));
    auto dialog = open();
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Type mismatch") });
    EXPECT_EQ(marks(*dialog), QStringLiteral("OOO"));
}

TEST_F(ZoneDialog, LookupsByNumber)
{
    addZone(3, QStringLiteral("A"));
    addZone(0, QStringLiteral("free"));
    addZone(8, QStringLiteral("B"));
    auto dialog = open();
    // The highest ID plus one, 8 + 1 = 9; neither the number of zones nor the free row with ID 0
    // plays a part.
    EXPECT_EQ(dialog->GetLastNumber(), 9);
    std::int16_t id = 5;
    // Gate takes the rows 1 and 2, so unit 5 starts at row 3. For a unit with two rows the first
    // one is returned, and ID 0 gives -1.
    EXPECT_EQ(dialog->GetGridRow(id), 3);
    id = 3;
    EXPECT_EQ(dialog->GetGridRow(id), 1);
    id = 0;
    EXPECT_EQ(dialog->GetGridRow(id), -1);
}

} // namespace
