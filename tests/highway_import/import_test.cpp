/*
 * Runs the highway import through its dialog and checks what it leaves in the model, the progress
 * text and the recorded messages. A typical test writes HW01.INI and HW02.INI into a temporary
 * folder, points the dialog at it with Dir1_Change and starts the import, which asks for
 * confirmation, reads a file into the highway entries and turns those into numbered units. The
 * folder must be set before the start. Some tests call ReadHWI and SetUnits directly to look at
 * one stage alone.
 */
#include "highway_import/frm_import.h"
#include "support/recording_messages.h"
#include "support/shown_text.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const char *const kHeader = "[DATALOGGER CONFIGURATION HW01]";

// One bus address of a Highway file.
QString entry(int address, const QString &body)
{
    // The first arg replaces both %1 markers and the second puts the body in last, so entry(0,
    // "ACTIVE=1") gives the lines [ADDRESS 0], ADDRESS=0 and ACTIVE=1.
    return QStringLiteral("[ADDRESS %1]\nADDRESS=%1\n%2\n").arg(address).arg(body);
}

class Import : public ::testing::Test
{
protected:
    Import() { ResetUnits(model); }

    void write(const QString &name, const QString &text, const char *header = kHeader)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QString content = QString::fromLatin1(header) + QStringLiteral("\n") + text;
        // The line ends are converted once, over header and text together, so callers pass plain
        // \n; a \r\n passed in would come out as \r\r\n.
        content.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        file.write(content.toLatin1());
    }

    // Imports HW01 from `hw01` and an empty HW02, answering Yes.
    void importFirst(const QString &hw01)
    {
        write(QStringLiteral("HW01.INI"), hw01);
        write(QStringLiteral("HW02.INI"), QString());
        dialog.Dir1_Change(dir.path());
        dialog.CmdStart_Click();
    }

    QTemporaryDir dir;
    Model model;
    RecordingMessages messages;
    FrmImport dialog { model, messages };
};

TEST_F(Import, FolderCheckTicksTheBoxesInOrder)
{
    struct Case
    {
        QStringList files;
        bool hw01, hw02;
    };
    const Case cases[] = {
        { {}, false, false },
        { { "HW01.INI" }, true, false },
        { { "HW02.INI" }, false, false }, // the second file alone ticks nothing
        { { "hw01.ini", "Hw02.Ini" }, true, true },
    };
    // One dialog serves all cases, so each folder change must also clear the ticks of the last:
    // the third case follows one that ticked HW01.
    for (const Case &c : cases) {
        QTemporaryDir folder;
        for (const QString &name : c.files)
            QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
        dialog.Dir1_Change(folder.path());
        EXPECT_EQ(dialog.ChkHW01->isChecked(), c.hw01) << c.files.join(',').toStdString();
        EXPECT_EQ(dialog.ChkHW02->isChecked(), c.hw02) << c.files.join(',').toStdString();
        EXPECT_EQ(dialog.CmdStart->isEnabled(), c.hw02);
    }
}

TEST_F(Import, OpensOnTheCurrentFolderWithoutCheckingIt)
{
    EXPECT_EQ(dialog.folder(), QDir::currentPath());
    EXPECT_FALSE(dialog.ChkHW01->isChecked());
    EXPECT_FALSE(dialog.CmdStart->isEnabled());
    ASSERT_GT(dialog.Drive1->count(), 0);
    EXPECT_EQ(
        dialog.Drive1->currentData().toString(), QStorageInfo(QDir::currentPath()).rootPath());
}

TEST_F(Import, ChangingTheDriveMovesToItsRoot)
{
    dialog.Drive1_Change();
    EXPECT_EQ(dialog.folder(), dialog.Drive1->currentData().toString());
}

TEST_F(Import, TheFolderPathIsShownAsWritten)
{
    // The name holds a slash, so it is two nested folders and needs mkpath. A label that took the
    // path for rich text would swallow the tags and fail the comparison.
    const QString folder = dir.filePath(QStringLiteral("<b>plans</b>"));
    ASSERT_TRUE(QDir().mkpath(folder));
    dialog.Dir1_Change(folder);
    EXPECT_EQ(shownText(dialog.lblPath), QDir::toNativeSeparators(folder));
}

