/*
 * Checks reading and saving of UnitConfig.ini, the settings and units of one location. Most tests
 * write a file as bytes, call ResetUnits, read, and compare the model, or fill the model, save and
 * compare bytes. The reset matters because the reader sets just the fields whose keys it finds.
 * Row 0 takes keys that come before any section, and each [Location] section moves on to the next
 * row, starting with 1. Further tests cover failures: what is reported, which files stay untouched
 * and whether saving remains enabled.
 */
#include "store_fixture.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The exact bytes SaveUnitConfig writes for the model of setDepot(): CR LF line ends, a fixed
// order of keys and a blank line after each block. Change the two together.
const QByteArray kDepotFile("[VXQsiteplan Configuration]\r\n"
                            "\r\n"
                            "LocationName=Depot\r\n"
                            "IPaddress=10.0.0.20\r\n"
                            "PortNumber=800\r\n"
                            "\r\n"
                            "[Location]\r\n"
                            "ID=3\r\n"
                            "Name=Gate\r\n"
                            "Highway=1\r\n"
                            "Address=6\r\n"
                            "SensorType=0\r\n"
                            "ChannelA=1\r\n"
                            "ChannelB=2\r\n"
                            "Xpos=100\r\n"
                            "Ypos=100\r\n"
                            "Cor1=100\r\n"
                            "Cor2=100\r\n"
                            "\r\n");

// The shortest section that makes a recognisable unit; keys left out keep what the row already
// holds.
QByteArray unitSection(int id, const QByteArray &name)
{
    return "[Location]\r\nID=" + QByteArray::number(id) + "\r\nName=" + name + "\r\n";
}

} // namespace

class UnitConfig : public StoreTest
{
protected:
    // Builds the model that matches kDepotFile. ResetUnits supplies what is not set here:
    // UnitCount 1, and 100 for the positions and Cor values.
    void setDepot()
    {
        model.LocationName = QStringLiteral("Depot");
        model.IPaddress = QStringLiteral("10.0.0.20");
        model.PortNumber = QStringLiteral("800");
        ResetUnits(model);
        UnitRecord &gate = model.Units[1];
        gate.ID = 3;
        gate.Name = QStringLiteral("Gate");
        gate.Highway = 1;
        gate.Address = 6;
        gate.ChannelA = 1;
        gate.ChannelB = 2;
    }
};

TEST_F(UnitConfig, SaveWritesTheFileLineByLineAndDisablesSaveConfiguration)
{
    setDepot();
    store.SaveUnitConfig(folder);
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("UnitConfig.ini"))), kDepotFile);
    // Exactly one call, with false: after a successful save there is nothing left to save.
    EXPECT_EQ(view.saveEnabled, std::vector<bool> { false });
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(UnitConfig, ReadFillsSettingsAndUnits)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), kDepotFile);
    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    EXPECT_EQ(model.LocationName, QStringLiteral("Depot"));
    EXPECT_EQ(model.IPaddress, QStringLiteral("10.0.0.20"));
    EXPECT_EQ(model.PortNumber, QStringLiteral("800"));
    EXPECT_EQ(model.UnitCount, 1);
    const UnitRecord &gate = model.Units[1];
    EXPECT_EQ(gate.ID, 3);
    EXPECT_EQ(gate.Name, QStringLiteral("Gate"));
    EXPECT_EQ(gate.Highway, 1);
    EXPECT_EQ(gate.Address, 6);
    EXPECT_EQ(gate.ChannelA, 1);
    EXPECT_EQ(gate.ChannelB, 2);
    EXPECT_EQ(gate.Xpos, 100);
    EXPECT_EQ(gate.Cor2, 100);
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(UnitConfig, AWrittenFileRoundTripsByteForByte)
{
    // The second and third literals of a name are split because a hex escape takes in each hex
    // digit that follows, and "e" is one. The values sit at the edges of their types: -32768 and
    // 32767 for 16 bits, 255 for a byte. A unit with an empty name is kept as well.
    const QByteArray file = "[VXQsiteplan Configuration]\r\n\r\n"
                            "LocationName=Caf\xE9 Stra\xDF"
                            "e\r\n"
                            "IPaddress=192.168.1.5\r\nPortNumber=10001\r\n\r\n"
                            "[Location]\r\nID=1\r\nName=Entr\xE9"
                            "e\r\nHighway=2\r\nAddress=64\r\n"
                            "SensorType=2\r\nChannelA=4\r\nChannelB=0\r\nXpos=-15\r\nYpos=32767\r\n"
                            "Cor1=255\r\nCor2=1\r\n\r\n"
                            "[Location]\r\nID=-32768\r\nName=\r\nHighway=0\r\nAddress=0\r\n"
                            "SensorType=0\r\nChannelA=0\r\nChannelB=0\r\nXpos=0\r\nYpos=0\r\n"
                            "Cor1=100\r\nCor2=100\r\n\r\n";
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), file);
    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    store.SaveUnitConfig(folder);
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("UnitConfig.ini"))), file);
    // The backup is the file as it stood before saving, here with the same content.
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("UnitConfig.bak"))), file);
    EXPECT_EQ(model.LocationName,
        QString::fromLatin1("Caf\xE9 Stra\xDF"
                            "e"));
}

