/*
 * Turns recorded counts or zone state changes into CSV bytes and sends them to a device or a path.
 * A request is checked first, then the series of the range are queried, then the header is
 * written, and the rows follow slice by slice through exportBySlices. Both kinds of export share
 * that loop and csvRecord, which does the quoting. Failures travel as ExportResult values, and the
 * first one that is not ok ends the export. For a path, exportToPath settles when the history is
 * opened and whether the output replaces a file or is written in place.
 */
#include "history/csv_export.h"

#include "history/local_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace history {

namespace {

// Days read and written at a time: a month of minutes for 256 unit channels stays
// within some tens of megabytes.
constexpr qint64 kDaysPerSlice = 31;

// A field without special characters comes back unchanged. Otherwise the inner quotes are doubled
// before the outer pair is added, so that the outer pair is not doubled too: 5" pipe becomes "5""
// pipe".
QString quoted(const QString &field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(field.begin(), field.end(), [](QChar c) { return special.contains(c); }))
        return field;
    QString text = field;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString offsetText(int seconds)
{
    // The sign is taken first and the rest works on the absolute value, since dividing a negative
    // offset would give negative hours and minutes. For example -12600 seconds is 210 minutes,
    // which gives -03:30.
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return sign
        + QStringLiteral("%1:%2")
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The braces fill ExportResult in member order. Rows is 0 even when earlier slices were already
// written, so a failed export reports no partial count.
ExportResult failure(ExportResult::Status status, const QString &message)
{
    return { status, message, 0 };
}

ExportResult cannotRead(const QString &locationName, const QString &reason)
{
    // The reason lands inside a sentence that ends with its own full stop, so reasons passed here
    // should have none. Both texts go in with one arg() call, so a %2 within a location name is
    // not taken for a placeholder.
    return failure(ExportResult::Status::CannotRead,
        QStringLiteral("The history of location \"%1\" cannot be read: %2.")
            .arg(locationName, reason));
}

// Why `query` failed on `store` (none: a central database): a history written
// meanwhile by a monitor that started, damage (named by the file), or what the
// database said.
QString queryProblem(const Store *store, const Query &query)
{
    if (!store)
        return query.errorText();
    // Asked before damage: when the file changed during the read, that is the reported reason even
    // if the query also calls itself damaged, and the operator is told to export again.
    if (store->changedSinceOpen())
        return QStringLiteral("%1 was written while it was read; export again").arg(kDatabaseFile);
    if (query.damaged())
        return QStringLiteral("%1 is damaged: %2")
            .arg(QDir::toNativeSeparators(store->target().databaseName), query.errorText());
    return query.errorText();
}

bool finerThanHours(Interval interval)
{
    return interval == Interval::Minute || interval == Interval::QuarterHour;
}

bool writeAll(QIODevice &out, const QByteArray &bytes)
{
    // A short write counts as failure just as -1 does. Success only means that the device took the
    // bytes; a buffered file can still fail later, which is why exportToPath checks flush() or
    // commit().
    return out.write(bytes) == bytes.size();
}

} // namespace

QString checkExportRequest(const ExportRequest &request)
{
    if (!request.from.isValid() || !request.to.isValid())
        return QStringLiteral("Both the first and the last day must be valid dates.");
    if (request.from > request.to)
        return QStringLiteral("The first day (%1) is after the last day (%2).")
            .arg(request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate));
    // Both end days are included, so a difference of 3659 days is a range of 3660 and still
    // passes, while a difference of 3660 is refused. Validity and order were checked above, so the
    // difference is not negative here.
    if (request.from.daysTo(request.to) >= kMaxExportDays)
        return QStringLiteral("The range from %1 to %2 is longer than %3 days.")
            .arg(request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate))
            .arg(kMaxExportDays);
    return QString();
}

