// The web server on a thread of its own, as the station runs it: the live stream keeps the
// station's order while requests keep the server's thread busy; while that thread is stalled the
// station's hand-over stays bounded, drops what is beyond the bound (counted) and never waits,
// and the stream goes on in order afterwards; stopping with clients connected (one of them not
// reading) closes them all and frees the port; status is read on the server's thread while the
// station changes it.

#include "tests/web/web_test_support.h"
#include "web/web_server_thread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace webtest;

namespace {

QByteArray message(qint64 id) {
    return "{\"id\":" + QByteArray::number(id) + ",\"label\":\"H1\",\"text\":\"POSITION\"}";
}

QByteArray hit(qint64 id, qint64 messageId) {
    return "{\"id\":" + QByteArray::number(id) + ",\"message_id\":" + QByteArray::number(messageId) +
           ",\"message\":" + message(messageId) + '}';
}

// One blocking HTTP/1.1 request on a fresh connection, from any thread (no event loop needed);
// the answer's body, empty when none came.
QByteArray blockingGet(quint16 port, const QByteArray& path, QByteArray* head = nullptr) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kWaitMs)) {
        return {};
    }
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(kWaitMs)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype split = answer.indexOf("\r\n\r\n");
    if (split < 0) {
        return {};
    }
    if (head != nullptr) {
        *head = answer.left(split);
    }
    return answer.mid(split + 4);
}

// The frames one client received: (type, id).
struct Received {
    explicit Received(QWebSocket& socket) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& text) {
            const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
            frames.append({object.value(QStringLiteral("type")).toString(),
                           qint64(object.value(QStringLiteral("id")).toDouble())});
        });
    }
    QList<QPair<QString, qint64>> frames;
};

// A station whose state changes on the test's thread while the server reads it: a snapshot under
// a lock, as the station keeps it.
class ChangingStation final : public web::StationView {
public:
    web::StationStatus status() const override {
        const std::lock_guard lock(m_mutex);
        return m_status;
    }
    void set(qint64 today, bool card, bool storeFailing) {
        const std::lock_guard lock(m_mutex);
        m_status.messagesToday = today;
        m_status.cardConnected = card;
        m_status.outputs.assign(
            1,
            web::OutputStatus{QStringLiteral("store"), storeFailing,
                              storeFailing ? QStringLiteral("/var/lib/zarvexd/Zarvex.db") : QString(),
                              storeFailing ? QStringLiteral("disk full") : QString(), quint64(today), 0, 0});
    }

private:
    mutable std::mutex m_mutex;
    web::StationStatus m_status;
};

} // namespace

class WebServerThreadTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void liveOrderUnderLoad();
    void stalledServerThreadKeepsTheHandOverBounded();
    void stopWithClientsConnected();
    void statusWhileTheStationChanges();

private:
    QUrl liveUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port())); }
    int liveClients() {
        int count = 0;
        m_server->runOnServerThread([&] { count = m_server->server()->live().clientCount(); });
        return count;
    }

    std::unique_ptr<web::WebServerThread> m_server;
};

void WebServerThreadTest::init() {
    m_server = std::make_unique<web::WebServerThread>();
    QString error;
    QVERIFY2(m_server->start(loopbackSettings(), nullptr, nullptr, &error), qPrintable(error));
    QVERIFY(m_server->isRunning());
    QVERIFY(m_server->url().startsWith(QStringLiteral("http://127.0.0.1:")));
}

void WebServerThreadTest::cleanup() {
    m_server.reset();
}

