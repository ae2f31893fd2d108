// The JSON line of one message, byte for byte: from the card's decoded text through the parser
// to the line the aggregators read.
#include "acars/acars_message.h"
#include "feed_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(acars::ReceptionTime)

namespace {

// 25 December 2024, 13:45:10.007 UTC: 1735134310.007 seconds since the epoch.
constexpr acars::ReceptionTime kChristmas{2024, 12, 25, 13, 45, 10, 7};

// A literal with every byte it holds, NUL included.
template <std::size_t N> QByteArray bytes(const char (&literal)[N]) {
    return QByteArray(literal, qsizetype(N - 1));
}

const QByteArray kApp = R"("app":{"name":"Zarvex","ver":"2.1.0"})";

} // namespace

class JsonMessageTest : public QObject {
    Q_OBJECT

private slots:
    void formatsLine_data();
    void formatsLine();
    void formatsTimestamp_data();
    void formatsTimestamp();
};

void JsonMessageTest::formatsLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("station"); // UTF-8
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("every field")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4 MSN=M01A FID=XX1234\r\n#CFB TEST") << QByteArray("1")
        << false << QByteArray("ZRV-1")
        << (R"({"timestamp":1735134310.007,"station_id":"ZRV-1","channel":1,"error":0,"mode":"2","label":"H1",)"
            R"("block_id":"4","ack":"A","tail":".AB-CDE","flight":"XX1234","msgno":"M01A","text":"#CFB TEST",)" +
            kApp + "}\n");
    QTest::newRow("uplink acknowledgement label written _d")
        << QByteArray("M=2 ADDR=.D-AZVQ TA=2 ML=_\x7f B=A") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"_d","block_id":"A",)"
            R"("ack":"2","tail":".D-AZVQ",)" +
            kApp + "}\n");
    QTest::newRow("NAK gives ack false")
        << QByteArray("M=2 ADDR=N123AB TA=\x15 ML=Q0 B=7") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"Q0","block_id":"7",)"
            R"("ack":false,"tail":".N123AB",)" +
            kApp + "}\n");
    QTest::newRow("blank values and a blank address are left out")
        << QByteArray("M=   ADDR=        TA=  ML=   B=  ") << QByteArray() << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"error":0,)" + kApp + "}\n");
    QTest::newRow("short address keeps its padding dots")
        << QByteArray("M=2 ADDR=N1      TA=Q ML=SQ B=0\r\n02XA") << QByteArray("3") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":3,"error":0,"mode":"2","label":"SQ","block_id":"0",)"
            R"("ack":"Q","tail":".....N1","text":"02XA",)" +
            kApp + "}\n");
    QTest::newRow("error indication and a channel with a leading zero")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("02") << true << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":2,"error":1,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":".AB-CDE",)" +
            kApp + "}\n");
    QTest::newRow("channel that is not a number is left out")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("A1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A",)"
            R"("tail":".AB-CDE",)" +
            kApp + "}\n");
    QTest::newRow("channel of ten digits is left out")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("4294967296") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A",)"
            R"("tail":".AB-CDE",)" +
            kApp + "}\n");
    QTest::newRow("bytes above 127 become UTF-8")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4 FID=\xc9Z1   \r\nCaf\xe9 \xff\x80 \xa0")
        << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            "\"ack\":\"A\",\"tail\":\".AB-CDE\",\"flight\":\"\xc3\x89Z1\",\"text\":\"Caf\xc3\xa9 "
            "\xc3\xbf\xc2\x80 "
            "\xc2\xa0\"," +
            kApp + "}\n");
    QTest::newRow("control characters, quote and backslash escaped")
        << bytes("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\nA\r\nB\tC\x01\x1f\x7f\b\f \"q\" \\ /") << QByteArray("1")
        << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":".AB-CDE","text":"A\r\nB\tC\u0001\u001f\u007f\b\f \"q\" \\ /",)" +
            kApp + "}\n");
    QTest::newRow("NUL in the content escaped")
        << bytes("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\nA\0B") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":".AB-CDE","text":"A\u0000B",)" +
            kApp + "}\n");
    QTest::newRow("DEL first in a label is no uplink acknowledgement")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=\x7f_ B=4") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"error":0,"mode":"2","label":"\u007f_","block_id":"4",)"
            R"("ack":"A","tail":".AB-CDE",)" +
            kApp + "}\n");
    QTest::newRow("station id passes as UTF-8, quotes escaped")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray() << false
        << QByteArray("Z\xc3\xbcrich \"1\"\n")
        << ("{\"timestamp\":1735134310.007,\"station_id\":\"Z\xc3\xbcrich \\\"1\\\"\\n\",\"error\":0,"
            R"("mode":"2","label":"H1","block_id":"4","ack":"A","tail":".AB-CDE",)" +
            kApp + "}\n");
}

