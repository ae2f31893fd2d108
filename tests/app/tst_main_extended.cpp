// The second decoding stage through the whole station, with the setting "ExtendedDecoding" at
// each of its values: the log block, the message pane fMSG, the feed's "decoded" object and the
// history window carry the stage's summary exactly when the setting is on; off (0), every output
// is the label decoders' own. Also the card's level in the feed, the broker's failing spells on
// the station's health channel, and the start-up note about the feed's frequency.
#include "acars/extended_decoding.h"
#include "acars/message_processor.h"
#include "app/plane_window.h"
#include "app/planes_list.h"
#include "app_fixture.h"
#include "cardctl/quorin.h"
#include "station/message_log.h"
#include "station/output_health.h"
#include "store/reference/reference_data.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// An FMC position report: undecoded by the label decoders, a record of the second stage.
const QByteArray kPositionHeader = "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=M01A FID=QV0417";
const QByteArray kPositionContent = "POSN50378W002590,ELRIP,1226,350ABCD";
const QString kDashes(56, QLatin1Char('-'));

// The texts of these tests come on channel 2.
void receive(app::main& w, const QByteArray& text) {
    testenv::receive(w, text, QStringLiteral("2"));
}
using testenv::freePort;

// The stage's summary of the position report, as the window shows text (LF line ends).
QString positionSummary() {
    const auto record = acars::DecodeExtended(store::referenceTables(), "H1", kPositionContent.toStdString());
    return record ? QString::fromLatin1(acars::FormatDecodedSummary(*record))
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  : QString();
}

// Settings with a card, a store (SQLite unless told) and a feed on a TCP port; `extended` is the stored
// "ExtendedDecoding" text, or null for none.
quint16 seedStation(const testenv::Sandbox& box, const QString& extended, int database = 1) {
    testenv::seedSettings(33234, 1, database);
    const quint16 port = freePort();
    QSettings key(box.settingsFile(), QSettings::IniFormat);
    key.setValue(QStringLiteral("FeedTcpPort"), port);
    if (!extended.isNull()) {
        key.setValue(QStringLiteral("ExtendedDecoding"), extended);
    }
    return port;
}

// The next `count` lines from the feed's client, as JSON objects.
QList<QJsonObject> feedLines(QTcpSocket& client, QByteArray& received, int count) {
    QList<QJsonObject> lines;
    if (!QTest::qWaitFor([&] { return (received += client.readAll()).count('\n') >= count; }, 5000)) {
        return lines;
    }
    for (const QByteArray& line : received.split('\n')) {
        if (!line.isEmpty()) {
            lines << QJsonDocument::fromJson(line).object();
        }
    }
    received.clear();
    return lines;
}

} // namespace

