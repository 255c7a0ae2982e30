/*
 * Turns the simulator's saved counters into lines of text and back, and moves that text to and
 * from disk. Reading runs from readStateFile, which checks existence and size, into parseState,
 * which checks each line and stops at the first bad one. Writing runs from formatState into a
 * QSaveFile. Nothing is shared between calls; failures come back through the caller's error
 * string, to which the file functions add the path.
 */
#include "sim_state.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <set>
#include <utility>

namespace loggersim {

namespace {

// Both bounds are inclusive. The emptiness test must come before front(), which needs at least one
// byte.
std::optional<int> number(const QByteArray &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt takes a sign and surrounding blanks; the file holds plain digits.
    if (!ok || text.isEmpty() || text.front() < '0' || text.front() > '9' || value < low
        || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SavedState> parseState(const QByteArray &text, QString &error)
{
    SavedState state;
    std::set<std::pair<int, int>> seen;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Counts from 1 and includes skipped lines, so the number matches what a text editor
        // shows.
        const auto fail = [&error, i](const QString &why) {
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Only a # in the first column marks a comment; an indented one goes on to be parsed and
        // is refused.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // simplified() turns tabs and runs of blanks into single spaces, so no empty fields arise
        // and fields[0] exists.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields[0] == "day") {
            if (state.day.isValid())
                return fail(QStringLiteral("a second day"));
            // With a wrong field count the day stays invalid, and the next check reports it.
            if (fields.size() == 2)
                state.day = QDate::fromString(QString::fromLatin1(fields[1]), Qt::ISODate);
            if (!state.day.isValid())
                return fail(QStringLiteral("the day is not a date YYYY-MM-DD"));
            continue;
        }
        // For "1:5 812 812 0 0 233 240" this gives 7 fields, the first splitting into bus 1 and
        // address 5.
        const QList<QByteArray> where = fields[0].split(':');
        if (where.size() != 2 || fields.size() != 7)
            return fail(QStringLiteral(
                "neither a day nor BUS:ADDRESS followed by TX, RX and four counters"));
        const std::optional<int> bus = number(where[0], 1, 2);
        const std::optional<int> address = number(where[1], 0, kAddresses - 1);
        if (!bus || !address)
            return fail(
                QStringLiteral("the bus is 1 or 2, the address 0 to %1").arg(kAddresses - 1));
        if (!seen.insert({ *bus, *address }).second)
            return fail(QStringLiteral("%1:%2 a second time").arg(*bus).arg(*address));
        std::array<std::uint16_t, 6> values {};
        for (std::size_t v = 0; v < values.size(); ++v) {
            const std::optional<int> value = number(fields[qsizetype(v) + 1], 0, 65535);
            if (!value)
                return fail(QStringLiteral("TX, RX and the counters are 0 to 65535"));
            values[v] = std::uint16_t(*value);
        }
        SavedAddress saved { *bus, *address, {} };
        saved.values.tx = values[0];
        saved.values.rx = values[1];
        // The file lists counters 1 to 4 in order, unlike the wire record, which puts 3 and 4
        // first.
        saved.values.counter = { values[2], values[3], values[4], values[5] };
        state.addresses.push_back(saved);
    }
    if (!state.day.isValid()) {
        error = QStringLiteral("no day line");
        return std::nullopt;
    }
    error.clear();
    return state;
}

// Writes addresses in the order held, without checking them. An invalid day gives a bare "day",
// which parseState refuses.
QByteArray formatState(const SavedState &state)
{
    QByteArray text = "# logger-sim: its counters when it stopped, per bus:address TX RX and "
                      "counters 1 to 4\n";
    text += "day " + state.day.toString(Qt::ISODate).toLatin1() + '\n';
    for (const SavedAddress &a : state.addresses) {
        text += QByteArray::number(a.bus) + ':' + QByteArray::number(a.address);
        for (const std::uint16_t value : { a.values.tx, a.values.rx, a.values.counter[0],
                 a.values.counter[1], a.values.counter[2], a.values.counter[3] })
            text += ' ' + QByteArray::number(value);
        text += '\n';
    }
    return text;
}

std::optional<SavedState> readStateFile(const QString &path, QString &error)
{
    error.clear();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kLongestStateFile) {
        error = QStringLiteral("%1: longer than a state can be").arg(path);
        return std::nullopt;
    }
    const std::optional<SavedState> state = parseState(file.read(kLongestStateFile), error);
    // The new text is built from the old error before the assignment replaces it.
    if (!state)
        error = QStringLiteral("%1: %2").arg(path, error);
    return state;
}

bool writeStateFile(const QString &path, const SavedState &state, QString &error)
{
    QSaveFile file(path);
    // Stops at the first step that fails; without a successful commit() the previous file stays in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(formatState(state)) < 0 || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace loggersim