void JsonMessageTest::formatsLine() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, channel);
    QFETCH(bool, error);
    QFETCH(QByteArray, station);
    QFETCH(QByteArray, json);

    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    const std::string line = feed::formatJsonLine(
        parsed.message, {feedtest::view(channel), error, kChristmas}, feedtest::view(station));
    QCOMPARE(QByteArray::fromStdString(line), json);

    // One line, and a JSON object that a reader takes.
    QCOMPARE(json.count('\n'), 1);
    QVERIFY(!json.contains('\r'));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    if (!parsed.message.Data.empty()) {
        QCOMPARE(document.object().value("text").toString(),
                 QString::fromLatin1(parsed.message.Data.data(), qsizetype(parsed.message.Data.size())));
    }
}

void JsonMessageTest::formatsTimestamp_data() {
    QTest::addColumn<acars::ReceptionTime>("time");
    QTest::addColumn<QByteArray>("timestamp"); // empty: left out

    QTest::newRow("milliseconds padded to three digits") << kChristmas << QByteArray("1735134310.007");
    QTest::newRow("leap day") << acars::ReceptionTime{2000, 2, 29, 0, 0, 0, 0} << QByteArray("951782400.000");
    QTest::newRow("last millisecond of a day")
        << acars::ReceptionTime{2024, 12, 31, 23, 59, 59, 999} << QByteArray("1735689599.999");
    QTest::newRow("before the epoch")
        << acars::ReceptionTime{1969, 12, 31, 23, 59, 59, 500} << QByteArray("-0.500");
    QTest::newRow("no 29 February in 2023") << acars::ReceptionTime{2023, 2, 29, 12, 0, 0, 0} << QByteArray();
    QTest::newRow("month 13") << acars::ReceptionTime{2024, 13, 1, 12, 0, 0, 0} << QByteArray();
    QTest::newRow("hour 24") << acars::ReceptionTime{2024, 1, 1, 24, 0, 0, 0} << QByteArray();
    QTest::newRow("millisecond 1000") << acars::ReceptionTime{2024, 1, 1, 0, 0, 0, 1000} << QByteArray();
    QTest::newRow("year 0") << acars::ReceptionTime{} << QByteArray();
}

void JsonMessageTest::formatsTimestamp() {
    QFETCH(acars::ReceptionTime, time);
    QFETCH(QByteArray, timestamp);

    const auto parsed = acars::ParseAcarsText("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4", time);
    QVERIFY(parsed.accepted());
    const QByteArray line =
        QByteArray::fromStdString(feed::formatJsonLine(parsed.message, {"", false, time}, ""));
    const QByteArray rest =
        R"("error":0,"mode":"2","label":"H1","block_id":"4","ack":"A","tail":".AB-CDE",)" + kApp + "}\n";
    if (timestamp.isEmpty()) {
        QCOMPARE(line, "{" + rest);
    } else {
        QCOMPARE(line, "{\"timestamp\":" + timestamp + "," + rest);
    }
}

QTEST_GUILESS_MAIN(JsonMessageTest)
#include "json_message_test.moc"
