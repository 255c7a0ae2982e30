#pragma once

#include "config_store/model.h"

#include <QDialog>
#include <cstdint>

class Messages;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// "Import Highway file": rebuilds the unit table of the current location from
// the logger's bus description files HW01.INI and HW02.INI in a folder the
// operator picks. Only the tables in memory change; UnitConfig.ini is written
// by the usual save paths.
//
// The drive list holds the mounted volumes (on Windows these are the drives);
// the folder list shows the chosen volume's folders.
//
// Choices made where the files can fail:
// - When HW01.INI cannot be read (wrong header, or the file cannot be opened)
//   the import stops: HW02.INI is not read and the unit table stays as it was,
//   so a broken first file never leaves a table of Highway 2 units only.
// - A file that cannot be opened counts as not read (no import from it).
// - A file without any line has no header and is not read.
// - A column that is not a number counts as 0 (no unit from it).
class FrmImport : public QDialog
{
    Q_OBJECT
public:
    FrmImport(Model &model, Messages &messages, QWidget *parent = nullptr);

    void ResetHWI();
    // Reads one Highway file into HighwayUnits; false when nothing could be read.
    bool ReadHWI(const QString &filePath);
    // True when the folder shown holds a file of that name (any case) that can
    // be opened for reading.
    bool Checkfile(const QString &fileName) const;
    // Appends units built from HighwayUnits for bus `highway` to the unit table.
    void SetUnits(int highway);

    void Drive1_Change();
    // The folder list moved to `folder`.
    void Dir1_Change(const QString &folder);
    void CmdStart_Click();
    void CmdClose_Click();

    QString folder() const { return m_folder; }
    // The progress lines, separated by CR LF.
    QString resultText() const { return m_result; }

    QComboBox *Drive1;
    QTreeView *Dir1;
    QLabel *lblFilename;
    QLabel *lblPath;
    QCheckBox *ChkHW01;
    QCheckBox *ChkHW02;
    QPushButton *CmdStart;
    QPushButton *CmdClose;
    QPlainTextEdit *txtResult;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFolder(const QString &folder);
    void revealFolder();
    void appendResult(const QString &line);
    QString fileInFolder(const QString &fileName) const;
    void addUnit(int highway, int address, const QString &name, int channelA, int channelB);

    Model &m_model;
    Messages &m_messages;
    QFileSystemModel *m_folders;
    QString m_folder;
    QString m_result;
    bool m_revealPending = true;
};
