/*
 * Shows the units of the current location in a list, with three text fields for the location
 * itself. The constructor builds the widgets, then fills list and fields from the model. New,
 * Change and a double click open the unit dialog on a row number, and the list is rebuilt from the
 * model afterwards. The location texts stay in their fields until done(), which checks them,
 * copies them to the model and has the store write the unit file.
 */
#include "dialogs/frm_lokatie_ini.h"

#include "config_store/config_store.h"
#include "dialogs/dialog_support.h"
#include "dialogs/frm_unit_configuration.h"
#include "platform/checked.h"
#include "platform/failure.h"
#include "platform/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {
constexpr int kRowColumn = 6; // hidden: the unit's row number in the table
}

FrmLokatieINI::FrmLokatieINI(Model &model, Messages &messages, ConfigStore &store, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("Unit List"));

    txtName = new QLineEdit(this);
    txtIPaddress = new QLineEdit(this);
    txtPortNumber = new QLineEdit(this);
    LsvLokatie = new QTreeWidget(this);
    LsvLokatie->setRootIsDecorated(false);
    LsvLokatie->setUniformRowHeights(true);
    LsvLokatie->setAllColumnsShowFocus(true);
    CmdNieuw = new QPushButton(QStringLiteral("New"), this);
    CmdWijzigen = new QPushButton(QStringLiteral("Change"), this);
    CmdVerwijderen = new QPushButton(QStringLiteral("Delete"), this);
    CmdVerwijderen->hide();
    CmdSluiten = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a dialog are auto-default unless told otherwise, so Enter in a text field would
    // click one of them.
    for (QPushButton *button : { CmdNieuw, CmdWijzigen, CmdSluiten })
        button->setAutoDefault(false);

    // The form's captions are their fields' buddies, so assistive tools announce
    // each field by its caption. The list has no caption: it gets a name.
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Location name:"), txtName);
    fields->addRow(QStringLiteral("IP address:"), txtIPaddress);
    fields->addRow(QStringLiteral("Port number:"), txtPortNumber);
    txtPortNumber->setMaximumWidth(100);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdNieuw);
    buttons->addWidget(CmdWijzigen);
    buttons->addWidget(CmdVerwijderen);
    buttons->addStretch();
    buttons->addWidget(CmdSluiten);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(LsvLokatie, 1);
    layout->addLayout(buttons);
    LsvLokatie->setAccessibleName(QStringLiteral("Units"));
    setTabChain(
        { txtName, txtIPaddress, txtPortNumber, LsvLokatie, CmdNieuw, CmdWijzigen, CmdSluiten });

    connect(CmdNieuw, &QPushButton::clicked, this, [this] { CmdNieuw_Click(); });
    connect(CmdWijzigen, &QPushButton::clicked, this, [this] { CmdWijzigen_Click(); });
    connect(LsvLokatie, &QTreeWidget::itemDoubleClicked, this, [this] { CmdWijzigen_Click(); });
    connect(CmdSluiten, &QPushButton::clicked, this, [this] { CmdSluiten_Click(); });

    // The columns are set up before the rows are filled in.
    InitScherm();
    SetUnitList();
    txtName->setText(m_model.LocationName);
    txtIPaddress->setText(m_model.IPaddress);
    txtPortNumber->setText(m_model.PortNumber);
}

void FrmLokatieINI::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored. Placing the window only on the program's own show keeps it where the user has
    // moved it. The raise of 50 twips is 3 pixels.
    if (!event->spontaneous())
        placeOnScreen(this, -1, twipsToPixels(50));
}

void FrmLokatieINI::InitScherm()
{
    const std::array<const char *, 7> headings
        = { "ID", "Name", "Highway", "Address", "ChannelA", "ChannelB", "ID" };
    // Twips: 800 gives 53 pixels and 2000 gives 133, before the heading's own width is taken into
    // account.
    const std::array<int, 7> widths = { 800, 2000, 800, 800, 800, 800, 0 };
    QStringList labels;
    for (const char *heading : headings)
        labels << QString::fromLatin1(heading);
    LsvLokatie->setHeaderLabels(labels);
    // A column is never narrower than its heading: at 800 twips "Highway" and
    // "ChannelA" would be cut to look alike.
    int listWidth = 0;
    // Stops before kRowColumn, which is hidden and must not add to the list's minimum width.
    for (int column = 0; column < 6; ++column) {
        const int width = std::max(
            twipsToPixels(widths[column]), LsvLokatie->header()->sectionSizeHint(column));
        LsvLokatie->setColumnWidth(column, width);
        listWidth += width;
    }
    LsvLokatie->header()->setStretchLastSection(false);
    LsvLokatie->setColumnWidth(kRowColumn, 0);
    LsvLokatie->setColumnHidden(kRowColumn, true);
    LsvLokatie->setMinimumSize(listWidth + 24, 260);
}