TEST_F(UnitConfig, FreeRowsAreNotWrittenAndReadBackCloseTogether)
{
    setDepot();
    // Rows 1 and 3 are in use, while row 2 is as ResetUnits left it, with ID 0.
    model.UnitCount = 3;
    model.Units[3].ID = 9;
    model.Units[3].Name = QStringLiteral("Exit");
    model.Units[3].Cor1 = 0; // written as 100, and the table follows
    store.SaveUnitConfig(folder);
    EXPECT_EQ(model.Units[3].Cor1, 100);

    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    // Row 2 was not written, so the file has two sections and the unit from row 3 comes back in
    // row 2. Row numbers are therefore not stable over a save and a reading; the ID is.
    EXPECT_EQ(model.UnitCount, 2);
    EXPECT_EQ(model.Units[1].ID, 3);
    EXPECT_EQ(model.Units[2].ID, 9);
    EXPECT_EQ(model.Units[2].Name, QStringLiteral("Exit"));
    EXPECT_EQ(model.Units[2].Cor1, 100);
}

struct ReadCase
{
    const char *name;
    QByteArray bytes;
};

TEST_F(UnitConfig, ReadAcceptsLineEndsKeyCasesRemarksAndTabsAlike)
{
    // Each text describes the same unit, so one set of checks serves them all. "Xpos=4<TAB>0"
    // reads as 40 because tabs are dropped before the number is read, the unknown key is passed
    // over, and the header just needs "VXQsiteplan" somewhere, in any case.
    const std::vector<ReadCase> cases = {
        { "CR LF",
            "[VXQsiteplan Configuration]\r\nLocationName=Depot\r\n[Location]\r\nID=3\r\n"
            "Name=Gate\r\nXpos=40\r\n" },
        { "LF only",
            "[VXQsiteplan Configuration]\nLocationName=Depot\n[Location]\nID=3\n"
            "Name=Gate\nXpos=40\n" },
        { "no final line end",
            "[VXQsiteplan Configuration]\r\nLocationName=Depot\r\n"
            "[Location]\r\nID=3\r\nName=Gate\r\nXpos=40" },
        { "keys in any case",
            "[vxqSITEPLAN configuration]\r\nlocationname=Depot\r\n"
            "[location]\r\niD=3\r\nNAME=Gate\r\nxPos=40\r\n" },
        { "remarks and spaces",
            "[VXQsiteplan Configuration]\r\nLocationName = Depot {site}\r\n"
            "\r\n[Location] {first}\r\nID=3{three}\r\n  Name  =  Gate  { x }\r\n"
            "Xpos= 40\r\nUnknown=1\r\n" },
        { "tabs",
            "[VXQsiteplan Configuration]\r\n\tLocationName\t=\tDepot\r\n[Location]\r\n"
            "ID=\t3\r\nName=Ga\tte\r\nXpos=4\t0\r\n" },
        { "header with other text",
            "; xx [vxqsiteplan] yy\r\nLocationName=Depot\r\n[Location]\r\n"
            "ID=3\r\nName=Gate\r\nXpos=40\r\n" },
    };
    for (const ReadCase &c : cases) {
        // Without a new model, values read by the row before could hide a key that was not read.
        // It is assigned into the existing object because the store was built on that one.
        Model fresh;
        model = fresh;
        model.CurrentLocation = QStringLiteral("Depot");
        ResetUnits(model);
        writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), c.bytes);
        EXPECT_TRUE(store.ReadUnitConfig(folder)) << c.name;
        EXPECT_EQ(model.LocationName, QStringLiteral("Depot")) << c.name;
        EXPECT_EQ(model.UnitCount, 1) << c.name;
        EXPECT_EQ(model.Units[1].ID, 3) << c.name;
        EXPECT_EQ(model.Units[1].Name, QStringLiteral("Gate")) << c.name;
        EXPECT_EQ(model.Units[1].Xpos, 40) << c.name;
        EXPECT_EQ(model.Units[1].Ypos, 100) << c.name; // missing key: row keeps its value
    }
    // Not even the unknown key or the missing ones may cause a message.
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(QLatin1Char('|')).toStdString();
}

