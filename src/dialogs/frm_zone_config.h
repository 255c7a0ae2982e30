#pragma once

#include "config_store/model.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

class ConfigStore;
class Messages;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "Zone configuration": composes zones from unit channels. Every unit channel is
// a grid row marked "Off", "+" or "-" for the zone chosen at the top. Creating
// and deleting a zone rewrites Zone.ini at once; marks change only the zone
// table in memory (the main window writes Zone.ini after the dialog closed).
//
// Grid rows are numbered as the operator sees them: row 0 is the header, the
// channel rows are 1..gridRows() - 1.
//
// Choices this dialog makes where the tables allow less than the screen:
// - A Save that would give the zone more than 100 plus or 100 minus entries is
//   refused with a message; the zone keeps its entries and Save stays enabled.
// - "OK" for a new zone when row 31 is the highest in use is refused with a
//   message; ZoneCount keeps its value (only a Zone.ini edited by hand can get
//   past 25 zones, from where "New Zone" is disabled).
// - A zone name holding "[", "]" or "{" is refused: the file reader would take
//   the line for a section or cut the name. So is one with characters beyond
//   Latin-1, which the 8-bit file would keep as "?".
// - With no zone in the list, Save stores nothing and "Delete zone" does
//   nothing.
class FrmZoneConfig : public QDialog
{
    Q_OBJECT
public:
    FrmZoneConfig(Model &model, Messages &messages, ConfigStore &store, QWidget *parent = nullptr);

    void SetSensorList();
    void FillZoneList();
    void SetSensors();
    // First channel row whose ID cell holds `id`, or -1.
    std::int16_t GetGridRow(std::int16_t &id) const;
    std::int16_t GetLastNumber() const;

    // A click on a grid cell, in grid rows (0 = header) and columns 0..5.
    void LsvSensor_Click(int row, int column);
    // Returns false when the marks were refused.
    bool CmdSave_Click();
    void CmdZoneNew_Click();
    void CmdCancel_Click();
    void CmdOK_Click();
    void CmdDelete_Click();
    void CmdClose_Click();

    // The grid as the operator sees it: rows including the header row.
    int gridRows() const;
    QString gridText(int row, int column) const;

    QLabel *lblZoneName;
    QComboBox *CboZone;
    std::array<QRadioButton *, 2> OpTotal;
    QTableWidget *LsvSensor;
    QLineEdit *txtNewZone;
    QPushButton *CmdZoneNew;
    QPushButton *CmdDelete;
    QPushButton *CmdSave;
    QPushButton *CmdClose;
    QPushButton *CmdOK;
    QPushButton *CmdCancel;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Space and Return on a grid cell mark it as a click does; the grid's first
    // focus starts on a mark cell.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setGridText(int row, int column, const QString &text);
    void mark(int row, int column);
    void showNewZoneInput(bool shown);
    int chosenZone() const;

    Model &m_model;
    Messages &m_messages;
    ConfigStore &m_store;
    // Unit row of each grid row (index 0 unused, the header).
    std::vector<int> m_unitOfRow;
    bool m_closing = false;
};
