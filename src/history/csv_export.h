#pragma once

#include "history/query.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;

// The count history as CSV, for reports and spreadsheets: what the command line's
// --export-csv and the main window's "Export CSV..." write.
//
// The text follows RFC 4180: records end in CR LF, a field holding a comma, a quote,
// a CR or a LF is quoted and its quotes doubled. It is UTF-8 without a byte order
// mark: the mark would be read as part of the first header field by scripts,
// databases and command-line tools, which are as much the readers of a report as
// spreadsheets are (those detect UTF-8 on import).
//
// The header row names the first column "time" ("date" for days) and then one
// column per zone (its name) or per unit channel (the unit's name, a space and A or
// B), ordered by ID. Each row is one interval, labelled by its start: local time
// with its offset from UTC (2026-10-25T02:00:00+01:00), so the hour the clocks
// repeat appears twice, told apart by its offset, and the hour they skip not at
// all; a day is labelled by its date alone (2026-10-25), since on the days the
// clocks change its offset is not one. An empty field is a gap: nothing recorded.
//
// The changes of the zones' states are written instead of counts when asked for: a
// row per change, in the order they happened, with the columns time (local, with its
// offset, to the second), zone (its name then), from and to (the states' words), total
// (the zone's total then; empty when there was none, as for a zone without data) and
// level (the level crossed; empty for a change to or from "No data").
namespace history {

enum class Columns
{
    Zones,
    UnitChannels
};

struct ExportRequest
{
    QDate from; // first local day
    QDate to; // last local day, included
    Interval interval = Interval::Hour;
    Measure measure = Measure::Increase;
    Columns columns = Columns::Zones;
    // The changes of the zones' states instead of counts; interval, measure and
    // columns are then not used.
    bool stateChanges = false;
};

// The longest range one export covers, in days (about ten years).
inline constexpr qint64 kMaxExportDays = 3660;

// Why `request` cannot be exported ("from" after "to", a range longer than
// kMaxExportDays, an invalid day); empty when it can.
QString checkExportRequest(const ExportRequest &request);

// One record: the fields, quoted where needed, separated by commas and ended by CR
// LF, in UTF-8.
QByteArray csvRecord(const QStringList &fields);

// The label of the interval that starts at `start` (a local time carrying its UTC offset).
QString intervalLabel(const QDateTime &start, Interval interval);

// The header fields for `series`: each caption, with an apostrophe before one that
// begins as a spreadsheet formula does (=, +, -, @, a tab or a CR), and the ID in
// brackets after a name that more than one series has ("Door [3]", "Gate [7] A").
QStringList headerCaptions(const QList<Series> &series);

// The header record for `series`, and the records of the rows of `table`.
QByteArray csvHeader(const QList<Series> &series, Interval interval);
QByteArray csvRows(const Table &table, Interval interval);

// The header record of the changes of state, and the records of `changes`.
QByteArray csvStateChangeHeader();
QByteArray csvStateChangeRows(const QList<limits::StateChange> &changes);

struct ExportResult
{
    enum class Status
    {
        Written,
        NoHistory, // the location has no history yet
        NothingRecorded, // no zone (or unit) was recorded in the range
        CannotRead, // the history cannot be read
        CannotWrite, // the output cannot be written
        Refused, // the request itself is wrong
        Cancelled, // stopped through its ExportProgress
    };
    Status status = Status::Written;
    QString message; // one line saying what went wrong; empty when written
    qint64 rows = 0; // the intervals written, the header not counted

    bool ok() const { return status == Status::Written; }
};

// Told how many of an export's days are written (`done` of `all`): before the first
// and after each month. Returning false stops the export: it ends Cancelled.
using ExportProgress = std::function<bool(qint64 done, qint64 all)>;

// The export of `request`'s days a month at a time: `slice(first, last)` writes the
// days from `first` to `last` and gives its rows written, or a failure that ends the
// export. `progress` is told before the first month and after each; when it says stop,
// the export ends Cancelled. The rows of all months, or the first failure.
ExportResult exportBySlices(const ExportRequest &request, const ExportProgress &progress,
    const std::function<ExportResult(const QDate &first, const QDate &last)> &slice);

// Reads the history of `store` (open) and writes the CSV of `request` to `out`, a
// month at a time so that a long range needs no more memory than a month of it.
// `locationName` names the location in the messages.
ExportResult writeCsv(Store &store, const QString &locationName, const ExportRequest &request,
    QIODevice &out, const ExportProgress &progress = {});

// writeCsv() for a request of the changes of state.
ExportResult writeStateChangesCsv(
    Store &store, const QString &locationName, const ExportRequest &request, QIODevice &out);

// writeCsv() on the history in `locationFolder`, opened for reading only.
ExportResult exportCsv(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, QIODevice &out, const ExportProgress &progress = {});

// writeCsv() on any query: one of a central database's locations. Its failures say what
// the database said.
ExportResult writeQueryCsv(Query &query, const QString &locationName, const ExportRequest &request,
    QIODevice &out, const ExportProgress &progress = {});

// Why the history of `store` could not be opened for reading, in a few words
// ("history.sqlite is damaged").
QString readProblemText(const Store &store);

// exportCsv() into `path`. A file is replaced only once the whole text is written: on
// any failure, and when cancelled, nothing new is left at `path` (a file that was there stays as it
// was). Anything else that exists there (a device such as /dev/null, a named pipe, standard output)
// is written into as it is; a folder is refused.
ExportResult exportCsvFile(const QString &locationFolder, const QString &locationName,
    const ExportRequest &request, const QString &path, const ExportProgress &progress = {});

// Writes into `path` by exportCsvFile()'s rules what `write` gives: `open` opens the
// history and says why it cannot be read (nothing when it can); it runs before a
// device or a pipe is opened (which may wait for its reader), and after a file's
// temporary copy is, so an output that cannot be written costs no history's opening.
ExportResult exportToPath(const QString &path,
    const std::function<std::optional<ExportResult>()> &open,
    const std::function<ExportResult(QIODevice &)> &write);

} // namespace history
