/*
 * Shows the units' channels as a grid in which each channel is off, added to or subtracted from
 * the chosen zone. SetSensorList builds the rows from the unit table, FillZoneList fills the zone
 * list, and choosing a zone runs SetSensors, which turns the zone's stored entries into marks. The
 * marks live only in the grid until CmdSave_Click turns them back into the zone's entries in the
 * Model. Adding or deleting a zone also goes through ConfigStore, which saves and rereads the
 * zones before both lists are rebuilt, rows first.
 */
#include "dialogs/frm_zone_config.h"

#include "config_store/config_store.h"
#include "dialogs/dialog_support.h"
#include "platform/checked.h"
#include "platform/failure.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order matters beyond the display: the width and header arrays follow it, columns up to
// ColName are left-aligned, and ColOff to ColMinus must stay adjacent because mark loops over
// them.
enum Column
{
    ColID = 0,
    ColName,
    ColChannel,
    ColOff,
    ColPlus,
    ColMinus,
    ColumnCount
};

// The cell text is itself the state: CmdSave_Click finds the added and subtracted channels by
// comparing with this mark.
const QString kMark = QStringLiteral("V");

// Channel 0 or an unknown number gives an empty cell. The leading digit must stay the channel
// number, since channelLetter reads it back when saving.
QString channelText(int channel)
{
    switch (channel) {
    case 1:
        return QStringLiteral("1A");
    case 2:
        return QStringLiteral("2B");
    case 3:
        return QStringLiteral("3A");
    case 4:
        return QStringLiteral("4B");
    default:
        return {};
    }
}

QString channelLetter(const QString &channelCell)
{
    switch (channelCell.isEmpty() ? u' ' : channelCell.at(0).unicode()) {
    case u'1':
        return QStringLiteral("A");
    case u'2':
        return QStringLiteral("B");
    case u'3':
        return QStringLiteral("C");
    case u'4':
        return QStringLiteral("D");
    default:
        return {};
    }
}

// One marked grid row, held here until all rows are read and counted; only then is it spread over
// the zone's parallel unit and channel arrays.
struct Entry
{
    QString channel;
    std::int16_t unit;
};

} // namespace

