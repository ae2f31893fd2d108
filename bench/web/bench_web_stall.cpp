// Stalls of the station's thread while browsers use the web server: a card thread writes a
// stamped "card text" every 5 ms into a socket the station's thread reads (as it reads the card
// server), and the time from each stamp to its reading on the station's thread is the card-text
// latency everything downstream (log, D-Bus, feed) inherits. Each text is also handed to the live
// stream. Measured twice in the same run, the server password-protected over an archive seeded
// with `messages` messages of 30 days:
//
//   server on the station's thread (as it was)   versus   server on a thread of its own
//
// each with a quiet phase (no client: the baseline) and a load phase: a client logging in again
// and again (argon2id checks of ~0.1 s, as many as the rate limit lets through, then 429s) and
// two clients running heavy queries (full-text and tail searches of 500 rows, 30 days of
// statistics by the hour, every position, the aircraft list) back to back.
//
// Five live clients follow the stream all along. At the end, the server on its own thread is
// stopped while the browsers' requests are in flight: the time stop() takes is printed (the
// station's SIGTERM allows 5 s for everything).
//
//   bench_web_stall [messages=200000] [load seconds=10]

#include "archive/archive.h"
#include "bench/bench_stats.h"
#include "web/password.h"
#include "web/web_server.h"
#include "web/web_server_thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPassword[] = "bench password";
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void seed(archive::Archive& db, int count, std::int64_t endMs) {
    static const char* const kWords[] = {"POSITION", "WEATHER", "FUEL",   "DELAY",  "GATE",    "METAR",
                                         "TAF",      "ETA",     "REPORT", "CLIMB",  "DESCENT", "TURB",
                                         "ICING",    "WIND",    "ALTN",   "MAYDAY", "PAN",     "CREW"};
    static const char* const kLabels[] = {"H1", "5Z", "_d", "Q0", "SA", "15", "16", "44", "80", "B9"};
    const std::int64_t spanMs = 30 * kDayMs;
    for (int i = 0; i < count; ++i) {
        archive::Message message;
        message.timeMs = endMs - spanMs + spanMs * i / count;
        message.stationId = "ZRV-1";
        message.frequencyHz = 131550000;
        message.level = -10.0 - i % 30;
        message.mode = "2";
        message.label = kLabels[i % 10];
        message.tail = "N" + std::to_string(100 + i % 900) + "AB";
        message.flight = "UA" + std::to_string(1000 + i % 4000);
        message.address = std::to_string(0xA00000 + i % 900);
        message.msgno = "M" + std::to_string(i % 100);
        std::string text;
        for (int w = 0; w < 12; ++w) {
            text += kWords[(i * 7 + w * 13) % 18];
            text += ' ';
        }
        message.text = std::move(text);
        if (i % 5 == 0) {
            message.positions.push_back({40.0 + (i % 100) * 0.1, -70.0 - (i % 50) * 0.1, 35000});
        }
        db.append(std::move(message));
    }
    db.drain();
}

// One request on a fresh connection, blocking; the status, or 0.
int request(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& token,
            const QByteArray& body = {}, QByteArray* answerBody = nullptr) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000)) {
        return 0;
    }
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty()) {
        out += "Authorization: Bearer " + token + "\r\n";
    }
    if (!body.isEmpty()) {
        out +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    socket.write(out + "\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(30000)) {
        answer += socket.readAll();
    }
    if (!answer.startsWith("HTTP/1.1 ")) {
        return 0;
    }
    if (answerBody != nullptr) {
        *answerBody = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    }
    return answer.mid(9, 3).toInt();
}

struct Latencies {
    std::vector<double> ms;
    double percentile(double p) { return bench::percentile(ms, p); }
    void print(const char* name) {
        std::printf("  %-34s %6zu texts  p50 %7.2f ms  p99 %7.2f ms  longest stall %8.2f ms\n", name,
                    ms.size(), percentile(0.5), percentile(0.99), percentile(1.0));
    }
};

