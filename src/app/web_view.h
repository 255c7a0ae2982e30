#pragma once

#include "web/server.h"
#include "web/web_settings.h"

#include <QDateTime>
#include <QObject>
#include <cstdint>
#include <memory>

class FrmSiteplan;
struct Model;

// The web view of a running monitor: the server the settings ask for, given a new
// snapshot of the window after each query. Why it does not run is one line in the
// window's status bar; the monitor goes on without it.
class WebView : public QObject
{
    Q_OBJECT
public:
    WebView(FrmSiteplan &window, const Model &model, const web::WebSettings &settings,
        web::ServerLimits limits = {}, QObject *parent = nullptr);
    ~WebView() override;

    // Null when the web view is off or could not start.
    web::Server *server() const { return m_server.get(); }

private:
    void publish(bool reached, std::optional<double> seconds);

    FrmSiteplan &m_window;
    const Model &m_model;
    std::unique_ptr<web::Server> m_server;
    QByteArray m_pageText;
    QDateTime m_lastReading;
    bool m_reached = false;
    std::int64_t m_failed = 0;
    std::optional<double> m_lastSeconds;
};

// The web settings of the program folder with the command line's port.
web::WebSettings webSettingsOf(const QString &programFolder, std::optional<quint16> portOverride);
