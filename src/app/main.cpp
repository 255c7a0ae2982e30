#include "app/central_link.h"
#include "app/central_setup_command.h"
#include "app/command_line.h"
#include "app/csv_command.h"
#include "app/program_folder.h"
#include "app/web_link.h"
#include "config_store/model.h"
#include "controls/deferred_icon_style.h"
#include "dialogs/modal_dialog_factory.h"
#include "main_window/frm_siteplan.h"
#include "main_window/message_boxes.h"
#include "platform/end_requests.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Names the program in the folder's lock too.
    QCoreApplication::setApplicationName(QStringLiteral("siteplan"));

    // Read before any application object, so that help, version and a wrong
    // command line need no display.
    const StartRequest request
        = parseCommandLine(commandLineArguments(argc, argv), buildFolderRule());
    if (request.action != StartRequest::Action::Run) {
        const QCoreApplication app(argc, argv);
        if (request.action == StartRequest::Action::ExportCsv)
            return runCsvExport(request);
        if (request.action == StartRequest::Action::CentralSetup)
            return runCentralSetup(request);
        return answerWithoutWindow(request);
    }

    // The folder too is checked, and taken, before the window system is opened: a
    // wrong one is one line without a display.
    const std::optional<MonitorFolder> programFolder = openMonitorFolder(request.folder);
    if (!programFolder)
        return kExitRefused;

    QApplication app(argc, argv);
    installDeferredIconStyle();
    if (programFolder->lock->state() == FolderLock::State::InUse) {
        const QString text = programFolder->lock->inUseText();
        std::fprintf(stderr, "siteplan: %s\n", qPrintable(oneLine(text)));
        MessageBoxes().error(text);
        return kExitFailed;
    }

    Model model;
    FrmSiteplan window(model, programFolder->path, nullptr);
    ModalDialogFactory dialogs(model, window.configStore(), window.messages());
    window.setDialogFactory(&dialogs);
    const WebLink web(
        window, model, webSettingsOf(programFolder->path, request.webPort), programFolder->path);
    const CentralLink central(window, programFolder->path);
    // The system's request to end closes the window as the operator would (what
    // closing saves is saved), then ends every event loop, a dialog's included.
    const EndRequests endRequests;
    QObject::connect(&endRequests, &EndRequests::requested, &window, [&window] {
        window.close();
        QCoreApplication::exit(0);
    });
    window.Form_Load();
    const int result = QApplication::exec();
    window.setDialogFactory(nullptr);
    return result;
}