TEST_F(UnitConfig, NamesWithBracketsOrBracesLoseWhatTheReaderTakesApart)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")),
        "[VXQsiteplan Configuration]\r\n[Location]\r\nID=1\r\nName=Gate [north]\r\n"
        "[Location]\r\nID=2\r\nName=Gate {north}\r\n");
    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    EXPECT_EQ(model.UnitCount, 2);
    // Brackets make the whole line a section line, so the name is never set. It is not taken for a
    // new [Location] either, as the count of 2 shows.
    EXPECT_EQ(model.Units[1].Name, QString());
    // The remark is cut at the brace and the space before it is trimmed.
    EXPECT_EQ(model.Units[2].Name, QStringLiteral("Gate"));
}

TEST_F(UnitConfig, KeysBeforeTheFirstSectionFillRowZero)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")),
        "[VXQsiteplan Configuration]\r\nID=77\r\nPortNumber=900\r\n");
    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    // No [Location] section came, so the count is 0 although row 0 was filled. The setting
    // PortNumber is read here like anywhere else.
    EXPECT_EQ(model.UnitCount, 0);
    EXPECT_EQ(model.Units[0].ID, 77);
    EXPECT_EQ(model.PortNumber, QStringLiteral("900"));
}

TEST_F(UnitConfig, AnEmptyFileReadsAsNoUnits)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), QByteArray());
    // A left-over count: reading an empty file succeeds without a header to check, and must still
    // set it to 0.
    model.UnitCount = 5;
    EXPECT_TRUE(store.ReadUnitConfig(folder));
    EXPECT_EQ(model.UnitCount, 0);
    EXPECT_TRUE(messages.all.isEmpty());
}

struct FailCase
{
    const char *name;
    QByteArray bytes;
    const char *message;
};

