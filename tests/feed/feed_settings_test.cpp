// The feed's settings as the settings file holds them: values set by hand in the INI file, good
// and malformed, and values written through QSettings as the settings store writes them.
#include "feed/feed_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(feed::FeedSettings)

namespace {

feed::FeedSettings settings(const QString& stationId, const QString& udpHost, quint16 udpPort,
                            quint16 tcpPort) {
    feed::FeedSettings result;
    result.stationId = stationId;
    result.udpHost = udpHost;
    result.udpPort = udpPort;
    result.tcpPort = tcpPort;
    return result;
}

// The outputs and their parameters, without the messages about them.
bool sameOutputs(feed::FeedSettings a, feed::FeedSettings b) {
    a.errors.clear();
    a.notes.clear();
    b.errors.clear();
    b.notes.clear();
    return a == b;
}

const feed::FeedSettings kOff;

} // namespace

class FeedSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void readsIniFile_data();
    void readsIniFile();
    void readsValuesWrittenByTheStore();
    void readsListenFrequencyAndMqtt_data();
    void readsListenFrequencyAndMqtt();
    void reportsAnUnreadableFile();

private:
    // The feed settings read from a file holding these lines under [General], named after the
    // current data row.
    feed::FeedSettings readIni(const QByteArray& ini) {
        const QString path =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + ".ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
            return {};
        }
        file.write("[General]\n" + ini);
        file.close();
        QSettings store(path, QSettings::IniFormat);
        return feed::readFeedSettings(store);
    }
    // No error when `error` is empty; else one per "|"-separated part, each starting with its part.
    static void checkErrors(const feed::FeedSettings& read, const QString& error) {
        if (error.isEmpty()) {
            QCOMPARE(read.errors, QStringList());
            return;
        }
        const QStringList starts = error.split(u'|');
        QCOMPARE(read.errors.size(), starts.size());
        for (qsizetype i = 0; i < starts.size(); ++i) {
            QVERIFY2(read.errors[i].startsWith(starts[i]), qPrintable(read.errors[i]));
        }
    }

    QTemporaryDir m_dir;
};

