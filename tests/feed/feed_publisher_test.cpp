// Delivery of the feed over loopback: a UDP listener and TCP clients each get every line once and
// in order; a client that stops reading is dropped alone once its queue is full; clients that
// leave, clients beyond the limit, a taken port, a named UDP target and stopping.
#include "feed/feed_publisher.h"
#include "feed_test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Exercises feed::FeedPublisher over loopback with two kinds of TCP client: Reader, a QTcpSocket
// that keeps every byte it receives, and StalledClient, a raw socket that never reads. UDP output
// is caught by feedtest::Listener. Each test builds its own publisher and usually listens on port
// 0, so the system picks a free port that tcpPort() reports. Delivery happens only while the event
// loop runs, so results are awaited with QTRY macros bounded by kWaitMs. clientConnected and
// clientDropped are watched through QSignalSpy, and the drop reason arrives as argument 1;
// declaring ClientEnd as a metatype here lets QVariant::value<feed::ClientEnd>() read it back.
Q_DECLARE_METATYPE(feed::ClientEnd)

using feedtest::jsonLine;
using feedtest::Listener;

namespace {

// Upper bound for every wait. The QTRY macros return as soon as their condition holds, so a large
// value only lengthens runs that fail.
constexpr int kWaitMs = 10000;
// One fixed reception time is given to both publishText and jsonLine, so the published line and
// the expected line carry the same time.
constexpr acars::ReceptionTime kTime{2024, 12, 25, 13, 45, 10, 7};

// A TCP client of the feed that reads everything it is sent.
class Reader {
public:
    // The handler appends on each readyRead, so received() is the whole byte stream concatenated
    // rather than split into lines.
    explicit Reader(quint16 port) {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTcpSocket& socket() { return m_socket; }
    const QByteArray& received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// A TCP client that connects and then never reads: a small receive buffer, so that the kernel
// soon stops taking data for it.
class StalledClient {
public:
    // The small receive buffer is set before connect, so it applies to the connection from the
    // start; the blocking connect succeeds once the kernel completes the handshake.
    explicit StalledClient(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int bufferBytes = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Only records whether connect succeeded. The publisher accepts asynchronously, so tests
        // still wait on clientCount().
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing the descriptor when the object leaves scope ends the connection at the end of the
    // test.
    ~StalledClient() { ::close(m_fd); }
    StalledClient(const StalledClient&) = delete;
    StalledClient& operator=(const StalledClient&) = delete;
    bool connected() const { return m_connected; }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Builds a text whose MSN field is the index left-padded with zeros to four digits; for example, 7
// gives "MSN=0007". Each message therefore differs, and a reordering or duplicate shows in the
// byte comparison.
QByteArray acarsText(int index, const QByteArray& content = "#CFB TEST") {
    return "M=2 ADDR=.AB-CDE TA=A ML=H1 B=4 MSN=" + QByteArray::number(index).rightJustified(4, '0') +
           " FID=XX1234\r\n" + content;
}

} // namespace

class FeedPublisherTest : public QObject {
    Q_OBJECT

private slots:
    // Registration lets QSignalSpy store ClientEnd arguments as QVariants.
    void initTestCase() { qRegisterMetaType<feed::ClientEnd>(); }
    void deliversEveryLineOnceAndInOrder();
    void dropsAClientThatStopsReadingAlone();
    void forgetsAClientThatDisconnects();
    void refusesClientsBeyondTheLimit();
    void keepsClientsWhenOneLineExceedsTheLimit();
    void looksUpANamedUdpTarget();
    void startsFromSettingsAndStops();
    void reportsATakenPort();
    void freesTheSlotOfEveryClosedClient();
    void listensOnTheSetAddress_data();
    void listensOnTheSetAddress();
};

void FeedPublisherTest::deliversEveryLineOnceAndInOrder() {
    Listener listener;
    QVERIFY(listener.bind());
    feed::FeedPublisher feed;
    feed.setStationId(QStringLiteral("ZRV-1"));
    feed.setUdpTarget(QStringLiteral("127.0.0.1"), listener.port());
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    Reader first(feed.tcpPort());
    Reader second(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 2, kWaitMs);

    QList<QByteArray> expected;
    for (int i = 0; i < 300; ++i) {
        const QByteArray text = acarsText(i);
        // A true return means the text was accepted. The expected line uses "ZRV-1" because that
        // station id was set above.
        QVERIFY(feed.publishText(text, QStringLiteral("1"), false, kTime));
        expected.append(jsonLine(text, "1", false, kTime, "ZRV-1"));
        // Runs at i = 0, 50, …, 250, six times, adding twelve rejected texts. linesPublished()
        // must still be 300, and neither the TCP stream nor the datagrams may contain them.
        if (i % 50 == 0) {
            // Rejected texts publish nothing.
            QVERIFY(!feed.publishText("M=2 ADDR=_______ TA=A ML=H1 B=4", QStringLiteral("1"), false, kTime));
            QVERIFY(!feed.publishText("M=2 ADDR=.AB-CDE ML=H1 B=4", QStringLiteral("1"), false, kTime));
        }
        // Yields at i = 99, 199 and 299, so lines build up between turns of the event loop, as in
        // real use.
        if (i % 100 == 99) {
            QTest::qWait(1); // let the sockets run, as the card session's event loop does
        }
    }
    QCOMPARE(feed.linesPublished(), quint64(300));

    // Joined with no separator: the TCP stream must be the exact concatenation of the lines, while
    // each UDP datagram must equal one line.
    const QByteArray stream = expected.join();
    // Waiting on the size first keeps the content comparison from running on a partly received
    // stream.
    QTRY_COMPARE_WITH_TIMEOUT(first.received().size(), stream.size(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(second.received().size(), stream.size(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(listener.datagrams().size(), expected.size(), kWaitMs);
    QCOMPARE(first.received(), stream);
    QCOMPARE(second.received(), stream);
    QCOMPARE(listener.datagrams(), expected);
}

void FeedPublisherTest::dropsAClientThatStopsReadingAlone() {
    constexpr qint64 kLimit = 64 * 1024;
    // Caps the loop, so a publisher that never drops the silent client ends the loop and fails at
    // the comparison instead of spinning forever.
    constexpr qsizetype kMaxStreamBytes = 64 * 1024 * 1024;
    feed::FeedPublisher feed;
    feed.setClientQueueLimit(kLimit);
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QSignalSpy dropped(&feed, &feed::FeedPublisher::clientDropped);
    Reader first(feed.tcpPort());
    StalledClient stalled(feed.tcpPort());
    QVERIFY(stalled.connected());
    Reader second(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 3, kWaitMs);

    // Messages of about 1 KiB, in bursts of 16, until the silent client's queue overflows; the
    // readers keep up between bursts. The kernel's own buffers take a few MiB first.
    const QByteArray content(1000, 'X');
    QByteArray stream;
    int index = 0;
    // Each round publishes 16 messages, then waits until both readers hold the whole stream.
    // Backlog can therefore build only for the stalled client.
    while (dropped.isEmpty() && stream.size() < kMaxStreamBytes) {
        for (int i = 0; i < 16; ++i, ++index) {
            const QByteArray text = acarsText(index, content);
            feed.publishText(text, QStringLiteral("1"), false, kTime);
            stream += jsonLine(text, "1", false, kTime, "");
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            first.received().size() == stream.size() && second.received().size() == stream.size(), kWaitMs);
    }
    // Exactly one drop, with reason QueueFull, and the two readers remain.
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().at(1).value<feed::ClientEnd>(), feed::ClientEnd::QueueFull);
    QCOMPARE(feed.clientCount(), 2);

    // The others go on receiving everything.
    for (int i = 0; i < 100; ++i, ++index) {
        const QByteArray text = acarsText(index);
        feed.publishText(text, QStringLiteral("1"), false, kTime);
        stream += jsonLine(text, "1", false, kTime, "");
    }
    QTRY_COMPARE_WITH_TIMEOUT(first.received().size(), stream.size(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(second.received().size(), stream.size(), kWaitMs);
    QCOMPARE(first.received(), stream);
    QCOMPARE(second.received(), stream);
    QCOMPARE(dropped.size(), 1);
}

void FeedPublisherTest::forgetsAClientThatDisconnects() {
    feed::FeedPublisher feed;
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QSignalSpy dropped(&feed, &feed::FeedPublisher::clientDropped);
    Reader leaving(feed.tcpPort());
    Reader staying(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 2, kWaitMs);

    feed.publishLine("one\n");
    QTRY_COMPARE_WITH_TIMEOUT(leaving.received(), QByteArray("one\n"), kWaitMs);
    // An orderly close from the client side. The publisher must notice it on its own and report
    // Disconnected.
    leaving.socket().disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 1, kWaitMs);
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().at(1).value<feed::ClientEnd>(), feed::ClientEnd::Disconnected);

    feed.publishLine("two\n");
    QTRY_COMPARE_WITH_TIMEOUT(staying.received(), QByteArray("one\ntwo\n"), kWaitMs);
    // The departed client received nothing after it left.
    QCOMPARE(leaving.received(), QByteArray("one\n"));
}

void FeedPublisherTest::refusesClientsBeyondTheLimit() {
    feed::FeedPublisher feed;
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QSignalSpy dropped(&feed, &feed::FeedPublisher::clientDropped);
    // Held through unique_ptr, so a single client can be destroyed with pop_back to free a slot.
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < feed::FeedPublisher::kMaxClients; ++i) {
        readers.push_back(std::make_unique<Reader>(feed.tcpPort()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), feed::FeedPublisher::kMaxClients, kWaitMs);

    // One client past kMaxClients: it must be closed and reported as TooMany, while the count
    // stays at the limit.
    Reader extra(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, kWaitMs);
    QCOMPARE(dropped.first().at(1).value<feed::ClientEnd>(), feed::ClientEnd::TooMany);
    QTRY_COMPARE_WITH_TIMEOUT(extra.socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);
    QCOMPARE(feed.clientCount(), feed::FeedPublisher::kMaxClients);

    // A place freed is a place taken again.
    readers.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), feed::FeedPublisher::kMaxClients - 1, kWaitMs);
    Reader late(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), feed::FeedPublisher::kMaxClients, kWaitMs);
    feed.publishLine("x\n");
    QTRY_COMPARE_WITH_TIMEOUT(late.received(), QByteArray("x\n"), kWaitMs);
}

void FeedPublisherTest::keepsClientsWhenOneLineExceedsTheLimit() {
    feed::FeedPublisher feed;
    // A 100-byte limit. The 201-byte line below exceeds it on its own, while the client's queue is
    // otherwise empty.
    feed.setClientQueueLimit(100);
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    Reader reader(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 1, kWaitMs);

    feed.publishLine(QByteArray(200, 'L') + '\n');
    feed.publishLine("short\n");
    // The reader receives only "short\n": the oversized line is never sent, yet the client stays
    // connected, as the count check confirms.
    QTRY_COMPARE_WITH_TIMEOUT(reader.received(), QByteArray("short\n"), kWaitMs);
    QCOMPARE(feed.clientCount(), 1);
}

void FeedPublisherTest::looksUpANamedUdpTarget() {
    Listener listener;
    QVERIFY(listener.bind());
    feed::FeedPublisher feed;
    // "localhost" may also name ::1; the feed must pick 127.0.0.1, where the listener is.
    feed.setUdpTarget(QStringLiteral("localhost"), listener.port());
    // Lines before the lookup's answer are not sent; keep publishing until one arrives.
    QTRY_VERIFY_WITH_TIMEOUT((feed.publishLine("ping\n"), !listener.datagrams().isEmpty()), kWaitMs);
    // The first datagram must be exactly one whole line.
    QCOMPARE(listener.datagrams().first(), QByteArray("ping\n"));
}

void FeedPublisherTest::startsFromSettingsAndStops() {
    Listener listener;
    QVERIFY(listener.bind());
    feed::FeedPublisher feed;
    feed::FeedSettings settings;
    settings.stationId = QStringLiteral("ZRV-2");
    settings.udpHost = QStringLiteral("127.0.0.1");
    settings.udpPort = listener.port();
    // With only station and UDP fields set, start() opens no TCP listener, so tcpPort() stays 0.
    QVERIFY(feed.start(settings));
    QCOMPARE(feed.tcpPort(), quint16(0));
    const QByteArray text = acarsText(1);
    feed.publishText(text, QStringLiteral("2"), false, kTime);
    QTRY_COMPARE_WITH_TIMEOUT(listener.datagrams(),
                              QList<QByteArray>{jsonLine(text, "2", false, kTime, "ZRV-2")}, kWaitMs);

    // TCP can still be opened after start() by calling listenTcp.
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    Reader reader(feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 1, kWaitMs);
    // stop() clears clients and the port before returning, so the checks right after need no wait;
    // the reader sees the close later.
    feed.stop();
    QCOMPARE(feed.clientCount(), 0);
    QCOMPARE(feed.tcpPort(), quint16(0));
    QTRY_COMPARE_WITH_TIMEOUT(reader.socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);

    // Stopped: nothing goes out any more.
    feed.publishText(text, QStringLiteral("2"), false, kTime);
    feed.publishLine("after\n");
    // Absence cannot be awaited with QTRY, so a fixed pause gives any stray output time to arrive.
    QTest::qWait(100);
    QCOMPARE(listener.datagrams().size(), 1);
    QCOMPARE(reader.received(), QByteArray());
}

void FeedPublisherTest::reportsATakenPort() {
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    feed::FeedPublisher feed;
    // The port is held by another server, so listenTcp fails, sets an error text and leaves
    // tcpPort() at 0.
    QVERIFY(!feed.listenTcp(QHostAddress::LocalHost, occupant.serverPort()));
    QVERIFY(!feed.errorString().isEmpty());
    QCOMPARE(feed.tcpPort(), quint16(0));
}

void FeedPublisherTest::freesTheSlotOfEveryClosedClient() {
    feed::FeedPublisher feed;
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QSignalSpy connected(&feed, &feed::FeedPublisher::clientConnected);
    QSignalSpy dropped(&feed, &feed::FeedPublisher::clientDropped);

    // A storm of clients that connect and go at once, half with an orderly close, half with a
    // reset; the feed takes them in between bursts, as its event loop would.
    constexpr int kStorm = 600;
    QStringList ownAddresses;
    for (int i = 0; i < kStorm; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(feed.tcpPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
        ownAddresses << QStringLiteral("127.0.0.1:%1").arg(ntohs(own.sin_port));
        // For odd i, SO_LINGER with a zero timeout makes close send a reset instead of an orderly
        // close; even i close normally.
        if (i % 2 == 1) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
        // A 2 ms pause every 20 connections lets the publisher accept them in bursts.
        if (i % 20 == 19) {
            QTest::qWait(2);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), kStorm, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 0, kWaitMs);

    // Each client came once and went once, under the address it had.
    QStringList arrived;
    QStringList left;
    // Sorted before comparing, since signal order need not match the order in which the
    // connections were made. Reset and orderly closes alike must report Disconnected.
    for (const QList<QVariant>& signal : connected) {
        arrived << signal.at(0).toString();
    }
    for (const QList<QVariant>& signal : dropped) {
        left << signal.at(0).toString();
        QCOMPARE(signal.at(1).value<feed::ClientEnd>(), feed::ClientEnd::Disconnected);
    }
    arrived.sort();
    left.sort();
    ownAddresses.sort();
    QCOMPARE(arrived, ownAddresses);
    QCOMPARE(left, ownAddresses);
    // Waits briefly, then counts again to catch any late duplicate signal.
    QTest::qWait(50);
    QCOMPARE(connected.size(), kStorm);
    QCOMPARE(dropped.size(), kStorm);

    // Every place is free again.
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < feed::FeedPublisher::kMaxClients; ++i) {
        readers.push_back(std::make_unique<Reader>(feed.tcpPort()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), feed::FeedPublisher::kMaxClients, kWaitMs);
    QCOMPARE(dropped.size(), kStorm);
}

// Each row gives a listen address, a client address and whether the connection must succeed.
void FeedPublisherTest::listensOnTheSetAddress_data() {
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("reaches");

    QTest::newRow("loopback takes loopback") << "127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("every IPv4 interface takes loopback") << "0.0.0.0" << "127.0.0.1" << true;
    QTest::newRow("IPv6 loopback takes IPv6 loopback") << "::1" << "::1" << true;
    QTest::newRow("IPv6 loopback refuses IPv4") << "::1" << "127.0.0.1" << false;
    QTest::newRow("IPv4 loopback refuses IPv6") << "127.0.0.1" << "::1" << false;
    QTest::newRow("every interface takes IPv4") << "::" << "127.0.0.1" << true;
    QTest::newRow("every interface takes IPv6") << "::" << "::1" << true;
}

void FeedPublisherTest::listensOnTheSetAddress() {
    QFETCH(QString, listen);
    QFETCH(QString, client);
    QFETCH(bool, reaches);

    QTcpServer probe;
    // The whole test is skipped if ::1 cannot be bound, since several rows need IPv6 loopback.
    if (!probe.listen(QHostAddress(QStringLiteral("::1")), 0)) {
        QSKIP("no IPv6 loopback here");
    }
    probe.close();

    feed::FeedPublisher feed;
    QSignalSpy connected(&feed, &feed::FeedPublisher::clientConnected);
    QVERIFY2(feed.listenTcp(QHostAddress(listen), 0), qPrintable(feed.errorString()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(client), feed.tcpPort());
    const bool reached = socket.waitForConnected(kWaitMs);
    QCOMPARE(reached, reaches);
    if (!reaches) {
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWaitMs);
    const QString expected = client.contains(u':') ? QStringLiteral("[%1]:%2").arg(client).arg(socket.localPort())
                                                   : QStringLiteral("%1:%2").arg(client).arg(socket.localPort());
    QCOMPARE(connected.first().at(0).toString(), expected);
    feed.publishLine("x\n");
    // No readyRead handler is attached, so the two bytes of "x\n" stay in the socket, and
    // bytesAvailable() counts them.
    QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), qint64(2), kWaitMs);
}

// Runs the tests under QCoreApplication, which provides an event loop without a GUI.
QTEST_GUILESS_MAIN(FeedPublisherTest)
#include "feed_publisher_test.moc"
