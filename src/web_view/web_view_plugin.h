#pragma once

#include "web_view/web_view_host.h"

#include <QObject>

// Makes the web view for the program: the module's plugin object, or the static plugin
// `Q_IMPORT_PLUGIN(WebViewPlugin)` brings into a build that links siteplan_web_view.
class WebViewPlugin : public QObject, public WebViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebViewFactory_iid)
    Q_INTERFACES(WebViewFactory)
public:
    LiveWebView *createWebView(
        WebViewHost &host, const web::WebSettings &settings, const QString &programFolder) override;
};
