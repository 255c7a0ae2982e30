#pragma once

#include "limits/zone_rule.h"

#include <QDialog>
#include <QVector>

class ConfigStore;
class Messages;
class QPushButton;
class QSpinBox;
class QTableWidget;
struct Model;

// "Zone Limits": the levels of each zone of the location ("Warn at", "Full at",
// "Resume at"; empty for none) and the location's "Hold (s)" and "Check every (s)".
// OK refuses levels that are no whole number or contradict each other with a message
// naming the zone, and writes ZoneLimits.ini; Cancel and Escape change nothing.
class FrmZoneLimits : public QDialog
{
    Q_OBJECT
public:
    FrmZoneLimits(Model &model, Messages &messages, ConfigStore &store, QWidget *parent = nullptr);

    static constexpr int kColumnZone = 0;
    static constexpr int kColumnWarn = 1;
    static constexpr int kColumnFull = 2;
    static constexpr int kColumnResume = 3;

    // The limits as the dialog holds them now; the first refusal in `refusal`.
    limits::LocationLimits enteredLimits(QString *refusal) const;
    // Returns false when the entries were refused or could not be written.
    bool CmdOK_Click();
    void CmdCancel_Click();

    // The row of zone `id` in the table; -1 when it has none.
    int rowOfZone(int id) const;

    QTableWidget *LsvLimits;
    QSpinBox *txtHold;
    QSpinBox *txtCheckEvery;
    QPushButton *CmdOK;
    QPushButton *CmdCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Model &m_model;
    Messages &m_messages;
    ConfigStore &m_store;
    QVector<int> m_zoneIds; // zone ID of each table row
    limits::LocationLimits m_read; // what the file held
};
