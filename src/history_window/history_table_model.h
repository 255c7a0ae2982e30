#pragma once

#include "history_window/day_rows.h"

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QStringList>

namespace historywindow {

// A column's header on one line, for copying: "Inside (Tue 12 May 2026)". Shown, the
// day stands on a line of its own below the zone's name.
constexpr int kPlainHeaderRole = Qt::UserRole;

// The window's table: a "Time" column, then one column per series of the day shown
// and, when compared, one per series of the other day. A gap is an empty cell that
// assistive tools read as "no reading".
class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // `dayName` and `compareName` head the columns when two days are shown.
    void show(DayRows rows, const QString &dayName, const QString &compareName);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString text(int row, int column) const;

private:
    DayRows m_rows;
    QStringList m_headers; // on one line
    QStringList m_shownHeaders;
};

// The cells of `selection` as tab-separated lines, the column headers (on one line
// each) first: the
// rectangle from the first to the last row and column selected, cells outside the
// selection left empty.
QString tabSeparated(const QAbstractItemModel &model, const QModelIndexList &selection);

} // namespace historywindow
