// One complete count query through the logger link, against a minimal blocking client doing
// the same exchanges with the same simulator, in one run; and the CPU one timed-out wait
// costs. The simulator runs on its own thread so the blocking client can use it too.
#include "quiet_logger.h"
#include "logger_link/logger_link.h"
#include "logger_sim.h"
#include "sim_thread.h"
#include "qt_benchmark_main.h"

#include <QGuiApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Gives the CPU time used so far on the given clock, not elapsed time, so only the difference
// between two readings of the same clock means anything: 2 s and 500,000,000 ns become 2.5.
double cpuSeconds(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The same exchanges with blocking POSIX calls: connect, firmware, both count areas, close.
bool rawQuery(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Without this, small frames could be held back to be merged, adding a delay to the baseline.
    // The result is ignored because a failure affects only timing.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;

    // Sends one 11-byte request and collects the reply until `wanted` bytes are in, since TCP may
    // deliver it in pieces. A closed connection or a receive error ends the exchange as failed.
    auto exchange = [fd](const unsigned char *frame, std::size_t wanted) {
        if (::send(fd, frame, 11, 0) != 11)
            return false;
        unsigned char buffer[1024];
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
            if (n <= 0)
                return false;
            got += std::size_t(n);
        }
        if (buffer[0] != 0xFF)
            return false;
        if (wanted < 10)
            return true; // the firmware reply's check byte is not looked at
        // The check byte is 0x8D XORed with each byte after the first, up to but not including the
        // last. The requests follow the same rule: for the firmware frame, 0x8D ^ 0xFF ^ 0x46 =
        // 0x34.
        unsigned char x = 0x8D;
        for (std::size_t i = 1; i + 1 < got; ++i)
            x ^= buffer[i];
        // A read may bring more than was asked for, so surplus bytes fail here too.
        return got == wanted && x == buffer[got - 1];
    };
    static const unsigned char firmware[11] = { 0xFF, 0xFF, 0x46, 0, 0, 0, 0, 0, 0, 0, 0x34 };
    // 64 records of 14 bytes: E = 0x6380 and 0x6780.
    static const unsigned char bus1[11] = { 0xFF, 0xFF, 0x03, 0, 0, 0x80, 0x63, 0, 0x60, 0, 0xF2 };
    // Both 0x63 and 0x60 rise by 4 from the bus 1 frame; the two changes cancel in the XOR, so the
    // check byte stays 0xF2.
    static const unsigned char bus2[11] = { 0xFF, 0xFF, 0x03, 0, 0, 0x80, 0x67, 0, 0x64, 0, 0xF2 };
    // Each reply of 900 bytes is 64 * 14 = 896 bytes of records plus 4 more. The first failure
    // skips the remaining exchanges, but the socket is still closed.
    ok = ok && exchange(firmware, 7) && exchange(bus1, 900) && exchange(bus2, 900);
    ::close(fd);
    return ok;
}

// Runs both clients back to back in each iteration so that they meet the same load. Only the
// link's time is the benchmark's own time; the raw client's appears in the counters.
void BM_CountQueryVersusRawClient(benchmark::State &state)
{
    loggersim::Config config;
    config.ratePerMinute = 0; // the same replies for both clients
    loggersim::SimThread sim(config);
    Model model;
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(sim.port());
    model.MaxAddressHW1 = 64;
    model.MaxAddressHW2 = 64;
    QuietView view;
    QuietMessages messages;
    LoggerLink link(model, view, messages);

    double linkTotal = 0;
    double rawTotal = 0;
    for (auto _ : state) {
        view.firmware.clear(); // ask the firmware every time, as a first query does
        // An impossible count in the last unit of the second bus: if it is still negative
        // afterwards, the query did not fill the table to its end, and counts left from the
        // previous iteration cannot hide that.
        model.CountsHW2[64].TX = -1;
        const auto t0 = std::chrono::steady_clock::now();
        const bool linkOk = link.GetCounts(true, true);
        const auto t1 = std::chrono::steady_clock::now();
        const bool rawOk = rawQuery(sim.port());
        const auto t2 = std::chrono::steady_clock::now();
        if (!linkOk || !rawOk || view.firmware != QLatin1String("1.08")
            || model.CountsHW2[64].TX < 0) {
            state.SkipWithError("a query failed");
            break;
        }
        linkTotal += seconds(t1 - t0);
        rawTotal += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    const double n = double(state.iterations());
    state.counters["link_us"] = n > 0 ? 1e6 * linkTotal / n : 0;
    state.counters["raw_us"] = n > 0 ? 1e6 * rawTotal / n : 0;
    state.counters["ratio"] = rawTotal > 0 ? linkTotal / rawTotal : 0;
}
BENCHMARK(BM_CountQueryVersusRawClient)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One reply wait with the real 5 s limit against a logger that never answers.
void BM_TimedOutWaitCpu(benchmark::State &state)
{
    loggersim::Config config;
    config.faults.silent = true;
    loggersim::SimThread sim(config);
    Model model;
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(sim.port());
    QuietMessages messages;
    LoggerConnection connection(model, messages);
    for (auto _ : state) {
        // Connecting and sending come before the clocks are read, so the figures cover the wait
        // alone. The connection is closed after each wait, hence a new one per iteration.
        if (!connection.ConnectLogger()
            || !connection.SendFrame(frames::countAreaRequest(frames::kBus1Start, 64, 14))) {
            state.SkipWithError("no connection");
            break;
        }
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // The process clock also includes the simulator's thread, while the thread clock covers
        // just the thread that waits.
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        const bool answered = connection.WaitForReply(900);
        const double wall = seconds(std::chrono::steady_clock::now() - t0);
        const double threadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        connection.close();
        if (answered) {
            state.SkipWithError("the silent logger answered");
            break;
        }
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["gui_thread_cpu_s"] = threadCpu;
        state.counters["process_cpu_s"] = processCpu;
        // For example, 0.01 s of CPU over a 5 s wait gives 0.2 percent.
        state.counters["cpu_percent_of_core"] = 100.0 * processCpu / wall;
    }
}
// One iteration is enough, as each lasts the whole time limit.
BENCHMARK(BM_TimedOutWaitCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
