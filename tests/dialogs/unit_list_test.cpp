/*
 * Tests the unit list dialog FrmLokatieINI and the way it works with FrmUnitConfiguration, on the
 * fixture's model, recorded messages and temporary files. A test fills the model with addUnit
 * before it builds the dialog, then picks a list row, presses a button and compares the rebuilt
 * list, the model or the bytes of UnitConfig.ini. The two dialogs are linked by the unit's row in
 * model.Units, which the list keeps in a hidden column and the unit dialog in txtID. File checks
 * follow the closing of the list dialog, because closing stores the location texts and writes the
 * file.
 */
#include "dialog_fixture.h"
#include "dialogs/frm_lokatie_ini.h"
#include "dialogs/frm_unit_configuration.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class UnitList : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // These three values come back letter for letter in kHead and in the expected file texts,
        // so they have to be changed together.
        model.LocationName = QStringLiteral("Depot");
        model.IPaddress = QStringLiteral("10.0.0.20");
        model.PortNumber = QStringLiteral("800");
    }

    // Takes all seven columns, the hidden last one included, so that comparing a row also checks
    // which model row the item stands for.
    static QStringList row(const QTreeWidgetItem *item)
    {
        QStringList texts;
        for (int column = 0; column < 7; ++column)
            texts << item->text(column);
        return texts;
    }

    QByteArray unitFile() const { return fileBytes(depot(QStringLiteral("UnitConfig.ini"))); }
};

// The start of UnitConfig.ini for the values set in SetUp, up to the blank line in front of the
// first [Location] section.
const QByteArray kHead = "[VXQsiteplan Configuration]\r\n\r\nLocationName=Depot\r\n"
                         "IPaddress=10.0.0.20\r\nPortNumber=800\r\n\r\n";

TEST_F(UnitList, ListsTheUnitsWithTheirRowHidden)
{
    // The list shows an address one lower than the model holds it: 1 is shown as 0 here, and
    // Yard's 64 as 63.
    addUnit(3, QStringLiteral("Gate"), 0, 1, 2).Address = 1;
    // ID 0 marks a deleted unit. It is not listed but still occupies row 2 of model.Units, so the
    // three listed units carry the rows 1, 3 and 4 in the last column.
    addUnit(0, QStringLiteral("Deleted"), 0, 1, 2);
    addUnit(7, QString(), 1, 3, 0);
    addUnit(9, QStringLiteral("Yard"), 1, 4, 0).Address = 64;
    FrmLokatieINI dialog(model, messages, store);

    const QStringList headings
        = { "ID", "Name", "Highway", "Address", "ChannelA", "ChannelB", "ID" };
    const int widths[] = { 53, 133, 53, 53, 53, 53 };
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(dialog.LsvLokatie->headerItem()->text(column), headings[column]);
        if (column < 6) {
            // A heading can need more room than the fixed width, depending on font and style, so
            // the larger of the two is expected: a hint of 60 would turn a column of 53 into 60.
            const int fit = dialog.LsvLokatie->header()->sectionSizeHint(column);
            EXPECT_EQ(dialog.LsvLokatie->columnWidth(column), std::max(widths[column], fit))
                << column;
            EXPECT_GE(dialog.LsvLokatie->columnWidth(column), 53) << column;
        }
    }
    EXPECT_TRUE(dialog.LsvLokatie->isColumnHidden(6));
    EXPECT_FALSE(dialog.CmdVerwijderen->isVisibleTo(&dialog));

    // Stops the test on a wrong count, because topLevelItem returns null for an index outside the
    // list and row() would then read through it.
    ASSERT_EQ(dialog.LsvLokatie->topLevelItemCount(), 3);
    EXPECT_EQ(row(dialog.LsvLokatie->topLevelItem(0)),
        (QStringList { "3", "Gate", "1", "0", "1", "2", "1" }));
    // A unit without a name (the Highway import makes such units) still carries its row.
    EXPECT_EQ(row(dialog.LsvLokatie->topLevelItem(1)),
        (QStringList { "7", "", "1", "2", "3", "0", "3" }));
    EXPECT_EQ(row(dialog.LsvLokatie->topLevelItem(2)),
        (QStringList { "9", "Yard", "1", "63", "4", "0", "4" }));
    EXPECT_EQ(dialog.txtName->text(), QStringLiteral("Depot"));
    EXPECT_EQ(dialog.txtIPaddress->text(), QStringLiteral("10.0.0.20"));
    EXPECT_EQ(dialog.txtPortNumber->text(), QStringLiteral("800"));
}

TEST_F(UnitList, ChangeWithoutASelectionSaysSo)
{
    // An empty list and a filled list without a chosen row must give the same message, hence the
    // two equal texts at the end.
    FrmLokatieINI empty(model, messages, store);
    empty.CmdWijzigen_Click();
    addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    FrmLokatieINI listed(model, messages, store);
    listed.CmdWijzigen_Click();
    EXPECT_EQ(messages.infos, (QStringList { "No location selected!", "No location selected!" }));
}