QByteArray csvRecord(const QStringList &fields)
{
    QStringList texts;
    texts.reserve(fields.size());
    for (const QString &field : fields)
        texts << quoted(field);
    return (texts.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

QString intervalLabel(const QDateTime &start, Interval interval)
{
    // A day returns before the offset is added. Each other interval, whatever its length, gets the
    // same full form down to the second.
    if (interval == Interval::Day)
        return start.date().toString(Qt::ISODate);
    // Written out rather than by Qt::ISODate, which gives "Z" for an offset of zero.
    return start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + offsetText(start.offsetFromUtc());
}

namespace {

// Works on the raw field, before csvRecord quotes it, so the apostrophe ends up inside the quotes.
// The check for an empty field must come first, because front() needs a character.
QString neutralised(const QString &field)
{
    // A spreadsheet takes a field beginning with one of these for a formula (a tab or
    // a CR before one is skipped by some); a leading apostrophe makes it text.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.front()))
        return QLatin1Char('\'') + field;
    return field;
}

} // namespace

QStringList headerCaptions(const QList<Series> &series)
{
    const auto bracketId = [&](QString &caption, const SeriesKey &key) {
        const QString id = QStringLiteral(" [%1]").arg(key.id);
        // A unit channel's caption must end in a two-character suffix for this insertion: "Gate A"
        // has 6 characters, so the ID goes in at 4 and gives "Gate [7] A".
        if (key.kind == SeriesKind::Zone)
            caption += id;
        else
            caption.insert(caption.size() - 2, id); // before " A" or " B"
    };
    const auto same = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) == 0; // some importers ignore case
    };
    QStringList captions;
    for (const Series &s : series) {
        QString caption = neutralised(s.caption);
        // A name that another zone, or another unit, has too: the ID tells them apart.
        const bool zone = s.key.kind == SeriesKind::Zone;
        // Names are compared rather than captions, and just within the same kind. The A and B
        // channels of one unit share its ID, so they do not count as duplicates of each other.
        if (std::any_of(series.begin(), series.end(), [&](const Series &other) {
                return (other.key.kind == SeriesKind::Zone) == zone && other.key.id != s.key.id
                    && same(other.name, s.name);
            }))
            bracketId(caption, s.key);
        captions << caption;
    }
    // A bracketed name may happen to be another's: bracketed again until each is unique.
    for (qsizetype round = 0; round <= series.size(); ++round) {
        // Indexes are collected before a caption is changed, so both sides of a clash are
        // bracketed in the same round. With zones 3 and 4 named "Door" and zone 5 named "Door
        // [3]", the first pass gives "Door [3]" twice; the next round turns these into "Door [3]
        // [3]" and "Door [3] [5]".
        QList<qsizetype> repeated;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            for (qsizetype j = 0; j < captions.size(); ++j) {
                if (i != j && same(captions[i], captions[j])) {
                    repeated << i;
                    break;
                }
            }
        }
        if (repeated.isEmpty())
            break;
        for (const qsizetype i : std::as_const(repeated))
            bracketId(captions[i], series[i].key);
    }
    return captions;
}

QByteArray csvHeader(const QList<Series> &series, Interval interval)
{
    QStringList fields { interval == Interval::Day ? QStringLiteral("date")
                                                   : QStringLiteral("time") };
    fields << headerCaptions(series);
    return csvRecord(fields);
}

QByteArray csvRows(const Table &table, Interval interval)
{
    QByteArray text;
    // The shorter list sets the row count, so a start without values, or values without a start,
    // is not read past the end.
    const qsizetype rows = std::min(table.starts.size(), table.values.size());
    for (qsizetype row = 0; row < rows; ++row) {
        QStringList fields { intervalLabel(table.starts.at(row), interval) };
        // A recorded zero is written as 0 and a missing value as an empty field; the two must stay
        // distinct for gaps to be recognisable.
        for (const std::optional<std::int64_t> &value : table.values.at(row))
            fields << (value ? QString::number(*value) : QString());
        text += csvRecord(fields);
    }
    return text;
}

