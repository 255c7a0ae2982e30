/*
 * Shows the recorded history of a location one day at a time, as a chart and as a table of the
 * same numbers, optionally with a second day laid over it. The readings come from the location's
 * own store or, for another site, from the central database. A change of site, day, interval or
 * measure ends in load(), which reopens the source, reads both days for all their zones into
 * m_day, m_compare and m_marks, and hands over to present(). A change of zones calls present()
 * alone, which draws from those members without reading again. openStore() has to succeed before
 * reader() is used, and a failure on the way replaces the chart and table with a message. The
 * other sites are listed on a separate thread, whose result counts only while its listing number
 * is still the awaited one.
 */
#include "history_window/history_window.h"

#include "central/central_reports.h"
#include "central/central_settings.h"
#include "central/connection.h"
#include "dialogs/dialog_support.h"
#include "history/local_time.h"
#include "history_window/day_chart.h"
#include "history_window/day_field.h"
#include "history_window/day_rows.h"
#include "history_window/export_dialog.h"
#include "history_window/history_table_model.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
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
    // Has to be the length of `interval` in seconds, since the chart is given this number while
    // the query is given the enum value.
    int seconds;
    const char *perInterval; // the increase's axis title
};
// An entry's position is its index in the interval combo box. offerIntervals() picks the last
// entry when only hourly figures are left, so the hour has to stay last.
constexpr IntervalChoice kIntervals[] = {
    { "1 minute", history::Interval::Minute, 60, "Increase per minute" },
    { "15 minutes", history::Interval::QuarterHour, 15 * 60, "Increase per 15 minutes" },
    { "1 hour", history::Interval::Hour, 60 * 60, "Increase per hour" },
};
// An index into kIntervals: 1 is "15 minutes".
constexpr int kDefaultInterval = 1;

const QString kPointHint = QStringLiteral("Point at a line to read its time and value.");
// What the marks of a zone with limits mean, beside the hint.
const QString kLimitsHint = QStringLiteral(
    "Shaded: a zone was full. Dotted: its warning level; dash-dotted: its full level.");

// Colours told apart on white, strong ones first; a zone keeps the colour of its
// place in the zone list.
constexpr QRgb kZoneColours[]
    = { 0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22,
          0x17becf, 0x393b79, 0x637939, 0x8c6d31, 0x843c39, 0x7b4173, 0xaec7e8, 0xffbb78, 0x98df8a,
          0xff9896, 0xc5b0d5, 0xc49c94, 0xf7b6d2, 0xc7c7c7, 0xdbdb8d, 0x9edae5 };

// An index outside the list, such as the -1 of a combo box without a current entry, gives the
// default of 15 minutes instead of reading past the array.
const IntervalChoice &intervalChoice(int index)
{
    return kIntervals[index >= 0 && index < int(std::size(kIntervals)) ? index : kDefaultInterval];
}

// Gives, for example, "Tuesday 12 May 2026"; used in titles and messages, where there is room for
// it.
QString longDay(const QDate &day)
{
    return day.toString(QStringLiteral("dddd d MMMM yyyy"));
}

// Shared by the day fields and shortDay(), so that a day reads the same in the field, the table's
// headers and the chart: "Tue 12 May 2026".
const QString kDayFormat = QStringLiteral("ddd d MMM yyyy");

QString shortDay(const QDate &day)
{
    return day.toString(kDayFormat);
}

// Qt reports a top-level QWidget as a bare client area; assistive tools list windows by
// the role Window and read their title, which QAccessibleWidget gives a window as its name.
QAccessibleInterface *windowAccessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<HistoryWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    // Null tells Qt that this factory does not handle the object, and it goes on to its other
    // factories.
    return nullptr;
}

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
    // The initialiser of a function's static variable runs once, so the factory is installed with
    // the first window and not again with later ones.
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsWindow);
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("History"));
    buildWidgets();
    resize(1060, 680);
}

// The listing thread is waited for here, before the members go, so that it does not run on after
// the window that started it.
HistoryWindow::~HistoryWindow()
{
    endSiteListing();
}

