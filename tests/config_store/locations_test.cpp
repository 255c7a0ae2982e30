/*
 * Checks the list of locations, the reset of a location's data, the creation of folders and the
 * check of location names, through the ConfigStore of the StoreTest fixture. The list tests write
 * locations.ini as bytes, let ReadLocations fill the model and the menu of the fake view, and for
 * saving compare the bytes of the files left behind. LocationCount holds the index of the last
 * entry, not a number of entries, so 0 stands both for one name and for an empty list. Errors do
 * not come back as return values from reading or saving the list; they are found in the recorded
 * messages.
 */
#include "store_fixture.h"

namespace {

// The header line and the blank line after it, just as SaveLocations writes them; the round-trip
// tests compare against these bytes.
QByteArray header()
{
    return "[VXQsiteplan locationconfiguration]\r\n\r\n";
}

} // namespace

class Locations : public StoreTest
{
protected:
    // Replaces the file and reads it at once. The model and the view are not cleared in between,
    // so a second call shows what a reading leaves from the one before.
    void readList(const QByteArray &bytes)
    {
        writeBytes(inProgram(QStringLiteral("locations.ini")), bytes);
        store.ReadLocations();
    }
};

TEST_F(Locations, ReadFillsTheListAndTheMenuAndTakesTheFirstEntry)
{
    // A value that must be replaced: a reading that finds names makes the first of them current.
    model.CurrentLocation = QStringLiteral("old");
    // The blank line between Depot and Harbour gives no entry. The literal is split after \xDF
    // because a following "e" would be taken as another hex digit of the escape.
    readList(header()
        + "Depot\r\n\r\nHarbour\r\nCaf\xE9 Stra\xDF"
          "e\r\n");
    // Three names, so the last index is 2.
    EXPECT_EQ(model.LocationCount, 2);
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
    EXPECT_EQ(model.Locations[1], QStringLiteral("Harbour"));
    const QString eightBit = QString::fromLatin1("Caf\xE9 Stra\xDF"
                                                 "e");
    EXPECT_EQ(model.Locations[2], eightBit);
    const std::map<int, std::pair<QString, bool>> menu = {
        { 0, { QStringLiteral("Depot"), true } },
        { 1, { QStringLiteral("Harbour"), false } },
        { 2, { eightBit, false } },
    };
    EXPECT_EQ(view.menu, menu);
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(Locations, NamesKeepSpacesAndBracketsAndLoseTabs)
{
    // Names do not follow the rules for keys and values: the spaces around "Depot" and the
    // brackets of "[Zone]" belong to the name, and just the tab is dropped.
    readList(header() + "  Depot \r\nHar\tbour\r\n[Zone]\n\t\r\n");
    // Four names, the last index being 3. The line with a tab is not blank when it is read, so it
    // counts although nothing is left of it.
    EXPECT_EQ(model.LocationCount, 3);
    EXPECT_EQ(model.Locations[0], QStringLiteral("  Depot "));
    EXPECT_EQ(model.Locations[1], QStringLiteral("Harbour"));
    EXPECT_EQ(model.Locations[2], QStringLiteral("[Zone]"));
    EXPECT_EQ(model.Locations[3], QString()); // a line of TABs only is a name, empty
}

TEST_F(Locations, AHeaderOnlyListLeavesTheCurrentLocation)
{
    // A left-over value, to show that reading a list without names sets it back to 0.
    model.LocationCount = 7;
    readList(header());
    EXPECT_EQ(model.LocationCount, 0);
    // There is no first entry to take, so the name set by the fixture stays.
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
    EXPECT_TRUE(view.menu.empty());
}

TEST_F(Locations, TheHeaderIgnoresCaseAndSurroundingText)
{
    // The header just has to contain the expected words, in any case and with other text around
    // them.
    readList("; vxqSiteplan LocationConfiguration v2\r\nDepot\r\n");
    // One name gives index 0, the same count as an empty list; the entry and the menu show the
    // difference.
    EXPECT_EQ(model.LocationCount, 0);
    EXPECT_EQ(model.Locations[0], QStringLiteral("Depot"));
    EXPECT_EQ(view.menu.size(), 1u);

    // Without the expected words the file is refused before a name is taken, so entry 0 and the
    // menu still come from the reading above.
    readList("[Siteplan locations]\r\nHarbour\r\n");
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("location.ini file not correct") });
    EXPECT_EQ(model.LocationCount, 0);
    EXPECT_EQ(model.Locations[0], QStringLiteral("Depot"));
    EXPECT_EQ(view.menu.size(), 1u);
}

