// Alert hits as desktop notifications, against a notification server of the test's own on the
// session bus: the summary and body of a hit, a flood of hits as one popup a second with the
// count of the ones in between, and a bus without a server reported through the health channel.
#include "app/alert_notifier.h"
#include "station/output_health.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

// Lets QSignalSpy keep the station::Output argument of spellStarted so the test can read it back
// with value<station::Output>(). The registration in initTestCase has to run before any spy on
// that signal is made.
Q_DECLARE_METATYPE(station::Output)

namespace {

// Exported on the session bus under the notifications interface name, so the notifier's calls
// reach this object. It records each popup in shown rather than displaying it, and the tests read
// that list back.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One recorded Notify call: the text it carried and the id it asked to replace. A replaces of
    // 0 means a new popup.
    struct Shown {
        QString summary;
        QString body;
        uint replaces;
    };
    QList<Shown> shown;

public slots:
    // The slot's signature follows the Notify method of the notification interface so that
    // ExportAllSlots can expose it; the unnamed arguments are ignored. Every call returns the id
    // 7, so the test can check that the next popup passes 7 back as replaces.
    uint Notify(const QString& /*app*/, uint replaces, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/, int /*timeout*/) {
        shown.append({summary, body, replaces});
        return 7;
    }
};

// One alert hit as JSON. The term value is "mayday" and the message carries a label, tail, flight
// and text. The text holds <, > and &, so the body's HTML escaping can be checked.
const QByteArray kHit = R"({"id":1,"message_id":2,"timestamp":1.000,"term":{"id":3,"field":"text","value":"mayday","ignore":false},)"
                        R"("message":{"id":2,"label":"H1","tail":"N842UA","flight":"UA0123","text":"MAYDAY <engine> & fire"}})";

} // namespace

class TstAlertNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<station::Output>(); }
    void rendersAHit();
    void noServerIsReported();
    void aFloodIsOnePopupASecond();
};

void TstAlertNotifier::rendersAHit() {
    // The summary puts the term value in quotes, then the tail and the flight. The body puts the
    // label before the text, with <, > and & escaped as entities.
    QCOMPARE(app::AlertNotifier::summaryOf(kHit), QStringLiteral("ACARS alert \"mayday\": N842UA UA0123"));
    QCOMPARE(app::AlertNotifier::bodyOf(kHit), QStringLiteral("H1 MAYDAY &lt;engine&gt; &amp; fire"));
}

void TstAlertNotifier::noServerIsReported() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QSKIP("no session bus (the test script runs the tests inside dbus-run-session)");
    }
    // If a real server owns the name, the call would succeed and no failure could be seen.
    if (bus.interface()->isServiceRegistered(QLatin1String(app::AlertNotifier::kService))) {
        QSKIP("this session bus has a notification server of its own");
    }
    station::OutputHealth health;
    QSignalSpy started(&health, &station::OutputHealth::spellStarted);
    app::AlertNotifier notifier(bus, health);
    // With nobody on the bus to answer, the call fails. The test expects the health channel to
    // start a spell for the Notification output.
    notifier.alertHit(1, 2, kHit);
    // The failure may be reported only once the event loop has run, so the count is polled.
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<station::Output>(), station::Output::Notification);
}

void TstAlertNotifier::aFloodIsOnePopupASecond() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QSKIP("no session bus (the test script runs the tests inside dbus-run-session)");
    }
    FakeNotifications server;
    // ExportAllSlots makes Notify callable from the bus. The object is registered before the
    // service name is taken, so the path exists once the name is owned.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                               QDBusConnection::ExportAllSlots));
    // registerService fails when another connection already owns the name. In that case the
    // notifier's calls would go to that other server.
    if (!bus.registerService(QLatin1String(app::AlertNotifier::kService))) {
        QSKIP("this session bus has a notification server of its own");
    }
    station::OutputHealth health;
    app::AlertNotifier notifier(bus, health);
    // Five hits in one burst: the test expects only the first to be shown now and the other four
    // to be held back.
    for (int i = 0; i < 5; ++i) {
        notifier.alertHit(i, i, kHit);
    }
    QTRY_COMPARE(server.shown.size(), 1);
    QCOMPARE(server.shown.at(0).summary, QStringLiteral("ACARS alert \"mayday\": N842UA UA0123"));
    // The first popup of the run is a new one, not a replacement.
    QCOMPARE(server.shown.at(0).replaces, 0u);
    // Waiting past the minimum interval lets the next hit through. Its body should then carry the
    // count of the four hits held back (i = 1 to 4).
    QTest::qWait(app::AlertNotifier::kMinIntervalMs + 100);
    notifier.alertHit(9, 9, kHit);
    QTRY_COMPARE(server.shown.size(), 2);
    QVERIFY2(server.shown.at(1).body.endsWith(QStringLiteral("(and 4 more)")), qPrintable(server.shown.at(1).body));
    // The second replaces the first while it is shown.
    QCOMPARE(server.shown.at(1).replaces, 7u);
    // Every call reached the server, so no failure spell is open for notifications.
    QVERIFY(!health.failing(station::Output::Notification));
    // The server object goes out of scope when the test returns, so its name and path are released
    // on the shared bus first.
    bus.unregisterService(QLatin1String(app::AlertNotifier::kService));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QTEST_GUILESS_MAIN(TstAlertNotifier)
#include "tst_alert_notifier.moc"