// Creates the widgets, lays them out, and connects their signals last. A widget made without a
// parent gets one when it is put into a container: the table and chart view by the tabs, the tabs
// and message label by the stack.
void HistoryWindow::buildWidgets()
{
    // Shown only where a central database is configured.
    m_CboSite = new QComboBox(this);
    m_CboSite->setObjectName(QStringLiteral("CboSite"));
    m_CboSite->setAccessibleName(QStringLiteral("Site")); // a combo box is named by its entry
    m_CboSite->setAccessibleDescription(QStringLiteral(
        "Whose history is shown: this site's own, or another site's location, read-only "
        "from the central database"));
    m_lblSite = caption(QStringLiteral("Site:"), m_CboSite, this);
    // Both stay hidden until offerSites() finds usable central settings.
    m_CboSite->setVisible(false);
    m_lblSite->setVisible(false);
    m_dtpDay = new DayField(kDayFormat, this);
    m_dtpDay->setDate(QDate::currentDate());
    m_dtpDay->setObjectName(QStringLiteral("dtpDay"));
    m_dtpDay->setPurpose(QStringLiteral(
        "The day shown; Alt+Down opens the calendar, where days with readings are bold"));
    m_lblDay = caption(QStringLiteral("Day:"), m_dtpDay, this);

    m_ChkCompare = new QCheckBox(QStringLiteral("Compare with:"), this);
    m_ChkCompare->setObjectName(QStringLiteral("ChkCompare"));
    m_ChkCompare->setAccessibleDescription(
        QStringLiteral("Lays another day over the day shown, as dashed lines"));
    m_dtpCompare = new DayField(kDayFormat, this);
    m_dtpCompare->setDate(QDate::currentDate().addDays(-7));
    m_dtpCompare->setObjectName(QStringLiteral("dtpCompare"));
    m_dtpCompare->setEnabled(false);
    m_dtpCompare->setAccessibleName(QStringLiteral("Compared day"));
    m_dtpCompare->setPurpose(QStringLiteral("The day laid over the day shown; Alt+Down opens the "
                                            "calendar, where days with readings are bold"));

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
    m_lblKept = new QLabel(this);
    m_lblKept->setObjectName(QStringLiteral("lblKept"));
    m_lblKept->setTextFormat(Qt::PlainText);
    m_lblKept->hide();

    m_CmdAllZones = new QPushButton(QStringLiteral("All zones"), this);
    m_CmdAllZones->setObjectName(QStringLiteral("CmdAllZones"));
    m_CmdNoZones = new QPushButton(QStringLiteral("No zones"), this);
    m_CmdNoZones->setObjectName(QStringLiteral("CmdNoZones"));
    m_LsvZones = new QListWidget(this);
    m_LsvZones->setObjectName(QStringLiteral("LsvZones"));
    m_LsvZones->setAccessibleName(QStringLiteral("Zones")); // Qt names no list by its caption
    m_LsvZones->setAccessibleDescription(
        QStringLiteral("The zones plotted; Space checks or unchecks one"));
    // Tab then leaves the list for the next widget instead of stepping through its items; the
    // arrow keys move within it.
    m_LsvZones->setTabKeyNavigation(false);
    m_LsvZones->setFixedWidth(210);
    m_lblZones = caption(QStringLiteral("Zones:"), m_LsvZones, this);

    m_chart = new DayChart;
    // The view takes ownership of the chart, so m_chart needs no parent or delete of its own.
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
    // Single cells rather than whole rows can be selected, so a copy can take just one zone's
    // column or part of it.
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
    // Ctrl+C belongs to the table only while the table itself has the focus, so other widgets keep
    // their own copy shortcut. The action also has to be added to the table, both for the shortcut
    // to work and to fill the context menu.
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

    // Either the tabs or the message is visible: present() brings the tabs to the front and
    // showMessage() the label.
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
    choices->addWidget(m_lblSite);
    choices->addWidget(m_CboSite);
    choices->addSpacing(16);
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
    choices->addWidget(m_lblKept);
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

    setTabChain({ m_CboSite, m_dtpDay, m_ChkCompare, m_dtpCompare, m_CboMeasure, m_CboInterval,
        m_tabs, m_LsvHistory, m_CmdAllZones, m_CmdNoZones, m_LsvZones, m_CmdExport, m_CmdClose });
    m_dtpDay->setFocus();

    // Connected after the fields have their first dates, entries and indexes, because each of
    // those changes would otherwise start a load before showLocation() has named a folder.
    connect(m_dtpDay, &QDateEdit::dateChanged, this, &HistoryWindow::dayChanged);
    connect(m_dtpCompare, &QDateEdit::dateChanged, this, [this] {
        // A date that arrives here was picked by the operator, as dayChanged() blocks this signal
        // when it moves the field itself. From then on the compared day no longer follows the day
        // shown.
        m_compareChosen = true;
        load();
    });
    connect(m_ChkCompare, &QCheckBox::toggled, this, [this](bool on) {
        m_dtpCompare->setEnabled(on);
        load();
    });
    connect(m_CboMeasure, &QComboBox::currentIndexChanged, this, &HistoryWindow::load);
    connect(m_CboSite, &QComboBox::currentIndexChanged, this, &HistoryWindow::siteChosen);
    connect(m_CboInterval, &QComboBox::currentIndexChanged, this, &HistoryWindow::load);
    // Records the choice by zone id, so that it outlasts the rebuilding of the list in load().
    // present() is enough afterwards, because load() has read the unchecked zones too.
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
        // An empty text means that the pointer has left the lines: the standing hint, which
        // present() chose for the zones on show, comes back and the tooltip goes.
        m_lblPoint->setText(text.isEmpty() ? m_pointHint : text);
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
    // The callback holds references to the locals above, so it has to run before
    // openExportDialog() returns.
    openExportDialog(this, m_locationName, m_folder, m_messages, [&](ExportDialog &dialog) {
        dialog.dtpFrom->setDate(day);
        dialog.dtpTo->setDate(day);
        // The export has no minutes; a window on minutes exports its finest, quarter hours.
        const int offered = dialog.CboInterval->findData(
            int(interval == history::Interval::Minute ? history::Interval::QuarterHour : interval));
        // findData() gives -1 for an interval the dialog does not offer; the dialog's own preset
        // then stays.
        if (offered >= 0)
            dialog.CboInterval->setCurrentIndex(offered);
        (totals ? dialog.OpTotals : dialog.OpIncrease)->setChecked(true);
    });
}

