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
    return feed::FeedSettings{stationId, udpHost, udpPort, tcpPort};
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

    QTest::newRow("nothing stored keeps the feed off") << QByteArray() << kOff;
    QTest::newRow("other settings only") << QByteArray("HostName=10.0.0.2\nHostPort=33234\n") << kOff;
    QTest::newRow("all three")
        << QByteArray("FeedStationId=ZRV-1\nFeedUdpTarget=127.0.0.1:5550\nFeedTcpPort=15550\n")
        << settings("ZRV-1", "127.0.0.1", 5550, 15550);
    QTest::newRow("host name target") << QByteArray("FeedUdpTarget=acars-router.local:5550\n")
                                      << settings("", "acars-router.local", 5550, 0);
    QTest::newRow("IPv6 target in brackets")
        << QByteArray("FeedUdpTarget=\"[::1]:5550\"\n") << settings("", "::1", 5550, 0);
    QTest::newRow("TCP port 0 is off") << QByteArray("FeedTcpPort=0\n") << kOff;
    QTest::newRow("station id alone sends nothing")
        << QByteArray("FeedStationId=ZRV-1\n") << settings("ZRV-1", "", 0, 0);
    QTest::newRow("quoted station id with a comma")
        << QByteArray("FeedStationId=\"ZRV, Paris\"\n") << settings("ZRV, Paris", "", 0, 0);
    QTest::newRow("station id of 255 characters") << "FeedStationId=" + QByteArray(255, 'S') + "\n"
                                                  << settings(QString(255, u'S'), "", 0, 0);

    // Garbage: each value falls back to its default, the others stand.
    QTest::newRow("unquoted comma makes a list")
        << QByteArray("FeedStationId=ZRV, Paris\nFeedTcpPort=15550\n") << settings("", "", 0, 15550);
    QTest::newRow("station id of 256 characters") << "FeedStationId=" + QByteArray(256, 'S') + "\n" << kOff;
    QTest::newRow("target without port") << QByteArray("FeedUdpTarget=127.0.0.1\n") << kOff;
    QTest::newRow("target without host") << QByteArray("FeedUdpTarget=\":5550\"\n") << kOff;
    QTest::newRow("target port 0") << QByteArray("FeedUdpTarget=127.0.0.1:0\n") << kOff;
    QTest::newRow("target port 65536") << QByteArray("FeedUdpTarget=127.0.0.1:65536\n") << kOff;
    QTest::newRow("target port with a sign") << QByteArray("FeedUdpTarget=127.0.0.1:+5550\n") << kOff;
    QTest::newRow("target port with a blank") << QByteArray("FeedUdpTarget=\"127.0.0.1: 5550\"\n") << kOff;
    QTest::newRow("target name with a blank") << QByteArray("FeedUdpTarget=acars router:5550\n") << kOff;
    QTest::newRow("target name with an underscore")
        << QByteArray("FeedUdpTarget=acars_router:5550\n") << kOff;
    QTest::newRow("target name with an empty label")
        << QByteArray("FeedUdpTarget=acars..local:5550\n") << kOff;
    QTest::newRow("target name starting with a hyphen") << QByteArray("FeedUdpTarget=-router:5550\n") << kOff;
    QTest::newRow("IPv6 target without brackets") << QByteArray("FeedUdpTarget=\"::1:5550\"\n") << kOff;
    QTest::newRow("IPv4 address in brackets") << QByteArray("FeedUdpTarget=\"[127.0.0.1]:5550\"\n") << kOff;
    QTest::newRow("TCP port a word") << QByteArray("FeedTcpPort=five\n") << kOff;
    QTest::newRow("TCP port negative") << QByteArray("FeedTcpPort=-1\n") << kOff;
    QTest::newRow("TCP port 65536") << QByteArray("FeedTcpPort=65536\n") << kOff;
    QTest::newRow("TCP port beyond 32 bits") << QByteArray("FeedTcpPort=4294982846\n") << kOff;
    QTest::newRow("TCP port with a fraction") << QByteArray("FeedTcpPort=15550.5\n") << kOff;
    QTest::newRow("TCP port in hexadecimal") << QByteArray("FeedTcpPort=0x3cbe\n") << kOff;
}

void FeedSettingsTest::readsIniFile() {
    QFETCH(QByteArray, ini);
    QFETCH(feed::FeedSettings, expected);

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
        QCOMPARE(feed::readFeedSettings(store), settings("Z\u00fcrich, Kloten", "fe80::1", 5550, 15550));
    }
    QSettings store(path, QSettings::IniFormat);
    QCOMPARE(feed::readFeedSettings(store), settings("Z\u00fcrich, Kloten", "fe80::1", 5550, 15550));

    store.setValue(feed::kStationIdSetting, QStringList{"a", "b"});
    store.setValue(feed::kTcpPortSetting, 70000);
    QCOMPARE(feed::readFeedSettings(store), settings("", "fe80::1", 5550, 0));
}

QTEST_GUILESS_MAIN(FeedSettingsTest)
#include "feed_settings_test.moc"