void FeedSettingsTest::readsIniFile_data() {
    QTest::addColumn<QByteArray>("ini"); // lines of the [General] section
    QTest::addColumn<feed::FeedSettings>("expected");
    QTest::addColumn<QString>("error"); // how the one error line starts; "" for none

    QTest::newRow("nothing stored keeps the feed off") << QByteArray() << kOff << QString();
    QTest::newRow("other settings only") << QByteArray("HostName=10.0.0.2\nHostPort=33234\n") << kOff << QString();
    QTest::newRow("all three")
        << QByteArray("FeedStationId=ZRV-1\nFeedUdpTarget=127.0.0.1:5550\nFeedTcpPort=15550\n")
        << settings("ZRV-1", "127.0.0.1", 5550, 15550) << QString();
    QTest::newRow("host name target") << QByteArray("FeedUdpTarget=acars-router.local:5550\n")
                                      << settings("", "acars-router.local", 5550, 0) << QString();
    QTest::newRow("IPv6 target in brackets")
        << QByteArray("FeedUdpTarget=\"[::1]:5550\"\n") << settings("", "::1", 5550, 0) << QString();
    QTest::newRow("TCP port 0 is off") << QByteArray("FeedTcpPort=0\n") << kOff << QString();
    QTest::newRow("station id alone sends nothing")
        << QByteArray("FeedStationId=ZRV-1\n") << settings("ZRV-1", "", 0, 0) << QString();
    QTest::newRow("quoted station id with a comma")
        << QByteArray("FeedStationId=\"ZRV, Paris\"\n") << settings("ZRV, Paris", "", 0, 0) << QString();
    QTest::newRow("station id of 255 characters") << "FeedStationId=" + QByteArray(255, 'S') + "\n"
                                                  << settings(QString(255, u'S'), "", 0, 0) << QString();

    // Garbage: each value falls back to its default, the others stand.
    QTest::newRow("unquoted comma makes a list")
        << QByteArray("FeedStationId=ZRV, Paris\nFeedTcpPort=15550\n") << settings("", "", 0, 15550) << QString("FeedStationId rejected: not a single value");
    QTest::newRow("station id of 256 characters") << "FeedStationId=" + QByteArray(256, 'S') + "\n" << kOff << QString("FeedStationId \"SSSS");
    QTest::newRow("target without port") << QByteArray("FeedUdpTarget=127.0.0.1\n") << kOff << QString("FeedUdpTarget \"127.0.0.1\" rejected: no port");
    QTest::newRow("target without host") << QByteArray("FeedUdpTarget=\":5550\"\n") << kOff << QString("FeedUdpTarget \":5550\" rejected: no host");
    QTest::newRow("target port 0") << QByteArray("FeedUdpTarget=127.0.0.1:0\n") << kOff << QString("FeedUdpTarget \"127.0.0.1:0\" rejected: the port is not");
    QTest::newRow("target port 65536") << QByteArray("FeedUdpTarget=127.0.0.1:65536\n") << kOff << QString("FeedUdpTarget \"127.0.0.1:65536\" rejected: the port");
    QTest::newRow("target port with a sign") << QByteArray("FeedUdpTarget=127.0.0.1:+5550\n") << kOff << QString("FeedUdpTarget \"127.0.0.1:+5550\" rejected");
    QTest::newRow("target port with a blank") << QByteArray("FeedUdpTarget=\"127.0.0.1: 5550\"\n") << kOff << QString("FeedUdpTarget \"127.0.0.1: 5550\" rejected");
    QTest::newRow("target name with a blank") << QByteArray("FeedUdpTarget=acars router:5550\n") << kOff << QString("FeedUdpTarget \"acars router:5550\" rejected: not a host name");
    QTest::newRow("target name with an underscore")
        << QByteArray("FeedUdpTarget=acars_router:5550\n") << kOff << QString("FeedUdpTarget \"acars_router:5550\" rejected: not a host name");
    QTest::newRow("target name with an empty label")
        << QByteArray("FeedUdpTarget=acars..local:5550\n") << kOff << QString("FeedUdpTarget \"acars..local:5550\" rejected");
    QTest::newRow("target name starting with a hyphen") << QByteArray("FeedUdpTarget=-router:5550\n") << kOff << QString("FeedUdpTarget \"-router:5550\" rejected");
    QTest::newRow("IPv6 target without brackets") << QByteArray("FeedUdpTarget=\"::1:5550\"\n") << kOff << QString("FeedUdpTarget \"::1:5550\" rejected");
    QTest::newRow("IPv4 address in brackets") << QByteArray("FeedUdpTarget=\"[127.0.0.1]:5550\"\n") << kOff << QString("FeedUdpTarget \"[127.0.0.1]:5550\" rejected: not an IPv6 address");
    QTest::newRow("TCP port a word") << QByteArray("FeedTcpPort=five\n") << kOff << QString("FeedTcpPort \"five\" rejected: not a port number from 1 to 65535; no TCP output");
    QTest::newRow("TCP port negative") << QByteArray("FeedTcpPort=-1\n") << kOff << QString("FeedTcpPort \"-1\" rejected");
    QTest::newRow("TCP port 65536") << QByteArray("FeedTcpPort=65536\n") << kOff << QString("FeedTcpPort \"65536\" rejected");
    QTest::newRow("TCP port beyond 32 bits") << QByteArray("FeedTcpPort=4294982846\n") << kOff << QString("FeedTcpPort \"4294982846\" rejected");
    QTest::newRow("TCP port with a fraction") << QByteArray("FeedTcpPort=15550.5\n") << kOff << QString("FeedTcpPort \"15550.5\" rejected");
    QTest::newRow("TCP port in hexadecimal") << QByteArray("FeedTcpPort=0x3cbe\n") << kOff << QString("FeedTcpPort \"0x3cbe\" rejected");
}

