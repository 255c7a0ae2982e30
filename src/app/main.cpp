#include "app/command_line.h"
#include "app/csv_command.h"
#include "app/program_folder.h"
#include "app/web_view.h"
#include "config_store/model.h"
#include "dialogs/modal_dialog_factory.h"
#include "main_window/frm_siteplan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Names the user's data folder too (~/.local/share/siteplan).
    QCoreApplication::setApplicationName(QStringLiteral("siteplan"));

    // Read before any application object, so that help, version and a wrong
    // command line need no display.
    const StartRequest request
        = parseCommandLine(commandLineArguments(argc, argv), buildFolderRule());
    if (request.action != StartRequest::Action::Run) {
        const QCoreApplication app(argc, argv);
        if (request.action == StartRequest::Action::ExportCsv)
            return runCsvExport(request);
        return answerWithoutWindow(request);
    }

    QApplication app(argc, argv);
    const std::optional<QString> programFolder = openProgramFolder(request.folder);
    if (!programFolder)
        return 2;

    Model model;
    FrmSiteplan window(model, *programFolder, nullptr);
    ModalDialogFactory dialogs(model, window.configStore(), window.messages());
    window.setDialogFactory(&dialogs);
    const WebView web(window, model, webSettingsOf(*programFolder, request.webPort));
    window.Form_Load();
    const int result = QApplication::exec();
    window.setDialogFactory(nullptr);
    return result;
}
