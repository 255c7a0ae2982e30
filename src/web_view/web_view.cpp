/*
 * Runs the web server beside the monitor and gives it a fresh snapshot after each query. The
 * constructor checks the settings, then the address, then starts the server; the first step that
 * fails puts its reason in the host's status and leaves m_server null, which makes queryEnded do
 * nothing. The query figures live here and are added to each snapshot, as takeSnapshot leaves them
 * unset.
 */
#include "web_view/web_view.h"

#include "web/served_address.h"

namespace {

// What the window shows, read through the program's side of the edge.
class WindowShown : public web::ShownView
{
public:
    explicit WindowShown(const WebViewHost &host)
        : m_host(host)
    { }
    QString firmwareText() const override { return m_host.firmwareText(); }
    QString zoneText(int row) const override { return m_host.zoneDisplayValue(row); }
    std::pair<QString, QString> unitTexts(int row) const override
    {
        return m_host.markerTexts(row).value_or(std::pair<QString, QString> {});
    }

private:
    const WebViewHost &m_host;
};

} // namespace

WebView::WebView(WebViewHost &host, const web::WebSettings &settings, web::SiteText text,
    web::ServerLimits limits, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_pageText(std::move(text.json))
{
    if (!settings.enabled) {
        m_host.setWebStatus(settings.problem);
        return;
    }
    const web::ServedAddress served = web::servedAddress(settings);
    if (!served.problem.isEmpty()) {
        m_host.setWebStatus(served.problem);
        return;
    }
    // A loopback address is served open even when a token is set; any other address asks for the
    // token.
    auto server = std::make_unique<web::Server>(
        served.address.isLoopback() ? web::Access::open() : web::Access::withToken(settings.token),
        limits);
    const QString problem = server->start(served.address, settings.port);
    if (!problem.isEmpty()) {
        m_host.setWebStatus(QStringLiteral("Web view not started: %1 port %2: %3")
                                .arg(served.address.toString())
                                .arg(settings.port)
                                .arg(problem));
        return;
    }
    // Only text.json was moved from, so the problem is still there to show.
    m_host.setWebStatus(text.problem);
    m_server = std::move(server);
    // After m_server is set, which publish uses. Without seconds no query is counted, so this
    // first snapshot adds no failure.
    publish(false, std::nullopt);
}

WebView::~WebView() = default;

void WebView::queryEnded(bool reached, double seconds)
{
    if (m_server)
        publish(reached, seconds);
}

void WebView::publish(bool reached, std::optional<double> seconds)
{
    if (seconds) {
        m_reached = reached;
        m_lastSeconds = seconds;
        // A failed query leaves the time of the last good reading standing.
        if (reached)
            m_lastReading = QDateTime::currentDateTime();
        else
            ++m_failed;
    }
    web::Snapshot snapshot
        = web::takeSnapshot(m_host.model(), m_host.zoneLimits(), WindowShown(m_host));
    snapshot.lastReading = m_lastReading;
    snapshot.loggerAnswered = m_reached;
    snapshot.failedQueries = m_failed;
    snapshot.lastQuerySeconds = m_lastSeconds;
    m_server->setSnapshot(web::publish(std::move(snapshot), m_pageText));
}