class TestMainExtended : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { store::FillReferenceTables(store::referenceTables()); }

    void everyOutputFollowsTheSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("database");
        QTest::newRow("not set: decoded") << QString() << true << QString() << 1;
        QTest::newRow("1: decoded") << QStringLiteral("1") << true << QString() << 1;
        QTest::newRow("0: the label decoders' outputs only")
            << QStringLiteral("0") << false << QString() << 1;
        QTest::newRow("a bad value is named and decodes")
            << QStringLiteral("yes") << true << QStringLiteral("\"ExtendedDecoding\" = \"yes\" rejected")
            << 1;
        QTest::newRow("out of range is named and decodes")
            << QStringLiteral("2") << true << QStringLiteral("\"ExtendedDecoding\" = \"2\" rejected") << 1;
        QTest::newRow("1 with a Jet store: decoded") << QStringLiteral("1") << true << QString() << 2;
    }
    void everyOutputFollowsTheSetting() {
        QFETCH(QString, stored);
        QFETCH(bool, decoded);
        QFETCH(QString, problem);
        QFETCH(int, database);
        testenv::Sandbox box;
        const quint16 port = seedStation(box, stored, database);

        QStringList problems;
        station::Settings::read(testenv::kApp, &problems);
        const QStringList named = problems.filter(QStringLiteral("ExtendedDecoding"));
        if (problem.isEmpty()) {
            QVERIFY2(named.isEmpty(), qPrintable(named.join(u'\n')));
        } else {
            QCOMPARE(named.size(), 1);
            QVERIFY2(named.at(0).startsWith(problem), qPrintable(named.at(0)));
        }

        app::main w(testenv::noBus());
        w.Form_Load();
        w.show();
        QCOMPARE(w.state().ExtendedDecoding, decoded);
        QString why;
        QVERIFY2(w.station().setLogMode(station::LogMode::LogAll, &why), qPrintable(why));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(w.station().feed().clientCount(), 1);

        receive(w, kPositionHeader + "\r\n" + kPositionContent);
        // A content the label decoders handle keeps their summary whatever the setting.
        receive(w, "M=2 ADDR=.G-ZRVB TA=A ML=B9 B=5\r\n/LFPG.TI2");

        const QString summary = positionSummary();
        QVERIFY(summary.startsWith(QStringLiteral("Position report\n")));
        const QString content = QString::fromLatin1(kPositionContent);

        // The log block: the summary between the dotted line and the dashes, as a label
        // decoder's would stand.
        w.station().log().close();
        const QString log =
            testenv::readFile(w.log().fileName()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString framed = QString(56, QLatin1Char('.')) + u'\n' + summary + kDashes + u'\n' + content;
        const QString bare = QString(56, QLatin1Char('.')) + u'\n' + content;
        QVERIFY2(log.contains(decoded ? framed : bare), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("Position report")), decoded ? 1 : 0);
        QVERIFY2(log.contains(QStringLiteral("\nATIS\n For:")), qPrintable(log));

        // The message pane showed the summary above the raw content (the ATIS message that came
        // after it uses its own panes: send the report again to look).
        receive(w, kPositionHeader + "\r\n" + kPositionContent);
        QVERIFY(w.form().fMSG->isVisibleTo(&w));
        QCOMPARE(w.form().fMSG->toPlainText(), decoded ? summary + kDashes + u'\n' + content : content);

        // The feed's line carries the record as "decoded".
        QByteArray received;
        const QList<QJsonObject> lines = feedLines(client, received, 3);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).contains(QStringLiteral("decoded")), decoded);
        if (decoded) {
            const QJsonObject record = lines.at(0).value(QStringLiteral("decoded")).toObject();
            QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Position report"));
            QVERIFY(record.contains(QStringLiteral("position")));
        }
        // The label decoders' own decode reaches the feed too, whatever the setting.
        QCOMPARE(lines.at(1).value(QStringLiteral("decoded")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("atis_request"));

        // The history window decodes the stored rows again.
        QListWidget* planes = w.form().Planes;
        QTRY_COMPARE(planes->count(), 1);
        planes->setCurrentRow(0);
        planes->item(0)->setSelected(true);
        w.aircraftList().Planes_Click();
        app::Plane* plane = w.aircraftList().existingHistoryWindow();
        QVERIFY(plane != nullptr);
        const QString history = plane->Info()->toPlainText();
        QCOMPARE(history.count(content + QStringLiteral("--")), 2);
        QCOMPARE(history.count(QStringLiteral("Position report\n")), decoded ? 2 : 0);
        if (decoded) {
            QVERIFY2(history.contains(QStringLiteral(": QV0417\n") + summary + kDashes + u'\n' + content +
                                      QStringLiteral("--\n")),
                     qPrintable(history));
        }
        // The ATIS request reads as stored.
        QVERIFY2(history.contains(QStringLiteral("\n/LFPG.TI2--\n")), qPrintable(history));
        w.close();
    }

    void feedLinesCarryTheCardsLevelWhileItsSessionLasts() {
        testenv::Sandbox box;
        const quint16 port = seedStation(box, QString());
        app::main w(testenv::noBus());
        w.Form_Load();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE(w.station().feed().clientCount(), 1);

        const QByteArray text = "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2";
        receive(w, text);
        cardctl::IndicatorInfo indicator;
        indicator.Status = QStringLiteral("sync");
        indicator.Level = 37;
        emit w.quorin().OnCardIndicator(indicator);
        receive(w, text);
        indicator.Level = -4;
        emit w.quorin().OnCardIndicator(indicator);
        receive(w, text);
        emit w.quorin().OnCardDisconnected(true, QStringLiteral("quit"));
        receive(w, text);
        // The next session's first indicator is the same as the last one: the control raises no
        // indicator for it, only the card's confirmation.
        emit w.quorin().OnCardConnected();
        receive(w, text);

        QByteArray received;
        const QList<QJsonObject> lines = feedLines(client, received, 5);
        QCOMPARE(lines.size(), 5);
        QVERIFY(!lines.at(0).contains(QStringLiteral("level")));
        QCOMPARE(lines.at(1).value(QStringLiteral("level")).toDouble(), 37.0);
        QCOMPARE(lines.at(2).value(QStringLiteral("level")).toDouble(), -4.0);
        QVERIFY(!lines.at(3).contains(QStringLiteral("level")));
        QCOMPARE(lines.at(4).value(QStringLiteral("level")).toDouble(), -4.0);
        w.close();
    }

    void aBrokerSpellReachesTheHealthChannel() {
        testenv::Sandbox box;
        seedStation(box, QString());
        app::main w(testenv::noBus());
        w.Form_Load();
        station::OutputHealth& health = w.station().health();
        QSignalSpy started(&health, &station::OutputHealth::spellStarted);
        QSignalSpy ended(&health, &station::OutputHealth::spellEnded);
        const QString where = QStringLiteral("mqtt://127.0.0.1:1883 topic acars/ZRV");

        // As the feed's MQTT output says it: once when the broker goes, once when it is back.
        emit w.station().feed().outputFailed(QStringLiteral("mqtt"), where,
                                             QStringLiteral("connection refused"));
        emit w.station().feed().outputFailed(QStringLiteral("mqtt"), where,
                                             QStringLiteral("connection refused"));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).value<station::Output>(), station::Output::Mqtt);
        QCOMPARE(station::outputName(station::Output::Mqtt), QStringLiteral("mqtt"));
        QVERIFY(health.failing(station::Output::Mqtt));
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        QVERIFY(testenv::messageBoxes().at(0)->text().contains(where));
        testenv::closeMessageBoxes();

        emit w.station().feed().outputSpellEnded(QStringLiteral("mqtt"), where, 3, true);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(1).toString(), where);
        QCOMPARE(ended.at(0).at(2).value<quint64>(), quint64(3));
        QCOMPARE(ended.at(0).at(3).toBool(), true);
        QCOMPARE(health.missedTotal(station::Output::Mqtt), quint64(3));
        QVERIFY(!health.failing(station::Output::Mqtt));
        w.close();
    }

    void anUnsetFrequencyIsNotedOnceAtStart() {
        testenv::Sandbox box;
        seedStation(box, QString());
        app::main w(testenv::noBus());
        w.Form_Load();
        const QString note = QStringLiteral("FeedFrequency is not set; sending freq 0.000");
        QCOMPARE(w.statusBar().panelText(2).count(note), 1);
        // A message takes the panel back.
        receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2");
        QVERIFY(!w.statusBar().panelText(2).contains(note));
        w.close();

        // With the frequency set there is nothing to say.
        QSettings(box.settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("FeedFrequency"), QStringLiteral("131.550"));
        app::main again(testenv::noBus());
        again.Form_Load();
        QVERIFY(!again.statusBar().panelText(2).contains(QStringLiteral("FeedFrequency")));
        again.close();
    }
};

QTEST_MAIN(TestMainExtended)
#include "tst_main_extended.moc"