TEST_F(Locations, AMissingListIsReported)
{
    model.CurrentLocation = QStringLiteral("Depot");
    // The fixture creates no locations.ini, so this reading has nothing to open.
    store.ReadLocations();
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot open ")));
    EXPECT_EQ(model.LocationCount, 0);
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
}

TEST_F(Locations, The102ndNameIsReportedAndTheFirst101Stay)
{
    QByteArray file = header();
    // The names L0 to L101 fill indexes 0 to 101, one more than the table holds.
    for (int i = 0; i < 102; ++i)
        file += "L" + QByteArray::number(i) + "\r\n";
    readList(file);
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Subscript out of range") });
    // Index 100 is the last valid one, so 101 names are kept and have their menu entries; L101
    // stops the reading.
    EXPECT_EQ(model.LocationCount, 100);
    EXPECT_EQ(model.Locations[100], QStringLiteral("L100"));
    EXPECT_EQ(view.menu.size(), 101u);
}

TEST_F(Locations, AnUnusableNameIsListedButNotUsedAsAFolder)
{
    readList(header() + "..\r\nDepot\r\n");
    // The list shows the name as written and it even becomes current. The guard comes later, when
    // a folder is asked for.
    EXPECT_EQ(view.menu.at(0).first, QStringLiteral(".."));
    EXPECT_EQ(model.CurrentLocation, QStringLiteral(".."));
    EXPECT_FALSE(store.currentLocationUsable());
    // An empty folder is the sign for "not usable". As a path, ".." would lead out of the program
    // folder.
    EXPECT_TRUE(store.locationFolder().isEmpty());
}

TEST_F(Locations, SaveRoundTripsByteForByteAndKeepsABackup)
{
    // Outer spaces, a double space inside, an 8-bit character and brackets: each would change if
    // the reader or the writer trimmed or re-encoded names.
    const QByteArray file = header() + "Depot\r\n  Har bour \r\nCaf\xE9\r\n[x]\r\n";
    readList(file);
    store.SaveLocations();
    EXPECT_EQ(readBytes(inProgram(QStringLiteral("locations.ini"))), file);
    // The backup holds the file as it was before saving. Nothing was changed in between, so both
    // files are equal.
    EXPECT_EQ(readBytes(inProgram(QStringLiteral("locations.bak"))), file);
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(Locations, ALocationAddedToAnEmptyListBecomesEntryZeroOnTheNextReading)
{
    readList(header());
    // With LocationCount at 0 the next index is 1, so entry 0 stays empty.
    model.Locations[1] = QStringLiteral("New");
    model.LocationCount = 1;
    store.SaveLocations();
    // Entries 0 to 1 are written, and the empty entry 0 becomes the extra blank line before "New".
    EXPECT_EQ(readBytes(inProgram(QStringLiteral("locations.ini"))), header() + "\r\nNew\r\n");
    store.ReadLocations();
    // Blank lines are skipped on reading, so "New" moves from index 1 to index 0.
    EXPECT_EQ(model.LocationCount, 0);
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("New"));
}

TEST_F(Locations, SaveReplacesTheListWhateverItsCase)
{
    writeBytes(inProgram(QStringLiteral("Locations.INI")), header() + "Depot\r\n");
    store.ReadLocations();
    ASSERT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
    model.Locations[1] = QStringLiteral("Harbour");
    model.LocationCount = 1;
    store.SaveLocations();
    // The existing file keeps its spelling instead of gaining a lower-case twin, while the new
    // backup gets the default name. QDir::Name sorts by case, so the capital "L" comes first.
    EXPECT_EQ(QDir(program).entryList(QDir::Files, QDir::Name),
        QStringList({ QStringLiteral("Locations.INI"), QStringLiteral("locations.bak") }));
    EXPECT_EQ(
        readBytes(inProgram(QStringLiteral("Locations.INI"))), header() + "Depot\r\nHarbour\r\n");
}

