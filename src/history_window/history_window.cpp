#include "history_window/history_window.h"

#include "dialogs/dialog_support.h"
#include "history/local_time.h"
#include "history_window/day_chart.h"
#include "history_window/day_rows.h"
#include "history_window/export_dialog.h"
#include "history_window/history_table_model.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolTip>
#include <QVBoxLayout>

using historywindow::ChartCaptions;
using historywindow::DayChart;
using historywindow::DayRows;
using historywindow::HistoryTableModel;

namespace {

// The intervals offered, in the order of the list.
struct IntervalChoice
{
    const char *caption;
    history::Interval interval;
    int seconds;
    const char *perInterval; // the increase's axis title
};
constexpr IntervalChoice kIntervals[] = {
    { "1 minute", history::Interval::Minute, 60, "Increase per minute" },
    { "15 minutes", history::Interval::QuarterHour, 15 * 60, "Increase per 15 minutes" },
    { "1 hour", history::Interval::Hour, 60 * 60, "Increase per hour" },
};
constexpr int kDefaultInterval = 1;

const QString kPointHint = QStringLiteral("Point at a line to read its time and value.");

// Colours told apart on white, strong ones first; a zone keeps the colour of its
// place in the zone list.
constexpr QRgb kZoneColours[]
    = { 0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22,
          0x17becf, 0x393b79, 0x637939, 0x8c6d31, 0x843c39, 0x7b4173, 0xaec7e8, 0xffbb78, 0x98df8a,
          0xff9896, 0xc5b0d5, 0xc49c94, 0xf7b6d2, 0xc7c7c7, 0xdbdb8d, 0x9edae5 };

const IntervalChoice &intervalChoice(int index)
{
    return kIntervals[index >= 0 && index < int(std::size(kIntervals)) ? index : kDefaultInterval];
}

QString longDay(const QDate &day)
{
    return day.toString(QStringLiteral("dddd d MMMM yyyy"));
}

QString shortDay(const QDate &day)
{
    return day.toString(QStringLiteral("ddd d MMM yyyy"));
}

// A date field that Tab leaves at once, as every other field: its day, month and
// year are reached with the arrow keys (and the calendar with Alt+Down), so Tab does
// not stop at each of them on its way through the window.
class DayEdit : public QDateEdit
{
public:
    DayEdit(const QDate &date, QWidget *parent)
        : QDateEdit(date, parent)
    {
        setCalendarPopup(true);
        setDisplayFormat(QStringLiteral("ddd d MMM yyyy"));
    }

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy); // assistive tools name the field by its caption
    return label;
}

} // namespace