TEST_F(UnitList, ChangeHandsTheRowToTheUnitDialogAndRebuildsTheList)
{
    addUnit(0, QStringLiteral("Deleted"), 0, 1, 2);
    addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    FrmLokatieINI dialog(model, messages, store);
    // The first list item is Gate, which sits in model row 2 behind the deleted unit, so list
    // position and model row differ here.
    dialog.LsvLokatie->setCurrentItem(dialog.LsvLokatie->topLevelItem(0));
    QString rowSeen;
    // The handler has to be set before the click, since CmdWijzigen_Click comes back only after
    // the unit dialog has closed. rowSeen carries the value out, and stays empty if no unit dialog
    // appeared.
    whenModal([&](QWidget *modal) {
        auto *unit = qobject_cast<FrmUnitConfiguration *>(modal);
        // A failed ASSERT leaves only this lambda, not the test; the comparisons after the click
        // then fail as well.
        ASSERT_NE(unit, nullptr);
        rowSeen = unit->txtID->text();
        unit->txtName->setText(QStringLiteral("Front gate"));
        QTest::mouseClick(unit->CmdSave, Qt::LeftButton);
    });
    dialog.CmdWijzigen_Click();
    EXPECT_EQ(rowSeen, QStringLiteral("2"));
    EXPECT_EQ(dialog.LsvLokatie->topLevelItem(0)->text(1), QStringLiteral("Front gate"));
}

TEST_F(UnitList, ChangeOpensAUnitWithoutANameItself)
{
    addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    addUnit(7, QString(), 1, 3, 0);
    FrmLokatieINI dialog(model, messages, store);
    dialog.LsvLokatie->setCurrentItem(dialog.LsvLokatie->topLevelItem(1));
    QString rowSeen;
    QString idSeen;
    whenModal([&](QWidget *modal) {
        auto *unit = qobject_cast<FrmUnitConfiguration *>(modal);
        ASSERT_NE(unit, nullptr);
        // txtID holds the model row (2) and txtID1 the unit's own ID (7); saving goes by the row,
        // so mixing them up would touch another record.
        rowSeen = unit->txtID->text();
        idSeen = unit->txtID1->text();
        unit->txtName->setText(QStringLiteral("Side door"));
        QTest::mouseClick(unit->CmdSave, Qt::LeftButton);
    });
    dialog.CmdWijzigen_Click();
    EXPECT_EQ(rowSeen, QStringLiteral("2"));
    EXPECT_EQ(idSeen, QStringLiteral("7"));
    // Saved into its own row: named now, and no second unit appended.
    EXPECT_EQ(model.UnitCount, 2);
    EXPECT_EQ(model.Units[2].ID, 7);
    EXPECT_EQ(model.Units[2].Name, QStringLiteral("Side door"));
    ASSERT_EQ(dialog.LsvLokatie->topLevelItemCount(), 2);
    EXPECT_EQ(row(dialog.LsvLokatie->topLevelItem(1)),
        (QStringList { "7", "Side door", "1", "1", "3", "0", "2" }));
}

