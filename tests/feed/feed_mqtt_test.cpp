// The MQTT output against a real mosquitto broker started on 127.0.0.1 with a free port: every
// line arrives once and in order at a subscriber; a broker that goes away and comes back loses
// only what the bounded queue dropped, and the spell is reported with that number; a broker that
// is not there, or refuses the password, is reported with its reason.
#include "feed/feed_publisher.h"
#include "feed/mqtt_output.h"
#include "feed_test_support.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <mosquitto.h>
#include <mutex>
#include <unistd.h>

using feedtest::jsonLine;

namespace {

// Upper bounds only: a machine busy with other builds and tests may be slow.
constexpr int kWaitMs = 60000;
constexpr acars::ReceptionTime kTime{2024, 12, 25, 13, 45, 10, 7};
const QString kTopic = QStringLiteral("acars/ZRV-MQTT");

QByteArray acarsText(int index) {
    return "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=" + QByteArray::number(index).rightJustified(4, '0') +
           " FID=QV0417\r\n#CFB TEST " + QByteArray::number(index);
}

// The line as the broker carries it: the JSON object without its LF.
QByteArray payload(int index) {
    return jsonLine(acarsText(index), "1", false, kTime, "").chopped(1);
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A mosquitto broker of its own, in a temporary directory, keeping its sessions across a restart.
class Broker {
public:
    Broker() {
        m_program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                                   {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }
    ~Broker() { stop(); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    bool available() const { return !m_program.isEmpty() && m_dir.isValid(); }
    quint16 port() const { return m_port; }

    // extra: further lines of the configuration.
    bool start(const QByteArray& extra = {}) {
        if (m_port == 0) {
            m_port = freePort();
        }
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return false;
        }
        config.write("listener " + QByteArray::number(m_port) + " 127.0.0.1\n" +
                     (extra.contains("password_file") ? QByteArray() : QByteArray("allow_anonymous true\n")) +
                     "persistence true\npersistence_location " + m_dir.path().toUtf8() +
                     "/\nmax_queued_messages 0\nlog_dest file " + m_dir.path().toUtf8() + "/broker.log\n" +
                     // Started by root, it would drop to a user that cannot write here.
                     (::geteuid() == 0 ? QByteArray("user root\n") : QByteArray()) + extra);
        config.close();
        m_process.start(m_program, {QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted(kWaitMs)) {
            return false;
        }
        // Ready once it accepts a connection.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(100)) {
                return true;
            }
            if (m_process.state() != QProcess::Running) {
                return false;
            }
            QTest::qWait(50);
        }
        return false;
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate(); // SIGTERM: it writes its sessions to disk and goes
            if (!m_process.waitForFinished(kWaitMs)) {
                m_process.kill();
                m_process.waitForFinished(kWaitMs);
            }
        }
    }

    // Still connected, but reads nothing and answers nothing.
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }

    // Gone at once, without saving anything.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("broker.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_program;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// A subscriber with a session the broker keeps while it is away (clean session off, QoS 1), so
// that nothing published while it reconnects is lost to it.
class Subscriber {
public:
    explicit Subscriber(quint16 port) {
        mosquitto_lib_init();
        m_mosq = mosquitto_new("zarvex-feed-test-subscriber", false, this);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto* mosq, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(mosq, nullptr, kTopic.toUtf8().constData(), 1);
            }
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->m_subscribed = true;
            ++static_cast<Subscriber*>(self)->m_subscriptions;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<Subscriber*>(self);
            const std::lock_guard lock(subscriber->m_mutex);
            subscriber->m_received.append(
                QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
        });
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect_async(m_mosq, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_mosq);
    }
    ~Subscriber() {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool subscribed() const { return m_subscribed; }
    int subscriptions() const { return m_subscriptions; }
    QList<QByteArray> received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }
    qsizetype count() const {
        const std::lock_guard lock(m_mutex);
        return m_received.size();
    }

private:
    mosquitto* m_mosq = nullptr;
    std::atomic<bool> m_subscribed{false};
    std::atomic<int> m_subscriptions{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_received;
};

feed::MqttSettings mqttSettings(quint16 port, int qos) {
    feed::MqttSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.topic = kTopic;
    settings.qos = qos;
    return settings;
}

} // namespace

class FeedMqttTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void deliversEveryLineOnceAndInOrder_data();
    void deliversEveryLineOnceAndInOrder();
    void brokerThatComesBackLosesOnlyWhatTheQueueDropped();
    void keepsGoingAfterABrokerDiesMidStream();
    void linesTheLibraryRefusesAreCountedAtOnce();
    void accountsForEveryLineWhenTheBrokerFreezesThenGoes_data();
    void accountsForEveryLineWhenTheBrokerFreezesThenGoes();
    void reportsABrokerThatIsNotThere();
    void reportsARefusedPassword();
};

void FeedMqttTest::init() {
    if (!Broker().available()) {
        QSKIP("the mosquitto broker is not installed (scripts/install-deps.sh installs it)");
    }
}

void FeedMqttTest::deliversEveryLineOnceAndInOrder_data() {
    QTest::addColumn<int>("qos");
    QTest::newRow("QoS 0") << 0;
    QTest::newRow("QoS 1") << 1;
}

void FeedMqttTest::deliversEveryLineOnceAndInOrder() {
    QFETCH(int, qos);
    Broker broker;
    QVERIFY(broker.start());
    Subscriber subscriber(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.subscribed(), kWaitMs);

    feed::FeedPublisher feed;
    QSignalSpy failed(&feed, &feed::FeedPublisher::outputFailed);
    QVERIFY(feed.startMqtt(mqttSettings(broker.port(), qos)));
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);

    constexpr int kLines = 1000;
    QList<QByteArray> expected;
    for (int i = 0; i < kLines; ++i) {
        QVERIFY(feed.publishText(acarsText(i), QStringLiteral("1"), false, kTime));
        expected.append(payload(i));
        if (i % 200 == 199) {
            QTest::qWait(1);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.count(), qsizetype(kLines), kWaitMs);
    QTest::qWait(200); // nothing more may come
    QCOMPARE(subscriber.received(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered(), quint64(kLines), kWaitMs);
    QCOMPARE(feed.mqtt()->dropped(), quint64(0));
    QCOMPARE(failed.size(), 0);
}

void FeedMqttTest::brokerThatComesBackLosesOnlyWhatTheQueueDropped() {
    constexpr int kBefore = 100;
    constexpr int kWhileAway = 120;
    constexpr int kQueue = 50;
    constexpr int kAfter = 30;
    Broker broker;
    QVERIFY(broker.start());
    Subscriber subscriber(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.subscribed(), kWaitMs);

    feed::FeedPublisher feed;
    QSignalSpy failed(&feed, &feed::FeedPublisher::outputFailed);
    QSignalSpy ended(&feed, &feed::FeedPublisher::outputSpellEnded);
    QVERIFY(feed.startMqtt(mqttSettings(broker.port(), 1)));
    feed.mqtt()->setFirstRetryMs(100);
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);

    // The first part goes out with the default queue, which holds all of it: on a busy machine
    // the worker may not take a line before the next hundred come, and a queue of kQueue lines
    // would rightly drop the oldest.
    QList<QByteArray> expected;
    int index = 0;
    for (; index < kBefore; ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
        expected.append(payload(index));
    }
    // All taken by the broker before it goes: nothing is in flight when it stops.
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered() + feed.mqtt()->dropped(), quint64(kBefore), kWaitMs);
    QCOMPARE(feed.mqtt()->dropped(), quint64(0));
    QCOMPARE(failed.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.count(), qsizetype(kBefore), kWaitMs);

    feed.mqtt()->setQueueLimit(kQueue);
    broker.stop();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("mqtt"));
    QVERIFY(failed.first().at(1).toString().contains(QString::number(broker.port())));
    QVERIFY(!failed.first().at(2).toString().isEmpty());

    // The queue keeps the newest kQueue lines.
    for (int i = 0; i < kWhileAway; ++i, ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
        if (i >= kWhileAway - kQueue) {
            expected.append(payload(index));
        }
    }
    QCOMPARE(feed.mqtt()->dropped(), quint64(kWhileAway - kQueue));
    QCOMPARE(ended.size(), 0);

    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWaitMs);
    QCOMPARE(ended.first().at(0).toString(), QStringLiteral("mqtt"));
    QCOMPARE(ended.first().at(2).value<quint64>(), quint64(kWhileAway - kQueue));
    QCOMPARE(ended.first().at(3).toBool(), true);

    // What the queue kept is out before more come, so that none of it is dropped in turn.
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered(), quint64(kBefore + kQueue), kWaitMs);
    for (int i = 0; i < kAfter; ++i, ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
        expected.append(payload(index));
    }
    // Every line the queue kept was taken by the broker (PUBACK).
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered(), quint64(kBefore + kQueue + kAfter), kWaitMs);
    // Lines of the first part that the broker hands the subscriber again after the restart (it
    // may not have taken every acknowledgement before it went) are the broker's business, not
    // the feed's: they are set aside.
    const QSet<QByteArray> first(expected.cbegin(), expected.cbegin() + kBefore);
    const auto afterRestart = [&] {
        const QList<QByteArray> received = subscriber.received();
        QList<QByteArray> lines;
        for (qsizetype i = kBefore; i < received.size(); ++i) {
            if (!first.contains(received[i])) {
                lines.append(received[i]);
            }
        }
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(afterRestart().size(), expected.size() - kBefore, kWaitMs);
    QTest::qWait(200);
    QCOMPARE(subscriber.received().mid(0, kBefore), expected.mid(0, kBefore));
    QCOMPARE(afterRestart(), expected.mid(kBefore));
    QCOMPARE(feed.mqtt()->dropped(), quint64(kWhileAway - kQueue));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(ended.size(), 1);
}

