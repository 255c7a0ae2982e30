#pragma once

#include "dialogs/dialog_factory.h"

class ConfigStore;
class Messages;
struct Model;

// Builds each configuration dialog when it is asked for, shows it modally and
// destroys it when it has closed.
class ModalDialogFactory : public DialogFactory
{
public:
    ModalDialogFactory(Model &model, ConfigStore &store, Messages &messages);

    void openUnitList(QWidget *parent) override;
    void openZoneConfig(QWidget *parent) override;
    void openNewLocation(QWidget *parent) override;
    void openImport(QWidget *parent) override;
    void openZoneLimits(QWidget *parent) override;

private:
    Model &m_model;
    ConfigStore &m_store;
    Messages &m_messages;
};
