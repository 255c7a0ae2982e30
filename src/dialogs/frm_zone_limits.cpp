/*
 * Shows the levels of the location's zones in a table beside two timing boxes, and saves them as
 * one set. The constructor reads the limits file into m_read and builds a table row for each
 * distinct zone ID, with m_zoneIds holding the ID behind each row. On OK, enteredLimits() turns
 * the widgets back into limits or gives a refusal; CmdOK_Click() then adds the file's zones that
 * have no row, and writes only if the result differs from m_read. Until then the edits live in the
 * widgets alone.
 */
#include "dialogs/frm_zone_limits.h"

#include "config_store/config_store.h"
#include "dialogs/dialog_support.h"
#include "limits/limits_file.h"
#include "platform/failure.h"
#include "platform/messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An unset level becomes an empty cell, and enteredLimits() reads an empty cell as unset, so a
// level of 0 and no level stay distinct.
QString levelText(const std::optional<std::int64_t> &level)
{
    return level ? QString::number(*level) : QString();
}

} // namespace

FrmZoneLimits::FrmZoneLimits(Model &model, Messages &messages, ConfigStore &store, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
    , m_store(store)
{
    setObjectName(QStringLiteral("FrmZoneLimits"));
    setWindowTitle(QStringLiteral("Zone Limits"));

    // Read before the widgets are built because they are filled from it; a problem found here is
    // reported at the end of the constructor.
    const limits::LimitsRead read = limits::readLimits(m_store.locationFolder());
    m_read = read.limits;

    LsvLimits = new QTableWidget(0, 4, this);
    LsvLimits->setObjectName(QStringLiteral("LsvLimits"));
    LsvLimits->setAccessibleName(QStringLiteral("Zone limits"));
    LsvLimits->setAccessibleDescription(
        QStringLiteral("A zone is nearly full from Warn at, full from Full at, and open again at "
                       "Resume at or below; empty for none"));
    LsvLimits->setHorizontalHeaderLabels({ QStringLiteral("Zone"), QStringLiteral("Warn at"),
        QStringLiteral("Full at"), QStringLiteral("Resume at") });
    LsvLimits->verticalHeader()->hide();
    LsvLimits->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key or click starts editing a cell. The zone names escape this through their item flags
    // below.
    LsvLimits->setEditTriggers(QAbstractItemView::AllEditTriggers);
    LsvLimits->setTabKeyNavigation(false); // Tab leaves the table; arrows move in it
    LsvLimits->horizontalHeader()->setSectionResizeMode(kColumnZone, QHeaderView::Stretch);

    // Zone rows count from 1, so the loop includes row kMaxZones itself; the clamp bounds the
    // index whatever ZoneCount holds.
    const int rows = std::clamp(int(m_model.ZoneCount), 0, kMaxZones);
    for (int row = 1; row <= rows; ++row) {
        const ZoneRecord &zone = m_model.Zones[std::size_t(row)];
        // Levels are stored by zone ID, so ID 0 and a repeated ID get no row: IDs 3, 0, 3, 5 give
        // two rows, for zones 3 and 5.
        if (zone.ID == 0 || m_zoneIds.contains(zone.ID))
            continue;
        const int r = LsvLimits->rowCount();
        LsvLimits->insertRow(r);
        // Appended together with the table row, so m_zoneIds[r] belongs to row r. Sorting or
        // removing table rows without changing this list would save levels under the wrong zone.
        m_zoneIds << zone.ID;
        auto *name = new QTableWidgetItem(zone.Name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        LsvLimits->setItem(r, kColumnZone, name);
        const limits::ZoneLevels levels = m_read.levels(zone.ID);
        LsvLimits->setItem(r, kColumnWarn, new QTableWidgetItem(levelText(levels.warnAt)));
        LsvLimits->setItem(r, kColumnFull, new QTableWidgetItem(levelText(levels.fullAt)));
        LsvLimits->setItem(r, kColumnResume, new QTableWidgetItem(levelText(levels.resumeAt)));
    }
    LsvLimits->resizeColumnsToContents();
    LsvLimits->horizontalHeader()->setSectionResizeMode(kColumnZone, QHeaderView::Stretch);
    if (LsvLimits->rowCount() > 0)
        LsvLimits->setCurrentCell(0, kColumnWarn);

    txtHold = new QSpinBox(this);
    txtHold->setObjectName(QStringLiteral("txtHold"));
    // The range must come before the value: a spin box starts with 0 to 99 and would cut a stored
    // 120 to 99.
    txtHold->setRange(0, limits::LocationLimits::kMaxHold);
    txtHold->setValue(m_read.holdSeconds);
    txtHold->setAccessibleDescription(
        QStringLiteral("A new state shows once it has lasted this many seconds"));
    txtCheckEvery = new QSpinBox(this);
    txtCheckEvery->setObjectName(QStringLiteral("txtCheckEvery"));
    txtCheckEvery->setRange(
        limits::LocationLimits::kMinCheckEvery, limits::LocationLimits::kMaxCheckEvery);
    txtCheckEvery->setValue(m_read.checkEverySeconds);
    txtCheckEvery->setAccessibleDescription(
        QStringLiteral("Seconds between count queries; 60 queries once a minute"));

    auto *settings = new QFormLayout;
    auto *holdLabel = new QLabel(QStringLiteral("&Hold (s)"), this);
    // addRow() sets no buddy when it is given a ready-made label, so Alt+H reaches the box only
    // through this call.
    holdLabel->setBuddy(txtHold);
    auto *checkLabel = new QLabel(QStringLiteral("&Check every (s)"), this);
    checkLabel->setBuddy(txtCheckEvery);
    settings->addRow(holdLabel, txtHold);
    settings->addRow(checkLabel, txtCheckEvery);
    // The labels' mnemonics name the boxes for assistive tools as well.
    txtHold->setAccessibleName(QStringLiteral("Hold (s)"));
    txtCheckEvery->setAccessibleName(QStringLiteral("Check every (s)"));

    auto *buttons = new QDialogButtonBox(this);
    CmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    // The click does not close the dialog by itself; only CmdOK_Click() calls accept(), so a
    // refusal leaves the entries on screen.
    connect(CmdOK, &QPushButton::clicked, this, [this] { CmdOK_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, &FrmZoneLimits::CmdCancel_Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LsvLimits, 1);
    layout->addLayout(settings);
    layout->addWidget(buttons);
    setTabChain({ LsvLimits, txtHold, txtCheckEvery, CmdOK, CmdCancel });

    // The height grows by 30 per zone up to a cap: 5 zones give 310, while 16 would give 640 and
    // get 620.
    resize(460, std::min(160 + 30 * LsvLimits->rowCount(), 620));
    if (!read.problem.isEmpty())
        m_messages.error(read.problem);
}

void FrmZoneLimits::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeOnScreen(this);
    // The constructor made the first "Warn at" cell current, so typing can start there at once.
    LsvLimits->setFocus();
}

int FrmZoneLimits::rowOfZone(int id) const
{
    return int(m_zoneIds.indexOf(id));
}

// Goes through every row even after a refusal, but keeps only the first one. A refused zone is
// missing from the result, so the caller must look at `refusal` before using it. It is set to an
// empty string when all is well, and may be null.
limits::LocationLimits FrmZoneLimits::enteredLimits(QString *refusal) const
{
    limits::LocationLimits entered;
    entered.holdSeconds = txtHold->value();
    entered.checkEverySeconds = txtCheckEvery->value();
    QString first;
    for (int r = 0; r < LsvLimits->rowCount(); ++r) {
        const QString zoneName = LsvLimits->item(r, kColumnZone)->text();
        limits::ZoneLevels levels;
        QString problem;
        // Pairs each column with the level it fills, so one loop body parses all three and stores
        // through the pointer.
        for (const auto &[column, level] :
            { std::pair { kColumnWarn, &levels.warnAt }, std::pair { kColumnFull, &levels.fullAt },
                std::pair { kColumnResume, &levels.resumeAt } }) {
            const QTableWidgetItem *item = LsvLimits->item(r, column);
            const QString text = item ? item->text().trimmed() : QString();
            if (text.isEmpty())
                continue;
            bool ok = false;
            const qlonglong value = text.toLongLong(&ok);
            // Refuses "12.5" as well as 3000000000, which lies beyond 32 bits. A negative number
            // such as -5 passes here and is left to levelsProblem().
            if (!ok || value > std::numeric_limits<std::int32_t>::max()
                || value < std::numeric_limits<std::int32_t>::min()) {
                if (problem.isEmpty())
                    problem = QStringLiteral("\"%1\" must be a whole number, not \"%2\"")
                                  .arg(LsvLimits->horizontalHeaderItem(column)->text(), text);
                continue;
            }
            *level = value;
        }
        // Compared only when every cell could be read; otherwise a refused cell would look like an
        // empty one.
        if (problem.isEmpty())
            problem = limits::levelsProblem(levels);
        if (!problem.isEmpty()) {
            if (first.isEmpty())
                first = QStringLiteral("Zone \"%1\": %2.").arg(zoneName, problem);
            continue;
        }
        // A zone with three empty cells gets no entry, which is how clearing a row removes its
        // levels from the file.
        if (levels.any())
            entered.zones.insert(m_zoneIds[r], levels);
    }
    if (refusal)
        *refusal = first;
    return entered;
}

bool FrmZoneLimits::CmdOK_Click()
{
    QString refusal;
    const limits::LocationLimits entered = enteredLimits(&refusal);
    if (!refusal.isEmpty()) {
        m_messages.error(refusal);
        return false;
    }
    // Zones of the file that the table does not show (a Zone.ini edited by hand) keep
    // their levels; removing a zone in the zone dialog is what drops them.
    limits::LocationLimits kept = entered;
    for (auto it = m_read.zones.cbegin(); it != m_read.zones.cend(); ++it) {
        // A zone that has a row but no entry was cleared by the operator, so it is not brought
        // back from m_read.
        if (!m_zoneIds.contains(it.key()))
            kept.zones.insert(it.key(), *it);
    }
    // Without a change the file is not touched and OK just closes the dialog.
    if (kept != m_read) {
        try {
            limits::writeLimits(m_store.locationFolder(), kept, m_model);
        } catch (const Failure &failure) {
            // The entries stay on screen and m_read is unchanged, so another OK tries the write
            // again.
            m_messages.error(failure.description());
            return false;
        }
    }
    accept();
    return true;
}

void FrmZoneLimits::CmdCancel_Click()
{
    reject();
}
