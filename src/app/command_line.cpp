/*
 * Turns the process's arguments into a StartRequest and prints the answers of starts that need no
 * further work. parseCommandLine() hands the arguments to readCommandLine(), which builds an
 * Options, lets its parser split them and then checks them in a fixed order. That order decides
 * which answer wins when several would fit. An export goes on to readExport() and a schema setup
 * to readCentralSetup(); a failed check ends the reading with the Refuse action and a text in
 * `error`. The request is then acted on elsewhere, or printed by answerWithoutWindow(), which
 * turns its action into an exit status.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace {

// Builds the text above the option list in --help. The folder rule is the one part that varies, so
// it is chosen first and set into the fixed text.
QString description(FolderRule rule)
{
    const QString rules = rule == FolderRule::UserDataFolder
        ? QStringLiteral("first of: the folder given with --folder, the folder named by the\n"
                         "environment variable %1, the user's data folder\n"
                         "(~/.local/share/siteplan), which the first start creates with a copy\n"
                         "of the default picture.")
        : QStringLiteral("first of: the folder given with --folder, the folder named by the\n"
                         "environment variable %1, the folder the program itself is in.");
    // arg() is applied to `rules` alone, before the pieces are joined, so only the %1 of the
    // folder rule is replaced and a percent sign in the long text would stay as written.
    return QStringLiteral("Siteplan: a monitor for people-counting installations.\n"
                          "\n"
                          "The program folder holds locations.ini and one folder per location. "
                          "It is the\n")
        + rules.arg(QLatin1String(kFolderVariable))
        + QStringLiteral(
            "\n\n"
            "--export-csv writes the count history of a location as CSV (RFC 4180,\n"
            "UTF-8) and opens no window: a row per interval, labelled by its start in\n"
            "local time with its UTC offset (a day by its date), and a column per zone\n"
            "or unit channel holding the increase in the interval, or with --totals the\n"
            "last total the displays showed; an empty field is a gap. For example:\n"
            "  siteplan --export-csv --location \"Exhibition Hall\" --from 2026-12-01\n"
            "           --to 2026-12-15 --output report.csv\n"
            "With --events it writes the zones' changes of state instead: a row per\n"
            "change with its time (local, with its UTC offset), the zone, the state\n"
            "before and after (Open, Nearly full, Full, No data), the zone's total and\n"
            "the level crossed.\n"
            "With --central it reads the central database of [Central] in\n"
            "siteplan-history.ini instead: the same CSV for --location of --site (default:\n"
            "this installation's Site), or with --all-sites --zone NAME a column per site\n"
            "for the zones of that name.\n"
            "\n"
            "--central-setup creates the schema of a central PostgreSQL database that\n"
            "monitors copy their history to, or brings it up to date, and grants the\n"
            "monitors' role (--monitor-role, default siteplan_monitor) what they need.\n"
            "Run it as the database's owner: it connects as [Central] in\n"
            "siteplan-history.ini says, or as --service or --connection says; the\n"
            "password comes from libpq's password file (~/.pgpass), never from here.\n"
            "\n"
            "Exit status: 0 done; 1 the export or the setup failed (no history, or none in the\n"
            "range; an unreadable history; an output that cannot be written), or\n"
            "another Siteplan runs on the program folder; 2 a wrong command line,\n"
            "program folder or location.");
}

// The one parser of the program's options; each option the program takes is
// added here.
struct Options
{
    // The options are members, so the reading functions ask for `options.from` rather than for a
    // name in quotes: a misspelt option fails to compile instead of reading as not given.
    QCommandLineParser parser;
    const QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Shows this help.") };
    const QCommandLineOption version { { QStringLiteral("v"), QStringLiteral("version") },
        QStringLiteral("Shows the version and the program folder this start would use.") };
    const QCommandLineOption folder { QStringLiteral("folder"),
        QStringLiteral("Uses <dir> as the program folder; it must exist."), QStringLiteral("dir") };
    const QCommandLineOption exportCsv { QStringLiteral("export-csv"),
        QStringLiteral("Writes the count history of a location as CSV (see above).") };
    const QCommandLineOption location { QStringLiteral("location"),
        QStringLiteral("The location to export, as locations.ini lists it."),
        QStringLiteral("name") };
    const QCommandLineOption from { QStringLiteral("from"),
        QStringLiteral("The first day to export, YYYY-MM-DD."), QStringLiteral("day") };
    const QCommandLineOption to { QStringLiteral("to"),
        QStringLiteral("The last day to export (included), YYYY-MM-DD."), QStringLiteral("day") };
    const QCommandLineOption interval { QStringLiteral("interval"),
        QStringLiteral("The length of a row: 15m, 1h (default) or 1d."), QStringLiteral("length") };
    const QCommandLineOption zones { QStringLiteral("zones"),
        QStringLiteral("A column per zone (default).") };
    const QCommandLineOption units { QStringLiteral("units"),
        QStringLiteral("A column per unit channel (unit name and A or B).") };
    const QCommandLineOption totals { QStringLiteral("totals"),
        QStringLiteral("The last total of each interval instead of the increase.") };
    const QCommandLineOption events { QStringLiteral("events"),
        QStringLiteral("The zones' changes of state instead of counts (see above).") };
    const QCommandLineOption output { QStringLiteral("output"),
        QStringLiteral("Writes the CSV to <file>, replacing a file only when all is "
                       "written; - or none: standard output."),
        QStringLiteral("file") };
    const QCommandLineOption central { QStringLiteral("central"),
        QStringLiteral("With --export-csv: reads the central database of [Central] (see above).") };
    const QCommandLineOption site { QStringLiteral("site"),
        QStringLiteral("With --central: the site whose location is exported (default: Site of "
                       "[Central])."),
        QStringLiteral("name") };
    const QCommandLineOption allSites { QStringLiteral("all-sites"),
        QStringLiteral("With --central: a column per site for the zones named by --zone.") };
    const QCommandLineOption zone { QStringLiteral("zone"),
        QStringLiteral("With --all-sites: the zone's name."), QStringLiteral("name") };
    const QCommandLineOption webPort { QStringLiteral("web-port"),
        QStringLiteral("Serves the web view on <port> for this run (see [Web] in "
                       "siteplan-history.ini for the address and the token)."),
        QStringLiteral("port") };

    const QCommandLineOption centralSetup { QStringLiteral("central-setup"),
        QStringLiteral("Creates or updates the central database's schema (see above).") };
    const QCommandLineOption service { QStringLiteral("service"),
        QStringLiteral("With --central-setup: connects through <name> of pg_service.conf."),
        QStringLiteral("name") };
    const QCommandLineOption connection { QStringLiteral("connection"),
        QStringLiteral("With --central-setup: connects with the libpq connection string <text>."),
        QStringLiteral("text") };
    const QCommandLineOption monitorRole { QStringLiteral("monitor-role"),
        QStringLiteral("With --central-setup: the monitors' role (default siteplan_monitor)."),
        QStringLiteral("role") };
    // What a desktop session manager and X11 start the program with, and the toolkit
    // itself reads: taken and left to it, never shown.
    const QCommandLineOption session = toolkitOption("session", "id");
    const QCommandLineOption name = toolkitOption("name", "name");
    const QCommandLineOption display = toolkitOption("display", "display");

    // Makes an option that is accepted but left out of --help. The value name matters although
    // nobody sees it: it makes the option take a value, so "-session abc" uses up "abc". Without
    // it "abc" would be left as a positional argument, and the start would be refused.
    static QCommandLineOption toolkitOption(const char *option, const char *value)
    {
        QCommandLineOption taken { QLatin1String(option), QString(), QLatin1String(value) };
        taken.setFlags(QCommandLineOption::HiddenFromHelp);
        return taken;
    }

    explicit Options(FolderRule rule)
    {
        // -folder reads as --folder, and an unknown -xyz is named whole in the error.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(description(rule));
        // An option declared above takes effect only once it is in this list; the parser reports
        // one that is missing here as unknown.
        parser.addOptions({ help, version, folder, exportCsv, location, from, to, interval, zones,
            units, totals, events, output, central, site, allSites, zone, session, name, display,
            webPort, centralSetup, service, connection, monitorRole });
    }

    // The options that only an export takes.
    QList<const QCommandLineOption *> exportOnly() const
    {
        // The pointers lead to members of this Options and are valid only while it lives. A new
        // export option belongs here as well as in addOptions(): otherwise a start without
        // --export-csv, or one with --central-setup, would accept it and silently ignore it.
        // --export-csv itself is not in the list, as it is what selects the export.
        return { &location, &from, &to, &interval, &zones, &units, &totals, &events, &output,
            &central, &site, &allSites, &zone };
    }
    // The options that only --central-setup takes.
    QList<const QCommandLineOption *> setupOnly() const
    {
        // These are refused without --central-setup and need a non-empty value with it; both
        // checks walk this list.
        return { &service, &connection, &monitorRole };
    }
};

// A day written as YYYY-MM-DD, nothing else.
std::optional<QDate> isoDay(const QString &text)
{
    // The pattern fixes the number of digits and the validity check below the calendar: "2026-2-3"
    // fails here, while "2026-02-30" passes here and is turned down as a day that does not exist.
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

std::optional<history::Interval> intervalNamed(const QString &text)
{
    // Only these three spellings count, in lower case: "60m" or "1H" gives nullopt, which the
    // caller reports with the list of accepted ones.
    if (text == u"15m")
        return history::Interval::QuarterHour;
    if (text == u"1h")
        return history::Interval::Hour;
    if (text == u"1d")
        return history::Interval::Day;
    return std::nullopt;
}

// Reads --central and the options only it takes; the reason when they are wrong.
QString readCentralExport(const Options &options, StartRequest &request)
{
    const QCommandLineParser &parser = options.parser;
    request.central = parser.isSet(options.central);
    if (!request.central) {
        // These options would have no effect on an export from the program folder, so they are
        // refused rather than ignored. The first one found in this order is the one named.
        for (const QCommandLineOption *option :
            { &options.site, &options.allSites, &options.zone }) {
            if (parser.isSet(*option))
                return QStringLiteral("--%1 is only taken with --central.")
                    .arg(option->names().constFirst());
        }
        return QString();
    }
    request.allSites = parser.isSet(options.allSites);
    request.site = parser.value(options.site);
    request.zone = parser.value(options.zone);
    // An empty site in the request stands for the installation's own Site. An explicit --site ""
    // must therefore stop here, or it would quietly export that site.
    if (parser.isSet(options.site) && request.site.isEmpty())
        return QStringLiteral("--site needs a site's name.");
    if (!request.allSites) {
        // Tests whether --zone was given, not whether it has a value, so even --zone "" is refused
        // without --all-sites.
        if (parser.isSet(options.zone))
            return QStringLiteral("--zone is only taken with --all-sites.");
        return QString();
    }
    // One zone across the sites: its counts, of no one site's location.
    for (const QCommandLineOption *option :
        { &options.site, &options.location, &options.units, &options.events }) {
        if (parser.isSet(*option))
            return QStringLiteral("--all-sites and --%1 cannot be given together.")
                .arg(option->names().constFirst());
    }
    // Covers both a missing --zone and an empty one, as the parser gives an empty value for an
    // option that was not set.
    if (request.zone.isEmpty())
        return QStringLiteral("--all-sites needs --zone with a zone's name.");
    return QString();
}

// Reads the export's options into `request`; the reason when they are wrong.
QString readExport(const Options &options, StartRequest &request)
{
    const QCommandLineParser &parser = options.parser;
    // Comes first because it sets `allSites`, on which the need for --location depends just below.
    // An empty text means no problem, here and in this function's own result.
    if (const QString problem = readCentralExport(options, request); !problem.isEmpty())
        return problem;
    request.location = parser.value(options.location);
    if (request.location.isEmpty() && !request.allSites)
        return QStringLiteral("--export-csv needs --location with a location's name.");
    // Both days go through the same checks: index 0 is --from and index 1 is --to in both arrays.
    // The loop returns at the first day that is missing or malformed, so past it both optionals
    // hold a value and can be dereferenced.
    std::optional<QDate> days[2];
    const QCommandLineOption *dayOptions[2] = { &options.from, &options.to };
    for (int i = 0; i < 2; ++i) {
        const QString name = dayOptions[i]->names().constFirst();
        if (!parser.isSet(*dayOptions[i]))
            return QStringLiteral("--export-csv needs --%1 with a day, YYYY-MM-DD.").arg(name);
        days[i] = isoDay(parser.value(*dayOptions[i]));
        if (!days[i])
            return QStringLiteral("--%1 '%2' is not a day written as YYYY-MM-DD.")
                .arg(name, parser.value(*dayOptions[i]));
    }
    request.csv.from = *days[0];
    request.csv.to = *days[1];
    // Without --interval the field keeps the value ExportRequest starts with.
    if (parser.isSet(options.interval)) {
        const std::optional<history::Interval> interval = intervalNamed(parser.value(options.interval));
        if (!interval)
            return QStringLiteral("--interval '%1' is not one of 15m, 1h, 1d.")
                .arg(parser.value(options.interval));
        request.csv.interval = *interval;
    }
    // --zones only names the default: it is checked against --units here and otherwise leaves no
    // trace in the request.
    if (parser.isSet(options.zones) && parser.isSet(options.units))
        return QStringLiteral("--zones and --units cannot be given together.");
    request.csv.columns
        = parser.isSet(options.units) ? history::Columns::UnitChannels : history::Columns::Zones;
    request.csv.measure
        = parser.isSet(options.totals) ? history::Measure::Totals : history::Measure::Increase;
    request.csv.stateChanges = parser.isSet(options.events);
    // A change of state has no interval, and is a zone's.
    for (const QCommandLineOption *counts :
        { &options.interval, &options.units, &options.totals }) {
        // Looks at whether the options were given, not at their values, so "--events --interval
        // 1h" is refused even though 1h is the default. --zones is not in the list and goes
        // together with --events.
        if (request.csv.stateChanges && parser.isSet(*counts))
            return QStringLiteral("--events and --%1 cannot be given together.")
                .arg(counts->names().constFirst());
    }
    request.output = parser.value(options.output);
    // An empty output in the request means standard output. Refusing --output "" keeps, say, an
    // unset shell variable from sending the CSV there by accident; "-" passes unchanged and is
    // understood by the export.
    if (parser.isSet(options.output) && request.output.isEmpty())
        return QStringLiteral("--output needs a file.");
    // The last word is with the export's own check of the assembled request: its text becomes the
    // reason for a refusal, and an empty one lets the export start.
    return history::checkExportRequest(request.csv);
}

// Reads --central-setup and its options into `request`.
StartRequest &readCentralSetup(const Options &options, StartRequest &request)
{
    const QCommandLineParser &parser = options.parser;
    // Refusal is assumed from the start, so each early return needs to set only the error. The
    // action changes to CentralSetup at the very end, once all checks have passed.
    request.action = StartRequest::Action::Refuse;
    for (const QCommandLineOption *option : options.exportOnly()) {
        if (parser.isSet(*option)) {
            request.error = QStringLiteral("--%1 is not taken with --central-setup.")
                                .arg(option->names().constFirst());
            return request;
        }
    }
    // readCommandLine() has already refused --web-port together with --export-csv, so at most one
    // of the two is present here and the message can name just that one.
    if (parser.isSet(options.exportCsv) || request.webPort) {
        request.error = QStringLiteral("--central-setup is given alone, without %1.")
                            .arg(request.webPort ? QStringLiteral("--web-port")
                                                 : QStringLiteral("--export-csv"));
        return request;
    }
    if (parser.isSet(options.service) && parser.isSet(options.connection)) {
        request.error = QStringLiteral("--service and --connection cannot be given together.");
        return request;
    }
    // An empty service or connection in the request means that [Central] says where to connect. An
    // option typed with an empty value would fall back to that unnoticed, so it is refused.
    for (const QCommandLineOption *option : options.setupOnly()) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            request.error = QStringLiteral("--%1 needs a value.").arg(option->names().constFirst());
            return request;
        }
    }
    request.centralService = parser.value(options.service);
    request.centralConnection = parser.value(options.connection);
    // The default role is filled in here, so a request with the CentralSetup action carries a role
    // name that is not empty.
    request.monitorRole = parser.isSet(options.monitorRole) ? parser.value(options.monitorRole)
                                                            : QStringLiteral("siteplan_monitor");
    request.action = StartRequest::Action::CentralSetup;
    return request;
}

} // namespace

QString helpText(FolderRule rule)
{
    // Nothing is parsed for this: the Options is a temporary that lives just long enough to format
    // its option list.
    return Options(rule).parser.helpText();
}

QString oneLine(const QString &text)
{
    // Works on a copy and replaces character by character, so the length stays the same: "a", a
    // line end and "b" become "a?b". Letters outside ASCII are no control characters and stay as
    // they are.
    QString line = text;
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return line;
}

namespace {

// Decides what the start is for, with the first check that applies ending it. The request begins
// with the Run action, so a path that returns without setting another one opens the window.
StartRequest readCommandLine(const QStringList &arguments, FolderRule rule)
{
    Options options(rule);
    QCommandLineParser &parser = options.parser;
    StartRequest request;
    // parse() only reports a failure, unlike process(), which would print a message and end the
    // program by itself. An unknown option or a missing value is thus refused even when --help is
    // given too.
    if (!parser.parse(arguments)) {
        request.action = StartRequest::Action::Refuse;
        request.error = parser.errorText();
        return request;
    }
    const QStringList extra = parser.positionalArguments();
    if (!extra.isEmpty()) {
        request.action = StartRequest::Action::Refuse;
        request.error = QStringLiteral("Unexpected argument '%1'.").arg(extra.constFirst());
        return request;
    }
    // The folder is read before help and version are looked at, because the version answer names
    // the folder this start would use. An empty --folder "" is refused, since an empty folder in
    // the request means that none was given.
    request.folder = parser.value(options.folder);
    if (parser.isSet(options.folder) && request.folder.isEmpty()) {
        request.action = StartRequest::Action::Refuse;
        request.error = QStringLiteral("--folder needs a folder.");
        return request;
    }
    // Help wins over version, and both win over the checks further down: "--help --site X" shows
    // the help although --site without --central is otherwise an error.
    if (parser.isSet(options.help)) {
        request.action = StartRequest::Action::ShowHelp;
        return request;
    }
    if (parser.isSet(options.version)) {
        request.action = StartRequest::Action::ShowVersion;
        return request;
    }
    if (parser.isSet(options.webPort)) {
        bool number = false;
        const uint port = parser.value(options.webPort).toUInt(&number);
        // A text that is no number gives 0 with `number` false. The range check keeps the
        // conversion to quint16 below exact: 65535 still fits, while 65536 would become 0.
        if (!number || port < 1 || port > 65535 || parser.isSet(options.exportCsv)) {
            request.action = StartRequest::Action::Refuse;
            request.error = parser.isSet(options.exportCsv)
                ? QStringLiteral("--web-port is not taken with --export-csv.")
                : QStringLiteral("--web-port '%1' is not a port from 1 to 65535.")
                      .arg(parser.value(options.webPort));
            return request;
        }
        request.webPort = quint16(port);
    }
    // Must come after the port has been read, as readCentralSetup() looks at `webPort` to refuse
    // the combination.
    if (parser.isSet(options.centralSetup))
        return readCentralSetup(options, request);
    for (const QCommandLineOption *option : options.setupOnly()) {
        if (parser.isSet(*option)) {
            request.action = StartRequest::Action::Refuse;
            request.error = QStringLiteral("--%1 is only taken with --central-setup.")
                                .arg(option->names().constFirst());
            return request;
        }
    }
    // With neither an export nor a setup asked for, what is left is an ordinary start. Options of
    // an export are refused then, so that a forgotten --export-csv does not open the window
    // instead of writing a file.
    if (!parser.isSet(options.exportCsv)) {
        for (const QCommandLineOption *option : options.exportOnly()) {
            if (parser.isSet(*option)) {
                request.action = StartRequest::Action::Refuse;
                request.error = QStringLiteral("--%1 is only taken with --export-csv.")
                                    .arg(option->names().constFirst());
                return request;
            }
        }
        return request;
    }
    // The text decides the action. On a refusal the request may be half filled, with a location
    // but no days for instance, so its export fields count only with the ExportCsv action.
    request.error = readExport(options, request);
    request.action = request.error.isEmpty() ? StartRequest::Action::ExportCsv
                                             : StartRequest::Action::Refuse;
    return request;
}

} // namespace

StartRequest parseCommandLine(const QStringList &arguments, FolderRule rule)
{
    StartRequest request = readCommandLine(arguments, rule);
    // Error texts quote what was typed, so they are cleaned here in one place for every way out of
    // readCommandLine(). That is why answerWithoutWindow() can print `error` as it is.
    request.error = oneLine(request.error);
    return request;
}

QStringList commandLineArguments(int argc, const char *const *argv)
{
    // The program's name stays in front at index 0: the parser skips the first entry, and without
    // it would skip a real option.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int answerWithoutWindow(const StartRequest &request)
{
    // The cases are listed without a default, which lets the compiler warn when an Action is added
    // and not handled here.
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
        std::fputs(qPrintable(helpText(buildFolderRule())), stdout);
        return kExitDone;
    case StartRequest::Action::ShowVersion: {
        // Chooses the folder from the same inputs as an export does, so the path printed is the
        // one such a start would look in. Being chosen does not mean that it exists: only an empty
        // path is an error here.
        const ProgramFolder folder = chooseProgramFolder(folderInputsOfThisProcess(request.folder));
        if (folder.path.isEmpty()) {
            // No folder would be used; checkExistingProgramFolder() says why.
            std::fprintf(stderr, "siteplan: %s\n",
                qPrintable(oneLine(checkExistingProgramFolder(folder).value_or(QString()))));
            return kExitRefused;
        }
        std::printf("siteplan %s\n%s\n", SITEPLAN_VERSION, qPrintable(folder.path));
        return kExitDone;
    }
    case StartRequest::Action::Refuse:
        std::fprintf(stderr, "siteplan: %s Try 'siteplan --help'.\n", qPrintable(request.error));
        return kExitRefused;
    case StartRequest::Action::ExportCsv:
    case StartRequest::Action::CentralSetup:
    case StartRequest::Action::Run:
        break;
    }
    return kExitRefused; // these have work to do instead
}