// siteChosen() is called by hand because offerSites() fills the combo box with its signals
// blocked. It runs once for each call, after the list has been reset to this site.
void HistoryWindow::showLocation(const QString &locationFolder, const QString &locationName)
{
    m_folder = locationFolder;
    m_locationName = locationName;
    offerSites();
    siteChosen();
}

void HistoryWindow::offerSites()
{
    // Clearing the box and adding the first entry both change its current index, and siteChosen()
    // would run each time on a half-filled list.
    const QSignalBlocker quiet(m_CboSite);
    m_CboSite->clear();
    m_centralOptions.clear();
    // The settings lie in the folder above the location's: for "/data/site/lot" they are read from
    // "/data/site". A trailing slash would make absolutePath() return the location's folder
    // itself.
    const central::Settings settings = m_folder.isEmpty()
        ? central::Settings()
        : central::readSettings(QFileInfo(m_folder).absolutePath());
    const bool offered = settings.usable();
    m_lblSite->setVisible(offered);
    m_CboSite->setVisible(offered);
    m_awaitedListing = 0; // a listing still under way is for what was shown before
    if (!offered)
        return;
    // This entry carries no data, unlike those that sitesListed() adds, and siteChosen()
    // recognises this computer's own history by that.
    m_CboSite->addItem(QStringLiteral("%1 (this computer)").arg(settings.site));
    m_CboSite->setToolTip(QStringLiteral("Central history: looking for the other sites"));
    m_centralOptions = settings.connectOptions(kCentralTimeout);
    // The other sites are listed on a thread of their own: the window shares its thread
    // with the count tick, and a centre that is slow or away must hold up neither.
    endSiteListing();
    // Each listing gets a number of its own, counted up from 1, so 0 is free to mean that none is
    // awaited.
    m_awaitedListing = ++m_siteListings;
    // Held by both the thread and the handler below, so the result lives until the last of them is
    // done with it. The thread writes it before `finished` is emitted and the window reads it only
    // afterwards, which is why it needs no lock.
    const auto listed = std::make_shared<central::OtherLocations>();
    m_siteLister.reset(QThread::create([listed, options = m_centralOptions, own = settings.site] {
        *listed = central::otherSitesLocations(options, own);
    }));
    // With `this` as context the handler is queued to the window's thread. It can therefore still
    // arrive after another location was shown: if listing 1 ends while showLocation() starts
    // listing 2, its handler finds 2 awaited, not 1, and drops the result.
    connect(
        m_siteLister.get(), &QThread::finished, this, [this, listed, listing = m_awaitedListing] {
            if (listing == m_awaitedListing)
                sitesListed(*listed);
        });
    m_siteLister->start();
}