HistoryWindow::HistoryWindow(Messages &messages, QWidget *parent)
    : HistoryView(parent, Qt::Window)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("History"));
    buildWidgets();
    resize(1060, 680);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildWidgets()
{
    m_dtpDay = new DayEdit(QDate::currentDate(), this);
    m_dtpDay->setObjectName(QStringLiteral("dtpDay"));
    m_dtpDay->setAccessibleDescription(
        QStringLiteral("The day shown; days with readings are bold in the calendar"));
    m_lblDay = caption(QStringLiteral("Day:"), m_dtpDay, this);

    m_ChkCompare = new QCheckBox(QStringLiteral("Compare with:"), this);
    m_ChkCompare->setObjectName(QStringLiteral("ChkCompare"));
    m_ChkCompare->setAccessibleDescription(
        QStringLiteral("Lays another day over the day shown, as dashed lines"));
    m_dtpCompare = new DayEdit(QDate::currentDate().addDays(-7), this);
    m_dtpCompare->setObjectName(QStringLiteral("dtpCompare"));
    m_dtpCompare->setEnabled(false);
    m_dtpCompare->setAccessibleName(QStringLiteral("Compared day"));
    m_dtpCompare->setAccessibleDescription(QStringLiteral("The day laid over the day shown"));

    m_CboMeasure = new QComboBox(this);
    m_CboMeasure->setObjectName(QStringLiteral("CboMeasure"));
    m_CboMeasure->addItems(
        { QStringLiteral("Totals as displayed"), QStringLiteral("Increase per interval") });
    m_CboMeasure->setAccessibleDescription(QStringLiteral(
        "The totals the zone displays showed, or how much each zone grew in each interval"));
    m_lblMeasure = caption(QStringLiteral("Show:"), m_CboMeasure, this);

    m_CboInterval = new QComboBox(this);
    m_CboInterval->setObjectName(QStringLiteral("CboInterval"));
    for (const IntervalChoice &choice : kIntervals)
        m_CboInterval->addItem(QString::fromLatin1(choice.caption));
    m_CboInterval->setCurrentIndex(kDefaultInterval);
    m_lblInterval = caption(QStringLiteral("Interval:"), m_CboInterval, this);

    m_CmdAllZones = new QPushButton(QStringLiteral("All zones"), this);
    m_CmdAllZones->setObjectName(QStringLiteral("CmdAllZones"));
    m_CmdNoZones = new QPushButton(QStringLiteral("No zones"), this);
    m_CmdNoZones->setObjectName(QStringLiteral("CmdNoZones"));
    m_LsvZones = new QListWidget(this);
    m_LsvZones->setObjectName(QStringLiteral("LsvZones"));
    m_LsvZones->setAccessibleName(QStringLiteral("Zones")); // Qt names no list by its caption
    m_LsvZones->setAccessibleDescription(
        QStringLiteral("The zones plotted; Space checks or unchecks one"));
    m_LsvZones->setTabKeyNavigation(false);
    m_LsvZones->setFixedWidth(210);
    m_lblZones = caption(QStringLiteral("Zones:"), m_LsvZones, this);

    m_chart = new DayChart;
    m_chartView = new QChartView(m_chart);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFocusPolicy(Qt::NoFocus); // the keyboard reads the numbers in the table
    m_chartView->setAccessibleName(QStringLiteral("Chart"));

    m_model = new HistoryTableModel(this);
    m_LsvHistory = new QTableView;
    m_LsvHistory->setObjectName(QStringLiteral("LsvHistory"));
    m_LsvHistory->setModel(m_model);
    m_LsvHistory->setAccessibleName(QStringLiteral("History table"));
    m_LsvHistory->setAccessibleDescription(
        QStringLiteral("The numbers of the chart; Ctrl+C copies the selected cells"));
    m_LsvHistory->setTabKeyNavigation(false);
    m_LsvHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_LsvHistory->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_LsvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_LsvHistory->verticalHeader()->hide();
    // Sized from the texts rather than by measuring up to 1500 rows of cells.
    m_LsvHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_LsvHistory->verticalHeader()->setDefaultSectionSize(m_LsvHistory->fontMetrics().height() + 6);
    m_LsvHistory->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    auto *copy = new QAction(QStringLiteral("Copy"), m_LsvHistory);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_LsvHistory->addAction(copy);
    m_LsvHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, &HistoryWindow::copySelection);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabViews"));
    m_tabs->addTab(m_chartView, QStringLiteral("Chart"));
    m_tabs->addTab(m_LsvHistory, QStringLiteral("Table"));

    m_lblMessage = new QLabel;
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setTextFormat(Qt::PlainText);
    QFont messageFont = m_lblMessage->font();
    messageFont.setPointSizeF(messageFont.pointSizeF() * 1.3);
    m_lblMessage->setFont(messageFont);
    m_lblMessage->setFrameShape(QFrame::StyledPanel);
    m_lblMessage->setFocusPolicy(Qt::NoFocus);

    m_views = new QStackedWidget(this);
    m_views->addWidget(m_tabs);
    m_views->addWidget(m_lblMessage);

    m_lblPoint = new QLabel(this);
    m_lblPoint->setObjectName(QStringLiteral("lblPoint"));
    m_lblPoint->setTextFormat(Qt::PlainText);
    m_lblPoint->setAccessibleName(QStringLiteral("Point"));
    m_CmdExport = new QPushButton(QStringLiteral("Export CSV..."), this);
    m_CmdExport->setObjectName(QStringLiteral("CmdExport"));
    m_CmdExport->setAccessibleDescription(
        QStringLiteral("Writes the history of the location as a CSV file, the day shown first"));
    m_CmdClose = new QPushButton(QStringLiteral("Close"), this);
    m_CmdClose->setObjectName(QStringLiteral("CmdClose"));

    auto *choices = new QHBoxLayout;
    choices->addWidget(m_lblDay);
    choices->addWidget(m_dtpDay);
    choices->addSpacing(16);
    choices->addWidget(m_ChkCompare);
    choices->addWidget(m_dtpCompare);
    choices->addSpacing(16);
    choices->addWidget(m_lblMeasure);
    choices->addWidget(m_CboMeasure);
    choices->addSpacing(16);
    choices->addWidget(m_lblInterval);
    choices->addWidget(m_CboInterval);
    choices->addStretch(1);

    auto *zoneButtons = new QHBoxLayout;
    zoneButtons->addWidget(m_lblZones);
    zoneButtons->addStretch(1);
    zoneButtons->addWidget(m_CmdAllZones);
    zoneButtons->addWidget(m_CmdNoZones);
    auto *zones = new QVBoxLayout;
    // Level with the chart and the table below the tab bar.
    zones->setContentsMargins(0, m_tabs->tabBar()->sizeHint().height(), 0, 0);
    zones->addLayout(zoneButtons);
    zones->addWidget(m_LsvZones, 1);
    // The zone list beside the chart is its legend too: each zone's colour is its line's.
    auto *body = new QHBoxLayout;
    body->addWidget(m_views, 1);
    body->addLayout(zones);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_lblPoint, 1);
    bottom->addWidget(m_CmdExport);
    bottom->addWidget(m_CmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    setTabChain({ m_dtpDay, m_ChkCompare, m_dtpCompare, m_CboMeasure, m_CboInterval, m_tabs,
        m_LsvHistory, m_CmdAllZones, m_CmdNoZones, m_LsvZones, m_CmdExport, m_CmdClose });
    m_dtpDay->setFocus();

    connect(m_dtpDay, &QDateEdit::dateChanged, this, &HistoryWindow::dayChanged);
    connect(m_dtpCompare, &QDateEdit::dateChanged, this, [this] {
        m_compareChosen = true;
        load();
    });
    connect(m_ChkCompare, &QCheckBox::toggled, this, [this](bool on) {
        m_dtpCompare->setEnabled(on);
        load();
    });
    connect(m_CboMeasure, &QComboBox::currentIndexChanged, this, &HistoryWindow::load);
    connect(m_CboInterval, &QComboBox::currentIndexChanged, this, &HistoryWindow::load);
    connect(m_LsvZones, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int id = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked)
            m_unchecked.remove(id);
        else
            m_unchecked.insert(id);
        present();
    });
    connect(m_CmdAllZones, &QPushButton::clicked, this, [this] { setAllZones(true); });
    connect(m_CmdNoZones, &QPushButton::clicked, this, [this] { setAllZones(false); });
    connect(m_chart, &DayChart::pointHovered, this, [this](const QString &text) {
        m_lblPoint->setText(text.isEmpty() ? kPointHint : text);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), text, m_chartView);
    });
    connect(m_CmdExport, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    connect(m_CmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void HistoryWindow::exportCsv()
{
    const QDate day = m_dtpDay->date();
    const history::Interval interval = intervalChoice(m_CboInterval->currentIndex()).interval;
    const bool totals = m_CboMeasure->currentIndex() == 0;
    openExportDialog(this, m_locationName, m_folder, m_messages, [&](ExportDialog &dialog) {
        dialog.dtpFrom->setDate(day);
        dialog.dtpTo->setDate(day);
        // The export has no minutes; a window on minutes exports its finest, quarter hours.
        const int offered = dialog.CboInterval->findData(
            int(interval == history::Interval::Minute ? history::Interval::QuarterHour : interval));
        if (offered >= 0)
            dialog.CboInterval->setCurrentIndex(offered);
        (totals ? dialog.OpTotals : dialog.OpIncrease)->setChecked(true);
    });
}

void HistoryWindow::showLocation(const QString &locationFolder, const QString &locationName)
{
    m_folder = locationFolder;
    m_locationName = locationName;
    m_unchecked.clear();
    setWindowTitle(locationName.isEmpty() ? QStringLiteral("History")
                                          : QStringLiteral("History: %1").arg(locationName));
    load();
    markRecordedDays();
}

bool HistoryWindow::openStore()
{
    // Opened afresh for every look: a damaged history that the recorder moved aside
    // and started anew is then read from the new file.
    m_store.reset();
    m_storeProblem.clear();
    if (m_folder.isEmpty()) {
        m_storeProblem = QStringLiteral("No location is open.");
        return false;
    }
    auto store = std::make_unique<history::Store>();
    if (!store->open(history::sqliteTarget(m_folder), history::Store::Access::ReadOnly)) {
        m_storeProblem = store->problem() == history::Problem::Missing
            ? QStringLiteral("No history has been recorded for %1 yet.").arg(m_locationName)
            : QStringLiteral("The history of %1 cannot be read: %2")
                  .arg(m_locationName, store->errorText());
        return false;
    }
    m_store = std::move(store);
    return true;
}

void HistoryWindow::markRecordedDays()
{
    for (QDateEdit *edit : { m_dtpDay, m_dtpCompare })
        edit->calendarWidget()->setDateTextFormat(QDate(), QTextCharFormat());
    m_markedDays.clear();
    if (!m_store)
        return;
    history::Query query(*m_store);
    const auto recorded = query.recordedDays();
    if (!recorded)
        return;
    const auto days = query.daysWithReadings(recorded->first, recorded->second);
    if (!days)
        return;
    QTextCharFormat withReadings;
    withReadings.setFontWeight(QFont::Bold);
    withReadings.setBackground(QColor(0xd8, 0xea, 0xfb));
    for (QDateEdit *edit : { m_dtpDay, m_dtpCompare }) {
        for (const QDate &day : *days)
            edit->calendarWidget()->setDateTextFormat(day, withReadings);
    }
    m_markedDays = QSet<QDate>(days->cbegin(), days->cend());
}

void HistoryWindow::readingWritten(const QString &locationFolder)
{
    if (locationFolder != m_folder)
        return;
    const QDate today = QDate::currentDate();
    const bool showsToday
        = m_dtpDay->date() == today || (m_ChkCompare->isChecked() && m_dtpCompare->date() == today);
    // Without a history yet, the first reading starts one.
    if (!m_store || showsToday) {
        // Stay where the operator is in the table.
        const QModelIndex current = m_LsvHistory->currentIndex();
        const int scrolled = m_LsvHistory->verticalScrollBar()->value();
        load();
        if (current.isValid())
            m_LsvHistory->setCurrentIndex(m_model->index(current.row(), current.column()));
        m_LsvHistory->verticalScrollBar()->setValue(scrolled);
    }
    // The first reading of a day makes it a day with readings.
    if (m_store && !m_markedDays.contains(today))
        markRecordedDays();
}

void HistoryWindow::dayChanged()
{
    // The compared day follows a week behind until the operator picks one.
    if (!m_compareChosen) {
        const QSignalBlocker quiet(m_dtpCompare);
        m_dtpCompare->setDate(m_dtpDay->date().addDays(-7));
    }
    load();
}

void HistoryWindow::load()
{
    m_day.reset();
    m_compare.reset();
    m_dayHasReadings = false;
    if (!openStore()) {
        m_LsvZones->clear();
        showMessage(m_storeProblem);
        return;
    }
    const QDate day = m_dtpDay->date();
    const std::optional<QDate> other
        = m_ChkCompare->isChecked() ? std::optional<QDate>(m_dtpCompare->date()) : std::nullopt;
    history::Query query(*m_store);
    const auto failed = [&] {
        showMessage(QStringLiteral("The history of %1 cannot be read: %2")
                        .arg(m_locationName, query.errorText()));
    };
    const auto recorded = query.daysWithReadings(day, day);
    if (!recorded)
        return failed();
    m_dayHasReadings = !recorded->isEmpty();

    // Every zone recorded on either day; the list keeps what the operator unchecked.
    auto zones = query.zones(day, day);
    if (!zones)
        return failed();
    if (other) {
        const auto otherZones = query.zones(*other, *other);
        if (!otherZones)
            return failed();
        for (const history::Series &zone : *otherZones) {
            if (!std::any_of(zones->cbegin(), zones->cend(),
                    [&](const history::Series &known) { return known.key == zone.key; }))
                zones->append(zone);
        }
        std::sort(zones->begin(), zones->end(),
            [](const history::Series &a, const history::Series &b) { return a.key.id < b.key.id; });
    }
    {
        const QSignalBlocker quiet(m_LsvZones);
        const int row = m_LsvZones->currentRow();
        m_LsvZones->clear();
        for (int i = 0; i < zones->size(); ++i) {
            const history::Series &zone = zones->at(i);
            auto *item = new QListWidgetItem(zone.caption, m_LsvZones);
            item->setData(Qt::UserRole, zone.key.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(m_unchecked.contains(zone.key.id) ? Qt::Unchecked : Qt::Checked);
            QPixmap swatch(12, 12);
            swatch.fill(QColor(kZoneColours[std::size_t(i) % std::size(kZoneColours)]));
            item->setIcon(swatch);
        }
        m_LsvZones->setCurrentRow(std::min(row, int(m_LsvZones->count()) - 1));
    }

    QList<history::SeriesKey> keys;
    for (const history::Series &zone : std::as_const(*zones))
        keys << zone.key;
    const IntervalChoice &interval = intervalChoice(m_CboInterval->currentIndex());
    const history::Measure measure
        = m_CboMeasure->currentIndex() == 0 ? history::Measure::Totals : history::Measure::Increase;
    m_day = query.table({ day, day, interval.interval, measure, keys });
    if (!m_day)
        return failed();
    const auto marks = historywindow::readZoneMarks(query, day);
    if (!marks)
        return failed();
    m_marks = *marks;
    if (other) {
        m_compare = query.table({ *other, *other, interval.interval, measure, keys });
        if (!m_compare)
            return failed();
    }
    present();
}

QList<history::SeriesKey> HistoryWindow::checkedZones() const
{
    QList<history::SeriesKey> keys;
    for (int row = 0; row < m_LsvZones->count(); ++row) {
        const QListWidgetItem *item = m_LsvZones->item(row);
        if (item->checkState() == Qt::Checked)
            keys << history::SeriesKey { history::SeriesKind::Zone,
                item->data(Qt::UserRole).toInt() };
    }
    return keys;
}

void HistoryWindow::setAllZones(bool checked)
{
    {
        const QSignalBlocker quiet(m_LsvZones);
        for (int row = 0; row < m_LsvZones->count(); ++row) {
            QListWidgetItem *item = m_LsvZones->item(row);
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            const int id = item->data(Qt::UserRole).toInt();
            if (checked)
                m_unchecked.remove(id);
            else
                m_unchecked.insert(id);
        }
    }
    present();
}

void HistoryWindow::present()
{
    if (!m_day)
        return;
    const QDate day = m_dtpDay->date();
    if (!m_dayHasReadings)
        return showMessage(
            QStringLiteral("No readings on %1.\nThe calendar shows the days with readings in bold.")
                .arg(longDay(day)));
    const QList<history::SeriesKey> keys = checkedZones();
    if (keys.isEmpty())
        return showMessage(
            QStringLiteral("No zone is chosen: check one or more zones in the list."));

    const DayRows rows = historywindow::combineDays(day, *m_day, m_compare, keys);
    QList<QColor> colours;
    for (const history::SeriesKey &key : keys) {
        for (int row = 0; row < m_LsvZones->count(); ++row) {
            if (m_LsvZones->item(row)->data(Qt::UserRole).toInt() == key.id)
                colours << QColor(kZoneColours[std::size_t(row) % std::size(kZoneColours)]);
        }
    }
    const IntervalChoice &interval = intervalChoice(m_CboInterval->currentIndex());
    const bool totals = m_CboMeasure->currentIndex() == 0;
    ChartCaptions captions;
    captions.dayName = shortDay(day);
    captions.intervalSeconds = interval.seconds;
    captions.valueAxis
        = totals ? QStringLiteral("Total as displayed") : QString::fromLatin1(interval.perInterval);
    captions.title = QStringLiteral("%1, %2").arg(m_locationName, longDay(day));
    if (m_compare) {
        const QDate other = m_dtpCompare->date();
        captions.compareName = shortDay(other);
        captions.title = QStringLiteral("%1, %2 (solid) and %3 (dashed)")
                             .arg(m_locationName, longDay(day), longDay(other));
    }
    captions.levels = totals;
    m_chart->show(rows, colours, captions, m_marks);
    m_chartView->setAccessibleDescription(captions.title
        + QStringLiteral(". The Table tab holds the same numbers.") + limitsDescription(keys));
    m_model->show(rows, shortDay(day), m_compare ? shortDay(m_dtpCompare->date()) : QString());
    fitColumns();
    m_lblPoint->setText(kPointHint);
    m_views->setCurrentWidget(m_tabs);
}

QString HistoryWindow::limitsDescription(const QList<history::SeriesKey> &shown) const
{
    const std::int64_t begin = history::dayStart(m_dtpDay->date());
    const auto clockText = [begin](double minute) {
        return history::withOffset(begin + std::int64_t(minute * 60))
            .toString(QStringLiteral("HH:mm"));
    };
    QStringList full;
    for (int row = 0; row < m_LsvZones->count(); ++row) {
        const QListWidgetItem *item = m_LsvZones->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        const auto marks = m_marks.constFind(id);
        if (marks == m_marks.constEnd() || marks->full.isEmpty()
            || !shown.contains(history::SeriesKey { history::SeriesKind::Zone, id }))
            continue;
        QStringList stretches;
        for (const historywindow::FullStretch &stretch : marks->full)
            stretches
                << QStringLiteral("%1 to %2").arg(clockText(stretch.from), clockText(stretch.to));
        full << QStringLiteral("%1 was full %2")
                    .arg(item->text(), stretches.join(QStringLiteral(", ")));
    }
    return full.isEmpty() ? QString()
                          : QStringLiteral(" ") + full.join(QStringLiteral("; ")) + u'.';
}

void HistoryWindow::fitColumns()
{
    const QFontMetrics cell = m_LsvHistory->fontMetrics();
    const QFontMetrics header = m_LsvHistory->horizontalHeader()->fontMetrics();
    const int padding = 2 * cell.horizontalAdvance(u'0');
    int timeWidth = header.horizontalAdvance(QStringLiteral("Time"));
    for (int row = 0; row < m_model->rowCount(); ++row)
        timeWidth = std::max(timeWidth, cell.horizontalAdvance(m_model->text(row, 0)));
    m_LsvHistory->setColumnWidth(0, timeWidth + padding);
    const int number = cell.horizontalAdvance(QStringLiteral("-0000000"));
    for (int column = 1; column < m_model->columnCount(); ++column) {
        int width = number;
        for (const QString &line :
            m_model->headerData(column, Qt::Horizontal).toString().split(u'\n'))
            width = std::max(width, header.horizontalAdvance(line));
        m_LsvHistory->setColumnWidth(column, width + padding);
    }
}

void HistoryWindow::showMessage(const QString &text)
{
    m_model->show(DayRows(), QString(), QString());
    m_lblMessage->setText(text);
    m_lblPoint->clear();
    m_views->setCurrentWidget(m_lblMessage);
}

QString HistoryWindow::message() const
{
    return m_views->currentWidget() == m_lblMessage ? m_lblMessage->text() : QString();
}

void HistoryWindow::copySelection()
{
    const QString text
        = historywindow::tabSeparated(*m_model, m_LsvHistory->selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}
