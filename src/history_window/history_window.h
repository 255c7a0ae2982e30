#pragma once

#include "history/query.h"
#include "history/store.h"
#include "history_window/history_view.h"
#include "history_window/limit_marks.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class DayField;
namespace central {
class Connection;
struct OtherLocations;
} // namespace central
class Messages;
class QCheckBox;
class QChartView;
class QComboBox;
class QThread;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace historywindow {
class DayChart;
class HistoryTableModel;
} // namespace historywindow

// The count history of the current location, one day at a time: a chart of the
// chosen zones over the time of day and a table of the same numbers, the totals as
// the displays showed them or the increase per interval, by the minute, quarter hour
// or hour, with another day laid over it if wished.
//
// A window of its own beside the main window, which goes on counting meanwhile; it
// reads the history through its own read-only connection, so it never waits for the
// recorder, nor the recorder for it.
class HistoryWindow : public HistoryView
{
    Q_OBJECT
public:
    // `messages` tells the operator what the export of the window could not do.
    explicit HistoryWindow(Messages &messages, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shows the history kept in `locationFolder` (empty: no location is open) of the
    // location called `locationName`; the day, the interval and what is plotted stay.
    void showLocation(const QString &locationFolder, const QString &locationName) override;

    // A reading was written to the history in `locationFolder`: when that is the
    // history shown and today is one of the days shown, they are read again.
    void readingWritten(const QString &locationFolder) override;

    // What the chart area says instead of the chart and the table; empty while they show.
    QString message() const;
    // The other sites of the central database are still being looked for.
    bool listingSites() const;
    historywindow::DayChart *chart() const { return m_chart; }
    historywindow::HistoryTableModel *tableModel() const { return m_model; }

private:
    void buildWidgets();
    bool openStore();
    void markRecordedDays();
    void dayChanged();
    void load();
    void present();
    void fitColumns();
    // For assistive tools: when each of the `shown` zones was full on the day shown.
    QString limitsDescription(const QList<history::SeriesKey> &shown) const;
    void showMessage(const QString &text);
    void copySelection();
    QList<history::SeriesKey> checkedZones() const;
    void setAllZones(bool checked);
    // The export dialog for the location, on the day shown and the window's choices.
    void exportCsv();
    // What the window says of a damaged history: the file and what is wrong with it.
    QString damagedText(const history::Store &store, const QString &detail) const;
    // Offers the central database's other sites when the program folder has [Central]:
    // this site's own history at once, the others once listed.
    void offerSites();
    void sitesListed(const central::OtherLocations &listed);
    // Waits for a listing of the other sites that is under way (one can be at most).
    void endSiteListing();
    void siteChosen();
    // The history read: this location's own, or the chosen site's copy in the centre.
    history::Query reader();
    // How long the window waits for the central database, in seconds.
    static constexpr int kCentralTimeout = 2;
    bool showsCentre() const { return m_centralLocation.has_value(); }
    // Offers only hours when the day shown or compared keeps only hourly figures, and
    // says why. False when the history cannot be read.
    bool offerIntervals(history::Query &query, const QDate &day, const std::optional<QDate> &other);

    Messages &m_messages;
    QString m_folder;
    QString m_locationName;
    std::unique_ptr<history::Store> m_store;
    QString m_storeProblem; // why the history cannot be read; empty when it can
    std::unique_ptr<central::Connection> m_central; // read-only, while another site is shown
    QString m_centralOptions; // how to reach the centre; empty without [Central]
    std::unique_ptr<QThread> m_siteLister; // lists the other sites
    quint64 m_siteListings = 0; // listings started
    quint64 m_awaitedListing = 0; // the one the window waits for; 0: none
    std::optional<std::int64_t> m_centralLocation; // the location shown from the centre
    QString m_shownName; // the location shown, with its site when another's
    std::optional<history::Table> m_day; // every zone of the day shown
    std::optional<history::Table> m_compare; // of the compared day, when comparing
    QHash<int, historywindow::ZoneMarks> m_marks; // the zones' limits on the day shown
    QString m_pointHint; // what the line below the chart says while nothing is pointed at
    bool m_dayHasReadings = false;
    bool m_compareChosen = false; // the operator picked the compared day
    QSet<int> m_unchecked; // zones the operator unchecked, by ID
    QSet<QDate> m_markedDays; // the days with readings, as the calendars show them

    QLabel *m_lblSite = nullptr;
    QComboBox *m_CboSite = nullptr; // this site's own history, then other sites' locations
    QLabel *m_lblDay = nullptr;
    DayField *m_dtpDay = nullptr;
    QCheckBox *m_ChkCompare = nullptr;
    DayField *m_dtpCompare = nullptr;
    QLabel *m_lblMeasure = nullptr;
    QComboBox *m_CboMeasure = nullptr;
    QLabel *m_lblInterval = nullptr;
    QComboBox *m_CboInterval = nullptr;
    QLabel *m_lblKept = nullptr; // why only hours are offered
    QLabel *m_lblZones = nullptr;
    QPushButton *m_CmdAllZones = nullptr;
    QPushButton *m_CmdNoZones = nullptr;
    QListWidget *m_LsvZones = nullptr;
    QStackedWidget *m_views = nullptr;
    QTabWidget *m_tabs = nullptr;
    QChartView *m_chartView = nullptr;
    historywindow::DayChart *m_chart = nullptr;
    QTableView *m_LsvHistory = nullptr;
    historywindow::HistoryTableModel *m_model = nullptr;
    QLabel *m_lblMessage = nullptr;
    QLabel *m_lblPoint = nullptr;
    QPushButton *m_CmdExport = nullptr;
    QPushButton *m_CmdClose = nullptr;
};