// The station's thread: reads the card's stamped texts as they come and hands each to the live
// stream.
class Station {
public:
    explicit Station(std::function<void(const QByteArray&)> publish) : m_publish(std::move(publish)) {
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds);
        m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
        m_card = std::thread([this] { card(); });
    }
    ~Station() {
        m_running = false;
        m_card.join();
        m_notifier.reset();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    Latencies take() { return std::exchange(m_latencies, {}); }

private:
    // The card server's pace: a text every 5 ms (200 a second).
    void card() {
        std::int64_t next = nowNs();
        while (m_running) {
            next += 5'000'000;
            std::this_thread::sleep_for(std::chrono::nanoseconds(next - nowNs()));
            const std::int64_t stamp = nowNs();
            if (::write(m_fds[1], &stamp, sizeof stamp) != sizeof stamp) {
                return;
            }
        }
    }
    void read() {
        std::int64_t stamp = 0;
        while (::recv(m_fds[0], &stamp, sizeof stamp, MSG_DONTWAIT) == sizeof stamp) {
            m_latencies.ms.push_back(double(nowNs() - stamp) / 1e6);
            ++m_id;
            m_publish("{\"id\":" + QByteArray::number(m_id) +
                      ",\"label\":\"H1\",\"tail\":\"N842UA\",\"text\":\"POSITION "
                      "REPORT\"}");
        }
    }

    std::function<void(const QByteArray&)> m_publish;
    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_card;
    std::atomic<bool> m_running{true};
    Latencies m_latencies;
    qint64 m_id = 0;
};

// The station's thread waits in its event loop, as the station does (a loop that spun instead
// would take a core from the server's thread).
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(5);
    loop.exec();
}

void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&timer, ms] { return timer.elapsed() >= ms; });
}

struct LoadCounts {
    std::atomic<int> logins{0};
    std::atomic<int> refused{0};
    std::atomic<int> queries{0};
};

