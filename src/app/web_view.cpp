/*
 * Serves the window's contents from a web server inside the monitor process. The constructor
 * starts the server from the settings, and publish() then runs once at the start and again after
 * each query, turning the model and the window's texts into a snapshot for the server. The query
 * results are kept in members between calls, so a snapshot carries the last reading and the
 * failures so far.
 */
#include "app/web_view.h"

#include "config_store/model.h"
#include "controls/sensor.h"
#include "history/settings.h"
#include "main_window/frm_siteplan.h"
#include "web/site_text.h"

namespace {

// What the window shows, read through its own accessors.
class WindowShown : public web::ShownView
{
public:
    explicit WindowShown(const FrmSiteplan &window)
        : m_window(window)
    { }
    QString firmwareText() const override { return m_window.firmwareText(); }
    QString zoneText(int row) const override { return m_window.zoneDisplayValue(row); }
    std::pair<QString, QString> unitTexts(int row) const override
    {
        // A row without a marker gives two empty texts.
        const Sensor *marker = m_window.sensorMarker(row);
        return marker ? std::pair { marker->Value1(), marker->Value2() }
                      : std::pair<QString, QString> {};
    }

private:
    const FrmSiteplan &m_window;
};

} // namespace

web::WebSettings webSettingsOf(const QString &programFolder, std::optional<quint16> portOverride)
{
    web::WebSettings settings
        = web::readWebSettings(history::readSettingsText(programFolder), portOverride);
    // The page text is read only when the web view is on. A problem with it is kept apart from the
    // settings' own problem, because the server starts in spite of it.
    if (settings.enabled) {
        const web::SiteText text = web::readSiteText(programFolder);
        settings.pageText = text.json;
        settings.pageTextProblem = text.problem;
    }
    return settings;
}

WebView::WebView(FrmSiteplan &window, const Model &model, const web::WebSettings &settings,
    web::ServerLimits limits, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_model(model)
    , m_pageText(settings.pageText)
{
    if (!settings.enabled) {
        m_window.setWebStatus(settings.problem);
        return;
    }
    // A loopback address is served without a token; on any other address the settings' token is
    // required.
    auto server = std::make_unique<web::Server>(settings.address.isLoopback()
            ? web::Access::open()
            : web::Access::withToken(settings.token),
        limits);
    const QString problem = server->start(settings.address, settings.port);
    if (!problem.isEmpty()) {
        m_window.setWebStatus(QStringLiteral("Web view not started: %1 port %2: %3")
                                  .arg(settings.address.toString())
                                  .arg(settings.port)
                                  .arg(problem));
        return;
    }
    m_window.setWebStatus(settings.pageTextProblem);
    // The server is stored only once it has started, which keeps server() null after a failure,
    // and before publish() can run, which uses it unchecked.
    m_server = std::move(server);
    connect(&m_window, &FrmSiteplan::queryEnded, this,
        [this](bool reached, double seconds) { publish(reached, seconds); });
    // Gives the server a first snapshot before any query has ended; without a duration, the query
    // figures stay untouched.
    publish(false, std::nullopt);
}

WebView::~WebView() = default;

void WebView::publish(bool reached, std::optional<double> seconds)
{
    // A failed query leaves the time of the last reading alone: success at 10:00 and failure at
    // 10:01 give a last reading of 10:00, not reached, and one more failure.
    if (seconds) {
        m_reached = reached;
        m_lastSeconds = seconds;
        if (reached)
            m_lastReading = QDateTime::currentDateTime();
        else
            ++m_failed;
    }
    web::Snapshot snapshot
        = web::takeSnapshot(m_model, m_window.zoneLimits(), WindowShown(m_window));
    snapshot.lastReading = m_lastReading;
    snapshot.loggerAnswered = m_reached;
    snapshot.failedQueries = m_failed;
    snapshot.lastQuerySeconds = m_lastSeconds;
    m_server->setSnapshot(web::publish(std::move(snapshot), m_pageText));
}