namespace {

// The checks that can refuse the request run before the header is written, so a range with no
// series or with hourly figures only leaves the output untouched. A null store means a central
// database and skips the checks for a changed file.
ExportResult writeCountsCsv(Query &query, const Store *store, const QString &locationName,
    const ExportRequest &request, QIODevice &out, const ExportProgress &progress)
{
    const bool zones = request.columns == Columns::Zones;
    const std::optional<QList<Series>> series = zones
        ? query.zones(request.from, request.to)
        : query.unitChannels(request.from, request.to);
    if (!series)
        return cannotRead(locationName, queryProblem(store, query));
    if (series->isEmpty())
        return failure(ExportResult::Status::NothingRecorded,
            QStringLiteral("No %1 recorded for location \"%2\" from %3 to %4.")
                .arg(zones ? QStringLiteral("zone was") : QStringLiteral("unit was"), locationName,
                    request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate)));

    // Where retention kept only the hours, shorter intervals would show each hour's
    // whole increase in the interval of its last reading and the others empty.
    if (finerThanHours(request.interval)) {
        // Two levels of optional: an empty outer one is a failed query, an empty inner one means
        // that no day in the range was reduced to hours.
        const auto reduced = query.firstDayKeptAsHours(request.from, request.to);
        if (!reduced)
            return cannotRead(locationName, queryProblem(store, query));
        if (*reduced)
            return failure(ExportResult::Status::Refused,
                QStringLiteral("Only hourly figures are kept for %1: export it by the hour or "
                               "by the day.")
                    .arg((*reduced)->toString(Qt::ISODate)));
    }

    // The keys keep the order of the series that also make the header. csvRows writes values in
    // the order they arrive, so changing one order without the other would put counts under the
    // wrong caption.
    QList<SeriesKey> keys;
    for (const Series &s : *series)
        keys << s.key;
    const auto cannotWrite = [&out] {
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("The CSV cannot be written: %1.").arg(out.errorString()));
    };
    if (!writeAll(out, csvHeader(*series, request.interval)))
        return cannotWrite();

    return exportBySlices(request, progress, [&](const QDate &first, const QDate &last) {
        const std::optional<Table> table
            = query.table({ first, last, request.interval, request.measure, keys });
        // A query that succeeded is still rejected when the file changed meanwhile, since its
        // figures may mix old and new states. The test comes before writing, so this slice does
        // not reach the output.
        if (!table || (store && store->changedSinceOpen()))
            return cannotRead(locationName, queryProblem(store, query));
        if (!writeAll(out, csvRows(*table, request.interval)))
            return cannotWrite();
        ExportResult written;
        written.rows = table->starts.size();
        return written;
    });
}

// Declared ahead because writeCsv and writeQueryCsv call it before its definition. The unnamed
// namespace blocks here are one and the same namespace, so the later definition matches.
ExportResult writeStateChangesFrom(
    Query &query, const QString &locationName, const ExportRequest &request, QIODevice &out);

} // namespace

ExportResult exportBySlices(const ExportRequest &request, const ExportProgress &progress,
    const std::function<ExportResult(const QDate &first, const QDate &last)> &slice)
{
    // Both ends count, hence the 1. From 2026-01-01 to 2026-02-10 is 41 days: the slices are
    // January 1 to 31 and February 1 to 10, and progress is told 0, 31 and 41 of 41.
    const qint64 allDays = request.from.daysTo(request.to) + 1;
    const auto goOn = [&](const QDate &next) {
        return !progress || progress(request.from.daysTo(next), allDays);
    };
    const ExportResult cancelled
        = failure(ExportResult::Status::Cancelled, QStringLiteral("The export was cancelled."));
    if (!goOn(request.from))
        return cancelled;
    ExportResult result;
    for (QDate first = request.from; first <= request.to; first = first.addDays(kDaysPerSlice)) {
        const QDate last = std::min(first.addDays(kDaysPerSlice - 1), request.to);
        const ExportResult written = slice(first, last);
        if (!written.ok())
            return written;
        result.rows += written.rows;
        // Also asked after the last slice, so a stop at that point still ends as Cancelled
        // although all rows were handed to the output.
        if (!goOn(last.addDays(1)))
            return cancelled;
    }
    return result;
}

