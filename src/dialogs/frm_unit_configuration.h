#pragma once

#include "config_store/model.h"

#include <QDialog>
#include <cstdint>

class Messages;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Unit Configuration": edits one row of the unit table, or prepares a new unit.
// The opener puts the row number into txtID (empty for a new unit) before the
// dialog is shown. Only the table in memory changes; the unit list writes
// UnitConfig.ini when it closes.
//
// Choices this dialog makes where the table allows more than its lists:
// - Save refuses a correction field that is empty or holds a number above 255
//   with a message and stays open; the table is not touched.
// - Save refuses a new unit when row 128 is the highest in use (no row 129);
//   UnitCount keeps its value.
// - A unit name holding "[", "]" or "{" is refused: the file reader would take
//   the line for a section or cut the name. So is one with characters beyond
//   Latin-1, which the 8-bit file would keep as "?".
// - "Delete" is disabled for a new unit and does nothing if called: there is no
//   row to free.
// - A stored value outside a list (Highway 0 aside, which becomes 1 on opening;
//   Highway above 2, Address 0, SensorType above 2, a channel above 4) is shown
//   as an extra last entry "(stored N)" and selected; Save keeps N unless the
//   operator picks a list entry instead.
class FrmUnitConfiguration : public QDialog
{
    Q_OBJECT
public:
    FrmUnitConfiguration(Model &model, Messages &messages, QWidget *parent = nullptr);

    // Fills the fields from the row in txtID, or prepares a new unit. Runs once,
    // when the dialog is first shown; tests that do not show it call it.
    void Form_Activate();
    // Highest ID among rows 1..UnitCount plus one.
    std::int16_t GetLastNumber() const;
    // The type rule: channel 2 only for Bi-directional.
    void CboType_Click();
    // Returns false (dialog stays open) when the input was refused.
    bool CmdSave_Click();
    void CmdDelete_Click();
    void CmdBack_Click();

    QComboBox *CmdHighWay;
    QComboBox *CmdAddress;
    QLineEdit *txtName;
    QComboBox *CboType;
    QComboBox *CmdChannelA;
    QLineEdit *txtCor1;
    QLabel *Label5;
    QComboBox *CmdChannelB;
    QLineEdit *txtCor2;
    QPushButton *CmdDelete;
    QPushButton *CmdSave;
    QPushButton *CmdBack;
    QLineEdit *txtID; // hidden: row number of an existing unit, empty for a new one
    QLineEdit *txtID1; // hidden: the unit's ID

protected:
    void showEvent(QShowEvent *event) override;

private:
    UnitRecord &rowInTxtID();
    bool correctionValid(const QString &text) const;

    Model &m_model;
    Messages &m_messages;
    bool m_activated = false;
};
