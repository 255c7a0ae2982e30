/*
 * Connects the monitor's window to a web view that lives in a plugin module. WebLink loads the
 * module's factory, wraps the window and the model in a WindowHost for the view to read, and
 * forwards the window's queryEnded signal to the view. When the settings are off or the module
 * does not load, the reason goes to the window's status and the members stay empty.
 */
#include "app/web_link.h"

#include "config_store/model.h"
#include "controls/sensor.h"
#include "history/settings.h"
#include "main_window/frm_siteplan.h"
#include "platform/plugin_module.h"

namespace {

// The web view's module, in the program's module folder (SITEPLAN_MODULE_DIR, relative
// to the program's own).
const QString kWebViewModule = QStringLiteral(SITEPLAN_MODULE_DIR "/siteplan-web-view.so");

// The window as the web view reads it.
class WindowHost : public WebViewHost
{
public:
    // Both references are kept, not copied, so the window and the model must outlive the host.
    WindowHost(FrmSiteplan &window, const Model &model)
        : m_window(window)
        , m_model(model)
    { }
    const Model &model() const override { return m_model; }
    const limits::Monitor &zoneLimits() const override { return m_window.zoneLimits(); }
    QString firmwareText() const override { return m_window.firmwareText(); }
    QString zoneDisplayValue(int zone) const override { return m_window.zoneDisplayValue(zone); }
    std::optional<std::pair<QString, QString>> markerTexts(int row) const override
    {
        // A row without a marker gives no value, which differs from a marker whose two texts are
        // empty.
        const Sensor *marker = m_window.sensorMarker(row);
        if (!marker)
            return std::nullopt;
        return std::pair { marker->Value1(), marker->Value2() };
    }
    void setWebStatus(const QString &text) override { m_window.setWebStatus(text); }

private:
    FrmSiteplan &m_window;
    const Model &m_model;
};

} // namespace

web::WebSettings webSettingsOf(const QString &programFolder, std::optional<quint16> portOverride)
{
    return web::readWebSettings(history::readSettingsText(programFolder), portOverride);
}

WebLink::WebLink(FrmSiteplan &window, const Model &model, const web::WebSettings &settings,
    const QString &programFolder)
{
    if (!settings.enabled) {
        window.setWebStatus(settings.problem);
        return;
    }
    QString problem;
    auto *factory = pluginFactory<WebViewFactory>(
        kWebViewModule, QStringLiteral("it is no web view module"), problem);
    if (!factory) {
        window.setWebStatus(QStringLiteral("Web view not started: %1").arg(problem));
        return;
    }
    m_host = std::make_unique<WindowHost>(window, model);
    // The view is handed the host by reference and is owned here. m_host is declared before
    // m_view, so the view is destroyed first.
    m_view.reset(factory->createWebView(*m_host, settings, programFolder));
    m_queries = QObject::connect(&window, &FrmSiteplan::queryEnded, &window,
        [view = m_view.get()](
            bool reached, double seconds) { view->queryEnded(reached, seconds); });
}

WebLink::~WebLink()
{
    // The lambda holds a bare pointer to the view and the connection is bound to the window, which
    // may live longer, so it must go before the members do. When no view was made, the connection
    // is empty and this does nothing.
    QObject::disconnect(m_queries);
}
