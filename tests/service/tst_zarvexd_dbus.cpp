// zarvexd on the session bus: it takes the name "Zarvex.ACARS" and publishes every decoded text as
// LiveItem and every accepted message as LiveData, which a client on the bus receives once each
// and in order, as from the desktop program; a stop gives the name up. Needs the session bus that
// the test script starts (dbus-run-session).

#include "tests/e2e/chain_check.h"
#include "tests/e2e/live_client.h"
#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTest>

using servicetest::kWaitMs;
using servicetest::Zarvexd;

class TstZarvexdDbus : public QObject {
    Q_OBJECT

private slots:
    void publishesEveryMessageOnTheSessionBus();
    void aCallOfAnySizeLeavesTheServiceAnswering();
};

// A client sends one Request whose argument is 100 MB; the service goes on answering every later
// call, and stops in order.
void TstZarvexdDbus::aCallOfAnySizeLeavesTheServiceAnswering() {
    // A huge case, outside the quick suite: moving 100 MB through the bus takes minutes under the
    // sanitizers (service/README.md).
    if (qEnvironmentVariableIsEmpty("ZARVEX_HUGE_TESTS")) {
        QSKIP("a 100 MB call: run with ZARVEX_HUGE_TESTS=1");
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QSKIP("no session bus: run inside dbus-run-session (scripts/test.sh does)");
    }
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = 0;
    cardsim::CardServer server(options);
    QString why;
    QVERIFY2(server.listen(&why), qPrintable(why));
    servicetest::writeSettings(sandbox, server.serverPort());
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start(servicetest::fastTiming(), Zarvexd::Bus::Session));
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("publishing on: D-Bus name Zarvex.ACARS")), qPrintable(zarvexd.log()));

    QDBusConnection bus = QDBusConnection::sessionBus();
    auto request = [](const QString& item) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Zarvex.ACARS"), QStringLiteral("/Zarvex/ACARS"),
                                                           QStringLiteral("Zarvex.ACARS"), QStringLiteral("Request"));
        call << item;
        return call;
    };
    // The huge call is answered (with an error: it names no item) or refused by the bus; either
    // way the next calls must be answered.
    QDBusPendingCall huge = bus.asyncCall(request(QString(100 * 1000 * 1000, QLatin1Char('x'))), 60000);
    QDBusPendingCallWatcher hugeDone(huge);
    e2e::Station::waitUntil([&] { return hugeDone.isFinished(); }, 20000);
    // Later calls come from another client: the sender's own connection is the one Qt's client
    // side may leave stuck behind a message that big (see service/README.md).
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    QVERIFY(other.isConnected());
    for (int i = 0; i < 3; ++i) {
        // The first answer may wait until the service has taken in the big call (slow under the
        // sanitizers); the ones after it come at once.
        const QDBusMessage reply = other.call(request(QStringLiteral("LiveData")), QDBus::Block, i == 0 ? 180000 : 10000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage,
                 qPrintable(reply.errorMessage() + QStringLiteral("\n") + zarvexd.log()));
    }
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.stoppedInMs() >= 0 && zarvexd.stoppedInMs() < 2000, qPrintable(zarvexd.log()));
}

void TstZarvexdDbus::publishesEveryMessageOnTheSessionBus() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QSKIP("no session bus: run inside dbus-run-session (scripts/test.sh does)");
    }
    constexpr int kTexts = 60;
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // No replay: the texts go out once the client follows the items.
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = 0;
    cardsim::CardServer server(options);
    QString why;
    QVERIFY2(server.listen(&why), qPrintable(why));
    servicetest::writeSettings(sandbox, server.serverPort());

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start(servicetest::fastTiming(), Zarvexd::Bus::Session));
    QVERIFY2(
        zarvexd.waitForLog(QStringLiteral("publishing on: D-Bus name Zarvex.ACARS, object /Zarvex/ACARS")),
        qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("card 1 configured: receiving ACARS")),
             qPrintable(zarvexd.log()));

    const e2e::RecordingOptions recording;
    e2e::ChainCheck check(recording);
    e2e::LiveClient client;
    client.onChanged = [&](const QString& item, const QString& value) {
        if (item == QLatin1String("LiveItem")) {
            check.liveItem(value);
        } else {
            check.liveData(value);
        }
    };
    QVERIFY2(client.attach(&why), qPrintable(why));
    QVERIFY(e2e::Station::waitUntil([&] { return client.advised(); }, kWaitMs));

    for (int i = 0; i < kTexts; ++i) {
        server.sendDataText(e2e::recordedText(recording, i).text);
        check.delivered(i);
    }
    QVERIFY2(e2e::Station::waitUntil([&] { return check.liveCaughtUp(); }, kWaitMs),
             qPrintable(check.summary() + QStringLiteral("\n") + zarvexd.log()));

    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.log().contains(QStringLiteral("publishing off")));
    QCOMPARE(check.liveItemCount(), kTexts);
    QCOMPARE(check.liveDataCount(), check.acceptedCount());
    check.checkStore(sandbox.filePath("Zarvex.db"), e2e::StoreRule::Exact);
    QCOMPARE(check.checkLog(sandbox.filePath("Zarvex.txt")), check.acceptedCount());
    QVERIFY2(check.problemCount() == 0, qPrintable(check.summary()));
}

QTEST_GUILESS_MAIN(TstZarvexdDbus)
#include "tst_zarvexd_dbus.moc"