void HistoryWindow::sitesListed(const central::OtherLocations &listed)
{
    const QSignalBlocker quiet(m_CboSite);
    // The parts of the location are shown joined by " / " and also kept as the entry's data, from
    // which siteChosen() takes them. A failed listing adds no entries, and its error goes into the
    // tooltip.
    for (const QStringList &location : listed.locations.value_or(QList<QStringList>()))
        m_CboSite->addItem(location.join(QStringLiteral(" / ")), location);
    m_CboSite->setToolTip(
        listed.locations ? QString() : QStringLiteral("Central history: %1").arg(listed.error));
    m_awaitedListing = 0;
}

bool HistoryWindow::listingSites() const
{
    return m_awaitedListing != 0;
}

// Blocks until the thread has finished, then deletes it; does nothing when no listing was started.
// A handler already queued by then is not withdrawn, which is what the listing number is for.
void HistoryWindow::endSiteListing()
{
    if (m_siteLister)
        m_siteLister->wait();
    m_siteLister.reset();
}

void HistoryWindow::siteChosen()
{
    // Everything tied to the previous choice is dropped first. That includes the unchecked zones,
    // since their ids belong to the location they were unchecked in.
    m_central.reset();
    m_centralLocation.reset();
    m_unchecked.clear();
    m_shownName = m_locationName;
    const QStringList chosen = m_CboSite->currentData().toStringList();
    // Only another site's entry has the two parts as data. This computer's entry, or an empty box,
    // gives an empty list, and m_central then stays null.
    if (chosen.size() == 2) {
        m_shownName = chosen.join(QStringLiteral(" / "));
        m_central = std::make_unique<central::Connection>(m_centralOptions);
        // When the connection or the search fails, m_centralLocation stays empty while m_central
        // is set. openStore() reads this pair as another site that cannot be read and turns it
        // into a message, rather than falling back to the local history.
        if (m_central->open()) {
            const central::LocationFound found
                = central::findLocation(m_central->database(), chosen.at(0), chosen.at(1));
            if (found.error.isEmpty())
                m_centralLocation = found.id;
        }
    }
    // Another site's history is read, never exported or followed from here.
    m_CmdExport->setEnabled(chosen.size() != 2);
    setWindowTitle(m_shownName.isEmpty() ? QStringLiteral("History")
                                         : QStringLiteral("History: %1").arg(m_shownName));
    // load() comes first because markRecordedDays() reads from the source that load() has opened.
    load();
    markRecordedDays();
}

// Dereferences m_store without a test when no central location is set, so call it only after
// openStore() has returned true or after checking both members, as markRecordedDays() does.
history::Query HistoryWindow::reader()
{
    if (m_centralLocation)
        return history::Query(m_central->database(), *m_centralLocation);
    return history::Query(*m_store);
}

// On false, m_storeProblem holds the sentence for the operator. On true, either the central
// connection is open with its location known, or m_store is set. For another site m_store stays
// null, so a set m_store also tells the other methods that the history is a local one.
bool HistoryWindow::openStore()
{
    // Opened afresh for every look: a damaged history that the recorder moved aside
    // and started anew is then read from the new file.
    m_store.reset();
    m_storeProblem.clear();
    if (m_central) {
        // The connection is kept between looks and opened again only if it has closed since.
        if (m_centralLocation && (m_central->isOpen() || m_central->open()))
            return true;
        m_storeProblem = QStringLiteral("The history of %1 cannot be read from the central "
                                        "database: %2.")
                             .arg(m_shownName,
                                 m_central->trouble() == central::Trouble::None
                                     ? QStringLiteral("the location is not there")
                                     : central::troubleText(m_central->trouble()));
        return false;
    }
    if (m_folder.isEmpty()) {
        m_storeProblem = QStringLiteral("No location is open.");
        return false;
    }
    // Opened in a local variable and moved to m_store only on success, so that a set m_store is
    // one that opened. The error texts are taken from it before it goes.
    auto store = std::make_unique<history::Store>();
    if (!store->open(history::sqliteTarget(m_folder), history::Store::Access::ReadOnly)) {
        switch (store->problem()) {
        case history::Problem::Missing:
            m_storeProblem
                = QStringLiteral("No history has been recorded for %1 yet.").arg(m_locationName);
            break;
        case history::Problem::Damaged:
            m_storeProblem = damagedText(*store, store->errorText());
            break;
        default:
            m_storeProblem = QStringLiteral("The history of %1 cannot be read: %2")
                                 .arg(m_locationName, store->errorText());
            break;
        }
        return false;
    }
    m_store = std::move(store);
    return true;
}

