#pragma once

#include "web/server.h"
#include "web/site_text.h"
#include "web/web_settings.h"
#include "web_view/web_view_host.h"

#include <QDateTime>
#include <QObject>
#include <cstdint>
#include <memory>

// The web view of a running monitor: the server the settings ask for, given a new
// snapshot of the window after each query. Why it does not run is one line in the
// window's status bar; the monitor goes on without it.
class WebView : public QObject, public LiveWebView
{
    Q_OBJECT
public:
    // `text`: the pages' words (see site_text.h); its problem, if any, is the status line
    // of a server that runs.
    WebView(WebViewHost &host, const web::WebSettings &settings, web::SiteText text = {},
        web::ServerLimits limits = {}, QObject *parent = nullptr);
    ~WebView() override;

    void queryEnded(bool reached, double seconds) override;
    quint16 servedPort() const override { return m_server ? m_server->port() : 0; }

private:
    void publish(bool reached, std::optional<double> seconds);

    WebViewHost &m_host;
    std::unique_ptr<web::Server> m_server;
    QByteArray m_pageText;
    QDateTime m_lastReading;
    bool m_reached = false;
    std::int64_t m_failed = 0;
    std::optional<double> m_lastSeconds;
};
