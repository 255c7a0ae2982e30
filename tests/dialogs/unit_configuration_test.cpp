/*
 * Tests the dialog that edits one row of model.Units, together with the digit filter for number
 * fields. open() puts the row number into txtID and calls Form_Activate(), which loads that row
 * or, for a new unit, the defaults; CmdSave_Click() then writes the fields back, or returns false
 * with a message and leaves the table as it was. Rows count from 1, UnitCount limits the rows that
 * are looked at, and an ID of 0 marks a free row.
 */
#include "dialogs/filter_digits.h"
#include "dialogs/frm_unit_configuration.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "support/model_builders.h"

#include <gtest/gtest.h>

namespace {

using testmodel::unit;

// The unit table is reset before each test. Tests that loop over cases and need a fresh table call
// ResetUnits themselves, since the fixture is built once per test and not once per case.
class UnitDialog : public ::testing::Test
{
protected:
    UnitDialog() { ResetUnits(model); }

    // Opens the dialog on `row` (0 for a new unit) as the unit list does.
    std::unique_ptr<FrmUnitConfiguration> open(int row)
    {
        auto dialog = std::make_unique<FrmUnitConfiguration>(model, messages);
        // Must be filled before Form_Activate(), which takes from it which row to load; an empty
        // text means a new unit.
        dialog->txtID->setText(row == 0 ? QString() : QString::number(row));
        dialog->Form_Activate();
        return dialog;
    }

