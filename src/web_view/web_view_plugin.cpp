/*
 * Makes the web view without a QObject parent, so no parent object will delete it.
 */
#include "web_view/web_view_plugin.h"

#include "web/site_text.h"
#include "web_view/web_view.h"

LiveWebView *WebViewPlugin::createWebView(
    WebViewHost &host, const web::WebSettings &settings, const QString &programFolder)
{
    return new WebView(host, settings, web::readSiteText(programFolder));
}
