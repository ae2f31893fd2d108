// End to end: the card-server simulator replays the sample recording over loopback TCP, the card
// control raises one decoded-text event per message, the handler runs the message core and hands
// the text to the feed the way the program's handler does, and a UDP listener and two TCP readers
// each receive every accepted message once, in order, as its JSON line.
#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "cardctl/quorin.h"
#include "feed/feed_publisher.h"
#include "feed_test_support.h"
#include "tools/acars_recording.h"
#include "tools/card_server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace {

constexpr int kWaitMs = 20000;

// What the handler handed to the feed: the decoded text and the time it was stamped with.
struct Handed {
    QByteArray text;
    QString channel;
    bool error = false;
    acars::ReceptionTime time;
};

} // namespace

class FeedReplayTest : public QObject {
    Q_OBJECT

private slots:
    void sampleRecordingReachesEveryReader();
};

void FeedReplayTest::sampleRecordingReachesEveryReader() {
    QString error;
    const auto recording = cardsim::AcarsRecording::load(QFINDTESTDATA("../data/sample.acars"), &error);
    QVERIFY2(recording && !recording->isEmpty(), qPrintable(error));
    QList<QByteArray> acceptedTexts;
    for (const QByteArray& text : *recording) {
        if (acars::ParseAcarsText(feedtest::view(text), {}).accepted()) {
            acceptedTexts.append(text);
        }
    }
    QVERIFY(!acceptedTexts.isEmpty() && acceptedTexts.size() < recording->size());

    cardsim::ServerOptions options;
    options.port = 0;
    options.cards = cardsim::defaultCards();
    options.recording = *recording;
    options.messagesPerSecond = 200;
    options.keepAliveIntervalMs = 0;
    cardsim::CardServer server(options);
    QVERIFY2(server.listen(&error), qPrintable(error));
    QSignalSpy finished(&server, &cardsim::CardServer::replayFinished);

    feedtest::Listener listener;
    QVERIFY(listener.bind());

    feed::FeedPublisher feed;
    feed.setStationId(QStringLiteral("ZRV-E2E"));
    feed.setUdpTarget(QStringLiteral("127.0.0.1"), listener.port());
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, feed.tcpPort());
    second.connectToHost(QHostAddress::LocalHost, feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 2, kWaitMs);

    // The program's decoded-text handler: one reading of the clock for the core and the feed.
    acars::ReferenceTables tables;
    acars::WindowState state;
    acars::NullOutputs outputs;
    acars::SystemClock systemClock;
    QList<Handed> handed;
    cardctl::Quorin control;
    control.Timer()->stop();
    connect(
        &control, &cardctl::Quorin::OnCardDataText, this,
        [&](const QString& Channel, bool Error, const QByteArray&, const QString&, QByteArray& Text) {
            const acars::ReceptionTime now = systemClock.nowUtc();
            acars::FixedClock clock(now);
            acars::AcarsContext context = outputs.contextFor(tables, state, clock);
            std::string text = Text.toStdString();
            acars::OnCardDataText(context, text);
            if (feed.publishText(Text, Channel, Error, now)) {
                handed.append({Text, Channel, Error, now});
            }
            Text = QByteArray::fromStdString(text);
        },
        Qt::DirectConnection);

    QCOMPARE(control.CardConnectByNumber(QStringLiteral("127.0.0.1"), server.serverPort(), 1), qint16(0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), acceptedTexts.size(), kWaitMs);

    QList<QByteArray> expected;
    QByteArray stream;
    for (qsizetype i = 0; i < handed.size(); ++i) {
        QCOMPARE(handed[i].text, acceptedTexts[i]);
        const Handed& h = handed[i];
        expected.append(feedtest::jsonLine(h.text, h.channel.toLatin1(), h.error, h.time, "ZRV-E2E"));
        stream += expected.last();
    }
    QVERIFY(stream.contains(R"("label":"_d")"));
    QVERIFY(stream.contains(R"("channel":1,"freq":0.000,"error":0)"));

    QByteArray firstReceived;
    QByteArray secondReceived;
    QTRY_VERIFY_WITH_TIMEOUT((firstReceived += first.readAll(), firstReceived.size() >= stream.size()),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT((secondReceived += second.readAll(), secondReceived.size() >= stream.size()),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(listener.datagrams().size(), expected.size(), kWaitMs);
    QCOMPARE(firstReceived, stream);
    QCOMPARE(secondReceived, stream);
    QCOMPARE(listener.datagrams(), expected);

    control.CardDisconnect();
}

QTEST_MAIN(FeedReplayTest)
#include "feed_replay_test.moc"