ExportResult writeCsv(Store &store, const QString &locationName, const ExportRequest &request,
    QIODevice &out, const ExportProgress &progress)
{
    const QString refusal = checkExportRequest(request);
    if (!refusal.isEmpty())
        return failure(ExportResult::Status::Refused, refusal);
    Query query(store);
    if (request.stateChanges)
        return writeStateChangesFrom(query, locationName, request, out);
    return writeCountsCsv(query, &store, locationName, request, out, progress);
}

ExportResult writeQueryCsv(Query &query, const QString &locationName, const ExportRequest &request,
    QIODevice &out, const ExportProgress &progress)
{
    const QString refusal = checkExportRequest(request);
    if (!refusal.isEmpty())
        return failure(ExportResult::Status::Refused, refusal);
    if (request.stateChanges)
        return writeStateChangesFrom(query, locationName, request, out);
    return writeCountsCsv(query, nullptr, locationName, request, out, progress);
}

QString readProblemText(const Store &store)
{
    switch (store.problem()) {
    case Problem::InUse:
        return QStringLiteral("history.sqlite is in use by another program");
    case Problem::Damaged:
        return QStringLiteral("history.sqlite is damaged");
    case Problem::NewerVersion:
        return QStringLiteral("history.sqlite is from a newer program version");
    case Problem::NotHistory:
        return QStringLiteral("history.sqlite holds something else");
    case Problem::CannotWrite:
        return QStringLiteral("history.sqlite cannot be opened");
    // These have no fixed wording and use the store's own text. Without a default label, compilers
    // can warn when a new Problem value is not handled here.
    case Problem::Missing:
    case Problem::DiskFull:
    case Problem::Failed:
    case Problem::None:
        break;
    }
    return store.errorText();
}

