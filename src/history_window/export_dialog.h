#pragma once

#include "history/csv_export.h"

#include <QDialog>
#include <QString>
#include <functional>

class Messages;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "Export CSV": the days, the interval, zones or unit channels and increases or
// totals of the current location's history, then a file to write them to. Writes
// through the same CSV writer as the command line's --export-csv.
//
// Controls are public members under their names, and the handlers plain methods,
// so tests drive the dialog as the other dialogs are driven.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    // `locationFolder` holds the history of location `locationName`.
    ExportDialog(QString locationName, QString locationFolder, Messages &messages,
        QWidget *parent = nullptr);

    // Reads which days the history holds and offers them, the last week of them
    // chosen. False, after saying why, when there is nothing to export.
    bool loadRecordedDays();

    // What the controls ask for.
    history::ExportRequest request() const;
    // "<location> <from> to <to>.csv"
    QString suggestedFileName() const;

    void CmdExport_Click();
    void CmdCancel_Click();

    // Asks for the file to write, offering `suggestedPath`; empty when cancelled.
    // Qt's own file dialog by default; tests put their answer here.
    std::function<QString(QWidget *parent, const QString &suggestedPath)> chooseFile;

    // The file the last export wrote; empty before.
    QString writtenFile() const { return m_writtenFile; }

    QLabel *lblLocation = nullptr;
    QLabel *lblFrom = nullptr;
    QDateEdit *dtpFrom = nullptr;
    QLabel *lblTo = nullptr;
    QDateEdit *dtpTo = nullptr;
    QLabel *lblInterval = nullptr;
    QComboBox *CboInterval = nullptr;
    QGroupBox *FraColumns = nullptr;
    QRadioButton *OpZones = nullptr;
    QRadioButton *OpUnits = nullptr;
    QGroupBox *FraValues = nullptr;
    QRadioButton *OpIncrease = nullptr;
    QRadioButton *OpTotals = nullptr;
    QPushButton *CmdExport = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    QString m_locationName;
    QString m_locationFolder;
    Messages &m_messages;
    QString m_writtenFile;
};

// "Export CSV..." of the main window and the History window: the dialog for the
// location, shown modally, or only a message when the location has no history to
// export. `prepare` may set the controls before it shows.
void openExportDialog(QWidget *parent, const QString &locationName, const QString &locationFolder,
    Messages &messages, const std::function<void(ExportDialog &)> &prepare = {});
