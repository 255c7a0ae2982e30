/*
 * Checks how the store reads and writes a folder's zone table, comparing saved files byte for
 * byte. A test either writes a Zone.ini and has it read into the model, or fills the model by hand
 * and looks at what saving leaves in the folder. Zones and their channel entries are counted from
 * 1; slot 0 of PlusUnit and MinusUnit holds the number of entries in that list. Model and messages
 * last for a whole test, so one that reads several files sees what the earlier reads left unless
 * it clears it.
 */
#include "store_fixture.h"

namespace {

// The name is split after \xDF because a hex escape takes in every hex digit that follows, so the
// e of the next piece would become part of the number. In CH=-C-7 the first sign picks the minus
// list and the second belongs to the unit, -7.
const QByteArray kZoneFile("[VXQsiteplan zoneconfiguration]\r\n"
                           "\r\n"
                           "[Zone]\r\n"
                           "ID=1\r\n"
                           "Name=Hall\r\n"
                           "Ctype=0\r\n"
                           "CH=+A12\r\n"
                           "CH=+D3\r\n"
                           "CH=-B12\r\n"
                           "\r\n"
                           "[Zone]\r\n"
                           "ID=4\r\n"
                           "Name=Caf\xE9 Stra\xDF"
                           "e\r\n"
                           "Ctype=1\r\n"
                           "CH=-C-7\r\n"
                           "\r\n");

QByteArray header()
{
    return "[VXQsiteplan zoneconfiguration]\r\n\r\n";
}

} // namespace

class ZoneConfig : public StoreTest
{
protected:
    // Writes and reads in one step. Tests call it in loops on the same model, which works only
    // because a read clears the table first.
    void readZones(const QByteArray &bytes)
    {
        writeBytes(inFolder(QStringLiteral("Zone.ini")), bytes);
        store.ReadZoneConfig(folder);
    }
};

TEST_F(ZoneConfig, ReadFillsZonesAndTheirChannelLists)
{
    readZones(kZoneFile);
    EXPECT_EQ(model.ZoneCount, 2);
    const ZoneRecord &hall = model.Zones[1];
    EXPECT_EQ(hall.ID, 1);
    EXPECT_EQ(hall.Name, QStringLiteral("Hall"));
    EXPECT_EQ(hall.CType, QStringLiteral("0"));
    // The count sits in slot 0: +A12 and +D3 give 2, with the entries themselves in slots 1 and 2.
    EXPECT_EQ(hall.PlusUnit[0], 2);
    EXPECT_EQ(hall.PlusChannel[1], QStringLiteral("A"));
    EXPECT_EQ(hall.PlusUnit[1], 12);
    EXPECT_EQ(hall.PlusChannel[2], QStringLiteral("D"));
    EXPECT_EQ(hall.PlusUnit[2], 3);
    EXPECT_EQ(hall.MinusUnit[0], 1);
    EXPECT_EQ(hall.MinusChannel[1], QStringLiteral("B"));
    EXPECT_EQ(hall.MinusUnit[1], 12);
    // The zone with ID 4 is in slot 2: the slot follows the order in the file, not the ID.
    EXPECT_EQ(model.Zones[2].MinusUnit[1], -7);
    EXPECT_EQ(model.Zones[2].Name,
        QString::fromLatin1("Caf\xE9 Stra\xDF"
                            "e"));
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneConfig, AWrittenFileRoundTripsByteForByte)
{
    readZones(kZoneFile);
    store.SaveZoneConfig(folder);
    // The file is written from the model's fields, so equal bytes show that the order of the
    // entries, the negative unit and the Latin-1 letters all survive the read and the save.
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("Zone.ini"))), kZoneFile);
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("Zone.bak"))), kZoneFile);
}

TEST_F(ZoneConfig, SaveSkipsFreeZonesAndEntriesWithoutAChannel)
{
    model.ZoneCount = 3;
    // ID 0 marks a slot as free, so this zone is left out although it has a name. ZoneCount must
    // still reach 3 for the last zone to be saved.
    model.Zones[1].ID = 0;
    model.Zones[1].Name = QStringLiteral("free");
    ZoneRecord &zone = model.Zones[3];
    zone.ID = 8;
    zone.Name = QStringLiteral("Exit");
    zone.CType = QStringLiteral("1");
    // The leading 3 is the count, then come units 5, 6 and 7. Entry 2 has a blank channel, so its
    // unit 6 is dropped and the file gets only +A5 and +C7.
    zone.PlusUnit = { 3, 5, 6, 7 };
    zone.PlusChannel[1] = QStringLiteral("A");
    zone.PlusChannel[2] = QStringLiteral(" ");
    zone.PlusChannel[3] = QStringLiteral("C");
    store.SaveZoneConfig(folder);
    EXPECT_EQ(readBytes(inFolder(QStringLiteral("Zone.ini"))),
        header() + "[Zone]\r\nID=8\r\nName=Exit\r\nCtype=1\r\nCH=+A5\r\nCH=+C7\r\n\r\n");
    EXPECT_TRUE(messages.all.isEmpty());
}

