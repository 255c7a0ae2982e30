#pragma once

#include "config_store/model.h"

#include <QMainWindow>
#include <QString>

// The main window: the site plan of the current location with its markers and
// the zone totals.
class FrmSiteplan : public QMainWindow
{
    Q_OBJECT
public:
    FrmSiteplan(Model &model, QString programFolder, QWidget *parent = nullptr);

private:
    Model &m_model;
    QString m_programFolder;
};