void FeedSettingsTest::readsIniFile() {
    QFETCH(QByteArray, ini);
    QFETCH(feed::FeedSettings, expected);
    QFETCH(QString, error);

    QVERIFY(m_dir.isValid());
    const feed::FeedSettings read = readIni(ini);
    QCOMPARE(read.stationId, expected.stationId);
    QCOMPARE(read.udpHost, expected.udpHost);
    QCOMPARE(read.udpPort, expected.udpPort);
    QCOMPARE(read.tcpPort, expected.tcpPort);
    QCOMPARE(read.enabled(), expected.udpPort != 0 || expected.tcpPort != 0);
    checkErrors(read, error);
}

void FeedSettingsTest::readsValuesWrittenByTheStore() {
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("written.ini");
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(feed::kStationIdSetting, QStringLiteral("Z\u00fcrich, Kloten"));
        store.setValue(feed::kUdpTargetSetting, QStringLiteral("[fe80::1]:5550"));
        store.setValue(feed::kTcpPortSetting, 15550);
        // In memory, before the file is written, the number is still an int.
        QVERIFY(sameOutputs(feed::readFeedSettings(store), settings("Z\u00fcrich, Kloten", "fe80::1", 5550, 15550)));
    }
    QSettings store(path, QSettings::IniFormat);
    QVERIFY(sameOutputs(feed::readFeedSettings(store), settings("Z\u00fcrich, Kloten", "fe80::1", 5550, 15550)));

    store.setValue(feed::kStationIdSetting, QStringList{"a", "b"});
    store.setValue(feed::kTcpPortSetting, 70000);
    const feed::FeedSettings read = feed::readFeedSettings(store);
    QVERIFY(sameOutputs(read, settings("", "fe80::1", 5550, 0)));
    QCOMPARE(read.errors.size(), 2);
}