void FeedMqttTest::keepsGoingAfterABrokerDiesMidStream() {
    // Killed with lines in flight and nothing saved: those may be lost or come twice, but the
    // output must account for every line and go on sending.
    constexpr int kBurst = 400;
    constexpr int kAfter = 50;
    Broker broker;
    QVERIFY(broker.start());
    Subscriber subscriber(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.subscribed(), kWaitMs);

    feed::FeedPublisher feed;
    QSignalSpy ended(&feed, &feed::FeedPublisher::outputSpellEnded);
    QVERIFY(feed.startMqtt(mqttSettings(broker.port(), 1)));
    feed.mqtt()->setFirstRetryMs(100);
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);

    int index = 0;
    for (; index < kBurst; ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
    }
    QTest::qWait(5);
    broker.kill();
    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.subscriptions() >= 2, kWaitMs); // the subscriber is back too
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered() + feed.mqtt()->dropped(), quint64(kBurst), kWaitMs);

    // Lines of the burst may still reach the subscriber late, and more than once: they are set
    // aside, and the lines sent afterwards must each come once and in order.
    QSet<QByteArray> burst;
    for (int i = 0; i < kBurst; ++i) {
        burst.insert(payload(i));
    }
    const auto afterBurst = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& line : subscriber.received()) {
            if (!burst.contains(line)) {
                lines.append(line);
            }
        }
        return lines;
    };
    QList<QByteArray> expected;
    for (int i = 0; i < kAfter; ++i, ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
        expected.append(payload(index));
    }
    QTRY_COMPARE_WITH_TIMEOUT(afterBurst().size(), qsizetype(kAfter), kWaitMs);
    QTest::qWait(200); // nothing more may come
    QCOMPARE(afterBurst(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered() + feed.mqtt()->dropped(), quint64(kBurst + kAfter),
                              kWaitMs);
}

void FeedMqttTest::linesTheLibraryRefusesAreCountedAtOnce() {
    // A topic the settings would have refused: the library refuses every line published on it.
    // Each is dropped and counted as it is refused, not left to fill the queue.
    Broker broker;
    QVERIFY(broker.start());
    feed::MqttSettings settings = mqttSettings(broker.port(), 1);
    settings.topic = QStringLiteral("acars/\x01zrv");
    feed::FeedPublisher feed;
    QSignalSpy failed(&feed, &feed::FeedPublisher::outputFailed);
    QSignalSpy ended(&feed, &feed::FeedPublisher::outputSpellEnded);
    QVERIFY(feed.startMqtt(settings));
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);
    for (int i = 0; i < 10; ++i) {
        feed.publishText(acarsText(i), QStringLiteral("1"), false, kTime);
    }
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->dropped(), quint64(10), kWaitMs);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().at(2).toString().startsWith(QStringLiteral("the MQTT library refused a line: ")),
             qPrintable(failed.first().at(2).toString()));
    feed.stop();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(2).value<quint64>(), quint64(10));
}

void FeedMqttTest::accountsForEveryLineWhenTheBrokerFreezesThenGoes_data() {
    QTest::addColumn<int>("qos");
    QTest::newRow("QoS 0: lines not yet written count as missed") << 0;
    QTest::newRow("QoS 1: lines without the broker's PUBACK count as missed") << 1;
}