void WebServerThreadTest::liveOrderUnderLoad() {
    constexpr int kClients = 4;
    constexpr int kMessages = 3000;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<std::unique_ptr<Received>> received;
    for (int i = 0; i < kClients; ++i) {
        sockets.push_back(std::make_unique<QWebSocket>());
        received.push_back(std::make_unique<Received>(*sockets.back()));
        QVERIFY(openSocket(*sockets.back(), liveUrl()));
    }
    QTRY_COMPARE(liveClients(), kClients);
    // Requests keep the server's thread busy all along, from a thread of their own.
    std::atomic<bool> loading{true};
    std::atomic<int> answered{0};
    std::thread load([&] {
        while (loading) {
            if (!blockingGet(m_server->port(), "/metrics").isEmpty()) {
                ++answered;
            }
        }
    });
    // The station's pace: bursts, with its own event loop turning in between; a hit follows its
    // message, as the archive tells them.
    QList<QPair<QString, qint64>> expected;
    for (int id = 1; id <= kMessages; ++id) {
        QVERIFY(m_server->publishMessage(message(id)));
        expected.append({QStringLiteral("message"), id});
        if (id % 10 == 0) {
            QVERIFY(m_server->publishHit(hit(100000 + id, id)));
            expected.append({QStringLiteral("alert"), 100000 + id});
        }
        if (id % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    for (const auto& client : received) {
        QTRY_COMPARE_WITH_TIMEOUT(client->frames.size(), expected.size(), kWaitMs);
        QCOMPARE(client->frames, expected);
    }
    loading = false;
    load.join();
    QVERIFY(answered > 0);
}

void WebServerThreadTest::stalledServerThreadKeepsTheHandOverBounded() {
    QWebSocket socket;
    Received client(socket);
    QVERIFY(openSocket(socket, liveUrl()));
    QTRY_COMPARE(liveClients(), 1);
    // The server's thread held up (as by a long query) while the station goes on publishing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    std::thread stall([&] {
        m_server->runOnServerThread([&] {
            holding.set_value();
            released.wait();
        });
    });
    holding.get_future().wait();
    const qint64 bound = qint64(web::WebServerThread::kMaxQueuedFrames);
    constexpr qint64 kBeyond = 25;
    qint64 taken = 0;
    for (qint64 id = 1; id <= bound + kBeyond; ++id) {
        taken += m_server->publishMessage(message(id)) ? 1 : 0;
    }
    QCOMPARE(taken, bound);
    release.set_value();
    stall.join();
    QTRY_COMPARE_WITH_TIMEOUT(client.frames.size(), bound, kWaitMs);
    QCOMPARE(client.frames.first().second, 1);
    QCOMPARE(client.frames.last().second, bound);
    for (qsizetype i = 1; i < client.frames.size(); ++i) {
        QCOMPARE(client.frames[i].second, client.frames[i - 1].second + 1);
    }
    // Counted for /metrics, and the stream goes on.
    QVERIFY(blockingGet(m_server->port(), "/metrics")
                .contains("zarvex_live_backlog_dropped_frames_total " + QByteArray::number(kBeyond) + '\n'));
    QVERIFY(m_server->publishMessage(message(bound + kBeyond + 1)));
    QTRY_COMPARE(client.frames.size(), bound + 1);
    QCOMPARE(client.frames.last().second, bound + kBeyond + 1);
}

void WebServerThreadTest::stopWithClientsConnected() {
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<QWebSocket>());
        QVERIFY(openSocket(*sockets.back(), liveUrl()));
    }
    // One more that completed its handshake and never reads, with frames waiting for it.
    QTcpSocket stalled;
    stalled.setReadBufferSize(1024);
    stalled.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(stalled.waitForConnected(kWaitMs));
    stalled.write("GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE(liveClients(), 4);
    const QByteArray big = message(1).replace("POSITION", QByteArray(32 * 1024, 'A'));
    for (int i = 0; i < 20; ++i) {
        m_server->publishMessage(big);
    }
    const quint16 port = m_server->port();
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    QCOMPARE(m_server->url(), QString());
    QVERIFY(!m_server->publishMessage(message(2)));
    for (const auto& socket : sockets) {
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }
    // The port is free again: a new server may take it.
    web::WebSettings settings = loopbackSettings();
    settings.port = port;
    QString error;
    QVERIFY2(m_server->start(settings, nullptr, nullptr, &error), qPrintable(error));
    QCOMPARE(m_server->port(), port);
    QCOMPARE(blockingGet(port, "/healthz"), QByteArray(R"({"status":"ok"})"));
}

void WebServerThreadTest::statusWhileTheStationChanges() {
    // Each step of the station: its count, the card connected on odd steps, the store failing on
    // every third.
    ChangingStation station;
    const auto step = [&station](qint64 today) { station.set(today, today % 2 == 1, today % 3 == 0); };
    step(0);
    m_server->stop();
    QString error;
    QVERIFY2(m_server->start(loopbackSettings(), nullptr, &station, &error), qPrintable(error));
    constexpr int kAnswers = 200;
    std::atomic<bool> changing{true};
    QStringList faults;
    std::atomic<int> answers{0};
    std::thread reader([&] {
        qint64 last = -1;
        while (changing) {
            const QJsonObject status =
                QJsonDocument::fromJson(blockingGet(m_server->port(), "/api/status")).object();
            if (status.isEmpty()) {
                faults << QStringLiteral("no answer");
                changing = false;
                return;
            }
            ++answers;
            const qint64 today = qint64(status.value(QStringLiteral("messages_today")).toDouble());
            // One snapshot: the values of one step of the station, never a mix of two.
            const bool failing = !status.value(QStringLiteral("outputs_failing")).toArray().isEmpty();
            if (today < last || status.value(QStringLiteral("card_connected")).toBool() != (today % 2 == 1) ||
                failing != (today % 3 == 0)) {
                faults << QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact));
            }
            last = today;
        }
    });
    QElapsedTimer waited;
    waited.start();
    qint64 today = 0;
    while (changing && answers < kAnswers && waited.elapsed() < kWaitMs * 3) {
        step(++today);
        std::this_thread::yield();
    }
    changing = false;
    reader.join();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(answers.load() >= kAnswers, true);
    const QJsonObject last = QJsonDocument::fromJson(blockingGet(m_server->port(), "/api/status")).object();
    QCOMPARE(qint64(last.value(QStringLiteral("messages_today")).toDouble()), today);
}

QTEST_MAIN(WebServerThreadTest)
#include "tst_web_server_thread.moc"
