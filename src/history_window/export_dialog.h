#pragma once

#include "history/csv_export.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class Messages;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QRadioButton;

// "Export CSV": the days, the interval, zones or unit channels and increases or
// totals of the current location's history, then a file to write them to. Writes
// through the same CSV writer as the command line's --export-csv.
//
// The export runs on a thread of its own with its own read-only connection to the
// history, so the windows and the count tick go on while a long range is written; a
// progress dialog shows how far it got and cancels it (a cancelled export writes
// nothing).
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
    // Cancels a running export and waits for its thread.
    ~ExportDialog() override;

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
    // An export started by "Export..." is running.
    bool exporting() const { return m_running != nullptr; }
    // Its progress dialog; nullptr while none runs.
    QProgressDialog *progressDialog() const;
    // How the last export ended.
    const history::ExportResult &lastResult() const { return m_lastResult; }

    // Closing the dialog cancels a running export.
    void done(int result) override;

Q_SIGNALS:
    // An export started by "Export..." ended: written, failed or cancelled.
    void exportEnded();

public:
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
    struct RunningExport;

    void startExport(const history::ExportRequest &request, const QString &path);
    void finishExport();
    // Stops a running export and waits for its thread; nothing is reported.
    void abandonExport();
    void setChoicesEnabled(bool enabled);

    QString m_locationName;
    QString m_locationFolder;
    Messages &m_messages;
    QString m_writtenFile;
    history::ExportResult m_lastResult;
    std::unique_ptr<RunningExport> m_running;
};

// "Export CSV..." of the main window and the History window: the dialog for the
// location, shown modally, or only a message when the location has no history to
// export. `prepare` may set the controls before it shows.
void openExportDialog(QWidget *parent, const QString &locationName, const QString &locationFolder,
    Messages &messages, const std::function<void(ExportDialog &)> &prepare = {});
