#pragma once

#include "web/web_settings.h"
#include "web_view/web_view_host.h"

#include <QMetaObject>
#include <QString>
#include <memory>
#include <optional>

class FrmSiteplan;
struct Model;

// The web settings of the program folder with the command line's port.
web::WebSettings webSettingsOf(const QString &programFolder, std::optional<quint16> portOverride);

// The web view of a running monitor, when its settings turn it on: the web view module
// (siteplan-web-view.so in the program's module folder, or the static plugin a test links)
// loaded, its web view made over the window and told of every query. Off, nothing is
// loaded; why it does not run (settings, a missing or unfit module, a taken port) is one
// line in the window's status bar, and the monitor goes on without it.
class WebLink
{
public:
    WebLink(FrmSiteplan &window, const Model &model, const web::WebSettings &settings,
        const QString &programFolder);
    ~WebLink();
    WebLink(const WebLink &) = delete;
    WebLink &operator=(const WebLink &) = delete;

    // Null when the web view is off or its module could not be loaded.
    LiveWebView *view() const { return m_view.get(); }
    // The port the web view serves; 0 when it does not.
    quint16 servedPort() const { return m_view ? m_view->servedPort() : 0; }

private:
    std::unique_ptr<WebViewHost> m_host;
    std::unique_ptr<LiveWebView> m_view;
    QMetaObject::Connection m_queries;
};
