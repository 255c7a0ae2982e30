/*
 * Hands each dialog the shared model by reference and drops the result of exec(), so a caller sees
 * what was changed only by looking at the model or the files afterwards.
 */
#include "dialogs/modal_dialog_factory.h"

#include "dialogs/frm_lokatie_ini.h"
#include "dialogs/frm_new_location.h"
#include "dialogs/frm_zone_config.h"
#include "dialogs/frm_zone_limits.h"
#include "highway_import/frm_import.h"

// Only references are kept: model, store and messages must outlive the factory.
ModalDialogFactory::ModalDialogFactory(Model &model, ConfigStore &store, Messages &messages)
    : m_model(model)
    , m_store(store)
    , m_messages(messages)
{ }

void ModalDialogFactory::openUnitList(QWidget *parent)
{
    FrmLokatieINI dialog(m_model, m_messages, m_store, parent);
    dialog.exec();
}

void ModalDialogFactory::openZoneConfig(QWidget *parent)
{
    FrmZoneConfig dialog(m_model, m_messages, m_store, parent);
    dialog.exec();
}

void ModalDialogFactory::openNewLocation(QWidget *parent)
{
    FrmNewLocation dialog(m_model, m_messages, m_store, parent);
    dialog.exec();
}

void ModalDialogFactory::openImport(QWidget *parent)
{
    // Gets no store, unlike the other dialogs: an import changes just the model.
    FrmImport dialog(m_model, m_messages, parent);
    dialog.exec();
}

void ModalDialogFactory::openZoneLimits(QWidget *parent)
{
    FrmZoneLimits dialog(m_model, m_messages, m_store, parent);
    dialog.exec();
}
