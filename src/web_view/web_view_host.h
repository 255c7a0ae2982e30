#pragma once

#include "web/web_settings.h"

#include <QString>
#include <QtPlugin>
#include <optional>
#include <utility>

struct Model;

namespace limits {
class Monitor;
}

// What the web view reads of the running monitor and tells it. The web view, with Qt
// HttpServer, Qt WebSockets and Qt Network behind it, lives in a module that is loaded
// only when the settings turn it on, so that a monitor without it does not carry those
// libraries; the module makes no call into the main window's code (it would be a copy
// of its own), only into this interface of virtual functions, which the program
// implements over the window.
class WebViewHost
{
public:
    virtual ~WebViewHost() = default;
    virtual const Model &model() const = 0;
    virtual const limits::Monitor &zoneLimits() const = 0;
    virtual QString firmwareText() const = 0;
    virtual QString zoneDisplayValue(int zone) const = 0; // zone 1..25
    // The two texts of unit marker `row` (1..128); empty without that marker.
    virtual std::optional<std::pair<QString, QString>> markerTexts(int row) const = 0;
    // Why the web view is not served: one line below the window; empty for none.
    virtual void setWebStatus(const QString &text) = 0;
};

// A web view the module made. The program tells it after each count query.
class LiveWebView
{
public:
    virtual ~LiveWebView() = default;
    // A count query ended and its counts and zone states are shown: whether it
    // reached the logger, and how long it took.
    virtual void queryEnded(bool reached, double seconds) = 0;
    // The port it serves; 0 when it does not (the reason is in the window's status).
    virtual quint16 servedPort() const = 0;
};

// The module's entry point, as a Qt plugin interface. A build that links the web view in
// (tests, benchmarks) offers the same factory as a static plugin.
class WebViewFactory
{
public:
    virtual ~WebViewFactory() = default;
    // The web view of `settings` (enabled) with the words of the program folder
    // `programFolder` for its pages. `host` must outlive it.
    virtual LiveWebView *createWebView(
        WebViewHost &host, const web::WebSettings &settings, const QString &programFolder)
        = 0;
};

#define WebViewFactory_iid "siteplan.WebViewFactory/1"
Q_DECLARE_INTERFACE(WebViewFactory, WebViewFactory_iid)
