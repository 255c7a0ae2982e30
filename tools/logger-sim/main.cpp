// logger-sim (siteplan-logger-sim when installed): plays the counting data logger on 127.0.0.1 for
// demos and tests.
#include "logger_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Freezes RX for each bus:address pair; "1:0,2:5" freezes address 0 on bus 1 and address 5 on bus
// 2. An empty list is valid and freezes nothing. Pairs ahead of a bad one are already applied when
// this returns false, which does no harm as main then exits.
bool parseStaleList(const QString &text, loggersim::LoggerSim &sim)
{
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        bool okBus = false;
        bool okAddress = false;
        // value() gives an empty string for a part that is missing, so "1" fails in toInt instead
        // of reading past the list.
        const int bus = parts.value(0).toInt(&okBus);
        const int address = parts.value(1).toInt(&okAddress);
        if (parts.size() != 2 || !okBus || !okAddress || (bus != 1 && bus != 2) || address < 0
            || address >= loggersim::kAddresses)
            return false;
        sim.setFrozen(bus, address, true);
    }
    return true;
}

// Turns the names into a bit mask: "firmware,bus2" gives 1 | 4 = 5. An unknown name fails, and so
// does a list without any names.
bool parseTargets(const QString &text, unsigned &targets)
{
    // Clears the default of all targets, which would otherwise stay set beside the chosen ones.
    targets = 0;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (item == QLatin1String("firmware"))
            targets |= loggersim::TargetFirmware;
        else if (item == QLatin1String("bus1"))
            targets |= loggersim::TargetBus1;
        else if (item == QLatin1String("bus2"))
            targets |= loggersim::TargetBus2;
        else if (item == QLatin1String("all"))
            targets |= loggersim::TargetAll;
        else
            return false;
    }
    return targets != 0;
}

// SIGINT and SIGTERM end the event loop through a socket pair, so the state is saved
// by ordinary code rather than inside the signal handler.
int signalPipe[2] = { -1, -1 };