TEST_F(Import, EntriesBecomeUnitsByTheImportRules)
{
    struct Expected
    {
        // One above the ADDRESS in the file: ADDRESS=5 is expected as 6.
        std::uint8_t address;
        const char *name;
        // The channel pair shows which column made the unit: COL1 gives 1 and 2, COL3 gives 3 and
        // 4.
        std::uint8_t a, b;
    };
    struct Case
    {
        const char *what;
        QString file;
        std::vector<Expected> units;
    };
    // An entry yields units only when ACTIVE is true. In these cases a positive COL1 gives one
    // unit; COL3 counts only with HWTYPE 2 and gives a second, or the only one when COL1 is 0. A
    // column that is not a number counts as none, and entry 0 is not turned into a unit.
    const Case cases[] = {
        { "address 0 is entry 1", entry(0, "ACTIVE=1\nCOL1=1\nNAME1=Gate"),
            { { 1, "Gate", 1, 2 } } },
        { "COL3 of type 2 alone", entry(5, "ACTIVE=true\nHWTYPE=2\nCOL1=0\nCOL3=7\nNAME3=Back"),
            { { 6, "Back", 3, 4 } } },
        { "type 2 with both columns",
            entry(5, "ACTIVE=true\nHWTYPE=2\nCOL1=1\nCOL3=1\nNAME1=In\nNAME3=Out"),
            { { 6, "In", 1, 2 }, { 6, "Out", 3, 4 } } },
        { "type 1 ignores COL3", entry(2, "ACTIVE=1\nHWTYPE=1\nCOL1=1\nCOL3=1\nNAME1=A\nNAME3=B"),
            { { 3, "A", 1, 2 } } },
        { "type 1 without COL1", entry(2, "ACTIVE=1\nHWTYPE=1\nCOL1=0\nCOL3=1"), {} },
        { "inactive", entry(2, "ACTIVE=false\nHWTYPE=2\nCOL1=1\nCOL3=1"), {} },
        { "active missing", entry(2, "HWTYPE=2\nCOL1=1\nCOL3=1"), {} },
        { "lower-case keys and a remark",
            entry(9, "active = TRUE\n\tcol1=\t2\nname1 = Door  {front door}"),
            { { 10, "Door", 1, 2 } } },
        { "column not a number", entry(2, "ACTIVE=1\nCOL1=x"), {} },
        { "keys before ADDRESS fill entry 0", QStringLiteral("ACTIVE=1\nCOL1=1\n"), {} },
    };
    for (const Case &c : cases) {
        ResetUnits(model);
        messages.all.clear();
        importFirst(c.file);
        EXPECT_TRUE(messages.errors.isEmpty()) << c.what;
        // An assertion, since the loop below indexes Units by the expected rows. After a complete
        // import UnitCount is the number of units itself.
        ASSERT_EQ(model.UnitCount, int(c.units.size())) << c.what;
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            const UnitRecord &unit = model.Units[i + 1];
            EXPECT_EQ(unit.ID, int(i + 1)) << c.what;
            EXPECT_EQ(unit.Highway, 1) << c.what;
            EXPECT_EQ(unit.Address, c.units[i].address) << c.what;
            EXPECT_EQ(unit.Name, QString::fromLatin1(c.units[i].name)) << c.what;
            EXPECT_EQ(unit.ChannelA, c.units[i].a) << c.what;
            EXPECT_EQ(unit.ChannelB, c.units[i].b) << c.what;
            EXPECT_EQ(unit.Xpos, 100) << c.what;
        }
    }
}

TEST_F(Import, ReadsEveryFieldOfAnEntry)
{
    write(QStringLiteral("HW01.INI"),
        entry(3,
            "ACTIVE=1\nHWTYPE=2\nHWADDRESS=A3\nCOL4=9\nENTRANCEWIDTH4=12\nCOR4=95\n"
            "CORRTYPE4=2\nNAME4=Four\nFROM4=Hall\nTO4=Yard"));
    ASSERT_TRUE(dialog.ReadHWI(dir.filePath(QStringLiteral("HW01.INI"))));
    // ADDRESS=3 lands in entry 4, one above; the digit at the end of COL4 or NAME4 picks the
    // group.
    const HighwayRecord &record = model.HighwayUnits[4];
    EXPECT_TRUE(record.ACTIVE);
    EXPECT_EQ(record.HWTYPE, 2);
    EXPECT_EQ(record.HWADDRESS, QStringLiteral("A3"));
    const HighwayGroup &group = record.Group[4];
    // COL, ENTRANCEWIDTH and CORRTYPE are kept as text, while COR and HWTYPE become numbers on
    // reading.
    EXPECT_EQ(group.COL, QStringLiteral("9"));
    EXPECT_EQ(group.ENTRANCEWIDTH, QStringLiteral("12"));
    EXPECT_EQ(group.COR, 95);
    EXPECT_EQ(group.CORRTYPE, QStringLiteral("2"));
    EXPECT_EQ(group.NAME, QStringLiteral("Four"));
    EXPECT_EQ(group.FROM, QStringLiteral("Hall"));
    EXPECT_EQ(group.TO, QStringLiteral("Yard"));
    // Untouched groups and entries keep the defaults.
    EXPECT_EQ(record.Group[1].COL, QStringLiteral("0"));
    EXPECT_EQ(record.Group[1].COR, 100);
    EXPECT_EQ(record.Group[1].ENTRANCEWIDTH, QStringLiteral("6"));
    EXPECT_FALSE(model.HighwayUnits[5].ACTIVE);
}

