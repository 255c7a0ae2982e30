#include "config_store/model.h"
#include "main_window/frm_siteplan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Siteplan"));

    Model model;
    FrmSiteplan window(model, QApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