// Runs in signal context, where only async-signal-safe calls such as write are allowed; no Qt call
// belongs here. The byte's value does not matter, only that the other end becomes readable.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// Has to be called before the event loop starts. A signal that arrives before exec() leaves its
// byte in the socket pair, so the loop ends soon after it begins.
bool quitOnStopSignals(QCoreApplication &app)
{
    // The pair is made before the handlers are installed, so the handler never writes to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the descriptor stays readable and the notifier would keep
        // firing if it were left on.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system supports it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

// Exits with 2 for a bad option value or a state file that cannot be read, and with 1 when the
// log, the signal handlers or the port cannot be set up. Otherwise the status is that of the event
// loop.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Built as logger-sim and installed as siteplan-logger-sim too: it goes by the name it
    // was started by, which is the one the user typed.
    const QString name = argc > 0 && argv[0][0] != '\0'
        ? QFileInfo(QFile::decodeName(argv[0])).fileName()
        : QStringLiteral("logger-sim");
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(SITEPLAN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a counting data logger on 127.0.0.1: answers the firmware request and\n"
        "count-area reads of both buses. The reply faults hit the replies chosen with --only."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Defaults are given as text and go through the same parsing and range check as typed values.
    const QCommandLineOption port({ QStringLiteral("p"), QStringLiteral("port") },
        QStringLiteral("TCP port to listen on; 0 takes any free port (default 0)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
        QStringLiteral("Version text of the firmware reply (default 1.08); below 1.08 the "
                       "records are 12 bytes, else 14."),
        QStringLiteral("text"), QStringLiteral("1.08"));
    const QCommandLineOption firmwareReplyLength(QStringLiteral("firmware-reply-length"),
        QStringLiteral("Bytes of the firmware reply, 7 to 4096 (default 7): zero filler "
                       "between the version and the check byte."),
        QStringLiteral("bytes"), QStringLiteral("7"));
    const QCommandLineOption rate(QStringLiteral("rate"),
        QStringLiteral("Counts per minute added to every counter (default 6)."),
        QStringLiteral("n"), QStringLiteral("6"));
    const QCommandLineOption stale(QStringLiteral("stale"),
        QStringLiteral("Freeze RX of these units, e.g. 1:0,2:5 (bus:bus address)."),
        QStringLiteral("list"));
    const QCommandLineOption only(QStringLiteral("only"),
        QStringLiteral("Replies the faults below hit: firmware, bus1, bus2, all, or a comma "
                       "list (default all)."),
        QStringLiteral("list"), QStringLiteral("all"));
    const QCommandLineOption delay(QStringLiteral("delay"),
        QStringLiteral("Wait this many milliseconds before answering."), QStringLiteral("ms"),
        QStringLiteral("0"));
    // The default of 0 turns splitting off; --split-gap then has no effect.
    const QCommandLineOption split(QStringLiteral("split"),
        QStringLiteral("Send replies in pieces of this many bytes."), QStringLiteral("bytes"),
        QStringLiteral("0"));
    const QCommandLineOption splitGap(QStringLiteral("split-gap"),
        QStringLiteral("Milliseconds between pieces (default 50)."), QStringLiteral("ms"),
        QStringLiteral("50"));
    // Options without a value name are plain switches, read with isSet further down.
    const QCommandLineOption badCheck(
        QStringLiteral("bad-check"), QStringLiteral("Corrupt the check byte of replies."));
    const QCommandLineOption wrongLength(
        QStringLiteral("wrong-length"), QStringLiteral("Send one byte more than the reply holds."));
    const QCommandLineOption closeMid(QStringLiteral("close-mid-reply"),
        QStringLiteral("Send half a reply, then close the connection."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
        QStringLiteral("Answer with bytes of the right length that are no reply."));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
        QStringLiteral("Close every connection as soon as it is accepted."));
    const QCommandLineOption flood(QStringLiteral("flood"),
        QStringLiteral("Instead of a reply, send megabytes of filler without pause."));
    const QCommandLineOption floodMb(QStringLiteral("flood-mb"),
        QStringLiteral("Megabytes one flood sends (default 8)."), QStringLiteral("n"),
        QStringLiteral("8"));
    const QCommandLineOption drip(QStringLiteral("drip"),
        QStringLiteral("Send replies one byte at a time, one byte a second."));
    const QCommandLineOption dripMs(QStringLiteral("drip-ms"),
        QStringLiteral("Milliseconds between dripped bytes (default 1000)."), QStringLiteral("ms"),
        QStringLiteral("1000"));
    const QCommandLineOption log(QStringLiteral("log"),
        QStringLiteral("Write every received frame to this file, in hex, one per line."),
        QStringLiteral("file"));
    const QCommandLineOption stateFile(QStringLiteral("state"),
        QStringLiteral("Keep the counters as day totals (0 from local midnight), start from "
                       "this file when it exists and write it every minute and when ending."),
        QStringLiteral("file"));
    parser.addOptions({ port, firmware, firmwareReplyLength, rate, stale, only, delay, split,
        splitGap, badCheck, wrongLength, closeMid, silent, garbage, refuse, flood, floodMb, drip,
        dripMs, log, stateFile });
    // Prints help or version, or reports an unknown option, and ends the program itself in those
    // cases.
    parser.process(app);

    QTextStream err(stderr);
    // Reads an option as a whole number from low to high, both included. `out` is written even on
    // failure, so the caller must not go on after false. The message uses the last of the option's
    // names, which for the port is "port" and not "p".
    auto number = [&](const QCommandLineOption &option, int low, int high, int &out) {
        bool ok = false;
        out = parser.value(option).toInt(&ok);
        if (!ok || out < low || out > high) {
            err << name << ": bad value for --" << option.names().constLast() << ": "
                << parser.value(option) << "\n";
            return false;
        }
        return true;
    };

    loggersim::Config config;
    config.firmware = parser.value(firmware);
    config.logFile = parser.value(log);
    int portNumber = 0;
    int megabytes = 0;
    // Stops at the first bad value, so one message is printed per run.
    if (!number(port, 0, 65535, portNumber)
        || !number(firmwareReplyLength, loggersim::kShortestFirmwareReply,
            loggersim::kLongestFirmwareReply, config.firmwareReplyLength)
        || !number(rate, 0, 1000000, config.ratePerMinute)
        || !number(delay, 0, 3600000, config.faults.delayMs)
        || !number(split, 0, 65536, config.faults.splitBytes)
        || !number(splitGap, 0, 3600000, config.faults.splitGapMs)
        || !number(floodMb, 1, 4096, megabytes)
        || !number(dripMs, 1, 3600000, config.faults.dripMs))
        return 2;
    if (!parseTargets(parser.value(only), config.faults.targets)) {
        err << name << ": bad value for --only: " << parser.value(only) << "\n";
        return 2;
    }
    // Widened before multiplying: the largest value, 4096, gives 4294967296 bytes, which does not
    // fit in an int.
    config.faults.floodBytes = qint64(megabytes) * 1024 * 1024;
    config.faults.badCheck = parser.isSet(badCheck);
    config.faults.wrongLength = parser.isSet(wrongLength);
    config.faults.closeMidReply = parser.isSet(closeMid);
    config.faults.silent = parser.isSet(silent);
    config.faults.garbage = parser.isSet(garbage);
    config.faults.refuse = parser.isSet(refuse);
    config.faults.flood = parser.isSet(flood);
    config.faults.drip = parser.isSet(drip);
    const QString statePath = parser.value(stateFile);
    // One option turns on both the day totals and the saving, as restored counters are only
    // meaningful for the day they were counted on.
    config.dayTotals = parser.isSet(stateFile);

    // The simulator takes its own copy of the configuration, so everything has to be filled in by
    // now.
    loggersim::LoggerSim sim(config);
    if (!config.logFile.isEmpty() && !sim.logging()) {
        err << name << ": cannot write " << config.logFile << "\n";
        return 1;
    }
    if (!parseStaleList(parser.value(stale), sim)) {
        err << name << ": bad value for --stale: " << parser.value(stale) << "\n";
        return 2;
    }
    // A state that cannot be read is refused rather than passed over: going on from zero
    // would show the monitor's history a restart nobody asked for.
    QString problem;
    // Restored before listening, so the first client already reads the saved values. No state and
    // no problem text means a start from fresh counters.
    if (const auto saved = loggersim::readStateFile(statePath, problem))
        sim.restore(*saved);
    else if (!problem.isEmpty()) {
        err << name << ": " << problem << "\n";
        return 2;
    }
    // Asking for the state also starts a new day if midnight has passed, so yesterday's totals are
    // not saved under today's date. A failed write is only reported and the simulator keeps
    // running, which is why the message is flushed here rather than left in the stream's buffer.
    const auto save = [&] {
        if (!loggersim::writeStateFile(statePath, sim.state(), problem)) {
            err << name << ": cannot save the counters: " << problem << "\n";
            err.flush();
        }
    };
    // Declared after everything `save` refers to, so the timer is destroyed first and cannot call
    // it with dead references. It stays idle when no state file is given.
    QTimer saving;
    if (!statePath.isEmpty()) {
        // Without a state file the signals keep their default action and end the process at once,
        // as there is nothing to save.
        if (!quitOnStopSignals(app)) {
            err << name << ": cannot catch SIGINT and SIGTERM to save the counters\n";
            return 1;
        }
        QObject::connect(&saving, &QTimer::timeout, &app, save);
        saving.start(60 * 1000);
    }
    if (!sim.listen(quint16(portNumber))) {
        err << name << ": cannot listen on 127.0.0.1:" << portNumber << "\n";
        return 1;
    }
    // Prints the port really in use, which with --port 0 is known only after listening.
    std::printf("listening on 127.0.0.1:%u\n", unsigned(sim.port()));
    // Standard output is usually buffered when it goes to a pipe, and exec() does not return until
    // the end, so a waiting program would not see the line without this.
    std::fflush(stdout);
    // Blocks until the loop is told to quit. The save after it catches what has changed since the
    // last one made by the timer; if that fails, the exit status stays the same.
    const int status = QCoreApplication::exec();
    if (!statePath.isEmpty())
        save();
    return status;
}