TEST_F(Import, BothFilesReplaceTheUnitTable)
{
    // Old rows 1 and 7 show whether the table is cleared: row 1 must be overwritten, and row 7
    // lies beyond the three new units and must end with ID 0.
    model.Units[1].ID = 9;
    model.Units[1].Xpos = 3000;
    model.Units[7].ID = 7;
    model.UnitCount = 7;
    write(QStringLiteral("HW01.INI"),
        entry(0, "ACTIVE=1\nCOL1=1\nNAME1=One") + entry(4, "ACTIVE=1\nCOL1=1\nNAME1=Two"));
    write(QStringLiteral("hw02.ini"), entry(1, "ACTIVE=1\nCOL1=1\nNAME1=Three"),
        "[Datalogger Configuration HW02]");
    dialog.Dir1_Change(dir.path());
    dialog.CmdStart_Click();

    EXPECT_EQ(messages.questions,
        QStringList { QStringLiteral("Are you sure to import the HW configuration files?") });
    EXPECT_EQ(dialog.resultText(),
        QStringLiteral("Start reading HW01\r\nReading HW01 ready\r\nImport HW01 ready\r\n"
                       "Start reading HW02\r\nReading HW02 ready\r\nImport HW02 ready"));
    EXPECT_EQ(dialog.txtResult->toPlainText().split(u'\n').size(), 6);
    ASSERT_EQ(model.UnitCount, 3);
    EXPECT_EQ(model.Units[1].Name, QStringLiteral("One"));
    EXPECT_EQ(model.Units[1].Xpos, 100);
    EXPECT_EQ(model.Units[2].Address, 5);
    // IDs run on across the files while Highway is the file's number: HW02's ADDRESS=1 becomes
    // unit 3, highway 2, address 2.
    EXPECT_EQ(model.Units[3].ID, 3);
    EXPECT_EQ(model.Units[3].Highway, 2);
    EXPECT_EQ(model.Units[3].Address, 2);
    EXPECT_EQ(model.Units[7].ID, 0);
}

TEST_F(Import, NoLeavesEverything)
{
    model.UnitCount = 5;
    messages.answers = { false };
    importFirst(entry(0, "ACTIVE=1\nCOL1=1"));
    EXPECT_EQ(model.UnitCount, 5);
    EXPECT_EQ(dialog.resultText(), QString());
}

TEST_F(Import, WrongFirstHeaderStopsTheImportAndKeepsTheUnits)
{
    model.Units[1].ID = 4;
    model.UnitCount = 1;
    write(
        QStringLiteral("HW01.INI"), entry(0, "ACTIVE=1\nCOL1=1"), "DATALOGGER CONFIGURATION HW01");
    write(QStringLiteral("HW02.INI"), entry(0, "ACTIVE=1\nCOL1=1"));
    dialog.Dir1_Change(dir.path());
    dialog.CmdStart_Click();
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Fout in lezen HW") });
    // No line about HW02 appears: the good second file is not read once the first has failed.
    EXPECT_EQ(dialog.resultText(),
        QStringLiteral("Start reading HW01\r\nReading HW01 faild\r\n"
                       "Import stopped: the units are unchanged"));
    EXPECT_EQ(model.UnitCount, 1);
    EXPECT_EQ(model.Units[1].ID, 4);
}