// One CH line with the counts and the entry it should give. An empty channel beside a count of 1
// means that the entry was kept although its letter was not accepted.
struct EntryCase
{
    const char *name;
    QByteArray line;
    int plusCount;
    int minusCount;
    const char *channel; // of the one entry read
    int unit;
};

TEST_F(ZoneConfig, ChannelLinesAreReadByPosition)
{
    // The sign alone decides whether an entry is added; the letter and the number are then judged
    // separately. So +a7 keeps unit 7 without a letter, and +A40000 keeps the letter with unit 0.
    // Spaces, the case of the key and a remark in braces make no difference.
    const std::vector<EntryCase> cases = {
        { "plus", "CH=+B7", 1, 0, "B", 7 },
        { "minus", "ch = -C 9 {remark}", 0, 1, "C", 9 },
        { "lower-case letter", "CH=+a7", 1, 0, "", 7 },
        { "letter outside A..D", "CH=+E7", 1, 0, "", 7 },
        { "sign only", "CH=+", 1, 0, "", 0 },
        { "number missing", "CH=-A", 0, 1, "A", 0 },
        { "not a number", "CH=+Axy", 1, 0, "A", 0 },
        { "number too big", "CH=+A40000", 1, 0, "A", 0 },
        { "other sign", "CH=*A7", 0, 0, "", 0 },
        { "empty value", "CH=", 0, 0, "", 0 },
    };
    for (const EntryCase &c : cases) {
        readZones(header() + "[Zone]\r\nID=1\r\n" + c.line + "\r\n");
        const ZoneRecord &zone = model.Zones[1];
        EXPECT_EQ(zone.PlusUnit[0], c.plusCount) << c.name;
        EXPECT_EQ(zone.MinusUnit[0], c.minusCount) << c.name;
        // Lines that add no entry fall to the minus side here, where slot 1 must still be empty
        // with unit 0.
        const bool plus = c.plusCount == 1;
        EXPECT_EQ(plus ? zone.PlusChannel[1] : zone.MinusChannel[1], QString::fromLatin1(c.channel))
            << c.name;
        EXPECT_EQ(plus ? zone.PlusUnit[1] : zone.MinusUnit[1], c.unit) << c.name;
    }
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneConfig, PlusAndMinusLinesMixKeepTheirOrderAndStopAtTheHundredth)
{
    QByteArray file = header() + "[Zone]\r\nID=1\r\n";
    // Two entries more than fit are offered to each list, alternating. Minus units start at 1001,
    // so slot 100 must hold 1100 if the order is kept and entries 101 and 102 are dropped.
    for (int j = 1; j <= 102; ++j)
        file += "CH=+A" + QByteArray::number(j) + "\r\nCH=-B" + QByteArray::number(1000 + j)
            + "\r\n";
    readZones(file);
    const ZoneRecord &zone = model.Zones[1];
    EXPECT_EQ(zone.PlusUnit[0], 100);
    EXPECT_EQ(zone.MinusUnit[0], 100);
    EXPECT_EQ(zone.PlusUnit[1], 1);
    EXPECT_EQ(zone.PlusUnit[100], 100);
    EXPECT_EQ(zone.MinusUnit[100], 1100);
    EXPECT_EQ(zone.MinusChannel[100], QStringLiteral("B"));
}

TEST_F(ZoneConfig, ProblemsInsideALineLeaveTheFieldAndReadingGoesOn)
{
    // A value that cannot be read leaves the field as it was: ID=x keeps the cleared 0, and
    // ID=70000 keeps the 2 read just before. The key with braces does not count as Name, while
    // Ctype is taken as text, so "fast" is accepted.
    readZones(header()
        + "ID=5\r\nName=scratch\r\n"
          "[Zone]\r\nID=x\r\nName{oops}=Lost\r\nName=Kept\r\n"
          "[Zone]\r\nID=2\r\nID=70000\r\nName=Second\r\nCtype=fast\r\n");
    EXPECT_EQ(model.ZoneCount, 2);
    EXPECT_EQ(model.Zones[0].ID, 5); // keys before the first section
    EXPECT_EQ(model.Zones[0].Name, QStringLiteral("scratch"));
    EXPECT_EQ(model.Zones[1].ID, 0);
    EXPECT_EQ(model.Zones[1].Name, QStringLiteral("Kept"));
    EXPECT_EQ(model.Zones[1].CType, QStringLiteral("0")); // no Ctype line
    EXPECT_EQ(model.Zones[2].ID, 2);
    EXPECT_EQ(model.Zones[2].CType, QStringLiteral("fast"));
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneConfig, ReadClearsTheWholeTableFirst)
{
    model.ZoneCount = 3;
    model.Zones[3].ID = 3;
    // The file read below has one zone without channels, so slot 31 and its entry 100 can only be
    // emptied by clearing the table itself.
    model.Zones[31].Name = QStringLiteral("old");
    model.Zones[31].PlusUnit[100] = 9;
    readZones(header() + "[Zone]\r\nID=1\r\n");
    EXPECT_EQ(model.ZoneCount, 1);
    EXPECT_EQ(model.Zones[3].ID, 0);
    EXPECT_TRUE(model.Zones[31].Name.isEmpty());
    EXPECT_EQ(model.Zones[31].PlusUnit[100], 0);
    EXPECT_EQ(model.Zones[31].CType, QStringLiteral("0"));
}