TEST_F(UnitList, NewAddsAUnitThroughTheUnitDialog)
{
    FrmLokatieINI dialog(model, messages, store);
    whenModal([&](QWidget *modal) {
        auto *unit = qobject_cast<FrmUnitConfiguration *>(modal);
        ASSERT_NE(unit, nullptr);
        // An empty row number tells the unit dialog that there is no record to overwrite, so Save
        // appends one.
        EXPECT_EQ(unit->txtID->text(), QString());
        QTest::keyClicks(unit->txtName, QStringLiteral("Door"));
        QTest::mouseClick(unit->CmdSave, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.CmdNieuw, Qt::LeftButton);
    EXPECT_EQ(model.UnitCount, 1);
    ASSERT_EQ(dialog.LsvLokatie->topLevelItemCount(), 1);
    // In an empty model the new unit gets ID 1 and model row 1, and its untouched channels stay 0.
    EXPECT_EQ(row(dialog.LsvLokatie->topLevelItem(0)),
        (QStringList { "1", "Door", "1", "0", "0", "0", "1" }));
}

TEST_F(UnitList, ClosingStoresTheTextsAndWritesUnitConfig)
{
    // addUnit returns a reference into the model, so the fields set below are the ones the dialog
    // writes.
    UnitRecord &gate = addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    gate.Address = 6;
    gate.Xpos = 100;
    gate.Ypos = 100;
    gate.Cor1 = 100;
    gate.Cor2 = 0; // written as 100
    FrmLokatieINI dialog(model, messages, store);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The leading blank is there to show that the text is neither trimmed in the model nor in the
    // file.
    dialog.txtIPaddress->setText(QStringLiteral(" 10.0.0.21"));
    dialog.close(); // the window's close box
    EXPECT_EQ(model.IPaddress, QStringLiteral(" 10.0.0.21"));
    // The file keeps the address as stored, 6, unlike the list, which would show 5.
    EXPECT_EQ(unitFile(),
        QByteArray("[VXQsiteplan Configuration]\r\n\r\nLocationName=Depot\r\n"
                   "IPaddress= 10.0.0.21\r\nPortNumber=800\r\n\r\n"
                   "[Location]\r\nID=3\r\nName=Gate\r\nHighway=1\r\nAddress=6\r\n"
                   "SensorType=0\r\nChannelA=1\r\nChannelB=2\r\nXpos=100\r\n"
                   "Ypos=100\r\nCor1=100\r\nCor2=100\r\n\r\n"));
}

// UnitConfig.ini is 8-bit text read by lines: a text it cannot give back as typed is
// refused, the dialog stays open and nothing is stored or written.
TEST_F(UnitList, ClosingRefusesTextsTheFileCannotKeep)
{
    struct Case
    {
        const char *name, *ip, *port, *message;
    };
    // The common ending of the Latin-1 messages. Cases whose message ends in ": " get it appended
    // in the loop; the bracket messages are complete as they stand.
    const char *latin1Only
        = "the configuration files keep only Latin-1 (Western European) characters!";
    const Case cases[] = {
        { "Hall [east]", "10.0.0.20", "800", "A location name cannot hold \"[\", \"]\" or \"{\"!" },
        { "Hall {2}", "10.0.0.20", "800", "A location name cannot hold \"[\", \"]\" or \"{\"!" },
        { "Łódź", "10.0.0.20", "800", "A location name cannot hold \"Ł\" or \"ź\": " },
        { "Depot", "10.0.0.①", "800", "The IP address cannot hold \"①\": " },
        { "Depot", "10.0.0.20", "８００", "The port number cannot hold \"８\" or \"０\": " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The recorder outlives the dialog of one case, so it is emptied to let the comparison
        // below see just this case's message.
        messages.all.clear();
        FrmLokatieINI dialog(model, messages, store);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.txtName->setText(QString::fromUtf8(c.name));
        dialog.txtIPaddress->setText(QString::fromUtf8(c.ip));
        dialog.txtPortNumber->setText(QString::fromUtf8(c.port));
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        QString expected = QString::fromUtf8(c.message);
        if (expected.endsWith(u": "))
            expected += QString::fromLatin1(latin1Only);
        EXPECT_EQ(messages.all, QStringList { expected });
        EXPECT_EQ(model.LocationName, QStringLiteral("Depot"));
        EXPECT_EQ(model.IPaddress, QStringLiteral("10.0.0.20"));
        EXPECT_EQ(model.PortNumber, QStringLiteral("800"));
        // fileBytes gives this text for a file that does not exist, which shows that the refused
        // close wrote nothing.
        EXPECT_EQ(unitFile(), QByteArray("<missing>"));

        // Mended, the dialog closes and writes.
        dialog.txtName->setText(QStringLiteral("Caf\u00E9 east"));
        dialog.txtIPaddress->setText(QStringLiteral("10.0.0.20"));
        dialog.txtPortNumber->setText(QStringLiteral("800"));
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(unitFile(),
            QByteArray("[VXQsiteplan Configuration]\r\n\r\nLocationName=Caf\xE9 east\r\n"
                       "IPaddress=10.0.0.20\r\nPortNumber=800\r\n\r\n"));
        // The mended close has written the file and stored the new name. Both are undone, or the
        // next case would fail its checks for a missing file and for the name "Depot".
        QFile::remove(depot(QStringLiteral("UnitConfig.ini")));
        QFile::remove(depot(QStringLiteral("UnitConfig.bak")));
        model.LocationName = QStringLiteral("Depot");
    }
}

TEST_F(UnitList, ADeletedUnitIsLeftOutOfTheFile)
{
    addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    addUnit(4, QStringLiteral("Hall"), 1, 3, 0);
    FrmLokatieINI dialog(model, messages, store);
    dialog.LsvLokatie->setCurrentItem(dialog.LsvLokatie->topLevelItem(0));
    whenModal([](QWidget *modal) {
        QTest::mouseClick(qobject_cast<FrmUnitConfiguration *>(modal)->CmdDelete, Qt::LeftButton);
    });
    dialog.CmdWijzigen_Click(); // the question is answered Yes
    EXPECT_EQ(dialog.LsvLokatie->topLevelItemCount(), 1);
    QTest::mouseClick(dialog.CmdSluiten, Qt::LeftButton);
    EXPECT_FALSE(unitFile().contains("Name=Gate"));
    // Hall's section follows the head directly, so the deleted first unit leaves no empty section
    // behind.
    EXPECT_TRUE(unitFile().startsWith(kHead + "[Location]\r\nID=4\r\nName=Hall\r\n"));
}

} // namespace