void HistoryWindow::markRecordedDays()
{
    const auto mark = [this](const QList<QDate> &days) {
        for (DayField *field : { m_dtpDay, m_dtpCompare })
            field->setDaysWithReadings(days);
        m_markedDays = QSet<QDate>(days.cbegin(), days.cend());
    };
    // Unmarks every day first, so that the early returns below do not leave the previous
    // location's days in bold.
    mark({});
    if (!m_store && !m_centralLocation)
        return;
    history::Query query = reader();
    // Gives the first and last recorded day, which bound the search for the days between them that
    // have readings.
    const auto recorded = query.recordedDays();
    if (!recorded)
        return;
    const auto days = query.daysWithReadings(recorded->first, recorded->second);
    if (!days)
        return;
    mark(*days);
}

void HistoryWindow::readingWritten(const QString &locationFolder)
{
    // Only the local history of the location on show is followed; a reading elsewhere, or any
    // while a central history is shown, changes nothing here.
    if (locationFolder != m_folder || showsCentre())
        return;
    const QDate today = QDate::currentDate();
    // A past day does not change with a new reading, so it is normally not read again; the
    // compared day counts only while the comparison is switched on.
    const bool showsToday
        = m_dtpDay->date() == today || (m_ChkCompare->isChecked() && m_dtpCompare->date() == today);
    // Without a history yet, the first reading starts one; a history read as it stood
    // while nobody wrote it does not see what the monitor writes now.
    if (!m_store || showsToday || m_store->changedSinceOpen()) {
        // Stay where the operator is in the table.
        const QModelIndex current = m_LsvHistory->currentIndex();
        const int scrolled = m_LsvHistory->verticalScrollBar()->value();
        load();
        // The cell is found again by its row and column, as load() fills the table anew. The
        // scroll position is restored after it, because making a cell current can itself scroll
        // the table.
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
        // Unblocked, the change would reach the compare field's own handler, which would take it
        // for the operator's choice, end the following and load a first time before the load()
        // below. With 12 May shown the field goes to 5 May.
        const QSignalBlocker quiet(m_dtpCompare);
        m_dtpCompare->setDate(m_dtpDay->date().addDays(-7));
        m_dtpCompare->updateDescription();
    }
    load();
}

