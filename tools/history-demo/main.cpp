// history-demo FOLDER [LOCATION...]: gives the locations of a program folder that have
// no count history yet a week of plausible readings up to now (see demo_history.h).
#include "config_store/config_store.h"
#include "config_store/unattended.h"
#include "demo_history.h"
#include "history/store.h"
#include "platform/files.h"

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

// Fills the history of location `name` in `programFolder` unless it has one. The
// readings go to a new file beside it first, which takes its place only when all
// are written, so an interrupted filling leaves no half history behind.
bool fillLocation(const QString &programFolder, const QString &name, int days,
    const QDateTime &until, std::uint32_t seed)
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

    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".history-demo-XXXXXX")));
    if (!scratch.isValid()) {
        say(QStringLiteral("%1: cannot write in %2").arg(name, QDir::toNativeSeparators(folder)));
        return false;
    }
    const QDate first = until.date().addDays(-days);
    const demohistory::FillResult result
        = demohistory::fill(model, scratch.path(), first, until, seed);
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
        "it is."));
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
    parser.addOptions({ daysOption, untilOption, seedOption });
    parser.addPositionalArgument(QStringLiteral("folder"),
        QStringLiteral("The program folder, holding locations.ini."));
    parser.addPositionalArgument(QStringLiteral("location"),
        QStringLiteral("Locations to fill (default: every one listed)."), QStringLiteral("[location...]"));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    bool daysOk = false;
    const int days = parser.value(daysOption).toInt(&daysOk);
    bool seedOk = false;
    const std::uint32_t seed = parser.value(seedOption).toUInt(&seedOk);
    QDateTime until = QDateTime::currentDateTime();
    if (parser.isSet(untilOption))
        until = QDateTime::fromString(parser.value(untilOption), QStringLiteral("yyyy-MM-ddTHH:mm"));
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
    bool allFilled = true;
    for (const QString &name : std::as_const(names))
        allFilled = fillLocation(programFolder, name, days, until, seed) && allFilled;
    return allFilled ? kDone : kFailed;
}
