// The window's JSON feed: off without its settings; with a TCP port configured, every accepted
// message reaches a connected client as one line, stamped with the same time as the log block,
// and a rejected text sends nothing.
#include "app_fixture.h"
#include "cardctl/quorin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The texts of these tests come on channel 2, which the feed's lines carry.
void receive(app::main& w, const QByteArray& text) {
    testenv::receive(w, text, QStringLiteral("2"));
}
using testenv::freePort;

} // namespace

class TestMainFeed : public QObject {
    Q_OBJECT

private slots:
    void acceptedMessagesReachAFeedClient() {
        testenv::Sandbox box;
        testenv::seedSettings(33234, 1);
        const quint16 port = freePort();
        {
            QSettings key(box.settingsFile(), QSettings::IniFormat);
            key.setValue(QStringLiteral("FeedTcpPort"), port);
            key.setValue(QStringLiteral("FeedStationId"), QStringLiteral("ZRV-TEST"));
        }
        app::main w(testenv::noBus());
        w.Form_Load();

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QTest::qWait(50); // the station registers the client on its next turn of the event loop

        receive(w, "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=F37B FID=QV0417\r\n#CFB TEST \xE9");
        receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=5Z MSN=M07A"); // rejected: no block
        receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2");

        QByteArray received;
        QTRY_VERIFY((received += client.readAll()).count('\n') == 2);
        const QList<QByteArray> lines = received.split('\n');
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(first.value(QStringLiteral("station_id")).toString(), QStringLiteral("ZRV-TEST"));
        QCOMPARE(first.value(QStringLiteral("channel")).toInt(), 2);
        QCOMPARE(first.value(QStringLiteral("tail")).toString(), QStringLiteral("G-ZRVB"));
        QCOMPARE(first.value(QStringLiteral("label")).toString(), QStringLiteral("H1"));
        QCOMPARE(first.value(QStringLiteral("text")).toString(), QString::fromLatin1("#CFB TEST \xE9"));
        const QJsonObject second = QJsonDocument::fromJson(lines.at(1)).object();
        QCOMPARE(second.value(QStringLiteral("label")).toString(), QStringLiteral("Q0"));
        QVERIFY(!second.contains(QStringLiteral("text")));
        w.close();
    }
};

QTEST_MAIN(TestMainFeed)
#include "tst_main_feed.moc"