TEST_F(Locations, AFailedSaveIsReported)
{
    // A folder with the name of the file makes the write fail on any platform, without changing
    // permissions.
    ASSERT_TRUE(QDir(program).mkdir(QStringLiteral("locations.ini")));
    model.Locations[0] = QStringLiteral("Depot");
    store.SaveLocations();
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Cannot write ")));
}

// ---------------------------------------------------------------------------

TEST_F(StoreTest, ResetLocationDropsTheCurrentLocationsData)
{
    // The rows are filled at the edges on purpose: Units[128] lies far beyond UnitCount and
    // MinusChannel[100] far into its row, so a reset that stops at the counts would be noticed.
    model.UnitCount = 3;
    model.Units[2].ID = 5;
    model.Units[2].Name = QStringLiteral("Gate");
    model.Units[128].Xpos = 500;
    model.ZoneCount = 2;
    model.Zones[2].ID = 2;
    model.Zones[2].Name = QStringLiteral("Hall");
    model.Zones[2].CType = QStringLiteral("1");
    model.Zones[2].PlusUnit = { 1, 5 };
    model.Zones[2].MinusChannel[100] = QStringLiteral("B");
    model.CountsHW1[7].Counter3 = 42;
    model.CountsHW2[64].Stale = 5;
    model.LocationName = QStringLiteral("Depot");
    model.IPaddress = QStringLiteral("10.0.0.20");
    model.MaxAddressHW1 = 9;

    store.ResetLocation();

    // Markers are removed for units 1 to UnitCount, which was 3, so the old count must be used
    // before it is set to 0.
    EXPECT_EQ(view.removedMarkers, std::vector<int>({ 1, 2, 3 }));
    EXPECT_EQ(view.firmwareCleared, 1);
    EXPECT_EQ(model.UnitCount, 0);
    for (const UnitRecord &unit : model.Units) {
        EXPECT_EQ(unit.ID, 0);
        EXPECT_TRUE(unit.Name.isEmpty());
        // Positions go to 0 and UnitCount to 0 here, unlike ResetUnits, which sets 100 and 1. Cor1
        // and Cor2 are 100 in both.
        EXPECT_EQ(unit.Xpos, 0);
        EXPECT_EQ(unit.Ypos, 0);
        EXPECT_EQ(unit.Cor1, 100);
        EXPECT_EQ(unit.Cor2, 100);
    }
    EXPECT_EQ(model.ZoneCount, 0);
    EXPECT_EQ(model.Zones[2].ID, 0);
    EXPECT_TRUE(model.Zones[2].Name.isEmpty());
    EXPECT_EQ(model.Zones[2].CType, QStringLiteral("1")); // kept for the zone reader to set
    EXPECT_EQ(model.Zones[2].PlusUnit[0], 0);
    EXPECT_EQ(model.Zones[2].PlusUnit[1], 0);
    EXPECT_TRUE(model.Zones[2].MinusChannel[100].isEmpty());
    EXPECT_EQ(model.CountsHW1[7].Counter3, 0);
    EXPECT_EQ(model.CountsHW2[64].Stale, 0);
    // The settings of the location, the current location and the highest address are not part of
    // the reset and keep their values.
    EXPECT_EQ(model.LocationName, QStringLiteral("Depot"));
    EXPECT_EQ(model.IPaddress, QStringLiteral("10.0.0.20"));
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
    EXPECT_EQ(model.MaxAddressHW1, 9);
}

// ---------------------------------------------------------------------------

