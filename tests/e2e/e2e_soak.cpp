// Soak run of the whole chain: the card-server simulator hands the program's main window 100 000
// texts (by default) as fast as the window takes them, with the SQLite store, the log in "log all
// data" mode and D-Bus publishing on, and a D-Bus client following. Memory must stay flat and no
// message may be lost: every output is checked against the recording as in the end-to-end tests.
//
// Memory is read from /proc/self/status after each slice of texts: VmRSS (resident now) and
// VmHWM (the peak so far). The first slice warms up (aircraft list filled, caches and buffers at
// their working size); from its end to the last slice the resident size may grow by at most
// kAllowedGrowthKb, which is far less than one kilobyte per message.
//
// Run it inside a session bus, with a Release build (scripts/soak.sh does both):
//   dbus-run-session -- build-soak/tests/e2e/e2e_soak [texts] [texts in flight]
// Exit status 0 when nothing was lost and memory stayed flat.

#include "tests/e2e/station.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSlice = 5000;
constexpr long kAllowedGrowthKb = 16 * 1024;

struct Memory {
    long rssKb = 0;
    long peakKb = 0;
};

Memory readMemory() {
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return memory;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto value = [&line] { return line.mid(6).trimmed().split(' ').value(0).toLong(); };
        if (line.startsWith("VmRSS:")) {
            memory.rssKb = value();
        } else if (line.startsWith("VmHWM:")) {
            memory.peakKb = value();
        }
    }
    return memory;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int texts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int inFlight = argc > 2 ? std::atoi(argv[2]) : 20;
    if (texts <= kSlice || inFlight <= 0) {
        std::fprintf(stderr, "usage: e2e_soak [texts, more than %d] [texts in flight]\n", kSlice);
        return 2;
    }

    e2e::StationConfig config;
    config.recording.aircraft = 400;
    config.separateThreads = true;
    e2e::Station station(config);
    station.check().reserve(texts);
    QString why;
    if (!station.start(&why) || !station.connectCard(&why)) {
        std::fprintf(stderr, "e2e_soak: %s\n", qPrintable(why));
        return 2;
    }
    std::printf("soak: %d texts, at most %d in flight, store %s\n", texts, inFlight,
                qPrintable(station.storeFile()));
    std::printf("%10s %10s %12s %12s\n", "texts", "texts/s", "VmRSS kB", "VmHWM kB");

    QElapsedTimer total;
    total.start();
    Memory warm;
    std::vector<Memory> samples;
    for (int first = 0; first < texts; first += kSlice) {
        const int count = std::min(kSlice, texts - first);
        QElapsedTimer slice;
        slice.start();
        if (!station.feed(first, count, inFlight, 600000, &why)) {
            std::fprintf(stderr, "e2e_soak: %s\n", qPrintable(why));
            return 1;
        }
        const Memory now = readMemory();
        samples.push_back(now);
        if (first == 0) {
            warm = now;
        }
        std::printf("%10d %10.0f %12ld %12ld\n", first + count, count * 1000.0 / double(slice.elapsed()),
                    now.rssKb, now.peakKb);
        std::fflush(stdout);
    }
    const double seconds = double(total.elapsed()) / 1000.0;
    if (!station.waitForLive(120000)) {
        station.check().problem(QStringLiteral("the live client did not receive every item"));
    }
    const e2e::StoreReport store = station.checkOutputs();
    const Memory end = samples.back();

    std::printf("\nchain rate: %.0f texts/s over %.1f s (%d texts)\n", texts / seconds, seconds, texts);
    std::printf("memory after the first %d texts: VmRSS %ld kB, VmHWM %ld kB\n", kSlice, warm.rssKb,
                warm.peakKb);
    std::printf("memory at the end:              VmRSS %ld kB, VmHWM %ld kB\n", end.rssKb, end.peakKb);
    std::printf("growth %ld kB, of which the run's own book of delivered texts takes %zu kB\n",
                end.rssKb - warm.rssKb, station.check().bookBytes() / 1024);
    std::printf("outputs: %d texts delivered, %d accepted; %d LiveItem, %d LiveData; %d rows stored; panel 3 "
                "\"%s\"\n",
                station.check().deliveredCount(), station.check().acceptedCount(),
                station.check().liveItemCount(), station.check().liveDataCount(), store.rows,
                qPrintable(station.panel(3)));

    bool pass = true;
    if (station.check().problemCount() != 0) {
        std::printf("LOST OR WRONG: %s\n", qPrintable(station.check().summary()));
        pass = false;
    }
    if (end.rssKb - warm.rssKb > kAllowedGrowthKb) {
        std::printf("MEMORY GREW by %ld kB (allowed %ld kB)\n", end.rssKb - warm.rssKb, kAllowedGrowthKb);
        pass = false;
    }
    std::printf("%s\n", pass ? "PASS: nothing lost, memory flat" : "FAIL");
    return pass ? 0 : 1;
}