TEST_F(ZoneConfig, The26thZoneStopsReadingWithAMessage)
{
    QByteArray file = header();
    // IDs equal slot numbers here, so an ID of 0 in slot 26 shows that the surplus zone was not
    // stored, while the 25 before it stay.
    for (int id = 1; id <= 26; ++id)
        file += "[Zone]\r\nID=" + QByteArray::number(id) + "\r\n";
    readZones(file);
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("More the 25 zones found!!") });
    EXPECT_EQ(model.ZoneCount, 25);
    EXPECT_EQ(model.Zones[25].ID, 25);
    EXPECT_EQ(model.Zones[26].ID, 0);
}

struct HeaderCase
{
    const char *line;
    bool accepted;
};

TEST_F(ZoneConfig, TheHeaderNeedsItsBracketsAndIgnoresCase)
{
    // Text around the brackets is tolerated, but the brackets and the words between them are
    // required.
    const std::vector<HeaderCase> cases = {
        { "[VXQsiteplan zoneconfiguration]", true },
        { "xx [vxqsiteplan ZONECONFIGURATION] yy", true },
        { "VXQsiteplan zoneconfiguration", false },
        { "[VXQsiteplan Configuration]", false },
    };
    for (const HeaderCase &c : cases) {
        // Messages add up over the loop, so each case starts with an empty list. The zone count
        // needs no reset: the third case follows one that left 1, and a refused header must bring
        // it back to 0.
        messages.errors.clear();
        readZones(QByteArray(c.line) + "\r\n[Zone]\r\nID=1\r\n");
        EXPECT_EQ(model.ZoneCount, c.accepted ? 1 : 0) << c.line;
        EXPECT_EQ(messages.errors,
            c.accepted ? QStringList()
                       : QStringList { QStringLiteral("Zone.ini file not correct") })
            << c.line;
    }
}

TEST_F(ZoneConfig, NoFileMeansNoZonesAndNoMessage)
{
    // Starts from a nonzero count, so the 0 below proves that a missing file also empties the
    // table.
    model.ZoneCount = 2;
    store.ReadZoneConfig(folder);
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneConfig, FileNamesAreMatchedWithoutRegardToCase)
{
    writeBytes(inFolder(QStringLiteral("ZONE.INI")), kZoneFile);
    store.ReadZoneConfig(folder);
    EXPECT_EQ(model.ZoneCount, 2);
    store.SaveZoneConfig(folder);
    // Saving reuses the existing ZONE.INI instead of adding a second Zone.ini beside it; only the
    // backup gets the store's own spelling.
    EXPECT_EQ(
        folderEntries(), QStringList({ QStringLiteral("ZONE.INI"), QStringLiteral("Zone.bak") }));
}

TEST_F(ZoneConfig, AWriteFailureIsReportedAndAnUnwritableTableWritesNothing)
{
    // A folder in the place of the file makes the write fail whatever rights the test runs with.
    // It has to be removed again before the second half, which expects an empty folder.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Zone.ini")));
    model.ZoneCount = 1;
    model.Zones[1].ID = 1;
    store.SaveZoneConfig(folder);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot write ")));
    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("Zone.ini")));

    messages.errors.clear();
    // The entries use slots 1 to 100, so a count of 101 runs past the end. The error must leave
    // neither a partial Zone.ini nor a backup behind.
    model.Zones[1].PlusUnit[0] = 101; // more entries than the table holds
    model.Zones[1].PlusChannel.fill(QStringLiteral("A"));
    store.SaveZoneConfig(folder);
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Subscript out of range") });
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(ZoneConfig, AnUnusableLocationNameReachesNoFile)
{
    // This file is bait: reading it would give 2 zones, and saving over it would change its bytes
    // or add a backup. Neither may happen with this location name.
    writeBytes(tmp.filePath(QStringLiteral("Zone.ini")), kZoneFile);
    model.CurrentLocation = QStringLiteral("../..");
    model.ZoneCount = 2;
    store.ReadZoneConfig(store.locationFolder());
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_TRUE(messages.all.isEmpty());

    model.ZoneCount = 1;
    model.Zones[1].ID = 1;
    // Reading from such a location is silent, but saving must report one error, since the data was
    // not stored.
    store.SaveZoneConfig(store.locationFolder());
    EXPECT_EQ(messages.errors.size(), 1);
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("Zone.ini"))), kZoneFile);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList { QStringLiteral("Zone.ini") });
}