namespace {

// Opens the history in `locationFolder` for reading; the failure to report when it
// cannot be read.
std::optional<ExportResult> openHistory(
    Store &store, const QString &locationFolder, const QString &locationName)
{
    // An empty result means success; a value is the failure to pass on. A missing history is kept
    // apart from an unreadable one, so callers can tell a location that has not recorded yet.
    if (store.open(sqliteTarget(locationFolder), Store::Access::ReadOnly))
        return std::nullopt;
    if (store.problem() == Problem::Missing)
        return failure(ExportResult::Status::NoHistory,
            QStringLiteral("No history has been recorded for location \"%1\".").arg(locationName));
    return cannotRead(locationName, readProblemText(store));
}

ExportResult cannotWriteTo(const QString &path, const QString &reason)
{
    return failure(ExportResult::Status::CannotWrite,
        QStringLiteral("%1 cannot be written: %2.").arg(QDir::toNativeSeparators(path), reason));
}

// True when `path` is this process's standard output (/dev/stdout, or the file the
// shell sent it to).
bool isStandardOutput(const QString &path)
{
    struct stat target = {};
    struct stat out = {};
    // Device and inode together identify a file, and stat() follows links, so different spellings
    // of the same output match. If either call fails, the answer is false and the path is handled
    // by its type.
    return ::stat(QFile::encodeName(path).constData(), &target) == 0 && ::fstat(1, &out) == 0
        && target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

} // namespace

ExportResult exportCsv(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, QIODevice &out, const ExportProgress &progress)
{
    Store store;
    if (const std::optional<ExportResult> failed = openHistory(store, locationFolder, locationName))
        return *failed;
    return writeCsv(store, locationName, request, out, progress);
}

ExportResult exportCsvFile(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, const QString &path, const ExportProgress &progress)
{
    // The store lives outside both lambdas because the first opens it and the second reads from
    // it. exportToPath runs them in that order and does not write when opening failed.
    Store store;
    return exportToPath(
        path, [&] { return openHistory(store, locationFolder, locationName); },
        [&](QIODevice &out) { return writeCsv(store, locationName, request, out, progress); });
}

ExportResult exportToPath(const QString &path,
    const std::function<std::optional<ExportResult>()> &open,
    const std::function<ExportResult(QIODevice &)> &write)
{
    const QFileInfo target(path);
    // Must come before the test for devices and pipes, since a folder also exists without being a
    // regular file.
    if (target.isDir())
        return cannotWriteTo(path, QStringLiteral("it is a folder"));

    // A device, a named pipe or standard output is written into: a file put in its
    // place would take the place of the device node or the pipe, and the reader at
    // the other end would never see the text.
    const bool standardOutput = isStandardOutput(path);
    if (standardOutput || (target.exists() && !target.isFile())) {
        // The history first: opening a pipe waits for its reader.
        if (const std::optional<ExportResult> failed = open())
            return *failed;
        QFile file(path);
        const bool opened
            = standardOutput ? file.open(1, QIODevice::WriteOnly) : file.open(QIODevice::WriteOnly);
        if (!opened)
            return cannotWriteTo(path, file.errorString());
        ExportResult result = write(file);
        // Flushed here because an error while the destructor empties the buffer could no longer be
        // reported. After a failed write the first failure is kept instead.
        if (result.ok() && !file.flush())
            return cannotWriteTo(path, file.errorString());
        return result;
    }

    // QSaveFile writes to a temporary file and puts it in place at commit(), so each return before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotWriteTo(path, file.errorString());
    if (const std::optional<ExportResult> failed = open()) {
        file.cancelWriting();
        return *failed;
    }
    ExportResult result = write(file);
    if (!result.ok()) {
        file.cancelWriting();
        return result;
    }
    // commit() also fails when an earlier write to the file failed, so its result decides whether
    // the export counts as written.
    if (!file.commit())
        return cannotWriteTo(path, file.errorString());
    return result;
}

namespace {

QString levelText(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QByteArray csvStateChangeHeader()
{
    return csvRecord({ QStringLiteral("time"), QStringLiteral("zone"), QStringLiteral("from"),
        QStringLiteral("to"), QStringLiteral("total"), QStringLiteral("level") });
}

QByteArray csvStateChangeRows(const QList<limits::StateChange> &changes)
{
    QByteArray text;
    for (const limits::StateChange &change : changes) {
        text += csvRecord(
            { intervalLabel(withOffset(change.at.toSecsSinceEpoch()), Interval::Minute),
                neutralised(change.zoneName), limits::stateWord(change.from),
                limits::stateWord(change.to), levelText(change.total), levelText(change.level) });
    }
    return text;
}

ExportResult writeStateChangesCsv(
    Store &store, const QString &locationName, const ExportRequest &request, QIODevice &out)
{
    const QString refusal = checkExportRequest(request);
    if (!refusal.isEmpty())
        return failure(ExportResult::Status::Refused, refusal);
    // Takes the state changes whatever request.stateChanges says; writeCsv is the one that looks
    // at that flag.
    Query query(store);
    return writeStateChangesFrom(query, locationName, request, out);
}

namespace {

ExportResult writeStateChangesFrom(
    Query &query, const QString &locationName, const ExportRequest &request, QIODevice &out)
{
    // A range without a change is a header alone; one without any reading is nothing
    // recorded, as for the counts.
    const std::optional<QList<Series>> zones = query.zones(request.from, request.to);
    if (!zones)
        return cannotRead(locationName, query.errorText());
    if (zones->isEmpty())
        return failure(ExportResult::Status::NothingRecorded,
            QStringLiteral("No zone was recorded for location \"%1\" from %2 to %3.")
                .arg(locationName, request.from.toString(Qt::ISODate),
                    request.to.toString(Qt::ISODate)));
    const auto cannotWrite = [&out] {
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("The CSV cannot be written: %1.").arg(out.errorString()));
    };
    if (!writeAll(out, csvStateChangeHeader()))
        return cannotWrite();
    // The empty progress function makes exportBySlices go on without asking. Rows counts changes
    // here, so a slice without one adds 0 and is still a success.
    return exportBySlices(request, {}, [&](const QDate &first, const QDate &last) {
        const std::optional<QList<limits::StateChange>> changes = query.stateChanges(first, last);
        if (!changes)
            return cannotRead(locationName, query.errorText());
        if (!writeAll(out, csvStateChangeRows(*changes)))
            return cannotWrite();
        ExportResult written;
        written.rows = changes->size();
        return written;
    });
}

} // namespace

} // namespace history