void FeedMqttTest::accountsForEveryLineWhenTheBrokerFreezesThenGoes() {
    // The broker stops reading with lines in flight, then dies for good: at the stop, every line
    // ever published has been delivered or counted as missed, and the spell says how many.
    QFETCH(int, qos);
    constexpr int kBefore = 5;
    constexpr int kFrozen = 200;
    Broker broker;
    QVERIFY(broker.start());
    feed::FeedPublisher feed;
    QSignalSpy ended(&feed, &feed::FeedPublisher::outputSpellEnded);
    QVERIFY(feed.startMqtt(mqttSettings(broker.port(), qos)));
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);
    int index = 0;
    for (; index < kBefore; ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
    }
    QTRY_COMPARE_WITH_TIMEOUT(feed.mqtt()->delivered(), quint64(kBefore), kWaitMs);

    broker.freeze();
    for (; index < kBefore + kFrozen; ++index) {
        feed.publishText(acarsText(index), QStringLiteral("1"), false, kTime);
    }
    QTest::qWait(300); // the window of lines in flight fills
    broker.kill();
    QTest::qWait(300);
    feed.mqtt()->stop();
    const quint64 delivered = feed.mqtt()->delivered();
    QCOMPARE(feed.mqtt()->dropped(), quint64(kBefore + kFrozen) - delivered);
    quint64 missed = 0;
    for (const QList<QVariant>& spell : ended) {
        missed += spell.at(2).value<quint64>();
    }
    QVERIFY2(delivered + missed == quint64(kBefore + kFrozen),
             qPrintable(QStringLiteral("%1 delivered + %2 missed of %3")
                            .arg(delivered)
                            .arg(missed)
                            .arg(kBefore + kFrozen)));
    if (qos == 1) {
        // Nothing past the freeze was confirmed.
        QCOMPARE(delivered, quint64(kBefore));
    }
}

void FeedMqttTest::reportsABrokerThatIsNotThere() {
    feed::FeedPublisher feed;
    QSignalSpy failed(&feed, &feed::FeedPublisher::outputFailed);
    QSignalSpy ended(&feed, &feed::FeedPublisher::outputSpellEnded);
    QVERIFY(feed.startMqtt(mqttSettings(freePort(), 0)));
    feed.mqtt()->setQueueLimit(10);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    QVERIFY2(failed.first().at(2).toString().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(failed.first().at(2).toString()));
    for (int i = 0; i < 25; ++i) {
        feed.publishText(acarsText(i), QStringLiteral("1"), false, kTime);
    }
    QTest::qWait(300); // retries say nothing more
    QCOMPARE(failed.size(), 1);
    feed.stop();
    // The end of the spell counts the 15 dropped and the 10 still queued.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(2).value<quint64>(), quint64(25));
    QCOMPARE(ended.first().at(3).toBool(), false);
}

void FeedMqttTest::reportsARefusedPassword() {
    Broker broker;
    const QString passwords = broker.filePath(QStringLiteral("passwords"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd"));
    if (tool.isEmpty()) {
        QSKIP("mosquitto_passwd is not installed");
    }
    QCOMPARE(QProcess::execute(tool, {QStringLiteral("-b"), QStringLiteral("-c"), passwords,
                                      QStringLiteral("station"), QStringLiteral("right")}),
             0);
    QVERIFY2(broker.start("allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"),
             qPrintable(broker.log()));

    feed::MqttSettings settings = mqttSettings(broker.port(), 1);
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("wrong");
    feed::FeedPublisher feed;
    QSignalSpy failed(&feed, &feed::FeedPublisher::outputFailed);
    QVERIFY(feed.startMqtt(settings));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWaitMs);
    const QString reason = failed.first().at(2).toString();
    QVERIFY2(reason.contains(QStringLiteral("refused by the broker")), qPrintable(reason));
    QVERIFY(!reason.contains(QStringLiteral("wrong")));
    QVERIFY(!failed.first().at(1).toString().contains(QStringLiteral("wrong")));
    feed.stop();

    settings.password = QStringLiteral("right");
    QSignalSpy failedAgain(&feed, &feed::FeedPublisher::outputFailed);
    QVERIFY(feed.startMqtt(settings));
    QTRY_VERIFY_WITH_TIMEOUT(feed.mqtt()->isConnected(), kWaitMs);
    QCOMPARE(failedAgain.size(), 0);
}

QTEST_GUILESS_MAIN(FeedMqttTest)
#include "feed_mqtt_test.moc"
