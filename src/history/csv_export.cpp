#include "history/csv_export.h"

#include "history/local_time.h"

#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>

namespace history {

namespace {

// Days read and written at a time: a month of minutes for 256 unit channels stays
// within some tens of megabytes.
constexpr qint64 kDaysPerSlice = 31;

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
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    return sign + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

ExportResult failure(ExportResult::Status status, const QString &message)
{
    return { status, message, 0 };
}

ExportResult cannotRead(const QString &locationName, const QString &reason)
{
    return failure(ExportResult::Status::CannotRead,
        QStringLiteral("The history of location \"%1\" cannot be read: %2.")
            .arg(locationName, reason));
}

bool writeAll(QIODevice &out, const QByteArray &bytes)
{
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
    if (interval == Interval::Day)
        return start.date().toString(Qt::ISODate);
    // Written out rather than by Qt::ISODate, which gives "Z" for an offset of zero.
    return start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + offsetText(start.offsetFromUtc());
}

QByteArray csvHeader(const QList<Series> &series, Interval interval)
{
    QStringList fields { interval == Interval::Day ? QStringLiteral("date") : QStringLiteral("time") };
    for (const Series &s : series)
        fields << s.caption;
    return csvRecord(fields);
}

QByteArray csvRows(const Table &table, Interval interval)
{
    QByteArray text;
    const qsizetype rows = std::min(table.starts.size(), table.values.size());
    for (qsizetype row = 0; row < rows; ++row) {
        QStringList fields { intervalLabel(table.starts.at(row), interval) };
        for (const std::optional<std::int64_t> &value : table.values.at(row))
            fields << (value ? QString::number(*value) : QString());
        text += csvRecord(fields);
    }
    return text;
}

ExportResult writeCsv(
    Store &store, const QString &locationName, const ExportRequest &request, QIODevice &out)
{
    const QString refusal = checkExportRequest(request);
    if (!refusal.isEmpty())
        return failure(ExportResult::Status::Refused, refusal);
    if (request.stateChanges)
        return writeStateChangesCsv(store, locationName, request, out);

    Query query(store);
    const bool zones = request.columns == Columns::Zones;
    const std::optional<QList<Series>> series = zones
        ? query.zones(request.from, request.to)
        : query.unitChannels(request.from, request.to);
    if (!series)
        return cannotRead(locationName, query.errorText());
    if (series->isEmpty())
        return failure(ExportResult::Status::NothingRecorded,
            QStringLiteral("No %1 recorded for location \"%2\" from %3 to %4.")
                .arg(zones ? QStringLiteral("zone was") : QStringLiteral("unit was"), locationName,
                    request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate)));

    QList<SeriesKey> keys;
    for (const Series &s : *series)
        keys << s.key;
    const auto cannotWrite = [&out] {
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("The CSV cannot be written: %1.").arg(out.errorString()));
    };
    if (!writeAll(out, csvHeader(*series, request.interval)))
        return cannotWrite();

    ExportResult result;
    for (QDate first = request.from; first <= request.to; first = first.addDays(kDaysPerSlice)) {
        const QDate last = std::min(first.addDays(kDaysPerSlice - 1), request.to);
        const std::optional<Table> table
            = query.table({ first, last, request.interval, request.measure, keys });
        if (!table)
            return cannotRead(locationName, query.errorText());
        if (!writeAll(out, csvRows(*table, request.interval)))
            return cannotWrite();
        result.rows += table->starts.size();
    }
    return result;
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
    case Problem::Missing:
    case Problem::DiskFull:
    case Problem::Failed:
    case Problem::None:
        break;
    }
    return store.errorText();
}

ExportResult exportCsv(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, QIODevice &out)
{
    Store store;
    if (!store.open(sqliteTarget(locationFolder), Store::Access::ReadOnly)) {
        if (store.problem() == Problem::Missing)
            return failure(ExportResult::Status::NoHistory,
                QStringLiteral("No history has been recorded for location \"%1\".").arg(locationName));
        return cannotRead(locationName, readProblemText(store));
    }
    return writeCsv(store, locationName, request, out);
}

ExportResult exportCsvFile(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString()));
    ExportResult result = exportCsv(locationFolder, locationName, request, file);
    if (!result.ok()) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString()));
    return result;
}

namespace {

// A zone's name in a field of a change of state, where a spreadsheet would take a
// leading =, +, -, @, TAB or CR for the start of a formula: an apostrophe before it
// keeps it text.
QString textField(const QString &text)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStart.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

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
                textField(change.zoneName), limits::stateWord(change.from),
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
    Query query(store);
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
    ExportResult result;
    for (QDate first = request.from; first <= request.to; first = first.addDays(kDaysPerSlice)) {
        const QDate last = std::min(first.addDays(kDaysPerSlice - 1), request.to);
        const std::optional<QList<limits::StateChange>> changes = query.stateChanges(first, last);
        if (!changes)
            return cannotRead(locationName, query.errorText());
        if (!writeAll(out, csvStateChangeRows(*changes)))
            return cannotWrite();
        result.rows += changes->size();
    }
    return result;
}

} // namespace history
