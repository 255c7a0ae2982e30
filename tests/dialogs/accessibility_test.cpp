/*
 * Checks what a screen reader and a keyboard user meet in four dialogs: names and descriptions
 * read through QAccessible, and the order in which Tab visits the controls. Where a test needs
 * units or zones, they go into the model of DialogTest before the dialog is built; then handlers
 * are called or keys sent, and the accessible interface, the focus or the grid text is examined.
 * The zone tests share a fixture with three channel rows. Grid handlers count the header as row 0,
 * while the item model and the accessible table leave it out, so a row there is one lower.
 */
#include "dialog_fixture.h"
#include "dialogs/frm_lokatie_ini.h"
#include "dialogs/frm_new_location.h"
#include "dialogs/frm_unit_configuration.h"
#include "dialogs/frm_zone_config.h"
#include "support/accessibility_support.h"

#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>

namespace {

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    // The interface belongs to Qt's accessibility cache, so it is not deleted here.
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

using Accessibility = DialogTest;

TEST_F(Accessibility, UnitDialogFieldsAreFoundByTheirCaptions)
{
    FrmUnitConfiguration dialog(model, messages);
    dialog.Form_Activate();
    expectListCaptioned(&dialog, dialog.CmdHighWay, QStringLiteral("Highway:"));
    expectListCaptioned(&dialog, dialog.CmdAddress, QStringLiteral("Address:"));
    expectTextFieldCaptioned(&dialog, dialog.txtName, QStringLiteral("Location Name:"));
    expectListCaptioned(&dialog, dialog.CboType, QStringLiteral("Sensor type:"));
    expectListCaptioned(&dialog, dialog.CmdChannelA, QStringLiteral("Channel 1:"));
    expectListCaptioned(&dialog, dialog.CmdChannelB, QStringLiteral("Channel 2:"));
    // Both correction fields bear the same caption; the description tells them apart.
    for (QLineEdit *field : { dialog.txtCor1, dialog.txtCor2 }) {
        EXPECT_EQ(accessibleText(field, QAccessible::Name), u"Correction %:");
        ASSERT_EQ(
            QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label).size(), 1);
    }
    EXPECT_EQ(accessibleText(dialog.txtCor1, QAccessible::Description), u"Correction of channel 1");
    EXPECT_EQ(accessibleText(dialog.txtCor2, QAccessible::Description), u"Correction of channel 2");
    EXPECT_EQ(accessibleText(dialog.CmdHighWay, QAccessible::Description), u"(1 - 2)");
    EXPECT_EQ(accessibleText(dialog.CmdAddress, QAccessible::Description), u"(0 - 63)");

    // The captions read exactly as before: no mnemonic marks.
    QStringList captions;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        captions << label->text();
    for (const char *caption : { "Highway:", "Address:", "Location Name:", "Sensor type:",
             "Channel 1:", "Channel 2:", "Correction %:" })
        EXPECT_TRUE(captions.contains(QString::fromLatin1(caption))) << caption;
    // QLabel::text() returns the text as set, with any '&' still in it, so one search through the
    // joined texts covers all the labels.
    EXPECT_FALSE(captions.join(QString()).contains(u'&'));
}

TEST_F(Accessibility, UnitDialogTabOrderFollowsTheRows)
{
    addUnit(1, QStringLiteral("Gate"), 0, 1, 2);
    FrmUnitConfiguration dialog(model, messages);
    // This is the id of the unit added above. CmdDelete takes a Tab stop here, while the new unit
    // in the next test leaves it out.
    dialog.txtID->setText(QStringLiteral("1"));
    expectTabWalk(&dialog,
        { dialog.CmdHighWay, dialog.CmdAddress, dialog.txtName, dialog.CboType, dialog.CmdChannelA,
            dialog.txtCor1, dialog.CmdChannelB, dialog.txtCor2, dialog.CmdDelete, dialog.CmdSave,
            dialog.CmdBack });
}

TEST_F(Accessibility, UnitDialogTabSkipsDisabledChannel2)
{
    // A new Omni-directional unit: channel 2 and "Delete" are disabled.
    FrmUnitConfiguration dialog(model, messages);
    dialog.show();
    // Index 1 is the Omni-directional type. Of the channel 2 controls only the list drops out of
    // the walk; txtCor2 keeps its stop.
    dialog.CboType->setCurrentIndex(1);
    expectTabWalk(&dialog,
        { dialog.CmdHighWay, dialog.CmdAddress, dialog.txtName, dialog.CboType, dialog.CmdChannelA,
            dialog.txtCor1, dialog.txtCor2, dialog.CmdSave, dialog.CmdBack });
}

