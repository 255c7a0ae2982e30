// history-demo FOLDER [LOCATION...]: gives the locations of a program folder that have
// no count history yet a week of plausible readings up to now (see demo_history.h).
#include "config_store/config_store.h"
#include "config_store/unattended.h"
#include "demo_history.h"
#include "history/store.h"
#include "limits/limits_file.h"
#include "platform/files.h"
#include "sim_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUse = 2;

void say(const QString &line)
{
    std::fprintf(stderr, "history-demo: %s\n", qPrintable(line));
}

// Puts the raw counters of `model`'s units as the last reading found them into
// `state`, in logger-sim's numbering (the monitor's bus address 1 is its address 0).
void keepCounters(const Model &model, loggersim::SavedState &state)
{
    for (int row = 1; row <= std::min(int(model.UnitCount), kUnitRows - 1); ++row) {
        const UnitRecord &unit = model.Units[std::size_t(row)];
        // A bus address is a byte, so address - 1 is always one the logger has.
        static_assert(loggersim::kAddresses >= 255);
        if ((unit.Highway != 1 && unit.Highway != 2) || unit.Address < 1
            || unit.Address >= kCountRows)
            continue;
        const CountRecord &counts
            = (unit.Highway == 1 ? model.CountsHW1 : model.CountsHW2)[std::size_t(unit.Address)];
        // The logger's fields are 16 bits wide and wrap.
        loggersim::SavedAddress saved { unit.Highway, unit.Address - 1, {} };
        saved.values.tx = std::uint16_t(counts.TX);
        saved.values.rx = std::uint16_t(counts.RX);
        saved.values.counter = { std::uint16_t(counts.Counter1), std::uint16_t(counts.Counter2),
            std::uint16_t(counts.Counter3), std::uint16_t(counts.Counter4) };
        std::erase_if(state.addresses, [&saved](const loggersim::SavedAddress &a) {
            return a.bus == saved.bus && a.address == saved.address;
        });
        state.addresses.push_back(saved);
    }
}