void FeedSettingsTest::readsListenFrequencyAndMqtt_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("listen");    // the TCP address; "off" when the TCP output is off
    QTest::addColumn<quint64>("frequencyHz");
    QTest::addColumn<QString>("mqtt");      // endpoint and topic; "" when off
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("qos");
    QTest::addColumn<QString>("error");     // how the one error line starts; "" for none
    QTest::addColumn<bool>("noted");        // the missing frequency is noted

    const QByteArray tcp = "FeedTcpPort=15550\n";
    QTest::newRow("TCP on this machine only by default") << tcp << "127.0.0.1" << quint64(0) << "" << "" << 0 << "" << true;
    QTest::newRow("TCP on every IPv4 interface") << tcp + "FeedTcpListen=0.0.0.0\nFeedFrequency=131.550\n"
                                                 << "0.0.0.0" << quint64(131550000) << "" << "" << 0 << "" << false;
    QTest::newRow("TCP on every interface") << tcp + "FeedTcpListen=\"::\"\nFeedFrequency=131.55\n" << "::"
                                            << quint64(131550000) << "" << "" << 0 << "" << false;
    QTest::newRow("TCP on a name is refused")
        << tcp + "FeedTcpListen=localhost\n" << "off" << quint64(0) << "" << "" << 0
        << "FeedTcpListen \"localhost\" rejected: not an IP address" << false;
    QTest::newRow("frequency with six decimals") << tcp + "FeedFrequency=136.908333\n" << "127.0.0.1"
                                                 << quint64(136908333) << "" << "" << 0 << "" << false;
    QTest::newRow("frequency as a whole number") << tcp + "FeedFrequency=131\n" << "127.0.0.1" << quint64(131000000)
                                                 << "" << "" << 0 << "" << false;
    QTest::newRow("frequency in Hz is refused")
        << tcp + "FeedFrequency=131550000\n" << "127.0.0.1" << quint64(0) << "" << "" << 0
        << "FeedFrequency \"131550000\" rejected: not a frequency in MHz" << true;
    QTest::newRow("frequency with a comma is refused")
        << tcp + "FeedFrequency=\"131,550\"\n" << "127.0.0.1" << quint64(0) << "" << "" << 0
        << "FeedFrequency \"131,550\" rejected" << true;
    QTest::newRow("negative frequency is refused") << tcp + "FeedFrequency=-131.55\n" << "127.0.0.1" << quint64(0)
                                                   << "" << "" << 0 << "FeedFrequency \"-131.55\" rejected" << true;
    QTest::newRow("seven decimals are refused")
        << tcp + "FeedFrequency=131.5500001\n" << "127.0.0.1" << quint64(0) << "" << "" << 0
        << "FeedFrequency \"131.5500001\" rejected" << true;

    QTest::newRow("MQTT with its defaults") << QByteArray("FeedStationId=XX-ZRV1\nFeedMqttUrl=mqtt://broker.lan\n")
                                            << "off" << quint64(0) << "mqtt://broker.lan:1883 acars/XX-ZRV1" << ""
                                            << 0 << "" << true;
    QTest::newRow("MQTT over TLS with everything set")
        << QByteArray("FeedMqttUrl=mqtts://[2001:db8::5]:9883/\nFeedMqttTopic=stations/paris\nFeedMqttUser=zrv\n"
                      "FeedMqttPassword=s3cret\nFeedMqttQos=1\nFeedFrequency=131.725\n")
        << "off" << quint64(131725000) << "mqtts://[2001:db8::5]:9883 stations/paris" << "zrv" << 1 << "" << false;
    QTest::newRow("MQTT TLS default port") << QByteArray("FeedStationId=A+B#C\nFeedMqttUrl=mqtts://10.0.0.9\n")
                                           << "off" << quint64(0) << "mqtts://10.0.0.9:8883 acars/A_B_C" << "" << 0
                                           << "" << true;
    QTest::newRow("MQTT URL of another scheme")
        << QByteArray("FeedMqttUrl=tcp://broker:1883\n") << "off" << quint64(0) << "" << "" << 0
        << "FeedMqttUrl \"tcp://broker:1883\" rejected: it must start with mqtt://" << false;
    QTest::newRow("MQTT URL with a password shows it without")
        << QByteArray("FeedMqttUrl=mqtt://user:s3cret@broker\n") << "off" << quint64(0) << ""
        << "" << 0 << "FeedMqttUrl \"mqtt://(not shown)@broker\" rejected: a user or password in the address"
        << false;
    QTest::newRow("MQTT URL of another scheme with a password hides it")
        << QByteArray("FeedMqttUrl=http://user:s3cret@broker\n") << "off" << quint64(0) << ""
        << "" << 0 << "FeedMqttUrl \"http://(not shown)@broker\" rejected: it must start with mqtt://"
        << false;
    QTest::newRow("MQTT URL with a mistyped scheme and a password hides it")
        << QByteArray("FeedMqttUrl=\"mqtt:/user:s3cret@broker\"\n") << "off" << quint64(0) << ""
        << "" << 0 << "FeedMqttUrl \"(not shown)@broker\" rejected: it must start with mqtt://" << false;
    QTest::newRow("MQTT URL with a password where the port goes hides it")
        << QByteArray("FeedMqttUrl=mqtt://user:s3cret\n") << "off" << quint64(0) << ""
        << "" << 0 << "FeedMqttUrl \"mqtt://user:(not shown)\" rejected: the port" << false;
    QTest::newRow("MQTT topic with a control character")
        << QByteArray("FeedMqttUrl=mqtt://broker\nFeedMqttTopic=acars/\x1bzrv\n") << "off" << quint64(0) << ""
        << "" << 0 << "FeedMqttTopic \"acars/\\x1bzrv\" rejected: holds a control character (U+001B)"
        << false;
    QTest::newRow("MQTT topic with bytes that are not UTF-8")
        << QByteArray("FeedMqttUrl=mqtt://broker\nFeedMqttTopic=acars/\xff\xfezrv\n") << "off" << quint64(0)
        << ""
        << "" << 0
        << QStringLiteral("FeedMqttTopic \"acars/\uFFFD\uFFFDzrv\" rejected: holds bytes that are not UTF-8")
        << false;
    QTest::newRow("station id with a control character leaves no default topic")
        << QByteArray("FeedStationId=XX\x07ZRV\nFeedMqttUrl=mqtt://broker\n") << "off" << quint64(0) << ""
        << "" << 0
        << "FeedStationId \"XX\\x07ZRV\" rejected: holds a control character (U+0007)|FeedMqttTopic "
           "rejected: not set, "
           "and FeedStationId"
        << false;
    QTest::newRow("station id with bytes that are not UTF-8 leaves no default topic")
        << QByteArray("FeedStationId=XX\xc3ZRV\nFeedMqttUrl=mqtt://broker\n") << "off" << quint64(0) << ""
        << "" << 0
        << QStringLiteral("FeedStationId \"XX\uFFFDZRV\" rejected: holds bytes that are not "
                          "UTF-8|FeedMqttTopic rejected: "
                          "not set")
        << false;
    QTest::newRow("MQTT URL with a path") << QByteArray("FeedMqttUrl=mqtt://broker/acars\n") << "off" << quint64(0)
                                          << "" << "" << 0 << "FeedMqttUrl \"mqtt://broker/acars\" rejected" << false;
    QTest::newRow("MQTT port out of range")
        << QByteArray("FeedMqttUrl=mqtt://broker:70000\n") << "off" << quint64(0) << "" << "" << 0
        << "FeedMqttUrl \"mqtt://broker:70000\" rejected: the port" << false;
    QTest::newRow("MQTT topic with a wildcard")
        << QByteArray("FeedMqttUrl=mqtt://broker\nFeedMqttTopic=acars/#\n") << "off" << quint64(0) << "" << "" << 0
        << "FeedMqttTopic \"acars/#\" rejected" << false;
    QTest::newRow("MQTT QoS 2") << QByteArray("FeedMqttUrl=mqtt://broker\nFeedMqttQos=2\n") << "off" << quint64(0)
                                << "" << "" << 0 << "FeedMqttQos \"2\" rejected: QoS is 0 or 1" << false;
    QTest::newRow("MQTT password without a user is refused and never shown")
        << QByteArray("FeedMqttUrl=mqtt://broker\nFeedMqttPassword=s3cret\n") << "off" << quint64(0) << "" << ""
        << 0 << "FeedMqttPassword rejected: a password without FeedMqttUser" << false;
}