TEST_F(Accessibility, UnitListFieldsAndList)
{
    addUnit(4, QStringLiteral("Gate"), 0, 1, 2);
    FrmLokatieINI dialog(model, messages, store);
    expectTextFieldCaptioned(&dialog, dialog.txtName, QStringLiteral("Location name:"));
    expectTextFieldCaptioned(&dialog, dialog.txtIPaddress, QStringLiteral("IP address:"));
    expectTextFieldCaptioned(&dialog, dialog.txtPortNumber, QStringLiteral("Port number:"));
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Units")), dialog.LsvLokatie);
    expectTabWalk(&dialog,
        { dialog.txtName, dialog.txtIPaddress, dialog.txtPortNumber, dialog.LsvLokatie,
            dialog.CmdNieuw, dialog.CmdWijzigen, dialog.CmdSluiten });
    // Hidden while the dialog object is still whole: from QWidget's destructor a hide event would
    // no longer reach an override in the dialog's class.
    dialog.hide();
}

TEST_F(Accessibility, NewLocationFieldsInBothModes)
{
    for (const bool newLocation : { true, false }) {
        SCOPED_TRACE(newLocation ? "new location" : "picture only");
        // Set before the dialog is built in each round, so both modes start from a fresh dialog.
        // The same captions and the same walk hold for both.
        model.NewLocationMode = newLocation;
        FrmNewLocation dialog(model, messages, store);
        expectTextFieldCaptioned(&dialog, dialog.txtName, QStringLiteral("Name:"));
        expectTextFieldCaptioned(&dialog, dialog.txtIPnumber, QStringLiteral("IP address:"));
        expectTextFieldCaptioned(&dialog, dialog.txtPortNumber, QStringLiteral("Port Number:"));
        expectTextFieldCaptioned(&dialog, dialog.txtSiteplan, QStringLiteral("Site plan (jpg):"));
        // Read-only fields still take the focus, so their texts can be read.
        expectTabWalk(&dialog,
            { dialog.txtName, dialog.txtIPnumber, dialog.txtPortNumber, dialog.txtSiteplan,
                dialog.CmdBestand, dialog.CmdSave, dialog.CmdClose });
    }
}

class ZoneAccessibility : public DialogTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base sets the unit count to 0, so units have to be added after
        // it, and the dialog is built last, when the model is filled. Gate, of type 0, gives two
        // channel rows and Hall, of type 1, gives one.
        DialogTest::SetUp();
        addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
        addUnit(5, QStringLiteral("Hall"), 1, 3, 4);
        addZone(1, QStringLiteral("North"));
        dialog = std::make_unique<FrmZoneConfig>(model, messages, store);
    }

    // A member of the derived fixture is destroyed before those of its base, so the dialog goes
    // before the model, messages and store handed to it.
    std::unique_ptr<FrmZoneConfig> dialog;
};

TEST_F(ZoneAccessibility, ChooserAndGridAreNamed)
{
    expectListCaptioned(dialog.get(), dialog->CboZone, QStringLiteral("Zone name:"));
    EXPECT_EQ(widgetNamed(dialog.get(), QStringLiteral("Day Totals")), dialog->OpTotal[0]);
    EXPECT_EQ(widgetNamed(dialog.get(), QStringLiteral("Last Minute")), dialog->OpTotal[1]);
    EXPECT_EQ(widgetNamed(dialog.get(), QStringLiteral("Unit channels")), dialog->LsvSensor);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(dialog->txtNewZone)->state().invisible)
        << "hidden until New Zone";
    dialog->CmdZoneNew_Click();
    EXPECT_EQ(
        widgetNamed(dialog.get(), QStringLiteral("Name of the new zone")), dialog->txtNewZone);
}

TEST_F(ZoneAccessibility, GridCellsSayWhetherTheyAreMarked)
{
    // Grid row 2 is table row 1: its column 4 becomes "marked" and columns 3 and 5 read "not
    // marked". Table row 0 was not clicked, so its mark stays in column 3, the "Off" column.
    dialog->LsvSensor_Click(2, 4);
    QAccessibleTableInterface *table
        = QAccessible::queryAccessibleInterface(dialog->LsvSensor)->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    auto cellName = [table](int row, int column) {
        return table->cellAt(row, column)->text(QAccessible::Name);
    };
    EXPECT_EQ(cellName(1, 3), u"not marked");
    EXPECT_EQ(cellName(1, 4), u"marked");
    EXPECT_EQ(cellName(1, 5), u"not marked");
    EXPECT_EQ(cellName(0, 3), u"marked");
    EXPECT_EQ(cellName(0, 1), u"Gate");
}

