// The web view under load. /api/v1/status at full size (128 units, 25 zones) from 8
// concurrent keep-alive clients, against a bare Qt HttpServer answering a fixed JSON of
// the same size, in one run. And a count query with its repaint while 100 requests a
// second arrive, against the same query without them.
#include "app/web_link.h"
#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "limits/limits_file.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"
#include "platform/messages.h"
#include "qt_benchmark_main.h"
#include "web/server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtPlugin>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The web view's code linked in, as the program would load it from its module.
Q_IMPORT_PLUGIN(WebViewPlugin)

namespace {

// Drops every text and answers each question with false, so nothing in a run waits for a user to
// close a dialog.
class QuietWindowMessages : public Messages
{
public:
    void info(const QString &) override { }
    void error(const QString &) override { }
    bool ask(const QString &) override { return false; }
};

// Lets FullSite use a ConfigStore just to write files, at a point where its window does not exist
// yet.
class NoStore : public StoreView
{
public:
    void setLocationMenuEntry(int, const QString &, bool) override { }
    void removeSensorMarker(int) override { }
    void clearFirmware() override { }
    void setSaveConfigurationEnabled(bool) override { }
};

// Fills the snapshot by hand, so the status benchmark needs neither a logger nor a window. Units 1
// to 64 get 1 with 0 to 63, and units 65 to 128 get 2 with 0 to 63 again: u = 65 gives 2 and 0.
web::Snapshot fullSnapshot()
{
    web::Snapshot s;
    s.location = QStringLiteral("Exhibition Hall");
    s.lastReading = QDateTime::currentDateTime();
    s.loggerAnswered = true;
    s.firmware = QStringLiteral("1.08");
    for (int z = 1; z <= 25; ++z) {
        web::ZoneView zone;
        zone.id = z;
        zone.name = QStringLiteral("Zone number %1").arg(z);
        zone.total = 1000 + z;
        zone.state = limits::ZoneState::Open;
        // The totals, 1001 to 1025, stay below the first level of 2000, in keeping with the Open
        // state. The third level is left unset.
        zone.levels = { 2000, 2500, std::nullopt };
        s.zones.append(zone);
    }
    for (int u = 1; u <= 128; ++u)
        s.units.append({ u, QStringLiteral("Unit number %1").arg(u), u > 64 ? 2 : 1, (u - 1) % 64,
            QString::number(100 + u), QString::number(200 + u), false });
    return s;
}

// Gives a blocking socket that the caller must close, or -1 when the connection fails.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without TCP_NODELAY the kernel may hold back a small request while earlier data is
    // unacknowledged, and that wait would be measured as server time.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET on a keep-alive connection, read to the end of its body.
bool getStatus(int fd)
{
    // HTTP/1.1 keeps the connection open unless told otherwise, so no header asks for it. The
    // length sent is sizeof minus 1, which leaves out the terminating NUL.
    static const char request[] = "GET /api/v1/status HTTP/1.1\r\nHost: bench\r\n\r\n";
    if (::send(fd, request, sizeof request - 1, 0) != qint64(sizeof request - 1))
        return false;
    std::string got;
    char buffer[65536];
    // Stays -1 until the whole header has arrived; after that it is the size of header and body
    // together.
    qint64 wanted = -1;
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the server closed the connection, a negative value an error; either way the
        // reply is incomplete.
        if (n <= 0)
            return false;
        got.append(buffer, std::size_t(n));
        if (wanted < 0) {
            const auto end = got.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            auto at = got.find("Content-Length: ");
            if (at == std::string::npos)
                at = got.find("content-length: ");
            // A match behind the blank line would be text of the body, not a header.
            if (at == std::string::npos || at > end)
                return false;
            // 16 is the length of "Content-Length: ", and stoll stops at the line's end. With the
            // blank line found at 120 and a length of 5000, wanted becomes 120 + 4 + 5000 = 5124.
            wanted = qint64(end + 4) + std::stoll(got.substr(at + 16));
        }
        if (qint64(got.size()) >= wanted)
            return true;
    }
}

