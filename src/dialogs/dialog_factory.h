#pragma once

class QWidget;

// How the main window opens its configuration dialogs. Each call shows the
// dialog modally and returns when it has closed. The real implementation builds
// the dialogs of this folder; main-window tests answer them with a fake.
class DialogFactory
{
public:
    virtual ~DialogFactory() = default;
    virtual void openUnitList(QWidget *parent)
        = 0; // FrmLokatieINI (opens FrmUnitConfiguration itself)
    virtual void openZoneConfig(QWidget *parent) = 0; // FrmZoneConfig
    virtual void openNewLocation(QWidget *parent)
        = 0; // FrmNewLocation; mode from Model::NewLocationMode
    virtual void openImport(QWidget *parent) = 0; // FrmImport
    virtual void openZoneLimits(QWidget *parent) = 0; // FrmZoneLimits
};