TEST_F(ZoneAccessibility, TabOrderWhileBrowsingAndWhileNamingANewZone)
{
    // Tab stops at the chosen one of the two options; the arrow keys choose.
    expectTabWalk(dialog.get(),
        { dialog->CboZone, dialog->OpTotal[0], dialog->LsvSensor, dialog->CmdZoneNew,
            dialog->CmdDelete, dialog->CmdClose });
    dialog->CmdZoneNew_Click();
    dialog->LsvSensor_Click(1, 4); // enables Save
    expectTabWalk(dialog.get(),
        { dialog->CboZone, dialog->OpTotal[0], dialog->LsvSensor, dialog->txtNewZone, dialog->CmdOK,
            dialog->CmdCancel, dialog->CmdSave });
    dialog->CmdCancel_Click();
    dialog->OpTotal[0]->setFocus();
    QTest::keyClick(dialog->OpTotal[0], Qt::Key_Right);
    EXPECT_TRUE(dialog->OpTotal[1]->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), dialog->OpTotal[1]);
    messages.answers.push_back(false);
    dialog->hide();
}

TEST_F(ZoneAccessibility, KeysOnAGridCellMarkItAsAClickDoes)
{
    dialog->show();
    dialog->activateWindow();
    // Qt reports a focus widget only in the active window, so the keys below, sent to
    // focusWidget(), need the window to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    dialog->LsvSensor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog->LsvSensor);
    QAbstractItemModel *cells = dialog->LsvSensor->model();
    struct Case
    {
        Qt::Key key;
        int row, column; // grid rows as the operator counts them (0 = header)
        const char *marks; // the channel rows afterwards: O(ff), + or -
        bool saveEnabled;
    };
    // The cases build on each other's marks, so their order counts. From "OOO", Space on row 2
    // gives "O+O", Return on row 3 gives "O+-", and Enter on the "Off" cell of row 2 takes its
    // mark back: "OO-".
    const Case cases[] = {
        { Qt::Key_Space, 2, 4, "O+O", true }, { Qt::Key_Return, 3, 5, "O+-", true },
        { Qt::Key_Enter, 2, 3, "OO-", true },
        { Qt::Key_Space, 1, 1, "OO-", false }, // the Name column marks nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " on " << c.row << "," << c.column);
        // Switched off before each key, so that an enabled Save is the work of this key and not of
        // an earlier case.
        dialog->CmdSave->setEnabled(false);
        dialog->LsvSensor->setCurrentIndex(cells->index(c.row - 1, c.column));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QString marks;
        // Row 0 is the header, so the channels start at 1. A "V" in column 4 gives '+', one in
        // column 5 gives '-', and a row with neither counts as 'O' without a look at column 3.
        for (int row = 1; row < dialog->gridRows(); ++row)
            marks += dialog->gridText(row, 4) == u"V" ? u'+'
                : dialog->gridText(row, 5) == u"V"    ? u'-'
                                                      : u'O';
        EXPECT_EQ(marks, QString::fromLatin1(c.marks));
        EXPECT_EQ(dialog->CmdSave->isEnabled(), c.saveEnabled);
        EXPECT_TRUE(dialog->isVisible()) << "Return stays in the grid";
    }
    // The arrow keys move the cell that the next key marks.
    dialog->LsvSensor->setCurrentIndex(cells->index(0, 3));
    QTest::keyClick(dialog->LsvSensor, Qt::Key_Down);
    QTest::keyClick(dialog->LsvSensor, Qt::Key_Right);
    QTest::keyClick(dialog->LsvSensor, Qt::Key_Space);
    // From model cell (0, 3), Down and Right lead to (1, 4), which is grid row 2, column 4.
    EXPECT_EQ(dialog->gridText(2, 4), u"V");
    // Reached by Tab alone, the grid starts at the first row's "Off" cell.
    dialog->LsvSensor->setCurrentIndex(QModelIndex());
    // Two Tab presses lead from the zone list to the grid, by way of the chosen option. The
    // current cell was cleared first, so (0, 3) cannot be left over from the steps above.
    dialog->CboZone->setFocus();
    QTest::keyClick(dialog->CboZone, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->LsvSensor);
    EXPECT_EQ(dialog->LsvSensor->currentIndex(), cells->index(0, 3));
    QTest::keyClick(dialog->LsvSensor, Qt::Key_Right);
    QTest::keyClick(dialog->LsvSensor, Qt::Key_Space);
    EXPECT_EQ(dialog->gridText(1, 4), u"V");
    messages.answers.push_back(false);
    dialog->hide();
}

} // namespace