void FeedSettingsTest::readsListenFrequencyAndMqtt() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, listen);
    QFETCH(quint64, frequencyHz);
    QFETCH(QString, mqtt);
    QFETCH(QString, user);
    QFETCH(int, qos);
    QFETCH(QString, error);
    QFETCH(bool, noted);

    QVERIFY(m_dir.isValid());
    const feed::FeedSettings read = readIni(ini);

    if (listen == QStringLiteral("off")) {
        QCOMPARE(read.tcpEnabled(), false);
    } else {
        QCOMPARE(read.tcpEnabled(), true);
        QCOMPARE(read.tcpListen, QHostAddress(listen));
    }
    QCOMPARE(read.frequencyHz, frequencyHz);
    QCOMPARE(read.mqttEnabled() ? read.mqtt.endpoint() + u' ' + read.mqtt.topic : QString(), mqtt);
    QCOMPARE(read.mqtt.user, user);
    QCOMPARE(read.mqtt.qos, qos);
    checkErrors(read, error);
    if (QTest::currentTestFailed()) {
        return;
    }
    for (const QString& line : read.errors + read.notes) {
        QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    }
    QCOMPARE(read.notes.contains(QStringLiteral("FeedFrequency is not set; sending freq 0.000")), noted);
}

void FeedSettingsTest::reportsAnUnreadableFile() {
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("broken.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General\nFeedTcpPort=15550\n\x01\x02[[[\n");
    file.close();
    QSettings store(path, QSettings::IniFormat);
    const feed::FeedSettings read = feed::readFeedSettings(store);
    if (store.status() == QSettings::NoError) {
        QSKIP("this Qt reads the damaged file without complaint");
    }
    QVERIFY(!read.enabled());
    QCOMPARE(read.errors.size(), 1);
    QVERIFY(read.errors.first().contains(path));
    QVERIFY(read.errors.first().endsWith(QStringLiteral("the feed is off")));
}

QTEST_GUILESS_MAIN(FeedSettingsTest)
#include "feed_settings_test.moc"
