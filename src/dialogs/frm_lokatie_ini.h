#pragma once

#include "config_store/model.h"

#include <QDialog>

class ConfigStore;
class Messages;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Unit List": the logger settings of the current location and its units. The
// unit dialog edits the units; this dialog stores the three location texts and
// writes UnitConfig.ini when it closes, however it is closed.
//
// The location name, IP address and port are refused with a message, and the
// dialog stays open, when the file could not give them back as typed: a name
// holding "[", "]" or "{", or any text with characters beyond Latin-1.
//
// The "Delete" button has no action of its own (a unit is deleted in its unit
// dialog), so it is not shown.
class FrmLokatieINI : public QDialog
{
    Q_OBJECT
public:
    FrmLokatieINI(Model &model, Messages &messages, ConfigStore &store, QWidget *parent = nullptr);

    void InitScherm();
    void SetUnitList();
    void CmdNieuw_Click();
    void CmdWijzigen_Click();
    void CmdSluiten_Click();

    QLineEdit *txtName;
    QLineEdit *txtIPaddress;
    QLineEdit *txtPortNumber;
    QTreeWidget *LsvLokatie;
    QPushButton *CmdNieuw;
    QPushButton *CmdWijzigen;
    QPushButton *CmdVerwijderen;
    QPushButton *CmdSluiten;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Opens the unit dialog on a row number text (empty for a new unit), then
    // rebuilds the list.
    void openUnitDialog(const QString &row);

    Model &m_model;
    Messages &m_messages;
    ConfigStore &m_store;
};