    Model model;
    RecordingMessages messages;
};

TEST(FilterDigits, PassesDigitsAndControlCodesOnly)
{
    struct Case
    {
        int code;
        int passed;
    };
    // Digits pass, and so do the control codes tried up to 26, such as backspace (8) and carriage
    // return (13), which editing keys produce. Code 27 and the character 0x2026 turn into 0,
    // meaning that the key is swallowed.
    const Case cases[] = { { '0', '0' }, { '9', '9' }, { 'a', 0 }, { ' ', 0 }, { '-', 0 }, { 8, 8 },
        { 13, 13 }, { 22, 22 }, { 26, 26 }, { 27, 0 }, { 0x2026, 0 } };
    for (const Case &c : cases) {
        // The filter changes its argument as well as returning the result, so it needs a variable,
        // and both values are checked.
        std::int16_t code = std::int16_t(c.code);
        EXPECT_EQ(FilterDigits(code), c.passed) << c.code;
        EXPECT_EQ(code, c.passed) << c.code;
    }
}

TEST(FilterDigits, TypedKeysAndPastedTextKeepOnlyDigits)
{
    QLineEdit field;
    applyDigitFilter(&field);
    QTest::keyClicks(&field, QStringLiteral("1a5"));
    EXPECT_EQ(field.text(), QStringLiteral("15"));
    // Backspace arrives as a control code and has to get through the filter, or typed digits could
    // not be removed.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("1"));

    field.clear();
    // Inserted text does not arrive key by key. Here the tab is dropped along with the letter and
    // the space, leaving 800.
    field.insert(QStringLiteral("8x0\t0 "));
    EXPECT_EQ(field.text(), QStringLiteral("800"));
}

TEST_F(UnitDialog, NewUnitTakesHighestIdPlusOne)
{
    struct Case
    {
        std::vector<std::int16_t> ids;
        std::int16_t unitCount;
        std::int16_t expected;
    };
    const Case cases[] = {
        { {}, 0, 1 }, // no units
        { { 0, 0 }, 2, 1 }, // only free rows
        { { 3, 7, 5 }, 3, 8 }, // gaps below are not reused
        { { 3, 5, 7 }, 2, 6 }, // rows above UnitCount are not looked at
        { { -4 }, 1, 1 }, // compared as signed numbers from 0
    };
    for (const Case &c : cases) {
        // IDs from the previous case would otherwise remain in rows that this case does not fill.
        ResetUnits(model);
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            model.Units[i + 1].ID = c.ids[i];
        model.UnitCount = c.unitCount;
        auto dialog = open(0);
        // Despite its name, the method gives the number for the next unit: IDs 3, 7 and 5 give 8.
        EXPECT_EQ(dialog->GetLastNumber(), c.expected);
        EXPECT_EQ(dialog->txtID1->text(), QString::number(c.expected));
    }
}

TEST_F(UnitDialog, NewUnitStartsWithDefaultsAndIsAppended)
{
    // The helper takes ID, name, highway, address, sensor type, channel A and channel B, in that
    // order. Gate's ID of 3 is what makes the new unit number 4.
    model.Units[1] = unit(3, "Gate", 1, 6, 0, 1, 2);
    model.Units[2].Xpos = 777; // an old row keeps its position
    model.UnitCount = 1;
    auto dialog = open(0);
    EXPECT_EQ(dialog->txtName->text(), QString());
    EXPECT_EQ(dialog->CmdHighWay->currentText(), QStringLiteral("1"));
    EXPECT_EQ(dialog->CmdAddress->currentText(), QStringLiteral("0"));
    EXPECT_EQ(dialog->CboType->currentText(), QStringLiteral("Bi-directional"));
    EXPECT_EQ(dialog->CmdChannelA->currentText(), QStringLiteral("-"));
    EXPECT_EQ(dialog->txtCor1->text(), QStringLiteral("100"));
    EXPECT_FALSE(dialog->CmdDelete->isEnabled());

    dialog->txtName->setText(QStringLiteral("Hall"));
    dialog->CmdHighWay->setCurrentText(QStringLiteral("2"));
    // The shown address is one lower than the stored one, so 63 here is checked as 64 below.
    dialog->CmdAddress->setCurrentText(QStringLiteral("63"));
    // The number in front of the label is what gets stored: "3-A" becomes 3 and "4-B" becomes 4.
    dialog->CmdChannelA->setCurrentText(QStringLiteral("3-A"));
    dialog->CmdChannelB->setCurrentText(QStringLiteral("4-B"));
    dialog->txtCor2->setText(QStringLiteral("90"));
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(model.UnitCount, 2);
    const UnitRecord &u = model.Units[2];
    EXPECT_EQ(u.ID, 4);
    EXPECT_EQ(u.Name, QStringLiteral("Hall"));
    EXPECT_EQ(u.Highway, 2);
    EXPECT_EQ(u.Address, 64);
    EXPECT_EQ(u.SensorType, 0);
    EXPECT_EQ(u.ChannelA, 3);
    EXPECT_EQ(u.ChannelB, 4);
    // This field was not touched, so the default offered on opening has been saved.
    EXPECT_EQ(u.Cor1, 100);
    EXPECT_EQ(u.Cor2, 90);
    EXPECT_EQ(u.Xpos, 777);
}

TEST_F(UnitDialog, BusAddressIsStoredPlusOne)
{
    struct Case
    {
        std::uint8_t stored;
        const char *shown;
    };
    const Case cases[] = { { 1, "0" }, { 12, "11" }, { 64, "63" } };
    for (const Case &c : cases) {
        model.Units[1] = unit(1, "U", 1, c.stored, 0, 1, 2);
        auto dialog = open(1);
        EXPECT_EQ(dialog->CmdAddress->currentText(), QString::fromLatin1(c.shown));
        // Cleared after loading, so the stored value can come back only through the save: 11 on
        // screen has to become 12 again.
        model.Units[1].Address = 0;
        ASSERT_TRUE(dialog->CmdSave_Click());
        EXPECT_EQ(model.Units[1].Address, c.stored);
    }
}

TEST_F(UnitDialog, ChannelTwoOnlyForBiDirectional)
{
    model.Units[1] = unit(1, "U", 1, 1, 0, 1, 2);
    auto dialog = open(1);
    EXPECT_TRUE(dialog->CmdChannelB->isEnabled());
    // Taken while the channel is enabled, as the reference for the label's greyed and restored
    // colours.
    const QColor active = dialog->Label5->palette().color(QPalette::WindowText);

    dialog->CboType->setCurrentText(QStringLiteral("Omni-directional"));
    EXPECT_EQ(dialog->CmdChannelB->currentText(), QStringLiteral("-"));
    EXPECT_FALSE(dialog->CmdChannelB->isEnabled());
    EXPECT_NE(dialog->Label5->palette().color(QPalette::WindowText), active);

    // Going back to bi-directional enables the list again but does not bring back "2-B"; the
    // channel has to be chosen anew.
    dialog->CboType->setCurrentText(QStringLiteral("Bi-directional"));
    EXPECT_TRUE(dialog->CmdChannelB->isEnabled());
    EXPECT_EQ(dialog->CmdChannelB->currentText(), QStringLiteral("-"));
    EXPECT_EQ(dialog->Label5->palette().color(QPalette::WindowText), active);
}

TEST_F(UnitDialog, OmniUnitKeepsItsStoredChannelTwo)
{
    // Only a change of type clears channel B. Loading a unit that is already omni-directional
    // shows its stored channel in the disabled list, and saving writes it back.
    model.Units[1] = unit(1, "U", 1, 1, 1, 3, 4);
    auto dialog = open(1);
    EXPECT_FALSE(dialog->CmdChannelB->isEnabled());
    EXPECT_EQ(dialog->CmdChannelB->currentText(), QStringLiteral("4-B"));
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(model.Units[1].ChannelB, 4);
}

TEST_F(UnitDialog, CorrectionZeroIsOfferedAndSavedAsHundred)
{
    model.Units[1] = unit(1, "U", 1, 1, 0, 1, 2);
    // A stored 0 is shown as 100, and saving without touching the field writes that 100 to the
    // table. Any other value, such as the 80 in Cor2, is shown as it is.
    model.Units[1].Cor1 = 0;
    model.Units[1].Cor2 = 80;
    auto dialog = open(1);
    EXPECT_EQ(dialog->txtCor1->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog->txtCor2->text(), QStringLiteral("80"));
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(model.Units[1].Cor1, 100);
}

TEST_F(UnitDialog, SaveRefusesWhatTheTableCannotHold)
{
    struct Case
    {
        const char *cor1;
        const char *name;
        const char *message;
    };
    // The correction has to fit one byte, so 255 is the highest value; the eleven-digit number is
    // also too large for a 32-bit integer and must still end in the same message.
    const Case cases[] = {
        { "", "U", "Correction % must be a number from 0 to 255!" },
        { "256", "U", "Correction % must be a number from 0 to 255!" },
        { "99999999999", "U", "Correction % must be a number from 0 to 255!" },
        { "100", "Gate [1]", "A unit name cannot hold \"[\", \"]\" or \"{\"!" },
        { "100", "Gate {old}", "A unit name cannot hold \"[\", \"]\" or \"{\"!" },
        // Written as 8-bit text these would come back as "?".
        { "100", "Łódź gate",
            "A unit name cannot hold \"Ł\" or \"ź\": the configuration files keep only "
            "Latin-1 (Western European) characters!" },
    };
    for (const Case &c : cases) {
        // Each case is tried on an existing unit and on a new one, because a refusal must neither
        // change row 1 nor append row 2.
        for (int row : { 1, 0 }) {
            ResetUnits(model);
            model.Units[1] = unit(1, "U", 1, 1, 0, 1, 2);
            const UnitRecord before = model.Units[1];
            messages.all.clear();
            auto dialog = open(row);
            dialog->txtCor1->setText(QString::fromLatin1(c.cor1));
            dialog->txtName->setText(QString::fromUtf8(c.name));
            EXPECT_FALSE(dialog->CmdSave_Click()) << c.cor1 << c.name;
            EXPECT_EQ(messages.all, QStringList { QString::fromUtf8(c.message) });
            EXPECT_EQ(model.UnitCount, 1);
            EXPECT_EQ(model.Units[1].Name, before.Name);
            EXPECT_EQ(model.Units[2].ID, 0);
            // The dialog has not been accepted, so the user can correct the entry.
            EXPECT_NE(dialog->result(), QDialog::Accepted);
        }
    }
}

TEST_F(UnitDialog, SaveRefusesUnit129)
{
    for (int row = 1; row <= 128; ++row)
        model.Units[row].ID = std::int16_t(row);
    model.UnitCount = 128;
    auto dialog = open(0);
    // A full table does not prevent the dialog from opening; the refusal comes on saving, when a
    // row 129 would be needed.
    EXPECT_FALSE(dialog->CmdSave_Click());
    EXPECT_EQ(model.UnitCount, 128);
    EXPECT_EQ(
        messages.all, QStringList { QStringLiteral("The unit table is full: 128 units at most!") });

    // An existing unit can still be saved.
    auto change = open(128);
    // Row 128 is written in place, so the limit does not apply to it.
    EXPECT_TRUE(change->CmdSave_Click());
}

TEST_F(UnitDialog, HighwayZeroBecomesOneOnOpeningEvenWithoutSave)
{
    model.Units[1] = unit(1, "U", 0, 1, 0, 1, 2);
    auto dialog = open(1);
    EXPECT_EQ(dialog->CmdHighWay->currentText(), QStringLiteral("1"));
    dialog->txtName->setText(QStringLiteral("Changed"));
    dialog->CmdBack_Click();
    // Loading the row corrects the highway in the model itself, so leaving with Back does not undo
    // it. The typed name reaches the table only through a save and is therefore lost.
    EXPECT_EQ(model.Units[1].Highway, 1);
    EXPECT_EQ(model.Units[1].Name, QStringLiteral("U"));
}

TEST_F(UnitDialog, StoredValuesOutsideTheListsAreShownAndKept)
{
    // None of these values has an entry in its list, so each is shown as an extra "(stored N)"
    // entry. Without it a save would have to replace the value with one from the list.
    model.Units[1] = unit(1, "U", 3, 0, 5, 7, 9);
    auto dialog = open(1);
    EXPECT_EQ(dialog->CmdHighWay->currentText(), QStringLiteral("(stored 3)"));
    EXPECT_EQ(dialog->CmdAddress->currentText(), QStringLiteral("(stored 0)"));
    EXPECT_EQ(dialog->CboType->currentText(), QStringLiteral("(stored 5)"));
    EXPECT_EQ(dialog->CmdChannelA->currentText(), QStringLiteral("(stored 7)"));
    EXPECT_EQ(dialog->CmdChannelB->currentText(), QStringLiteral("(stored 9)"));
    ASSERT_TRUE(dialog->CmdSave_Click());
    EXPECT_EQ(model.Units[1].Highway, 3);
    EXPECT_EQ(model.Units[1].Address, 0);
    EXPECT_EQ(model.Units[1].SensorType, 5);
    EXPECT_EQ(model.Units[1].ChannelA, 7);
    EXPECT_EQ(model.Units[1].ChannelB, 9);

    // Picking a list entry replaces the stored value; the extra entry goes.
    auto again = open(1);
    // A regular entry follows the usual rule again: 5 on screen is stored as 6.
    again->CmdAddress->setCurrentText(QStringLiteral("5"));
    again->CboType->setCurrentIndex(0);
    ASSERT_TRUE(again->CmdSave_Click());
    EXPECT_EQ(model.Units[1].Address, 6);
    EXPECT_EQ(model.Units[1].SensorType, 0);
}

TEST_F(UnitDialog, DeleteFreesTheRowOnlyAfterYes)
{
    model.Units[1] = unit(4, "U", 1, 1, 0, 1, 2);
    auto dialog = open(1);
    // The recorder uses these as the replies to the questions the dialog asks, so this first
    // attempt is answered with no.
    messages.answers = { false };
    dialog->CmdDelete_Click();
    EXPECT_EQ(
        messages.questions, QStringList { QStringLiteral("Are you sure to delete this zone?") });
    EXPECT_EQ(model.Units[1].ID, 4);
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    messages.answers = { true };
    dialog->CmdDelete_Click();
    // Deleting only sets the ID to 0. The other fields stay in the row, as the name below shows,
    // so code that reads the table has to check the ID.
    EXPECT_EQ(model.Units[1].ID, 0);
    EXPECT_EQ(model.Units[1].Name, QStringLiteral("U"));
    EXPECT_EQ(dialog->txtID1->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(UnitDialog, DeleteOnANewUnitChangesNothing)
{
    model.Units[1] = unit(4, "U", 1, 1, 0, 1, 2);
    auto dialog = open(0);
    dialog->CmdDelete_Click();
    EXPECT_TRUE(messages.all.isEmpty());
    EXPECT_EQ(model.Units[1].ID, 4);
    EXPECT_EQ(model.UnitCount, 1);
}

TEST_F(UnitDialog, ClickingSaveOnTheShownDialogStoresTheTypedUnit)
{
    // The table counts one row after a reset, as the expected counts above show. With 0 the new
    // unit goes into row 1.
    model.UnitCount = 0;
    FrmUnitConfiguration dialog(model, messages);
    // Nothing here calls Form_Activate(); showing the dialog has to prepare the new unit by
    // itself, including its ID of 1.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.txtName, QStringLiteral("Entry"));
    dialog.txtCor1->clear();
    // Real key presses pass through the digit filter, so "1a5" arrives as 15.
    QTest::keyClicks(dialog.txtCor1, QStringLiteral("1a5"));
    QTest::mouseClick(dialog.CmdSave, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.UnitCount, 1);
    EXPECT_EQ(model.Units[1].ID, 1);
    EXPECT_EQ(model.Units[1].Name, QStringLiteral("Entry"));
    EXPECT_EQ(model.Units[1].Cor1, 15);
}

} // namespace
