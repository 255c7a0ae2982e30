/*
 * Presents the rows of one day, or of two days side by side, as table text, and turns a selection
 * into tab-separated lines. show replaces rows and headers together between the two reset calls,
 * so a view does not see one without the other. data takes its cell text from text(), while
 * tabSeparated works through the general model interface and asks for one-line headers with
 * kPlainHeaderRole.
 */
#include "history_window/history_table_model.h"

#include <QSet>
#include <algorithm>

namespace historywindow {

void HistoryTableModel::show(DayRows rows, const QString &dayName, const QString &compareName)
{
    beginResetModel();
    m_rows = std::move(rows);
    // The two lists must grow together: columnCount and the range checks go by m_headers, and
    // headerData uses the same index for both. The shown captions break the line before the day's
    // name; the plain ones stay on one line, as a line break would split the copied header.
    m_headers = m_shownHeaders = QStringList { QStringLiteral("Time") };
    const auto addColumns = [this](const QString &dayName) {
        for (const history::Series &series : std::as_const(m_rows.series)) {
            m_headers << (dayName.isEmpty()
                    ? series.caption
                    : QStringLiteral("%1 (%2)").arg(series.caption, dayName));
            m_shownHeaders << (dayName.isEmpty()
                    ? series.caption
                    : QStringLiteral("%1\n%2").arg(series.caption, dayName));
        }
    };
    if (m_rows.compared) {
        // The order has to match Row::values: with two series, columns 1 and 2 are the day's and 3
        // and 4 the compared day's.
        addColumns(dayName);
        addColumns(compareName);
    } else {
        addColumns(QString());
    }
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.rows.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QString HistoryTableModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.rows.size() || column < 0 || column >= m_headers.size())
        return {};
    const Row &line = m_rows.rows.at(row);
    if (column == 0)
        return line.label;
    // Column 0 is the time, so values start one further left. value() gives an empty optional past
    // the end, which shows as a gap.
    const std::optional<std::int64_t> value = line.values.value(column - 1);
    return value ? QString::number(*value) : QString();
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rows.size() || index.column() >= m_headers.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::AccessibleTextRole: {
        const QString shown = text(index.row(), index.column());
        // A gap is an empty cell on screen and would be read as nothing; a count of 0 shows "0"
        // and is read as such.
        return shown.isEmpty() ? QStringLiteral("no reading") : shown;
    }
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size()) {
        if (role == Qt::DisplayRole)
            return m_shownHeaders.at(section);
        if (role == kPlainHeaderRole || role == Qt::AccessibleTextRole)
            return m_headers.at(section);
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

QString tabSeparated(const QAbstractItemModel &model, const QModelIndexList &selection)
{
    if (selection.isEmpty())
        return {};
    // Finds the smallest rectangle around the selection. Cells inside it that are not selected are
    // written empty, so the columns stay aligned: selecting row 0, column 1 and row 2, column 3
    // gives a header and three lines of three cells, seven of them empty.
    int top = selection.first().row(), bottom = top;
    int left = selection.first().column(), right = left;
    QSet<std::pair<int, int>> selected;
    for (const QModelIndex &index : selection) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
        selected.insert({ index.row(), index.column() });
    }
    QStringList lines;
    QStringList header;
    for (int column = left; column <= right; ++column)
        header << model.headerData(column, Qt::Horizontal, kPlainHeaderRole).toString();
    lines << header.join(u'\t');
    for (int row = top; row <= bottom; ++row) {
        QStringList cells;
        for (int column = left; column <= right; ++column)
            cells << (selected.contains({ row, column })
                    ? model.index(row, column).data().toString()
                    : QString());
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace historywindow
