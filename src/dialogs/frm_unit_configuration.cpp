/*
 * Lets the operator edit one row of the unit table, or append one, through combo boxes and text
 * fields. The row number in txtID steers the work: when set, that row is loaded, overwritten or
 * freed; when empty, a new row is prepared. Form_Activate fills the fields, typed values then stay
 * in the widgets, and CmdSave_Click checks and converts them before it writes to the shared Model.
 * A Failure on the way is caught and shown through Messages, and the dialog stays open.
 */
#include "dialogs/frm_unit_configuration.h"

#include "dialogs/combo_values.h"
#include "dialogs/dialog_support.h"
#include "dialogs/filter_digits.h"
#include "platform/checked.h"
#include "platform/failure.h"
#include "platform/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The position in this list is the number kept in ChannelA and ChannelB: 0 shows as "-" and 3 as
// "3-A". Reordering the texts would change the meaning of units already stored.
const QStringList kChannels = { QStringLiteral("-"), QStringLiteral("1-A"), QStringLiteral("2-B"),
    QStringLiteral("3-A"), QStringLiteral("4-B") };

QStringList busAddresses()
{
    QStringList texts;
    for (int address = 0; address <= 63; ++address)
        texts << QString::number(address);
    return texts;
}

} // namespace

FrmUnitConfiguration::FrmUnitConfiguration(Model &model, Messages &messages, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
{
    setWindowTitle(QStringLiteral("Unit Configuration"));

    CmdHighWay = new QComboBox(this);
    // The last argument is the value of the first entry, and later entries count up from it. For
    // the addresses below, text "0" therefore stands for a stored 1 and text "63" for a stored 64.
    fillValues(CmdHighWay, { QStringLiteral("1"), QStringLiteral("2") }, 1);
    CmdAddress = new QComboBox(this);
    fillValues(CmdAddress, busAddresses(), 1); // the list shows Address - 1
    CmdAddress->setMaxVisibleItems(16);
    txtName = new QLineEdit(this);
    txtName->setMaxLength(20);
    CboType = new QComboBox(this);
    fillValues(CboType,
        { QStringLiteral("Bi-directional"), QStringLiteral("Omni-directional"),
            QStringLiteral("Omni-directional div 2!") },
        0);
    CmdChannelA = new QComboBox(this);
    fillValues(CmdChannelA, kChannels, 0);
    CmdChannelB = new QComboBox(this);
    fillValues(CmdChannelB, kChannels, 0);
    txtCor1 = new QLineEdit(this);
    txtCor2 = new QLineEdit(this);
    for (QLineEdit *field : { txtCor1, txtCor2 }) {
        applyDigitFilter(field);
        field->setMaximumWidth(60);
    }
    Label5 = new QLabel(QStringLiteral("Channel 2:"), this);
    CmdDelete = new QPushButton(QStringLiteral("Delete"), this);
    CmdSave = new QPushButton(QStringLiteral("Save"), this);
    CmdBack = new QPushButton(QStringLiteral("Close"), this);
    CmdSave->setDefault(true);
    txtID = new QLineEdit(this);
    txtID->hide();
    txtID1 = new QLineEdit(this);
    txtID1->hide();

    auto *grid = new QGridLayout;
    auto label = [this](const char *text) { return new QLabel(QString::fromLatin1(text), this); };
    grid->addWidget(label("Highway:"), 0, 0);
    grid->addWidget(CmdHighWay, 0, 1);
    grid->addWidget(label("(1 - 2)"), 0, 2);
    grid->addWidget(label("Address:"), 1, 0);
    grid->addWidget(CmdAddress, 1, 1);
    grid->addWidget(label("(0 - 63)"), 1, 2);
    grid->addWidget(label("Location Name:"), 2, 0);
    grid->addWidget(txtName, 2, 1, 1, 4);
    grid->addWidget(label("Sensor type:"), 3, 0);
    grid->addWidget(CboType, 3, 1, 1, 2);
    grid->addWidget(label("Channel 1:"), 4, 0);
    grid->addWidget(CmdChannelA, 4, 1);
    grid->addWidget(label("Correction %:"), 4, 3);
    grid->addWidget(txtCor1, 4, 4);
    grid->addWidget(Label5, 5, 0);
    grid->addWidget(CmdChannelB, 5, 1);
    grid->addWidget(label("Correction %:"), 5, 3);
    grid->addWidget(txtCor2, 5, 4);
    grid->setColumnMinimumWidth(2, 20);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdDelete);
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdBack);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected only after the lists are filled: CboType_Click uses CmdChannelB and Label5, which
    // do not exist yet when CboType gets its entries. The direct call at the end sets the starting
    // state instead.
    connect(CboType, &QComboBox::currentIndexChanged, this, [this] { CboType_Click(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(CmdDelete, &QPushButton::clicked, this, [this] { CmdDelete_Click(); });
    connect(CmdBack, &QPushButton::clicked, this, [this] { CmdBack_Click(); });
    CboType_Click();
}

void FrmUnitConfiguration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance when a minimised window is restored. Without the
    // flag a second one would load the row again over what the operator has typed.
    if (!m_activated) {
        placeOnScreen(this);
        Form_Activate();
    }
}

// The reference leads into the model's own table, so a change made through it counts at once,
// without Save. Callers keep the call inside a try block for Failure.
UnitRecord &FrmUnitConfiguration::rowInTxtID()
{
    return checked::at(m_model.Units, checked::toInt16(txtID->text()));
}

void FrmUnitConfiguration::Form_Activate()
{
    // Set before loading, so a load that fails is reported once and not tried again at the next
    // show event.
    m_activated = true;
    try {
        if (!txtID->text().isEmpty()) {
            UnitRecord &unit = rowInTxtID();
            txtName->setText(unit.Name);
            txtID1->setText(QString::number(unit.ID));
            if (unit.Highway == 0)
                unit.Highway = 1; // stays, even when the dialog is closed without saving
            selectValue(CmdHighWay, unit.Highway);
            selectValue(CmdAddress, unit.Address);
            // The type must come before channel 2: for types 1 and 2 the rule puts channel 2 to 0,
            // which would wipe the stored ChannelB from the field if it were already selected.
            selectValue(CboType, unit.SensorType); // runs the type rule first
            selectValue(CmdChannelA, unit.ChannelA);
            selectValue(CmdChannelB, unit.ChannelB);
            // A stored correction of 0 is shown as 100, while 85 stays 85. Saving without an edit
            // therefore turns the 0 into 100.
            txtCor1->setText(QString::number(unit.Cor1 == 0 ? 100 : unit.Cor1));
            txtCor2->setText(QString::number(unit.Cor2 == 0 ? 100 : unit.Cor2));
            CmdDelete->setEnabled(true);
        } else {
            CmdDelete->setEnabled(false); // no row to free
            txtName->clear();
            selectValue(CmdHighWay, 1);
            selectValue(CmdAddress, 1);
            selectValue(CboType, 0);
            selectValue(CmdChannelA, 0);
            selectValue(CmdChannelB, 0);
            txtCor1->setText(QStringLiteral("100"));
            txtCor2->setText(QStringLiteral("100"));
            txtID1->setText(QString::number(GetLastNumber()));
        }
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

// Freed rows have ID 0 and so never raise the maximum: IDs 3, 0, 7 give 8, and an empty table
// gives 1. When the row with the highest ID is freed, that number is handed out again. The checked
// conversion guards the step past 32767.
std::int16_t FrmUnitConfiguration::GetLastNumber() const
{
    int highest = 0;
    for (int row = 1; row <= m_model.UnitCount; ++row)
        highest = std::max(highest, int(checked::at(m_model.Units, row).ID));
    return checked::toInt16(double(highest + 1));
}

void FrmUnitConfiguration::CboType_Click()
{
    const bool biDirectional = chosenValue(CboType) == 0;
    if (!biDirectional)
        selectValue(CmdChannelB, 0);
    CmdChannelB->setEnabled(biDirectional);
    // The colours come from the application's palette, not from the label's own, which this method
    // has already altered on earlier calls. The label is only coloured to look disabled; its
    // enabled state does not change.
    const QPalette system = QApplication::palette(Label5);
    QPalette palette = Label5->palette();
    palette.setColor(QPalette::WindowText,
        biDirectional ? system.color(QPalette::Active, QPalette::ButtonText)
                      : system.color(QPalette::Disabled, QPalette::WindowText));
    Label5->setPalette(palette);
}

// toUInt reports failure for empty text and for a minus sign, so only the upper limit is left to
// test: "255" passes, "256" does not. The limit is what fits the one-byte Cor1 and Cor2.
bool FrmUnitConfiguration::correctionValid(const QString &text) const
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value <= 255;
}

// Works in stages: field checks, conversion into locals, choice of the row, then the writes. A
// refusal or Failure in an earlier stage leaves the row as it was, with no mix of old and new
// values.
bool FrmUnitConfiguration::CmdSave_Click()
{
    if (!correctionValid(txtCor1->text()) || !correctionValid(txtCor2->text())) {
        m_messages.error(QStringLiteral("Correction % must be a number from 0 to 255!"));
        return false;
    }
    const QString refusal = nameRefusal(txtName->text(), QStringLiteral("unit"));
    if (!refusal.isEmpty()) {
        m_messages.error(refusal);
        return false;
    }
    try {
        // Everything is converted before the table is touched.
        const std::int16_t id = checked::toInt16(txtID1->text());
        const std::uint8_t highway = checked::toByte(double(chosenValue(CmdHighWay)));
        const std::uint8_t address = checked::toByte(double(chosenValue(CmdAddress)));
        const std::uint8_t sensorType = checked::toByte(double(chosenValue(CboType)));
        const std::uint8_t channelA = checked::toByte(double(chosenValue(CmdChannelA)));
        const std::uint8_t channelB = checked::toByte(double(chosenValue(CmdChannelB)));
        const std::uint8_t cor1 = checked::toByte(txtCor1->text());
        const std::uint8_t cor2 = checked::toByte(txtCor2->text());
        int row = 0;
        if (!txtID->text().isEmpty()) {
            row = checked::toInt16(txtID->text());
            // Called only for its range check; the row itself is fetched below.
            checked::at(m_model.Units, row);
        } else {
            // Units start at row 1, so the last usable row is kUnitRows - 1. With UnitCount 127
            // the new unit gets row 128; with 128 it is refused. Freed rows are not reused here,
            // as a new unit goes behind the last one.
            if (m_model.UnitCount >= kUnitRows - 1) {
                m_messages.error(QStringLiteral("The unit table is full: 128 units at most!"));
                return false;
            }
            row = m_model.UnitCount + 1;
            // The row is checked before UnitCount is raised, so a failure cannot leave the count
            // pointing past the table.
            checked::at(m_model.Units, row);
            m_model.UnitCount = std::int16_t(row);
        }
        UnitRecord &unit = checked::at(m_model.Units, row);
        unit.ID = id;
        unit.Name = txtName->text();
        unit.Highway = highway;
        unit.Address = address;
        unit.SensorType = sensorType;
        unit.ChannelA = channelA;
        unit.ChannelB = channelB;
        unit.Cor1 = cor1;
        unit.Cor2 = cor2;
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
    accept();
    return true;
}

// Freeing a row means setting its ID to 0. The row keeps its place and its other fields, and
// UnitCount does not shrink, so the row numbers of the units behind it stay valid.
void FrmUnitConfiguration::CmdDelete_Click()
{
    if (txtID->text().isEmpty())
        return;
    if (!m_messages.ask(QStringLiteral("Are you sure to delete this zone?")))
        return;
    try {
        rowInTxtID().ID = 0;
        txtID1->setText(QStringLiteral("0"));
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return;
    }
    accept();
}

void FrmUnitConfiguration::CmdBack_Click()
{
    reject();
}
