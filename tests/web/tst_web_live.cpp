// The live stream: every message and alert hit handed to the server reaches each WebSocket client
// whose filter it passes, as one JSON object with its type; filters are checked and answered; a
// client that does not read is dropped once its backlog passes the limit while the others go on;
// a WebSocket anywhere but /api/live is refused.

#include "tests/web/web_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace webtest;

namespace {

QByteArray message(int id, const char* label, const char* tail, const char* text) {
    return QByteArray("{\"id\":") + QByteArray::number(id) + ",\"timestamp\":1797379260.000,\"station_id\":\"ZRV-1\"," +
           "\"label\":\"" + label + "\",\"tail\":\"" + tail + "\",\"flight\":\"UA123\",\"text\":\"" + text +
           "\",\"icao\":\"A1B2C3\"}";
}

// Every frame a socket receives.
struct Frames {
    explicit Frames(QWebSocket& socket) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { objects.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    }
    QList<QJsonObject> objects;
};

} // namespace

class WebLiveTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messagesAndHitsReachEveryClient();
    void filters_data();
    void filters();
    void badFiltersAreAnswered_data();
    void badFiltersAreAnswered();
    void slowClientIsDroppedOthersGoOn();
    void otherPathsRefused();

private:
    QUrl liveUrl(const QString& path = QStringLiteral("/api/live")) const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server->port()).arg(path));
    }
    std::unique_ptr<web::WebServer> m_server;
};

void WebLiveTest::init() {
    m_server = std::make_unique<web::WebServer>();
    QString error;
    QVERIFY2(m_server->start(loopbackSettings(), &error), qPrintable(error));
}

void WebLiveTest::cleanup() {
    m_server.reset();
}

void WebLiveTest::messagesAndHitsReachEveryClient() {
    QWebSocket first;
    QWebSocket second;
    Frames firstFrames(first);
    Frames secondFrames(second);
    QVERIFY(openSocket(first, liveUrl()));
    QVERIFY(openSocket(second, liveUrl()));
    QTRY_COMPARE(m_server->live().clientCount(), 2);
    m_server->publishMessage(message(7, "H1", "N842UA", "POSITION"));
    m_server->publishHit(R"({"id":3,"message_id":7,"term":{"id":1,"field":"text","value":"MAYDAY"},"message":)" +
                         message(7, "H1", "N842UA", "MAYDAY") + '}');
    QTRY_COMPARE(firstFrames.objects.size(), 2);
    QTRY_COMPARE(secondFrames.objects.size(), 2);
    const QJsonObject messageFrame = firstFrames.objects[0];
    QCOMPARE(messageFrame.value(QStringLiteral("type")).toString(), QStringLiteral("message"));
    QCOMPARE(messageFrame.value(QStringLiteral("id")).toInt(), 7);
    QCOMPARE(messageFrame.value(QStringLiteral("tail")).toString(), QStringLiteral("N842UA"));
    const QJsonObject hitFrame = firstFrames.objects[1];
    QCOMPARE(hitFrame.value(QStringLiteral("type")).toString(), QStringLiteral("alert"));
    QCOMPARE(hitFrame.value(QStringLiteral("message_id")).toInt(), 7);
    QCOMPARE(hitFrame.value(QStringLiteral("message")).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("MAYDAY"));
    first.close();
    QTRY_COMPARE(m_server->live().clientCount(), 1);
}

void WebLiveTest::filters_data() {
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QList<int>>("ids");
    // Published: 1 H1 N842UA "POSITION REPORT", 2 5Z G-ZRVB "MAYDAY MAYDAY", 3 H1 G-ZRVB "weather",
    // then a hit on 2.
    QTest::newRow("none: everything") << QByteArray(R"({"filter":{}})") << QList<int>{1, 2, 3, 102};
    QTest::newRow("one label") << QByteArray(R"({"filter":{"label":"H1"}})") << QList<int>{1, 3};
    QTest::newRow("a list of labels") << QByteArray(R"({"filter":{"label":["5Z","H1"]}})") << QList<int>{1, 2, 3, 102};
    QTest::newRow("tail, any case") << QByteArray(R"({"filter":{"tail":"g-zrvb"}})") << QList<int>{2, 3, 102};
    QTest::newRow("tail and label") << QByteArray(R"({"filter":{"tail":"G-ZRVB","label":"H1"}})") << QList<int>{3};
    QTest::newRow("text anywhere") << QByteArray(R"({"filter":{"text":"WEATHER"}})") << QList<int>{3};
    QTest::newRow("alerts only") << QByteArray(R"({"filter":{"types":["alert"]}})") << QList<int>{102};
    QTest::newRow("messages only") << QByteArray(R"({"filter":{"types":["message"]}})") << QList<int>{1, 2, 3};
    QTest::newRow("an address") << QByteArray(R"({"filter":{"address":"a1b2c3"}})") << QList<int>{1, 2, 3, 102};
    QTest::newRow("another station") << QByteArray(R"({"filter":{"station_id":"ZRV-9"}})") << QList<int>{};
}