TEST_F(UnitConfig, ReadStopsAtTheFirstFailureWithItsDescription)
{
    const QByteArray head = "[VXQsiteplan Configuration]\r\n[Location]\r\nID=1\r\n";
    // After each bad value comes "Name=late", which must not reach the model. 300 and -1 do not
    // fit a byte and 32768 is one above the 16-bit limit, so they give "Overflow"; text or nothing
    // in place of a number gives "Type mismatch".
    const std::vector<FailCase> cases = {
        { "header without VXQsiteplan", "[Siteplan Configuration]\r\n[Location]\r\nID=1\r\n",
            "UnitConfig.ini file not correct" },
        { "byte above 255", head + "Highway=300\r\nName=late\r\n", "Overflow" },
        { "negative byte", head + "Cor1=-1\r\nName=late\r\n", "Overflow" },
        { "int16 above 32767", head + "Xpos=32768\r\nName=late\r\n", "Overflow" },
        { "not a number", head + "Address=six\r\nName=late\r\n", "Type mismatch" },
        { "empty number", head + "ChannelA=\r\nName=late\r\n", "Type mismatch" },
        { "brace before equals", head + "Name{x}=Gate\r\nName=late\r\n",
            "UnitConfig.ini line 4: \"{\" before \"=\"" },
    };
    for (const FailCase &c : cases) {
        // The recorder collects over all rows, so it is emptied to compare the one message of this
        // row.
        messages.errors.clear();
        ResetUnits(model);
        writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), c.bytes);
        EXPECT_FALSE(store.ReadUnitConfig(folder)) << c.name;
        EXPECT_EQ(messages.errors, QStringList { QString::fromLatin1(c.message) }) << c.name;
        EXPECT_NE(model.Units[1].Name, QStringLiteral("late")) << c.name;
    }
}

TEST_F(UnitConfig, AMissingFileIsReportedAndLeavesUnitCount)
{
    model.UnitCount = 4;
    EXPECT_FALSE(store.ReadUnitConfig(folder));
    // The count is kept when the file cannot be opened, while an empty file sets it to 0.
    EXPECT_EQ(model.UnitCount, 4);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot open ")));
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("UnitConfig.ini")));
}

TEST_F(UnitConfig, The129thUnitStopsAtItsFirstKey)
{
    QByteArray file = "[VXQsiteplan Configuration]\r\n\r\n";
    // One section more than there are rows for units, which go from 1 to 128.
    for (int id = 1; id <= 129; ++id)
        file += unitSection(id, "U" + QByteArray::number(id));
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), file);
    ResetUnits(model);
    EXPECT_FALSE(store.ReadUnitConfig(folder));
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Subscript out of range") });
    // The section line of unit 129 raises no error; its "ID=129" is the first write to a row that
    // does not exist. The count still ends at 128, and the units read before stay.
    EXPECT_EQ(model.UnitCount, 128);
    EXPECT_EQ(model.Units[128].ID, 128);
    EXPECT_EQ(model.Units[128].Name, QStringLiteral("U128"));
}

TEST_F(UnitConfig, FileNamesAreMatchedWithoutRegardToCase)
{
    writeBytes(inFolder(QStringLiteral("UNITCONFIG.INI")), kDepotFile);
    // An earlier backup in yet another spelling, which the save has to replace and not leave
    // beside a new one.
    writeBytes(inFolder(QStringLiteral("unitconfig.Bak")), "older");
    ResetUnits(model);
    ASSERT_TRUE(store.ReadUnitConfig(folder));
    model.Units[1].Name = QStringLiteral("Renamed");
    store.SaveUnitConfig(folder);
    // Still two files with their old spellings. The capital letters come first because QDir::Name
    // sorts by case.
    EXPECT_EQ(folderEntries(),
        QStringList({ QStringLiteral("UNITCONFIG.INI"), QStringLiteral("unitconfig.Bak") }));
    EXPECT_TRUE(readBytes(inFolder(QStringLiteral("UNITCONFIG.INI"))).contains("Name=Renamed\r\n"));
    // The backup now holds the file from before the renaming instead of "older".
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("unitconfig.Bak"))), kDepotFile);
}

TEST_F(UnitConfig, AFolderWhereTheFileMustGoIsReportedAndSaveStaysEnabled)
{
    // A folder in the place of the file makes the write fail without touching permissions.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("UnitConfig.ini")));
    setDepot();
    store.SaveUnitConfig(folder);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot write ")));
    // Saving is disabled after a success only, so the user can try again.
    EXPECT_TRUE(view.saveEnabled.empty());
    EXPECT_TRUE(QFileInfo(inFolder(QStringLiteral("UnitConfig.ini"))).isDir());
}