FrmZoneConfig::FrmZoneConfig(Model &model, Messages &messages, ConfigStore &store, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("Zone configuration"));

    lblZoneName = new QLabel(QStringLiteral("Zone name:"), this);
    CboZone = new QComboBox(this);
    CboZone->setMinimumWidth(180);
    OpTotal[0] = new QRadioButton(QStringLiteral("Day Totals"), this);
    OpTotal[1] = new QRadioButton(QStringLiteral("Last Minute"), this);
    OpTotal[0]->setChecked(true);

    LsvSensor = new QTableWidget(0, ColumnCount, this);
    LsvSensor->verticalHeader()->hide();
    LsvSensor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LsvSensor->setSelectionMode(QAbstractItemView::NoSelection);
    LsvSensor->setFocusPolicy(Qt::NoFocus);
    LsvSensor->horizontalHeader()->setSectionsClickable(false);
    LsvSensor->horizontalHeader()->setHighlightSections(false);
    // Widths are in twips. Each one is converted by itself and the results are summed, so that the
    // table's minimum width matches the columns as really set, rounding included.
    const std::array<int, ColumnCount> widths = { 400, 2000, 1200, 900, 900, 900 };
    const std::array<const char *, ColumnCount> headers
        = { "ID", "Name", "Channel", "Off", "+", "-" };
    int tableWidth = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        auto *header = new QTableWidgetItem(QString::fromLatin1(headers[column]));
        if (column >= ColOff) {
            QFont font = header->font();
            font.setBold(true);
            if (column >= ColPlus)
                font.setPointSize(10);
            header->setFont(font);
        }
        header->setTextAlignment(
            column <= ColName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        LsvSensor->setHorizontalHeaderItem(column, header);
        LsvSensor->setColumnWidth(column, twipsToPixels(widths[column]));
        tableWidth += twipsToPixels(widths[column]);
    }
    LsvSensor->horizontalHeader()->setMinimumSectionSize(20);
    LsvSensor->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // Room for the columns, a vertical scroll bar and the frame on both sides, so that the columns
    // fit without scrolling sideways.
    LsvSensor->setMinimumSize(tableWidth + LsvSensor->verticalScrollBar()->sizeHint().width()
            + 2 * LsvSensor->frameWidth(),
        300);

    txtNewZone = new QLineEdit(this);
    txtNewZone->setPlaceholderText(QStringLiteral("Name of the new zone"));
    CmdZoneNew = new QPushButton(QStringLiteral("New Zone"), this);
    CmdDelete = new QPushButton(QStringLiteral("Delete zone"), this);
    CmdSave = new QPushButton(QStringLiteral("Save"), this);
    CmdSave->setEnabled(false);
    CmdClose = new QPushButton(QStringLiteral("Close"), this);
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // In a QDialog, push buttons are auto-default unless told otherwise, and Enter in the name
    // field would then press one of them besides running CmdOK_Click through returnPressed.
    for (QPushButton *button : { CmdZoneNew, CmdDelete, CmdSave, CmdClose, CmdOK, CmdCancel })
        button->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(lblZoneName);
    top->addWidget(CboZone, 1);
    top->addSpacing(12);
    top->addWidget(OpTotal[0]);
    top->addWidget(OpTotal[1]);

    auto *newZone = new QHBoxLayout;
    newZone->addWidget(txtNewZone, 1);
    newZone->addWidget(CmdOK);
    newZone->addWidget(CmdCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdZoneNew);
    buttons->addWidget(CmdDelete);
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LsvSensor, 1);
    layout->addLayout(newZone);
    layout->addLayout(buttons);
    showNewZoneInput(false);

    connect(CboZone, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            SetSensors();
    });
    // Either option changing counts as a change of the zone.
    connect(OpTotal[0], &QRadioButton::toggled, this, [this] { CmdSave->setEnabled(true); });
    // The table widget counts rows from 0, while this class's own row numbers start at 1 and leave
    // 0 for the header.
    connect(LsvSensor, &QTableWidget::cellClicked, this,
        [this](int row, int column) { LsvSensor_Click(row + 1, column); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(CmdZoneNew, &QPushButton::clicked, this, [this] { CmdZoneNew_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
    connect(CmdOK, &QPushButton::clicked, this, [this] { CmdOK_Click(); });
    connect(txtNewZone, &QLineEdit::returnPressed, this, [this] { CmdOK_Click(); });
    connect(CmdDelete, &QPushButton::clicked, this, [this] { CmdDelete_Click(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { CmdClose_Click(); });

    // The rows must exist first: FillZoneList selects a zone, and that runs SetSensors, which sets
    // marks in them.
    SetSensorList();
    FillZoneList();
}

void FrmZoneConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; the dialog then stays where the operator put it.
    if (!event->spontaneous())
        placeOnScreen(this);
}

// Counts the header as row 0, so channel rows run from 1 to gridRows() - 1 and loops use "row <
// gridRows()".
int FrmZoneConfig::gridRows() const
{
    return LsvSensor->rowCount() + 1;
}

QString FrmZoneConfig::gridText(int row, int column) const
{
    if (row == 0)
        return LsvSensor->horizontalHeaderItem(column)->text();
    const QTableWidgetItem *item = LsvSensor->item(row - 1, column);
    return item ? item->text() : QString();
}

// Takes channel rows only, from 1 up, unlike gridText, which also reads the header. The cell's
// item is made on the first write and then belongs to the table.
void FrmZoneConfig::setGridText(int row, int column, const QString &text)
{
    QTableWidgetItem *item = LsvSensor->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(
            column <= ColName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        LsvSensor->setItem(row - 1, column, item);
    }
    item->setText(text);
}

// Writes all three mark columns, so a row has exactly one mark and setting a new one clears the
// old.
void FrmZoneConfig::mark(int row, int column)
{
    for (int c = ColOff; c <= ColMinus; ++c)
        setGridText(row, c, c == column ? kMark : QString());
}

// List position 0 is zone row 1, and 0 is returned when nothing is chosen. This holds only while
// no row before the chosen one has ID 0, because FillZoneList leaves such rows out of the list.
int FrmZoneConfig::chosenZone() const
{
    return CboZone->currentIndex() + 1;
}

// A unit of type 0 takes two rows, one per channel; others take one. m_unitOfRow maps grid rows to
// unit rows and must grow with every row added; its element 0 is a filler for the header. Unit 1
// of type 0 and unit 2 of type 1 give rows 1 to 3 and the map 0, 1, 1, 2.
void FrmZoneConfig::SetSensorList()
{
    try {
        LsvSensor->setRowCount(0);
        m_unitOfRow.assign(1, 0);
        int row = 1;
        for (int i = 1; i <= m_model.UnitCount; ++i) {
            const UnitRecord &unit = checked::at(m_model.Units, i);
            LsvSensor->setRowCount(row);
            m_unitOfRow.push_back(i);
            setGridText(row, ColID, QString::number(unit.ID));
            setGridText(row, ColName, unit.Name);
            setGridText(row, ColChannel, channelText(unit.ChannelA));
            mark(row, ColOff);
            ++row;
            if (unit.SensorType == 0) {
                LsvSensor->setRowCount(row);
                m_unitOfRow.push_back(i);
                // The blank ID marks a unit's second row: GetGridRow skips it, and CmdSave_Click
                // takes the ID from the row above.
                setGridText(row, ColID, QString());
                setGridText(row, ColName, QString());
                setGridText(row, ColChannel, channelText(unit.ChannelB));
                mark(row, ColOff);
                ++row;
            }
        }
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

void FrmZoneConfig::FillZoneList()
{
    try {
        // Keeps SetSensors from running while the list is half filled. The blocker ends with the
        // try block, before the selection below that has to be heard.
        const QSignalBlocker blocker(CboZone);
        CboZone->clear();
        for (int z = 1; z <= m_model.ZoneCount; ++z) {
            const ZoneRecord &zone = checked::at(m_model.Zones, z);
            if (zone.ID != 0)
                CboZone->addItem(zone.Name);
        }
        // A combo box selects its first entry by itself when filled. Without going back to -1,
        // choosing index 0 below would be no change, and SetSensors would not run.
        CboZone->setCurrentIndex(-1);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
    CmdZoneNew->setEnabled(m_model.ZoneCount < kMaxZones);
    if (CboZone->count() > 0)
        CboZone->setCurrentIndex(0); // runs SetSensors
}

// Starts from all channels off, so marks of the zone shown before do not remain. Subtracted
// entries are applied last, so a channel stored in both lists ends up under "-".
void FrmZoneConfig::SetSensors()
{
    for (int row = 1; row < gridRows(); ++row)
        mark(row, ColOff);
    if (CboZone->currentIndex() < 0)
        return;
    try {
        const ZoneRecord &zone = checked::at(m_model.Zones, chosenZone());
        if (checked::parseNumber(zone.CType) == 0)
            OpTotal[0]->setChecked(true);
        else
            OpTotal[1]->setChecked(true);
        // Element 0 of the unit array is the number of entries; the entries themselves start at 1,
        // each with its channel letter at the same index.
        auto markEntries = [this](const auto &units, const auto &channels, int column) {
            for (int j = 1; j <= units[0]; ++j) {
                // A copy, because GetGridRow takes a non-const reference and the zone is const
                // here.
                std::int16_t id = checked::at(units, j);
                int row = GetGridRow(id);
                // A unit that is no longer in the grid gets no mark. Since saving rebuilds the
                // entries from the marks, the next save of this zone drops it.
                if (row == -1)
                    continue;
                const QString &letter = checked::at(channels, j);
                const UnitRecord &unit = checked::at(m_model.Units, m_unitOfRow.at(row));
                // GetGridRow finds the unit's first row; letters B and D belong to the one below.
                // The type test matters because a unit of another type has a single row, and
                // stepping on would mark the next unit.
                if (unit.SensorType == 0 && (letter == u"B" || letter == u"D"))
                    ++row; // the unit's channel-B row
                mark(row, column);
            }
        };
        markEntries(zone.PlusUnit, zone.PlusChannel, ColPlus);
        markEntries(zone.MinusUnit, zone.MinusChannel, ColMinus);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

// Returns the first row with this ID, or -1. Blank cells are skipped explicitly, because their
// text would convert to 0 and match an id of 0.
std::int16_t FrmZoneConfig::GetGridRow(std::int16_t &id) const
{
    for (int row = 1; row < gridRows(); ++row) {
        const QString cell = gridText(row, ColID);
        if (!cell.isEmpty() && cell.toInt() == id)
            return std::int16_t(row);
    }
    return -1;
}

// Freed zones have ID 0 and do not count: IDs 1, 2, 5 give 6, and no zones give 1.
std::int16_t FrmZoneConfig::GetLastNumber() const
{
    int highest = 0;
    for (int z = 1; z <= m_model.ZoneCount; ++z)
        highest = std::max(highest, int(checked::at(m_model.Zones, z).ID));
    return checked::toInt16(double(highest + 1));
}

// Clicks on the ID, name or channel are ignored. A click in a mark column changes the grid only
// and enables Save, which done also reads as the sign of unsaved changes.
void FrmZoneConfig::LsvSensor_Click(int row, int column)
{
    if (row < 1 || row >= gridRows() || column < ColOff || column > ColMinus)
        return;
    mark(row, column);
    CmdSave->setEnabled(true);
}

// Changes the zone in the Model only; no file is written here. Without a chosen zone there is
// nothing to store, so it counts as success and Save is switched off. False means the zone was
// refused or a Failure was shown, and Save stays enabled.
bool FrmZoneConfig::CmdSave_Click()
{
    if (CboZone->currentIndex() < 0) {
        CmdSave->setEnabled(false);
        return true;
    }
    try {
        ZoneRecord &zone = checked::at(m_model.Zones, chosenZone());
        std::vector<Entry> plus, minus;
        for (int row = 1; row < gridRows(); ++row) {
            const bool added = gridText(row, ColPlus) == kMark;
            const bool subtracted = gridText(row, ColMinus) == kMark;
            if (!added && !subtracted)
                continue;
            // The second row of a unit names no unit: it is the unit of the row above.
            const QString idCell
                = gridText(row, ColID).isEmpty() ? gridText(row - 1, ColID) : gridText(row, ColID);
            const Entry entry { channelLetter(gridText(row, ColChannel)),
                checked::toInt16(idCell) };
            (added ? plus : minus).push_back(entry);
        }
        // Checked before the zone is touched, since the writes below index the arrays without a
        // range check.
        if (plus.size() > kMaxZoneEntries || minus.size() > kMaxZoneEntries) {
            m_messages.error(
                QStringLiteral("A zone holds at most 100 added and 100 subtracted channels!"));
            return false;
        }
        zone.CType = OpTotal[0]->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
        // Old entries are cleared first, so a shorter list leaves none behind. The count goes in
        // after the clearing, which also wipes element 0: three entries fill indexes 1 to 3 and
        // set units[0] to 3.
        auto store = [](const std::vector<Entry> &entries, auto &units, auto &channels) {
            units.fill(0);
            channels.fill(QString());
            for (std::size_t k = 0; k < entries.size(); ++k) {
                channels[k + 1] = entries[k].channel;
                units[k + 1] = entries[k].unit;
            }
            units[0] = std::int16_t(entries.size());
        };
        store(plus, zone.PlusUnit, zone.PlusChannel);
        store(minus, zone.MinusUnit, zone.MinusChannel);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
    CmdSave->setEnabled(false);
    return true;
}

// While a name is being typed, Close, Delete and New Zone are off. When typing ends, New Zone
// comes back only if there is still room for a zone.
void FrmZoneConfig::showNewZoneInput(bool shown)
{
    txtNewZone->setVisible(shown);
    CmdOK->setVisible(shown);
    CmdCancel->setVisible(shown);
    CmdClose->setEnabled(!shown);
    CmdDelete->setEnabled(!shown);
    CmdZoneNew->setEnabled(!shown && m_model.ZoneCount < kMaxZones);
}

void FrmZoneConfig::CmdZoneNew_Click()
{
    txtNewZone->clear();
    OpTotal[0]->setChecked(true);
    showNewZoneInput(true);
    txtNewZone->setFocus();
}

void FrmZoneConfig::CmdCancel_Click()
{
    showNewZoneInput(false);
}

// Appends a zone without channels, then rebuilds the grid and list and selects it. On a refusal or
// Failure the input row stays visible, so the typed name is not lost.
void FrmZoneConfig::CmdOK_Click()
{
    const QString refusal = nameRefusal(txtNewZone->text(), QStringLiteral("zone"));
    if (!refusal.isEmpty()) {
        m_messages.error(refusal);
        return;
    }
    // Zones start at row 1, so kZoneRows - 1 is the last row that can be filled.
    if (m_model.ZoneCount >= kZoneRows - 1) {
        m_messages.error(QStringLiteral("The zone table is full: no zone can be added!"));
        return;
    }
    try {
        const std::int16_t id = GetLastNumber();
        const int z = m_model.ZoneCount + 1;
        // Fetched before ZoneCount is raised, so a failed range check leaves the count unchanged.
        ZoneRecord &zone = checked::at(m_model.Zones, z);
        m_model.ZoneCount = std::int16_t(z);
        zone.ID = id;
        zone.Name = txtNewZone->text();
        zone.CType = OpTotal[0]->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
        // Filling with 0 also sets the entry count in element 0, which makes the zone empty
        // whatever the row held before.
        zone.PlusUnit.fill(0);
        zone.MinusUnit.fill(0);
        zone.PlusChannel.fill(QString());
        zone.MinusChannel.fill(QString());
        m_store.SaveZoneConfig(m_store.locationFolder());
        m_store.ReadZoneConfig(m_store.locationFolder());
        SetSensorList();
        FillZoneList();
        // FillZoneList has selected the first zone; the new one was appended and so is the last
        // entry of the list.
        CboZone->setCurrentIndex(m_model.ZoneCount - 1);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return;
    }
    showNewZoneInput(false);
}

// Setting the ID to 0 marks the zone as deleted. The save and reread must come before the lists
// are rebuilt, because chosenZone relies on list positions matching zone rows.
void FrmZoneConfig::CmdDelete_Click()
{
    if (CboZone->currentIndex() < 0)
        return;
    if (!m_messages.ask(
            QStringLiteral("Are you sure to delete zone %1?").arg(CboZone->currentText())))
        return;
    try {
        checked::at(m_model.Zones, chosenZone()).ID = 0;
        m_store.SaveZoneConfig(m_store.locationFolder());
        m_store.ReadZoneConfig(m_store.locationFolder());
        SetSensorList();
        FillZoneList();
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

void FrmZoneConfig::keyPressEvent(QKeyEvent *event)
{
    // While a new zone is typed, Escape leaves the typing, not the dialog.
    if (event->key() == Qt::Key_Escape && txtNewZone->isVisible()) {
        CmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmZoneConfig::CmdClose_Click()
{
    reject();
}

// The Save button's enabled state serves as the flag for unsaved changes. The result of
// CmdSave_Click is not used: after a refused save the message is shown and the dialog still
// closes.
void FrmZoneConfig::done(int result)
{
    // Every way out passes here; the question never cancels the close.
    if (CmdSave->isEnabled()
        && m_messages.ask(QStringLiteral("Configuration is changed, Save first!")))
        CmdSave_Click();
    QDialog::done(result);
}