// The browsers: one logging in again and again, two running heavy queries.
void load(quint16 port, std::int64_t endMs, const std::atomic<bool>& running, LoadCounts& counts) {
    QByteArray token;
    const QByteArray login = QByteArray(R"({"password":")") + kPassword + "\"}";
    QByteArray body;
    if (request(port, "POST", "/api/login", {}, login, &body) == 200) {
        token = QJsonDocument::fromJson(body).object().value(QStringLiteral("token")).toString().toLatin1();
        ++counts.logins;
    }
    const QByteArray from = QByteArray::number(endMs - 30 * kDayMs);
    const QByteArray to = QByteArray::number(endMs);
    const std::vector<QByteArray> queries = {
        "/api/messages?q=weather&limit=500",
        "/api/messages?q=pos&limit=500",
        "/api/messages?q=fuel%20delay&label=H1&limit=500",
        "/api/messages?tail=N123AB&limit=500",
        "/api/stats?from=" + from + "&to=" + to + "&bucket=hour&by=label",
        "/api/positions?from=" + from + "&to=" + to + "&limit=10000",
        "/api/aircraft?limit=500",
    };
    std::vector<std::thread> clients;
    clients.emplace_back([&] {
        while (running) {
            const int status = request(port, "POST", "/api/login", {}, login);
            ++(status == 200 ? counts.logins : counts.refused);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int c = 0; c < 2; ++c) {
        clients.emplace_back([&, c] {
            for (std::size_t i = std::size_t(c) * 3; running; ++i) {
                if (request(port, "GET", queries[i % queries.size()], token) == 200) {
                    ++counts.queries;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
}

// A session token, the station's thread turning meanwhile (it may be the server's).
QByteArray loginToken(quint16 port) {
    QByteArray body;
    std::atomic<bool> done{false};
    std::thread client([&] {
        request(port, "POST", "/api/login", {}, QByteArray(R"({"password":")") + kPassword + "\"}", &body);
        done = true;
    });
    runUntil([&done] { return bool(done); });
    client.join();
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("token")).toString().toLatin1();
}

// Five clients of the live stream, on the station's thread as the bench's own clients.
std::vector<std::unique_ptr<QWebSocket>> openLive(quint16 port, int* frames) {
    const QByteArray token = loginToken(port);
    std::vector<std::unique_ptr<QWebSocket>> live;
    for (int i = 0; i < 5; ++i) {
        live.push_back(std::make_unique<QWebSocket>());
        QObject::connect(live.back().get(), &QWebSocket::textMessageReceived, [frames] { ++*frames; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + token);
        live.back()->open(request);
    }
    return live;
}

void measure(const char* title, quint16 port, std::int64_t endMs, Station& station, int loadSeconds) {
    std::printf("%s\n", title);
    int frames = 0;
    const std::vector<std::unique_ptr<QWebSocket>> live = openLive(port, &frames);
    runFor(1000);
    station.take();
    runFor(3000);
    station.take().print("quiet (baseline)");
    std::atomic<bool> running{true};
    LoadCounts counts;
    std::thread browsers([&] { load(port, endMs, running, counts); });
    runFor(loadSeconds * 1000);
    running = false;
    // The station's thread turns on while the last requests finish (one may be its own).
    Latencies during = station.take();
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        browsers.join();
        joined = true;
    });
    runUntil([&joined] { return bool(joined); });
    joiner.join();
    during.print("logins and heavy queries");
    std::printf(
        "  (%d logins checked, %d refused by the rate limit, %d queries answered in %d s; %d live frames "
        "received)\n",
        counts.logins.load(), counts.refused.load(), counts.queries.load(), loadSeconds, frames);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int messages = args.size() > 1 ? args[1].toInt() : 200000;
    const int loadSeconds = args.size() > 2 ? args[2].toInt() : 10;

    QTemporaryDir dir;
    archive::ArchiveOptions options;
    options.fileName = dir.filePath(QStringLiteral("ZarvexArchive.db")).toStdString();
    options.retention.archiveDays = 0;
    options.maintenanceInterval = std::chrono::milliseconds(0);
    archive::Archive db(options);
    const std::int64_t endMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer seeding;
    seeding.start();
    seed(db, messages, endMs);
    std::printf("archive seeded with %d messages over 30 days in %.1f s\n", messages,
                double(seeding.elapsed()) / 1000);

    web::WebSettings settings;
    settings.address = QHostAddress(QHostAddress::LocalHost);
    settings.port = 0;
    settings.passwordHash = *web::hashPassword(QString::fromLatin1(kPassword));

    std::printf(
        "card text to the station's thread, a text every 5 ms, each also handed to the live stream\n");
    {
        web::WebServer server;
        server.setArchive(&db);
        QString error;
        if (!server.start(settings, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        Station station([&server](const QByteArray& json) { server.publishMessage(json); });
        measure("server on the station's thread (before):", server.port(), endMs, station, loadSeconds);
    }
    {
        web::WebServerThread server;
        QString error;
        if (!server.start(settings, &db, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        Station station([&server](const QByteArray& json) { server.publishMessage(json); });
        measure("server on a thread of its own (after):", server.port(), endMs, station, loadSeconds);

        // A fresh server (and with it a fresh login rate limit) for the stop.
        server.stop();
        if (!server.start(settings, &db, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        int frames = 0;
        const std::vector<std::unique_ptr<QWebSocket>> live = openLive(server.port(), &frames);
        QElapsedTimer connecting;
        connecting.start();
        runUntil([&] {
            return connecting.elapsed() > 10000 ||
                   std::all_of(live.begin(), live.end(), [](const auto& socket) {
                       return socket->state() == QAbstractSocket::ConnectedState;
                   });
        });
        std::atomic<bool> running{true};
        LoadCounts counts;
        std::thread browsers([&] { load(server.port(), endMs, running, counts); });
        runFor(1000);
        QElapsedTimer stopping;
        stopping.start();
        server.stop();
        const double stopMs = double(stopping.nsecsElapsed()) / 1e6;
        running = false;
        browsers.join();
        std::printf("stop() with requests in flight and 5 live clients (%d frames received): %.1f ms\n",
                    frames, stopMs);
    }
    return 0;
}
