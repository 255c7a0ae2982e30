#include "main_window/frm_siteplan.h"

FrmSiteplan::FrmSiteplan(Model &model, QString programFolder, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_programFolder(std::move(programFolder))
{
    setWindowTitle(QStringLiteral("Siteplan"));
}
