#include "config_store/model.h"
#include "dialogs/modal_dialog_factory.h"
#include "main_window/frm_siteplan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Siteplan"));

    // Everything the program reads and writes lives beside the program itself.
    Model model;
    FrmSiteplan window(model, QApplication::applicationDirPath(), nullptr);
    ModalDialogFactory dialogs(model, window.configStore(), window.messages());
    window.setDialogFactory(&dialogs);
    window.Form_Load();
    const int result = QApplication::exec();
    window.setDialogFactory(nullptr);
    return result;
}
