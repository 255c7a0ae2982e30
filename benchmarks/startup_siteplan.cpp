// bench_startup's measured program: the monitor's start-up as `main` runs it (its style,
// the window with its dialogs and its web view, off as without --web-port, so that its
// module is not loaded, then Form_Load), linked as `siteplan` is. Reports its start ("main", "app",
// "window"), the window's first paint ("shown") and the first paint with counts
// ("painted", or "nocounts").
//
//   startup_siteplan counts|exercise|silent FOLDER
//     counts    report the first paint with counts, then "settled" once the history has
//               written the start-up reading (what the first paint does not wait for)
//     exercise  switch locations and refresh six times before reporting
//     silent    report the window's first paint, then close ("Close")
#include "startup_child.h"

#include "app/web_link.h"
#include "config_store/model.h"
#include "controls/deferred_icon_style.h"
#include "dialogs/modal_dialog_factory.h"
#include "main_window/frm_siteplan.h"

#include <QApplication>

#include <cstring>

using namespace startupchild;

int main(int argc, char *argv[])
{
    report("main");
    if (argc != 3)
        return 2;
    const bool exercise = std::strcmp(argv[1], "exercise") == 0;
    const bool windowOnly = std::strcmp(argv[1], "silent") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Siteplan"));
    installDeferredIconStyle();
    report("app");
    Model model;
    FrmSiteplan window(model, folder, nullptr);
    ModalDialogFactory dialogs(model, window.configStore(), window.messages());
    window.setDialogFactory(&dialogs);
    const WebLink web(window, model, webSettingsOf(folder, std::nullopt), folder);
    report("window");
    bool shown = false;
    bool painted = false;
    bool written = false;
    const auto settle = [&] {
        if (painted && written) {
            report("settled");
            QCoreApplication::exit(0);
        }
    };
    QObject::connect(&window.history(), &history::Recorder::readingWritten, &window, [&] {
        written = true;
        settle();
    });
    PaintWatch watch(&window, [&] {
        const bool withCounts = window.updateText().startsWith(QLatin1String("Last update"));
        if (!shown) {
            shown = true;
            // A first paint that has the counts is reported once, as "painted" (the
            // bench takes it for the window's first paint too): each report costs a
            // read of /proc, which the bare window does not pay twice either.
            if (!withCounts || windowOnly)
                report("shown");
            if (windowOnly) {
                window.CmdClose_Click();
                return true;
            }
        }
        if (!withCounts)
            return false; // the counts are still on their way
        if (exercise) {
            window.mnulocation1_Click(1);
            for (int i = 0; i < 5; ++i)
                window.CmdRefresh_Click();
            window.mnulocation1_Click(0);
            window.CmdRefresh_Click();
        }
        const bool countsShown = window.updateText().startsWith(QLatin1String("Last update"));
        report(countsShown ? "painted" : "nocounts");
        if (exercise || !countsShown) {
            QCoreApplication::exit(0);
            return true;
        }
        painted = true;
        settle();
        return true;
    });
    window.Form_Load();
    const int result = QApplication::exec();
    window.setDialogFactory(nullptr);
    return result;
}