TEST_F(StoreTest, MakePathSucceedsOnAnExistingPathWithoutCreatingAnything)
{
    const QStringList before = QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // MakePath returns true for failure, so EXPECT_FALSE means the folder is there. A slash at the
    // end makes no difference.
    EXPECT_FALSE(ConfigStore::MakePath(program + QStringLiteral("/Depot")));
    EXPECT_FALSE(ConfigStore::MakePath(program + QStringLiteral("/Depot/")));
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(StoreTest, MakePathCreatesNestedFoldersWithoutMovingTheCurrentFolder)
{
    const QString cwd = QDir::currentPath();
    // The doubled slash must count as one and not as a folder without a name.
    const QString nested = program + QStringLiteral("/a/b//c");
    EXPECT_FALSE(ConfigStore::MakePath(nested));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/a/b/c")).isDir());
    // The current folder belongs to the whole process, so creating nested folders must not move
    // it.
    EXPECT_EQ(QDir::currentPath(), cwd);
    // On Windows this turns the slashes into backslashes, so both kinds of separator are covered
    // there.
    EXPECT_FALSE(ConfigStore::MakePath(QDir::toNativeSeparators(program + QStringLiteral("/x/y"))));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/x/y")).isDir());
}

TEST_F(StoreTest, MakePathFailsWhereNoFolderCanBe)
{
    writeBytes(inProgram(QStringLiteral("file")), "x");
    // Failure cases, so true is expected: no path at all, the root alone, and a single relative
    // part that does not exist.
    EXPECT_TRUE(ConfigStore::MakePath(QString()));
    EXPECT_TRUE(ConfigStore::MakePath(QStringLiteral("/")));
    EXPECT_TRUE(ConfigStore::MakePath(QStringLiteral("a")));
    // A plain file in the way fails both as the target and as a parent, and it must still be a
    // file afterwards.
    EXPECT_TRUE(ConfigStore::MakePath(inProgram(QStringLiteral("file"))));
    EXPECT_TRUE(ConfigStore::MakePath(inProgram(QStringLiteral("file/sub"))));
    EXPECT_FALSE(QFileInfo(inProgram(QStringLiteral("file"))).isDir());
    // The first part of a relative path must exist; it is never created.
    const QString cwd = QDir::currentPath();
    // Relative paths are resolved from here. "prog" exists in this folder because SetUp created
    // it, so "prog/rel" can be made while "nothere/sub" cannot.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EXPECT_TRUE(ConfigStore::MakePath(QStringLiteral("nothere/sub")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("nothere"))));
    EXPECT_FALSE(ConfigStore::MakePath(QStringLiteral("prog/rel")));
    EXPECT_TRUE(QFileInfo(inProgram(QStringLiteral("rel"))).isDir());
    // Put back for the tests that run later in this process, and because tmp is deleted together
    // with the fixture.
    QDir::setCurrent(cwd);
}

struct NameCase
{
    QString name;
    bool usable;
};

TEST(CheckLocationName, RefusesNamesThatChangeWhatThePathDoes)
{
    // Outer spaces are allowed in a real name but do not hide a bad one: "  Depot " passes, while
    // " .. " and spaces alone do not. Three dots pass because just "." and ".." have a meaning in
    // a path. Control characters are refused beyond ASCII too, as 0x85 shows.
    const std::vector<NameCase> cases = {
        { QStringLiteral("Depot"), true },
        { QStringLiteral("  Depot "), true },
        { QStringLiteral("Caf") + QChar(0xE9) + QStringLiteral(" Stra") + QChar(0xDF) + u'e',
            true },
        { QStringLiteral("[North] 2.0"), true },
        { QStringLiteral("..."), true },
        { QString(), false },
        { QStringLiteral("   "), false },
        { QStringLiteral("."), false },
        { QStringLiteral(".."), false },
        { QStringLiteral(" .. "), false },
        { QStringLiteral("a/b"), false },
        { QStringLiteral("../x"), false },
        { QStringLiteral("a\\b"), false },
        { QStringLiteral("a\tb"), false },
        { QStringLiteral("a\nb"), false },
        { QString(QChar(0x7F)), false },
        { QStringLiteral("x") + QChar(0x85), false },
        { QStringLiteral("a<b"), false },
        { QStringLiteral("a>b"), false },
        { QStringLiteral("C:"), false },
        { QStringLiteral("a\"b"), false },
        { QStringLiteral("a|b"), false },
        { QStringLiteral("a?"), false },
        { QStringLiteral("*"), false },
    };
    for (const NameCase &c : cases) {
        // The function returns the reason for refusing, so an empty text means the name is usable.
        const QString reason = ConfigStore::checkLocationName(c.name);
        EXPECT_EQ(reason.isEmpty(), c.usable)
            << c.name.toStdString() << ": " << reason.toStdString();
    }
    // The reason has to name the character at fault, so the user can see what to change.
    EXPECT_TRUE(ConfigStore::checkLocationName(QStringLiteral("a/b")).contains(u'/'));
    EXPECT_TRUE(ConfigStore::checkLocationName(QString()).contains(QStringLiteral("empty")));
}
