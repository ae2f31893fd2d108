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

private:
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
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + ".ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\n" + ini);
    file.close();

    QSettings store(path, QSettings::IniFormat);
    const feed::FeedSettings read = feed::readFeedSettings(store);
    QCOMPARE(read.stationId, expected.stationId);
    QCOMPARE(read.udpHost, expected.udpHost);
    QCOMPARE(read.udpPort, expected.udpPort);
    QCOMPARE(read.tcpPort, expected.tcpPort);
    QCOMPARE(read.enabled(), expected.udpPort != 0 || expected.tcpPort != 0);
    if (error.isEmpty()) {
        QCOMPARE(read.errors, QStringList());
    } else {
        QCOMPARE(read.errors.size(), 1);
        QVERIFY2(read.errors.first().startsWith(error), qPrintable(read.errors.first()));
    }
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

QTEST_GUILESS_MAIN(FeedSettingsTest)
#include "feed_settings_test.moc"