// Requests per second from `clients` connections, each asking again once answered, for
// `seconds`, while the calling thread runs the server's event loop.
double rate(quint16 port, int clients, double seconds)
{
    std::atomic<bool> stop { false };
    std::atomic<long> done { 0 };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The threads use this function's locals by reference, so it must not return before all of
        // them are joined. A client that cannot connect or loses its connection stops early but
        // still counts as finished.
        threads.emplace_back([&] {
            const int fd = connectTo(port);
            while (fd >= 0 && !stop && getStatus(fd))
                ++done;
            if (fd >= 0)
                ::close(fd);
            ++finished;
        });
    }
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Taken before the clients are told to stop, so answers that arrive while they wind down do
    // not raise the rate.
    const long answered = done;
    const double elapsed
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    // The clients wait for their last answers, which need the loop.
    while (finished < clients)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining earlier would deadlock: a client blocked in recv waits for a server that runs on
    // this very thread. By now each client has left its request loop.
    for (auto &t : threads)
        t.join();
    return answered / elapsed;
}

void BM_StatusAgainstBareServer(benchmark::State &state)
{
    const auto published = web::publish(fullSnapshot());
    // Port 0 lets the system pick a free port, which rate() then gets from server.port().
    web::Server server(web::Access::open());
    server.start(QHostAddress::LocalHost, 0);
    server.setSnapshot(published);

    QHttpServer bare;
    // The bare server sends the very bytes published for ours, so both replies carry the same
    // body.
    const QByteArray fixed = published->statusJson;
    bare.route(QStringLiteral("/api/v1/status"), QHttpServerRequest::Method::Get,
        [fixed] { return QHttpServerResponse("application/json", fixed); });
    const quint16 barePort = bare.listen(QHostAddress::LocalHost, 0);

    double ours = 0, theirs = 0;
    for (auto _ : state) {
        theirs = rate(barePort, 8, 2.0);
        ours = rate(server.port(), 8, 2.0);
    }
    state.counters["ours_per_s"] = ours;
    state.counters["bare_per_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["json_bytes"] = double(fixed.size());
}
// One iteration is enough, since each pass already measures both servers for two seconds.
BENCHMARK(BM_StatusAgainstBareServer)->Iterations(1)->Unit(benchmark::kSecond);

// A location at full size on a logger simulator: 128 units, 25 zones with levels.
struct FullSite
{
    // Members are destroyed in reverse order: web goes before the window it was given, and both
    // before the model, messages, simulator and folder.
    QTemporaryDir dir;
    loggersim::LoggerSim sim;
    Model model;
    QuietWindowMessages messages;
    std::unique_ptr<FrmSiteplan> window;
    std::unique_ptr<WebLink> web;

    FullSite()
    {
        sim.listen();
        const QString location = dir.filePath(QStringLiteral("Hall"));
        QDir().mkpath(location);
        QFile list(dir.filePath(QStringLiteral("locations.ini")));
        list.open(QIODevice::WriteOnly);
        list.write("[VXQsiteplan locationconfiguration]\r\n\r\nHall\r\n");
        list.close();
        QImage(720, 450, QImage::Format_RGB32).save(location + QStringLiteral("/siteplan.jpg"));
        // The site is built in a separate model and only written to disk; the member model goes to
        // the window without these values.
        Model m;
        ResetUnits(m);
        m.LocationName = QStringLiteral("Exhibition Hall");
        m.IPaddress = QStringLiteral("127.0.0.1");
        m.PortNumber = QString::number(sim.port());
        for (int u = 1; u <= 128; ++u) {
            UnitRecord &unit = m.Units[std::size_t(u)];
            unit.ID = std::int16_t(u);
            unit.Name = QStringLiteral("Unit %1").arg(u);
            unit.Highway = u > 64 ? 2 : 1;
            // Addresses run from 1 to 64 on each highway: unit 64 is highway 1, address 64, and
            // unit 65 is highway 2, address 1.
            unit.Address = std::uint8_t((u - 1) % 64 + 1);
            unit.ChannelA = 1;
            unit.ChannelB = 2;
            // Spreads the units over a grid: unit 17 lands at 700, 800. The largest values, 9100
            // and 5700, fit the 16-bit fields.
            unit.Xpos = std::int16_t(100 + (u % 16) * 600);
            unit.Ypos = std::int16_t(100 + (u / 16) * 700);
            unit.Cor1 = unit.Cor2 = 100;
        }
        m.UnitCount = 128;
        limits::LocationLimits levels;
        for (int z = 1; z <= 25; ++z) {
            ZoneRecord &zone = m.Zones[std::size_t(z)];
            zone.ID = std::int16_t(z);
            zone.Name = QStringLiteral("Zone %1").arg(z);
            zone.CType = QStringLiteral("0");
            // Element 0 holds the number of units that follow in elements 1 to 5.
            zone.PlusUnit[0] = 5;
            for (int j = 1; j <= 5; ++j) {
                // The remainder keeps the unit within 1 to 128: zone 1 takes units 7 to 11, zone
                // 25 takes 127, 128, 1, 2 and 3.
                zone.PlusUnit[std::size_t(j)] = std::int16_t((z * 5 + j) % 128 + 1);
                zone.PlusChannel[std::size_t(j)] = QStringLiteral("A");
            }
            levels.zones.insert(z, { 5000, 6000, std::nullopt });
        }
        m.ZoneCount = 25;
        QuietWindowMessages quiet;
        NoStore view;
        ConfigStore store(m, quiet, view, dir.path());
        store.SaveUnitConfig(location + QLatin1Char('/'));
        store.SaveZoneConfig(location + QLatin1Char('/'));
        limits::writeLimits(location, levels, m);

        window = std::make_unique<FrmSiteplan>(model, dir.path(), nullptr, &messages);
        web::WebSettings settings;
        settings.enabled = true;
        web = std::make_unique<WebLink>(*window, model, settings, dir.path());
        // Comes last, once the files are written and the web link is attached to the window.
        window->Form_Load();
    }
};

// One count query and its repaint, as the refresh button gives it; with `perSecond`
// requests for the status arriving meanwhile from another thread.
void queryWhileRequested(benchmark::State &state, int perSecond)
{
    FullSite site;
    std::atomic<bool> stop { false };
    std::atomic<long> answered { 0 };
    // Already true when no client is started, so the wait after the measurement ends at once.
    std::atomic<bool> finished { perSecond == 0 };
    std::thread client;
    if (perSecond > 0) {
        client = std::thread([&] {
            const int fd = connectTo(site.web->servedPort());
            auto next = std::chrono::steady_clock::now();
            while (fd >= 0 && !stop) {
                // The schedule advances by fixed steps, 10000 µs at 100 requests a second,
                // whatever an answer takes. After a slow answer sleep_until returns at once, and
                // the client catches up.
                next += std::chrono::microseconds(1000000 / perSecond);
                if (!getStatus(fd))
                    break;
                ++answered;
                std::this_thread::sleep_until(next);
            }
            if (fd >= 0)
                ::close(fd);
            finished = true;
        });
    }
    for (auto _ : state) {
        site.window->CmdRefresh_Click();
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // leave it out of the measured time.
        site.window->repaint();
    }
    stop = true;
    // The client's last request needs the loop.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining a thread that was never started would throw, which is the case when perSecond is 0.
    if (client.joinable())
        client.join();
    state.counters["requests_answered"] = double(answered);
}

void BM_QueryAndRepaint(benchmark::State &state)
{
    queryWhileRequested(state, 0);
}
BENCHMARK(BM_QueryAndRepaint)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_QueryAndRepaintWhile100RequestsPerSecond(benchmark::State &state)
{
    queryWhileRequested(state, 100);
}
BENCHMARK(BM_QueryAndRepaintWhile100RequestsPerSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    // The benchmarks create widgets, so they need a QApplication rather than a QCoreApplication.
    return runQtBenchmarks<QApplication>(argc, argv);
}