#ifdef Q_OS_UNIX
TEST_F(UnitConfig, AFailedWriteKeepsTheOldFileWholeAndItsBackup)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), kDepotFile);
    setDepot();
    // Each section takes at least 157 bytes with these names, so the new file comes to about 20000
    // bytes, far above the limit of 4096 set below. The old file, with about 220 bytes, fits
    // easily.
    model.UnitCount = 128;
    for (int r = 1; r <= 128; ++r) {
        model.Units[r].ID = static_cast<std::int16_t>(r);
        model.Units[r].Name = QStringLiteral("a unit with a long name, row %1").arg(r);
    }
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Just the soft limit is lowered and the hard one copied, so the process may raise it again
    // afterwards.
    rlimit limit = old;
    limit.rlim_cur = 4096; // room for the backup, not for the new file
    // By default this signal ends the process when a write goes over the limit. Ignored, it lets
    // the write fail with an error the store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    store.SaveUnitConfig(folder);
    // Limit and handler hold for the whole process, so they are put back before the first check: a
    // failed ASSERT returns at once, and test output may go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot write ")));
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("UnitConfig.ini"))), kDepotFile);
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("UnitConfig.bak"))), kDepotFile);
    // Just the file and its backup: no partly written file may stay behind under another name.
    EXPECT_EQ(folderEntries(),
        QStringList({ QStringLiteral("UnitConfig.bak"), QStringLiteral("UnitConfig.ini") }));
}
#endif

TEST_F(UnitConfig, AnUnusableLocationNameReachesNoFile)
{
    // "..\UnitConfig.ini" seen from the program folder would be this file.
    writeBytes(tmp.filePath(QStringLiteral("UnitConfig.ini")), kDepotFile);
    // Set after SetUp has created the folder, so the store now refuses a name that leads to the
    // existing file above.
    model.CurrentLocation = QStringLiteral("..");
    ASSERT_FALSE(store.currentLocationUsable());
    ASSERT_TRUE(store.locationFolder().isEmpty());

    model.UnitCount = 1;
    // The folder passed is empty. The reading must be refused for that, not fall back to a path
    // relative to the current folder.
    EXPECT_FALSE(store.ReadUnitConfig(store.locationFolder()));
    EXPECT_TRUE(model.LocationName.isEmpty());
    // As with a missing file, the count is not touched.
    EXPECT_EQ(model.UnitCount, 1);
    ASSERT_EQ(messages.errors.size(), 1);
    // The message names the location that was refused, although the path passed in was empty.
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("\"..\"")));

    // With a full model there would be something to write, so the unchanged file below shows that
    // the save was refused.
    setDepot();
    store.SaveUnitConfig(store.locationFolder());
    EXPECT_EQ(messages.errors.size(), 2);
    EXPECT_TRUE(view.saveEnabled.empty());
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("UnitConfig.ini"))), kDepotFile);
    // No backup and no new file appeared next to it either.
    EXPECT_EQ(
        QDir(tmp.path()).entryList(QDir::Files), QStringList { QStringLiteral("UnitConfig.ini") });
}

TEST_F(UnitConfig, TheLocationFolderIsFoundWithoutRegardToCase)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), kDepotFile);
    model.CurrentLocation = QStringLiteral("DEPOT");
    const QString found = store.locationFolder();
    // The result has the spelling found on disk, "Depot", not the "DEPOT" of the model, so the
    // path also works on a file system that tells them apart.
    EXPECT_EQ(found, program + QDir::separator() + QStringLiteral("Depot") + QDir::separator());
    ResetUnits(model);
    EXPECT_TRUE(store.ReadUnitConfig(found));
    // No such folder exists. The name is then used as it stands, and the path is returned without
    // creating the folder.
    model.CurrentLocation = QStringLiteral("New");
    EXPECT_EQ(store.locationFolder(),
        program + QDir::separator() + QStringLiteral("New") + QDir::separator());
}