void FrmLokatieINI::SetUnitList()
{
    LsvLokatie->clear();
    try {
        // Rows count from 1, and a row with ID 0 is passed over without renumbering the others. If
        // row 2 of three has ID 0, the list shows two entries that carry the rows 1 and 3.
        for (int row = 1; row <= m_model.UnitCount; ++row) {
            const UnitRecord &unit = checked::at(m_model.Units, row);
            if (unit.ID == 0)
                continue;
            // Every unit carries its row, also one without a name (the Highway
            // import makes such units): Change must open that unit, not a new one.
            auto *item = new QTreeWidgetItem(LsvLokatie);
            item->setText(0, QString::number(unit.ID));
            item->setText(1, unit.Name);
            item->setText(2, QString::number(unit.Highway));
            // The address is shown one lower than it is stored: a stored 5 appears as 4.
            // Converting to int first lets a stored 0 show as -1.
            item->setText(3, QString::number(int(unit.Address) - 1));
            item->setText(4, QString::number(unit.ChannelA));
            item->setText(5, QString::number(unit.ChannelB));
            item->setText(kRowColumn, QString::number(row));
        }
    } catch (const Failure &failure) {
        // A Failure ends the loop, and the units listed before it stay in the list.
        m_messages.error(failure.description());
    }
}

void FrmLokatieINI::openUnitDialog(const QString &row)
{
    // The row text must be set before exec(), which returns only when the dialog has closed. The
    // list is rebuilt whatever the result was, and clearing it deletes the old items, so no item
    // pointer may be used after this call.
    FrmUnitConfiguration dialog(m_model, m_messages, this);
    dialog.txtID->setText(row);
    dialog.exec();
    SetUnitList();
}

void FrmLokatieINI::CmdNieuw_Click()
{
    openUnitDialog(QString());
}

void FrmLokatieINI::CmdWijzigen_Click()
{
    const QTreeWidgetItem *selected = LsvLokatie->currentItem();
    // An item can be current without being selected, for example after the selection was cleared,
    // so both are checked.
    if (!selected || !selected->isSelected()) {
        m_messages.info(QStringLiteral("No location selected!"));
        return;
    }
    // text() returns its own QString, so the row number outlives the selected item when the list
    // is rebuilt.
    openUnitDialog(selected->text(kRowColumn));
}

void FrmLokatieINI::CmdSluiten_Click()
{
    // reject() leads to done(), so Close stores the texts just as the other ways out do. It does
    // not discard them.
    reject();
}

void FrmLokatieINI::done(int result)
{
    // A text the file cannot give back as typed is refused before anything is
    // stored: the dialog stays open until it is mended.
    for (const QString &refusal : { nameRefusal(txtName->text(), QStringLiteral("location")),
             latin1Refusal(txtIPaddress->text(), QStringLiteral("The IP address")),
             latin1Refusal(txtPortNumber->text(), QStringLiteral("The port number")) }) {
        // The first refusal ends the attempt, so one message is shown at a time, in the order
        // name, address, port. Returning without calling QDialog::done keeps the dialog open.
        if (!refusal.isEmpty()) {
            m_messages.error(refusal);
            return;
        }
    }
    // Every way out stores the texts as typed and writes the unit file.
    m_model.LocationName = txtName->text();
    m_model.IPaddress = txtIPaddress->text();
    m_model.PortNumber = txtPortNumber->text();
    // The model is filled before the save, because the call passes the store only a folder and
    // none of the texts.
    m_store.SaveUnitConfig(m_store.locationFolder());
    QDialog::done(result);
}