// Fills the history of location `name` in `programFolder` unless it has one. The
// readings go to a new file beside it first, which takes its place only when all
// are written, so an interrupted filling leaves no half history behind. The counters of
// the last reading go into `state`.
bool fillLocation(const QString &programFolder, const QString &name, int days,
    const QDateTime &until, std::uint32_t seed, loggersim::SavedState &state, bool &filled)
{
    const QString refusal = ConfigStore::checkLocationName(name);
    if (!refusal.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(name, refusal));
        return false;
    }
    const QString folder = files::resolve(programFolder, name);
    if (files::findEntry(folder, history::kDatabaseFile)) {
        say(QStringLiteral("%1: has a history already; left as it is").arg(name));
        return true;
    }
    Model model;
    model.CurrentLocation = name;
    Unattended window;
    ConfigStore store(model, window, window, programFolder);
    ResetUnits(model);
    if (!store.ReadUnitConfig(store.locationFolder())) {
        say(QStringLiteral("%1: %2").arg(name, window.firstError));
        return false;
    }
    store.ReadZoneConfig(store.locationFolder());
    // The location's own limits, read as the window reads them, so that the History
    // window's levels and Full periods are those the Zone Limits dialog shows.
    const limits::LimitsRead limits = limits::readLimits(store.locationFolder());
    if (!limits.problem.isEmpty())
        say(QStringLiteral("%1: %2").arg(name, limits.problem));

    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".history-demo-XXXXXX")));
    if (!scratch.isValid()) {
        say(QStringLiteral("%1: cannot write in %2").arg(name, QDir::toNativeSeparators(folder)));
        return false;
    }
    const QDate first = until.date().addDays(-days);
    const demohistory::FillResult result
        = demohistory::fill(model, scratch.path(), first, until, seed, 60, limits.limits);
    if (!result.error.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(name, result.error));
        return false;
    }
    if (!QFile::rename(QDir(scratch.path()).filePath(history::kDatabaseFile),
            QDir(folder).filePath(history::kDatabaseFile))) {
        say(QStringLiteral("%1: cannot move the new history into %2")
                .arg(name, QDir::toNativeSeparators(folder)));
        return false;
    }
    keepCounters(model, state);
    filled = true;
    std::printf("history-demo: %s: %lld readings from %s to %s\n", qPrintable(name),
        static_cast<long long>(result.readings), qPrintable(first.toString(Qt::ISODate)),
        qPrintable(until.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Gives the locations of a program folder that have no count history yet a week of\n"
        "plausible readings, one a minute up to now. A location with a history is left as\n"
        "it is. With --state, the logger's counters at the last reading are written to FILE\n"
        "in logger-sim's format, for logger-sim --state to go on from."));
    parser.addHelpOption();
    const QCommandLineOption daysOption(QStringLiteral("days"),
        QStringLiteral("Whole days before today to fill (default 7)."), QStringLiteral("n"),
        QStringLiteral("7"));
    const QCommandLineOption untilOption(QStringLiteral("until"),
        QStringLiteral("The last reading, local time YYYY-MM-DDTHH:MM (default now)."),
        QStringLiteral("time"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the visitors' randomness (default 2026)."), QStringLiteral("n"),
        QStringLiteral("2026"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
        QStringLiteral("logger-sim's state file to write the last counters to; what it holds "
                       "of other bus addresses on the same day is kept."),
        QStringLiteral("file"));
    parser.addOptions({ daysOption, untilOption, seedOption, stateOption });
    parser.addPositionalArgument(
        QStringLiteral("folder"), QStringLiteral("The program folder, holding locations.ini."));
    parser.addPositionalArgument(QStringLiteral("location"),
        QStringLiteral("Locations to fill (default: every one listed)."),
        QStringLiteral("[location...]"));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    bool daysOk = false;
    const int days = parser.value(daysOption).toInt(&daysOk);
    bool seedOk = false;
    const std::uint32_t seed = parser.value(seedOption).toUInt(&seedOk);
    QDateTime until = QDateTime::currentDateTime();
    if (parser.isSet(untilOption))
        until
            = QDateTime::fromString(parser.value(untilOption), QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (arguments.isEmpty() || !daysOk || days < 0 || days > 366 || !seedOk || !until.isValid()) {
        say(QStringLiteral("a program folder, --days from 0 to 366, a number as --seed and "
                           "--until as YYYY-MM-DDTHH:MM are needed (see --help)"));
        return kWrongUse;
    }
    until.setTime(QTime(until.time().hour(), until.time().minute()));

    const QString programFolder = arguments.constFirst();
    QStringList names = arguments.mid(1);
    if (names.isEmpty()) {
        Model model;
        Unattended window;
        ConfigStore store(model, window, window, programFolder);
        store.ReadLocations();
        if (!window.firstError.isEmpty()) {
            say(window.firstError);
            return kFailed;
        }
        for (int i = 0; i <= std::clamp(int(model.LocationCount), 0, kLocationRows - 1); ++i) {
            if (!model.Locations[std::size_t(i)].isEmpty())
                names << model.Locations[std::size_t(i)];
        }
    }
    // Several locations may share the simulated logger, each on bus addresses of its own.
    const QString statePath = parser.value(stateOption);
    loggersim::SavedState state { until.date(), {} };
    QString problem;
    if (const auto saved = loggersim::readStateFile(statePath, problem);
        saved && saved->day == until.date())
        state = *saved;
    bool allFilled = true;
    bool anyFilled = false;
    for (const QString &name : std::as_const(names))
        allFilled
            = fillLocation(programFolder, name, days, until, seed, state, anyFilled) && allFilled;
    if (anyFilled && !statePath.isEmpty()
        && !loggersim::writeStateFile(statePath, state, problem)) {
        say(QStringLiteral("cannot write the logger's counters: %1").arg(problem));
        return kFailed;
    }
    return allFilled ? kDone : kFailed;
}