void WebLiveTest::filters() {
    QFETCH(QByteArray, filter);
    QFETCH(QList<int>, ids);
    QWebSocket socket;
    Frames frames(socket);
    QVERIFY(openSocket(socket, liveUrl()));
    socket.sendTextMessage(QString::fromUtf8(filter));
    QTRY_COMPARE(frames.objects.size(), 1);
    QCOMPARE(frames.objects[0].value(QStringLiteral("type")).toString(), QStringLiteral("filter"));
    frames.objects.clear();
    m_server->publishMessage(message(1, "H1", "N842UA", "POSITION REPORT"));
    m_server->publishMessage(message(2, "5Z", "G-ZRVB", "MAYDAY MAYDAY"));
    m_server->publishMessage(message(3, "H1", "G-ZRVB", "weather"));
    m_server->publishHit(R"({"id":102,"message_id":2,"message":)" + message(2, "5Z", "G-ZRVB", "MAYDAY MAYDAY") + '}');
    // An unfiltered second client marks the end of the stream.
    QWebSocket marker;
    Frames markerFrames(marker);
    QVERIFY(openSocket(marker, liveUrl()));
    QTRY_COMPARE(m_server->live().clientCount(), 2);
    m_server->publishMessage(message(99, "Q0", "END", ""));
    QTRY_COMPARE(markerFrames.objects.size(), 1);
    QTest::qWait(50);
    QList<int> received;
    for (const QJsonObject& object : frames.objects) {
        if (object.value(QStringLiteral("id")).toInt() != 99) {
            received << object.value(QStringLiteral("id")).toInt();
        }
    }
    QCOMPARE(received, ids);
}

void WebLiveTest::badFiltersAreAnswered_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("hello") << QStringLiteral("send {\"filter\"");
    QTest::newRow("no filter member") << QByteArray(R"({"label":"H1"})") << QStringLiteral("send {\"filter\"");
    QTest::newRow("an unknown member") << QByteArray(R"({"filter":{"colour":"red"}})")
                                       << QStringLiteral("unknown filter member");
    QTest::newRow("a tail that is a number") << QByteArray(R"({"filter":{"tail":42}})") << QStringLiteral("\"tail\"");
    QTest::newRow("an unknown type") << QByteArray(R"({"filter":{"types":["weather"]}})") << QStringLiteral("\"types\"");
    QTest::newRow("too many labels") << QByteArray(R"({"filter":{"label":[)" + QByteArray("\"H1\",").repeated(70) +
                                                   R"("H1"]}})")
                                     << QStringLiteral("at most 64");
}

void WebLiveTest::badFiltersAreAnswered() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QWebSocket socket;
    Frames frames(socket);
    QVERIFY(openSocket(socket, liveUrl()));
    socket.sendTextMessage(QString::fromUtf8(text));
    QTRY_COMPARE(frames.objects.size(), 1);
    QCOMPARE(frames.objects[0].value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    QVERIFY2(frames.objects[0].value(QStringLiteral("error")).toString().contains(error),
             qPrintable(frames.objects[0].value(QStringLiteral("error")).toString()));
    // The stream goes on unfiltered.
    m_server->publishMessage(message(5, "H1", "N842UA", "x"));
    QTRY_COMPARE(frames.objects.size(), 2);
}

void WebLiveTest::slowClientIsDroppedOthersGoOn() {
    m_server->live().setBacklogLimit(256 * 1024);
    // A client that completes the handshake and then never reads.
    QTcpSocket stalled;
    stalled.setReadBufferSize(4096);
    stalled.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(QTest::qWaitFor([&] { return stalled.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    stalled.write("GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QWebSocket reader;
    int readerFrames = 0;
    connect(&reader, &QWebSocket::textMessageReceived, this, [&readerFrames] { ++readerFrames; });
    QVERIFY(openSocket(reader, liveUrl()));
    QTRY_COMPARE(m_server->live().clientCount(), 2);
    const QByteArray big = message(1, "H1", "N842UA", QByteArray(16 * 1024, 'A').constData());
    int published = 0;
    for (; published < 4000 && m_server->live().dropped() == 0; ++published) {
        m_server->publishMessage(big);
        // The reader shares this thread: it reads while the test waits.
        QTest::qWait(1);
    }
    QCOMPARE(m_server->live().dropped(), quint64(1));
    QCOMPARE(m_server->live().clientCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(readerFrames, published, kWaitMs);
    m_server->publishMessage(message(2, "H1", "N842UA", "after"));
    QTRY_COMPARE(readerFrames, published + 1);
}

void WebLiveTest::otherPathsRefused() {
    QWebSocket socket;
    QVERIFY(!openSocket(socket, liveUrl(QStringLiteral("/api/messages"))));
    QWebSocket root;
    QVERIFY(!openSocket(root, liveUrl(QStringLiteral("/"))));
    QCOMPARE(m_server->live().clientCount(), 0);
    const QByteArray answer = exchange(m_server->port(),
                                       "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                       "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                       "Sec-WebSocket-Version: 13\r\n\r\n",
                                       500);
    QCOMPARE(statusOf(answer), 404);
}

QTEST_MAIN(WebLiveTest)
#include "tst_web_live.moc"