TEST_F(Import, EmptyFirstFileHasNoHeader)
{
    QFile(dir.filePath(QStringLiteral("HW01.INI"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(dialog.ReadHWI(dir.filePath(QStringLiteral("HW01.INI"))));
    EXPECT_FALSE(dialog.ReadHWI(dir.filePath(QStringLiteral("missing.INI"))));
    EXPECT_EQ(messages.errors.size(), 2);
    EXPECT_EQ(messages.errors.first(), QStringLiteral("Fout in lezen HW"));
}

TEST_F(Import, WrongSecondHeaderKeepsTheFirstBus)
{
    // Unlike a failed first file, a failed second one does not undo the import: the two HW01 units
    // stay.
    write(QStringLiteral("HW01.INI"), entry(0, "ACTIVE=1\nCOL1=1") + entry(1, "ACTIVE=1\nCOL1=1"));
    write(QStringLiteral("HW02.INI"), entry(0, "ACTIVE=1\nCOL1=1"), "[something else]");
    dialog.Dir1_Change(dir.path());
    dialog.CmdStart_Click();
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Fout in lezen HW") });
    EXPECT_TRUE(
        dialog.resultText().endsWith(QStringLiteral("Start reading HW02\r\nReading HW02 faild")));
    // One above the last imported row, which is free.
    EXPECT_EQ(model.UnitCount, 3);
    EXPECT_EQ(model.Units[2].ID, 2);
    EXPECT_EQ(model.Units[3].ID, 0);
}

TEST_F(Import, BadValueImportsWhatCameBeforeIt)
{
    struct Case
    {
        const char *body;
        const char *failure;
        int units;
    };
    // Reading stops at the bad line, and what was stored before it stays. HWTYPE=abc leaves entry
    // 2 active but without its COL1, so only entry 1 gives a unit; ADDRESS=64 is refused because
    // 63 is the highest address; COR1=300 comes after COL1, so that unit still counts;
    // ACTIVE=maybe leaves the entry inactive.
    const Case cases[] = {
        { "ACTIVE=1\nCOL1=1\n[next]\nADDRESS=1\nACTIVE=1\nHWTYPE=abc\nCOL1=1", "Type mismatch", 1 },
        { "ACTIVE=1\nCOL1=1\n[next]\nADDRESS=64\nACTIVE=1", "Subscript out of range", 1 },
        { "ACTIVE=1\nCOL1=1\nCOR1=300", "Overflow", 1 },
        { "ACTIVE=maybe\nCOL1=1", "Type mismatch", 0 },
    };
    for (const Case &c : cases) {
        ResetUnits(model);
        messages.errors.clear();
        write(QStringLiteral("HW01.INI"),
            QStringLiteral("ADDRESS=0\n") + QString::fromLatin1(c.body));
        // True even so: a bad value is reported as a message, while false stands for a missing or
        // empty file or a wrong header.
        EXPECT_TRUE(dialog.ReadHWI(dir.filePath(QStringLiteral("HW01.INI")))) << c.body;
        EXPECT_EQ(messages.errors, QStringList { QString::fromLatin1(c.failure) }) << c.body;
        dialog.SetUnits(1);
        // SetUnits leaves UnitCount one above the last unit it wrote, so one unit gives 2.
        EXPECT_EQ(model.UnitCount - 1, c.units) << c.body;
    }
}

TEST_F(Import, UnitsBeyond128AreDropped)
{
    // 64 addresses with two units each fill all 128 rows, so the one unit of HW02 is the 129th and
    // is dropped without an error.
    QString full;
    for (int address = 0; address < 64; ++address)
        full += entry(address, "ACTIVE=1\nHWTYPE=2\nCOL1=1\nCOL3=1");
    write(QStringLiteral("HW01.INI"), full);
    write(QStringLiteral("HW02.INI"), entry(0, "ACTIVE=1\nCOL1=1\nNAME1=Extra"));
    dialog.Dir1_Change(dir.path());
    dialog.CmdStart_Click();
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_EQ(model.UnitCount, 128);
    EXPECT_EQ(model.Units[128].ID, 128);
    EXPECT_EQ(model.Units[128].Highway, 1);
    EXPECT_EQ(model.Units[128].Address, 64);
    EXPECT_EQ(model.Units[128].ChannelA, 3);

    // The same with a broken second file never leaves UnitCount above 128.
    write(QStringLiteral("HW02.INI"), QString(), "broken");
    // After a failed second file UnitCount would stand one above the last row, here 129; it must
    // stop at 128.
    dialog.CmdStart_Click();
    EXPECT_EQ(model.UnitCount, 128);
}

TEST_F(Import, ClickingStartRunsTheImport)
{
    write(QStringLiteral("HW01.INI"), entry(0, "ACTIVE=1\nCOL1=1\nNAME1=Gate"));
    write(QStringLiteral("HW02.INI"), QString());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Dir1_Change(dir.path());
    // A real click needs the exposed window and an enabled button, and so also covers the
    // connection between button and handler.
    QTest::mouseClick(dialog.CmdStart, Qt::LeftButton);
    EXPECT_EQ(model.UnitCount, 1);
    EXPECT_EQ(model.Units[1].Name, QStringLiteral("Gate"));
    QTest::mouseClick(dialog.CmdClose, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
