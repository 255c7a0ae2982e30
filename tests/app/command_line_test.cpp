/*
 * Checks, within the test process, how a list of arguments becomes a StartRequest, what the help
 * text holds, and how argc and argv become that list. A table of short cases compares the action,
 * folder and error of a request. The tests after it look at the fields that the table leaves out:
 * the export, the centre, the web port and the central setup. Every list handed to
 * parseCommandLine begins with the program's name, because the parser takes the list in the form
 * that commandLineArguments makes. Apart from constants the tests share nothing, so they can run
 * in any order.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using Action = StartRequest::Action;

// Rows are filled by position, so a new field belongs at the end or every row has to change. {}
// for the folder expects an empty one; Qt compares a null and an empty QString as equal, so a row
// cannot tell the two apart.
struct ParseCase
{
    const char *name;
    QStringList arguments; // after the program's name
    Action action;
    QString folder;
    QString errorPart; // a part of the error, for Refuse
};

// The instantiated suite is called Cases/ParseCommandLine. That prefix keeps it apart from the
// plain TESTs below that use the name ParseCommandLine: gtest fails a suite whose tests come from
// different fixture classes.
class ParseCommandLine : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseCommandLine, GivesTheActionFolderAndError)
{
    const ParseCase &c = GetParam();
    const StartRequest request = parseCommandLine(
        QStringList { QStringLiteral("siteplan") } + c.arguments, FolderRule::ProgramOwnFolder);
    // Action and folder are compared for refused requests too, and those rows all expect an empty
    // folder.
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.folder, c.folder);
    // Only a part of the message is compared, so the words around it may change without touching
    // the table. In the other cases the error must be empty, which catches a request that is
    // accepted but still carries a complaint.
    if (c.action == Action::Refuse) {
        EXPECT_TRUE(request.error.contains(c.errorPart)) << request.error.toStdString();
        EXPECT_FALSE(request.error.contains(QLatin1Char('\n'))) << "the error is one line";
    } else {
        EXPECT_TRUE(request.error.isEmpty()) << request.error.toStdString();
    }
}

// No test creates this folder. The cases only compare the text that comes back, so parsing has to
// work for a path that does not exist.
const QString dir = QStringLiteral("/srv/sites");

// The rows also fix which option wins. Help beats version in either place ("-v -h" gives
// ShowHelp), and an unknown option beats help. -session, -name and -display are taken with their
// values, while -platform is refused. The port cases lie just outside the range: 0 and 65536.
// Where two options clash, the expected part is the one the message must name, such as --location
// for an export option beside --central-setup. The function at the end makes the row's name the
// test's name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine,
    ::testing::Values(ParseCase { "Nothing", {}, Action::Run, {}, {} },
        ParseCase { "Folder", { "--folder", dir }, Action::Run, dir, {} },
        ParseCase { "FolderWithEquals", { "--folder=" + dir }, Action::Run, dir, {} },
        ParseCase { "FolderWithOneDash", { "-folder", dir }, Action::Run, dir, {} },
        ParseCase { "Version", { "--version" }, Action::ShowVersion, {}, {} },
        ParseCase { "ShortVersion", { "-v" }, Action::ShowVersion, {}, {} },
        ParseCase {
            "VersionOfAFolder", { "--version", "--folder", dir }, Action::ShowVersion, dir, {} },
        ParseCase { "Help", { "--help" }, Action::ShowHelp, {}, {} },
        ParseCase { "HelpBeforeVersion", { "-v", "-h" }, Action::ShowHelp, {}, {} },
        ParseCase { "UnknownOption", { "--bogus" }, Action::Refuse, {}, "'bogus'" },
        ParseCase {
            "UnknownOptionBesideHelp", { "--help", "--bogus" }, Action::Refuse, {}, "'bogus'" },
        ParseCase { "QtOption", { "-platform", "offscreen" }, Action::Refuse, {}, "'platform'" },
        // A desktop session restores the program with the ID it saved it under.
        ParseCase { "SessionRestore", { "-session", "10d1a2b3c4_1234" }, Action::Run, {}, {} },
        ParseCase { "X11NameAndDisplay", { "-name", "kiosk", "-display", ":1", "--folder", dir },
            Action::Run, dir, {} },
        ParseCase { "SessionWithoutId", { "-session" }, Action::Refuse, {}, "session" },
        ParseCase { "FolderWithoutValue", { "--folder" }, Action::Refuse, {}, "--folder" },
        ParseCase { "FolderEmpty", { "--folder", "" }, Action::Refuse, {}, "--folder" },
        ParseCase {
            "StrayArgument", { "Exhibition Hall" }, Action::Refuse, {}, "'Exhibition Hall'" },
        ParseCase { "WebPort", { "--web-port", "8080" }, Action::Run, {}, {} },
        ParseCase { "WebPortZero", { "--web-port", "0" }, Action::Refuse, {}, "'0'" },
        ParseCase { "WebPortTooHigh", { "--web-port", "65536" }, Action::Refuse, {}, "'65536'" },
        ParseCase { "WebPortNoNumber", { "--web-port", "http" }, Action::Refuse, {}, "'http'" },
        ParseCase { "WebPortWithExport",
            { "--export-csv", "--location", "A", "--from", "2026-01-01", "--to", "2026-01-02",
                "--web-port", "8080" },
            Action::Refuse, {}, "--web-port" },
        ParseCase { "CentralSetup", { "--central-setup" }, Action::CentralSetup, {}, {} },
        ParseCase { "CentralSetupOfAFolder", { "--central-setup", "--folder", dir },
            Action::CentralSetup, dir, {} },
        ParseCase { "CentralSetupServiceAndConnection",
            { "--central-setup", "--service", "a", "--connection", "host=b" }, Action::Refuse, {},
            "--service and --connection" },
        ParseCase { "CentralSetupEmptyRole", { "--central-setup", "--monitor-role", "" },
            Action::Refuse, {}, "--monitor-role" },
        ParseCase { "ServiceWithoutSetup", { "--service", "a" }, Action::Refuse, {},
            "only taken with --central-setup" },
        ParseCase { "CentralSetupWithExport",
            { "--central-setup", "--export-csv", "--location", "A" }, Action::Refuse, {},
            "--location" },
        ParseCase { "CentralSetupWithWebPort", { "--central-setup", "--web-port", "8080" },
            Action::Refuse, {}, "--web-port" },
        ParseCase { "CentralWithoutExport", { "--central", "--location", "A" }, Action::Refuse, {},
            "only taken with --export-csv" },
        ParseCase { "SiteWithoutCentral",
            { "--export-csv", "--location", "A", "--from", "2026-01-01", "--to", "2026-01-02",
                "--site", "Store 1" },
            Action::Refuse, {}, "--site is only taken with --central" },
        ParseCase { "ZoneWithoutAllSites",
            { "--export-csv", "--central", "--location", "A", "--from", "2026-01-01", "--to",
                "2026-01-02", "--zone", "Inside" },
            Action::Refuse, {}, "--zone is only taken with --all-sites" },
        ParseCase { "AllSitesWithoutZone",
            { "--export-csv", "--central", "--all-sites", "--from", "2026-01-01", "--to",
                "2026-01-02" },
            Action::Refuse, {}, "--all-sites needs --zone" },
        ParseCase { "AllSitesOfALocation",
            { "--export-csv", "--central", "--all-sites", "--zone", "Inside", "--location", "A",
                "--from", "2026-01-01", "--to", "2026-01-02" },
            Action::Refuse, {}, "--all-sites and --location" },
        ParseCase { "AllSitesOfUnits",
            { "--export-csv", "--central", "--all-sites", "--zone", "Inside", "--units",
                "--from", "2026-01-01", "--to", "2026-01-02" },
            Action::Refuse, {}, "--all-sites and --units" },
        ParseCase { "AllSitesAndSite",
            { "--export-csv", "--central", "--all-sites", "--zone", "Inside", "--site", "S",
                "--from", "2026-01-01", "--to", "2026-01-02" },
            Action::Refuse, {}, "--all-sites and --site" },
        ParseCase { "CentralSetupWithCentral", { "--central-setup", "--central" }, Action::Refuse,
            {}, "--central is not taken with --central-setup" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HelpText, NamesTheOptionsAndTheBuildsFolderRule)
{
    // One row for each folder rule: the same fragments are looked for in both texts, and only the
    // last place differs. The second row holds a line break, so it also fixes where the help text
    // wraps at that point.
    const struct
    {
        FolderRule rule;
        const char *last; // the last place the folder rule looks
    } rules[] = {
        { FolderRule::ProgramOwnFolder, "the folder the program itself is in" },
        { FolderRule::UserDataFolder, "the user's data folder\n(~/.local/share/siteplan)" },
    };
    for (const auto &r : rules) {
        const QString text = helpText(r.rule);
        // Fragments are searched one by one, so their order and layout are free. The text is
        // printed on failure because the fragment alone would not show what the help says instead.
        for (const char *part : { "--folder <dir>", "-v, --version", "-h, --help",
                 "SITEPLAN_FOLDER", r.last, "--export-csv", "--location <name>", "--from <day>",
                 "--to <day>", "--interval <length>", "--zones", "--units", "--totals", "--events",
                 "changes of state", "--output <file>", "Exit status: 0" })
            EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    }
    // The loop would also pass if one text named both last places whatever the rule. This line
    // rules that out.
    EXPECT_NE(helpText(FolderRule::ProgramOwnFolder), helpText(FolderRule::UserDataFolder));
    // The table above shows that these are accepted, so leaving them out of the help is a choice
    // the test holds on to. "--location <name>" does not trip the search, as "--name" needs the
    // two dashes.
    for (const char *hidden : { "--session", "--name", "--display" })
        EXPECT_FALSE(helpText(FolderRule::ProgramOwnFolder).contains(QLatin1String(hidden)))
            << hidden << " is the toolkit's, not shown";
}

TEST(ParseCommandLine, ReadsWhatToExport)
{
    using history::Columns;
    using history::Interval;
    using history::Measure;
    // Shared by all rows, so that a row lists only what it adds to a complete export.
    const QStringList days { "--location", "Hall", "--from", "2026-12-01", "--to", "2026-12-15" };
    const struct
    {
        const char *name;
        QStringList more;
        Interval interval;
        Columns columns;
        Measure measure;
        QString output;
        // Last and with a default, so that a row not about events can leave it out.
        bool events = false;
    } cases[] = {
        { "defaults", {}, Interval::Hour, Columns::Zones, Measure::Increase, {} },
        { "quarter hours of units", { "--interval", "15m", "--units" }, Interval::QuarterHour,
            Columns::UnitChannels, Measure::Increase, {} },
        { "day totals of zones to a file",
            { "--interval=1d", "--zones", "--totals", "--output", "r.csv" }, Interval::Day,
            Columns::Zones, Measure::Totals, QStringLiteral("r.csv") },
        { "changes of state", { "--events", "--zones" }, Interval::Hour, Columns::Zones,
            Measure::Increase, {}, true },
    };
    for (const auto &c : cases) {
        const StartRequest request = parseCommandLine(
            QStringList { "siteplan", "--export-csv" } + days + c.more, FolderRule::ProgramOwnFolder);
        // An assertion, not an expectation: the fields of a refused request would only add
        // failures that hide the error printed here. It ends the test, so later rows are then not
        // checked.
        ASSERT_EQ(request.action, Action::ExportCsv) << c.name << ": " << request.error.toStdString();
        EXPECT_EQ(request.location, QStringLiteral("Hall")) << c.name;
        EXPECT_EQ(request.csv.from, QDate(2026, 12, 1)) << c.name;
        EXPECT_EQ(request.csv.to, QDate(2026, 12, 15)) << c.name;
        EXPECT_EQ(request.csv.interval, c.interval) << c.name;
        EXPECT_EQ(request.csv.columns, c.columns) << c.name;
        EXPECT_EQ(request.csv.measure, c.measure) << c.name;
        EXPECT_EQ(request.output, c.output) << c.name;
        // In the events row interval, columns and measure keep the values of the defaults row, so
        // --events sets this flag and leaves the rest alone.
        EXPECT_EQ(request.csv.stateChanges, c.events) << c.name;
    }
}

// Takes the three sources of an export in turn: the program's own folder, one site at the centre,
// and one zone across all sites. --totals is among the shared days to show that the export options
// still count beside --central.
TEST(ParseCommandLine, ReadsWhatToExportFromTheCentre)
{
    const QStringList days { "--from", "2026-12-01", "--to", "2026-12-15", "--totals" };
    const StartRequest own = parseCommandLine(
        QStringList { "siteplan", "--export-csv", "--location", "Hall" } + days,
        FolderRule::ProgramOwnFolder);
    ASSERT_EQ(own.action, Action::ExportCsv) << own.error.toStdString();
    // Without --central the request must stay with the program's own history.
    EXPECT_FALSE(own.central);

    const StartRequest site = parseCommandLine(
        QStringList { "siteplan", "--export-csv", "--central", "--site", "Store 12", "--location",
            "Hall" }
            + days,
        FolderRule::ProgramOwnFolder);
    ASSERT_EQ(site.action, Action::ExportCsv) << site.error.toStdString();
    EXPECT_TRUE(site.central);
    EXPECT_FALSE(site.allSites);
    EXPECT_EQ(site.site, QStringLiteral("Store 12"));
    EXPECT_EQ(site.location, QStringLiteral("Hall"));
    EXPECT_EQ(site.csv.measure, history::Measure::Totals);

    const StartRequest zone = parseCommandLine(
        QStringList { "siteplan", "--export-csv", "--central", "--all-sites", "--zone", "Inside" }
            + days,
        FolderRule::ProgramOwnFolder);
    ASSERT_EQ(zone.action, Action::ExportCsv) << zone.error.toStdString();
    EXPECT_TRUE(zone.central);
    EXPECT_TRUE(zone.allSites);
    EXPECT_EQ(zone.zone, QStringLiteral("Inside"));
    // The table above refuses --location and --site beside --all-sites, so both are left empty
    // here and the zone alone says what is exported.
    EXPECT_TRUE(zone.location.isEmpty());
    EXPECT_TRUE(zone.site.isEmpty());
}

// The port is optional: no value means that none was asked for, which differs from any number, and
// the table above refuses 0.
TEST(ParseCommandLine, KeepsTheWebPortForTheRun)
{
    EXPECT_EQ(parseCommandLine({ QStringLiteral("siteplan"), QStringLiteral("--web-port=8080") },
                  FolderRule::ProgramOwnFolder)
                  .webPort,
        std::optional<quint16>(8080));
    EXPECT_FALSE(
        parseCommandLine({ QStringLiteral("siteplan") }, FolderRule::ProgramOwnFolder).webPort);
}

TEST(ParseCommandLine, ReadsWhereTheCentralSetupConnects)
{
    const StartRequest defaults
        = parseCommandLine({ QStringLiteral("siteplan"), QStringLiteral("--central-setup") },
            FolderRule::ProgramOwnFolder);
    // Service and connection stay empty when not given, but the role has a name of its own to fall
    // back on.
    EXPECT_TRUE(defaults.centralService.isEmpty());
    EXPECT_TRUE(defaults.centralConnection.isEmpty());
    EXPECT_EQ(defaults.monitorRole, QStringLiteral("siteplan_monitor"));
    const StartRequest given
        = parseCommandLine({ QStringLiteral("siteplan"), QStringLiteral("--central-setup"),
                               QStringLiteral("--connection=host=db user=owner"),
                               QStringLiteral("--monitor-role"), QStringLiteral("stores") },
            FolderRule::ProgramOwnFolder);
    // The argument is split at its first "=" only: "--connection=host=db user=owner" gives
    // "host=db user=owner", with the later signs and the space kept.
    EXPECT_EQ(given.centralConnection, QStringLiteral("host=db user=owner"));
    EXPECT_EQ(given.monitorRole, QStringLiteral("stores"));
}

TEST(CommandLineArguments, KeepsEveryArgumentInOrder)
{
    // The space must not split the path, and the bytes of "ü", two in UTF-8, must become one
    // character. The program's name stays first, where the parser tests above put it too.
    const char *const argv[] = { "siteplan", "--folder", "/tmp/Zaal ü" };
    EXPECT_EQ(commandLineArguments(3, argv),
        (QStringList { "siteplan", "--folder", QStringLiteral("/tmp/Zaal ü") }));
}

} // namespace