void HistoryWindow::load()
{
    // Emptied before anything can fail. If the load stops before the tables are read, present()
    // finds no m_day and returns, so checking a zone does not push the message aside.
    m_day.reset();
    m_compare.reset();
    m_dayHasReadings = false;
    if (!openStore()) {
        // Only the list is emptied; m_unchecked is kept, so the operator's choice is back once a
        // later load succeeds.
        m_LsvZones->clear();
        showMessage(m_storeProblem);
        return;
    }
    const QDate day = m_dtpDay->date();
    const std::optional<QDate> other
        = m_ChkCompare->isChecked() ? std::optional<QDate>(m_dtpCompare->date()) : std::nullopt;
    history::Query query = reader();
    // Takes its text from the query that failed. A damaged history is named with its file only
    // when m_store is set, since a central database has no such file here.
    const auto failed = [&] {
        showMessage(query.damaged() && m_store
                ? damagedText(*m_store, query.errorText())
                : QStringLiteral("The history of %1 cannot be read: %2")
                      .arg(m_shownName, query.errorText()));
    };
    // A range of one day: the answer is empty if that day has no readings, which is different from
    // a failed query.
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
            // Zones recorded on both days are taken once, with the caption from the day shown. The
            // sort by id then puts those recorded only on the other day into their places instead
            // of at the end.
            if (!std::any_of(zones->cbegin(), zones->cend(),
                    [&](const history::Series &known) { return known.key == zone.key; }))
                zones->append(zone);
        }
        std::sort(zones->begin(), zones->end(),
            [](const history::Series &a, const history::Series &b) { return a.key.id < b.key.id; });
    }
    {
        // Filling in an item emits itemChanged, at first with no check state set, which reads as
        // Unchecked. Unblocked, the handler would put every zone into m_unchecked before the line
        // below looks there.
        const QSignalBlocker quiet(m_LsvZones);
        const int row = m_LsvZones->currentRow();
        m_LsvZones->clear();
        for (int i = 0; i < zones->size(); ++i) {
            const history::Series &zone = zones->at(i);
            auto *item = new QListWidgetItem(zone.caption, m_LsvZones);
            item->setData(Qt::UserRole, zone.key.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // The ids kept are those unchecked, not those checked, so a zone that first turns up
            // on another day starts out checked.
            item->setCheckState(m_unchecked.contains(zone.key.id) ? Qt::Unchecked : Qt::Checked);
            QPixmap swatch(12, 12);
            // The colours repeat after 25 zones: the zone in row 25, counted from 0, has the
            // colour of row 0. present() has to use the same rule for the lines to match these
            // swatches.
            swatch.fill(QColor(kZoneColours[std::size_t(i) % std::size(kZoneColours)]));
            item->setIcon(swatch);
        }
        // Keeps the keyboard's place as far as the new list allows: row 5 becomes row 2 in a list
        // of three, and -1, for no current row, stays -1.
        m_LsvZones->setCurrentRow(std::min(row, int(m_LsvZones->count()) - 1));
    }

    // The keys of all zones, checked or not, so that checking one later needs no new read.
    QList<history::SeriesKey> keys;
    for (const history::Series &zone : std::as_const(*zones))
        keys << zone.key;
    // Has to come before the interval is read below, because it may move the combo box to 1 hour.
    if (!offerIntervals(query, day, other))
        return failed();
    const IntervalChoice &interval = intervalChoice(m_CboInterval->currentIndex());
    const history::Measure measure
        = m_CboMeasure->currentIndex() == 0 ? history::Measure::Totals : history::Measure::Increase;
    m_day = query.table({ day, day, interval.interval, measure, keys });
    if (!m_day)
        return failed();
    // The marks are read for the day shown only; the compared day has none.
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

QString HistoryWindow::damagedText(const history::Store &store, const QString &detail) const
{
    return QStringLiteral("The history of %1 is damaged: %2 (%3).")
        .arg(m_locationName, QDir::toNativeSeparators(store.target().databaseName), detail);
}

// Returns false only if the query fails. Otherwise it greys out the intervals shorter than an hour
// when either day has only its hours left, and offers them again when neither has.
bool HistoryWindow::offerIntervals(
    history::Query &query, const QDate &day, const std::optional<QDate> &other)
{
    // A day whose minute readings retention removed keeps only its hours: shorter
    // intervals would show each hour's whole increase in one of them.
    std::optional<QDate> reduced;
    for (const std::optional<QDate> &shown : { std::optional<QDate>(day), other }) {
        // The first reduced day found settles the matter and is the one named in the label; a
        // second is not looked for.
        if (!shown || reduced)
            continue;
        // An optional within an optional: the outer one is empty when the query failed, the inner
        // one when the day still has its finer readings.
        const auto found = query.firstDayKeptAsHours(*shown, *shown);
        if (!found)
            return false;
        reduced = *found;
    }
    auto *choices = qobject_cast<QStandardItemModel *>(m_CboInterval->model());
    for (int i = 0; choices && i < int(std::size(kIntervals)); ++i) {
        if (kIntervals[i].interval == history::Interval::Minute
            || kIntervals[i].interval == history::Interval::QuarterHour)
            choices->item(i)->setEnabled(!reduced);
    }
    if (reduced
        && !m_CboInterval->model()
                ->index(m_CboInterval->currentIndex(), 0)
                .flags()
                .testFlag(Qt::ItemIsEnabled)) {
        // load() is the caller and reads the index afterwards; an unblocked change would start a
        // second load inside the first.
        const QSignalBlocker quiet(m_CboInterval);
        m_CboInterval->setCurrentIndex(int(std::size(kIntervals)) - 1); // 1 hour
    }
    const QString why = reduced
        ? QStringLiteral("Only hourly figures are kept for %1.").arg(shortDay(*reduced))
        : QString();
    m_lblKept->setText(why);
    m_lblKept->setVisible(reduced.has_value());
    m_CboInterval->setAccessibleDescription(why);
    m_CboInterval->setToolTip(why);
    return true;
}

// The keys come in the order of the list, and present() builds its colours in the order of these
// keys.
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
        // With the signals blocked, thirty zones lead to one present() instead of thirty. The
        // handler that keeps m_unchecked does not run either, so the loop updates the set itself.
        // Zones not in the list keep the state they were given on another day.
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

// Draws what load() has read, for the zones checked now. It also runs when no load succeeded, and
// then leaves the message on show as it is.
void HistoryWindow::present()
{
    if (!m_day)
        return;
    const QDate day = m_dtpDay->date();
    // Decided by the day shown alone: without readings on it the message appears even if the
    // compared day has some.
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
    // The colour comes from the zone's row in the whole list, not from its place among the checked
    // ones. With rows 0, 1 and 2 and row 1 unchecked, the two lines keep colours 0 and 2, as
    // beside their names.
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
    captions.title = QStringLiteral("%1, %2").arg(m_shownName, longDay(day));
    if (m_compare) {
        const QDate other = m_dtpCompare->date();
        captions.compareName = shortDay(other);
        captions.title = QStringLiteral("%1, %2 (solid) and %3 (dashed)")
                             .arg(m_shownName, longDay(day), longDay(other));
    }
    captions.levels = totals;
    m_chart->show(rows, colours, captions, m_marks);
    m_chartView->setAccessibleDescription(captions.title
        + QStringLiteral(". The Table tab holds the same numbers.") + limitsDescription(keys));
    m_model->show(rows, shortDay(day), m_compare ? shortDay(m_dtpCompare->date()) : QString());
    fitColumns();
    // The explanation of the shading and level lines is added only if a checked zone has marks.
    // The result is kept in m_pointHint for the hover handler to put back.
    const bool marked = std::any_of(keys.cbegin(), keys.cend(),
        [this](const history::SeriesKey &key) { return m_marks.contains(key.id); });
    m_pointHint = marked ? kPointHint + QLatin1Char(' ') + kLimitsHint : kPointHint;
    m_lblPoint->setText(m_pointHint);
    m_views->setCurrentWidget(m_tabs);
}

// Puts the shaded stretches into words for assistive tools, for example " North was full 08:15 to
// 09:40, 12:00 to 12:30; South was full 10:00 to 10:20." It starts with a space because it follows
// another sentence, and is empty if no zone on show was full.
QString HistoryWindow::limitsDescription(const QList<history::SeriesKey> &shown) const
{
    const std::int64_t begin = history::dayStart(m_dtpDay->date());
    // The marks count minutes from the start of the day, fractions included, while `begin` is in
    // seconds: 90.5 minutes add 5430 seconds, which reads 01:30 when the day starts at 00:00.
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

// The time column is fitted to its longest text. The number columns are not measured cell by cell:
// each gets room for a minus sign and seven digits, or for its header if that is wider.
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
        // The displayed header puts the day on a second line, so the lines are measured one by
        // one; measured whole, the header would count as the sum of both.
        for (const QString &line :
            m_model->headerData(column, Qt::Horizontal).toString().split(u'\n'))
            width = std::max(width, header.horizontalAdvance(line));
        m_LsvHistory->setColumnWidth(column, width + padding);
    }
}

void HistoryWindow::showMessage(const QString &text)
{
    // The table is emptied as well, so the last day's numbers do not remain behind the message,
    // where copySelection() could still reach them.
    m_model->show(DayRows(), QString(), QString());
    m_lblMessage->setText(text);
    m_lblPoint->clear();
    m_views->setCurrentWidget(m_lblMessage);
}

// Asks which page is in front, because the label keeps its old text after present() has brought
// the tabs back. Empty means that the chart and table are on show.
QString HistoryWindow::message() const
{
    return m_views->currentWidget() == m_lblMessage ? m_lblMessage->text() : QString();
}

void HistoryWindow::copySelection()
{
    const QString text
        = historywindow::tabSeparated(*m_model, m_LsvHistory->selectionModel()->selectedIndexes());
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}
