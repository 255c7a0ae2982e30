#pragma once

#include "config_store/model.h"

#include <QDialog>

class ConfigStore;
class Messages;
class QLineEdit;
class QPushButton;

// "New Location", in two modes fixed by Model::NewLocationMode when it opens:
// creating a location (name, logger address and port, optional site-plan
// picture), or replacing the current location's site-plan picture (the three
// texts shown read-only).
//
// Choices and guards where the location list would otherwise be hurt:
// - A name is checked by ConfigStore::checkLocationName: one that would change
//   what the folder path does (separators, "..", and the like) is refused with
//   the reason, before anything is created.
// - A name holding "[", "]" or "{" is refused (UnitConfig.ini would read its
//   LocationName line as a section or cut it), and so is a name or IP address with
//   characters beyond Latin-1 (the 8-bit files would keep "?" instead).
// - A name already in the list (compared without regard to case, as file names
//   are) is refused with a message; no folder or file is touched.
// - A full list (101 names) is found before the folder is made: the failure's
//   description is shown, the save ends there (nothing is created, no picture
//   copied) and the dialog closes.
// - A picture that the main window could not show (missing, not a picture,
//   damaged, or beyond the size limit of platform/picture_file.h) is refused with
//   the reason before anything is created or copied; the dialog stays open.
// - The picture replaces the folder's picture whatever the case of its name: an
//   existing Siteplan.JPG is the file that is overwritten.
class FrmNewLocation : public QDialog
{
    Q_OBJECT
public:
    FrmNewLocation(Model &model, Messages &messages, ConfigStore &store, QWidget *parent = nullptr);

    // The save action; the dialog closes when it returns true.
    bool SaveData();
    void CmdBestand_Click();
    void CmdSave_Click();
    void CmdClose_Click();

    QLineEdit *txtName;
    QLineEdit *txtIPnumber;
    QLineEdit *txtPortNumber;
    QLineEdit *txtSiteplan;
    QPushButton *CmdBestand;
    QPushButton *CmdSave;
    QPushButton *CmdClose;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Outcome
    {
        Created, // go on with the picture
        Refused, // the dialog stays open
        Ended // the dialog closes, nothing more is done
    };
    Outcome createLocation();
    static bool pictureNamedJpg(const QString &source);
    // False, after saying why, for a picture the main window could not show: it
    // is refused before anything is created or copied.
    bool pictureUsable();
    void copyPicture();

    Model &m_model;
    Messages &m_messages;
    ConfigStore &m_store;
    bool m_newLocation;
};
