// The JSON line of one message, byte for byte: from the card's decoded text through the parser
// to the line the aggregators read.
#include "acars/acars_message.h"
#include "acars/decoders/design_decodes.h"
#include "acars/extended_decoding.h"
#include "acars/reference_lookup.h"
#include "feed_test_support.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(acars::ReceptionTime)

namespace {

// 25 December 2024, 13:45:10.007 UTC: 1735134310.007 seconds since the epoch.
constexpr acars::ReceptionTime kChristmas{2024, 12, 25, 13, 45, 10, 7};

// A literal with every byte it holds, NUL included.
template <std::size_t N> QByteArray bytes(const char (&literal)[N]) {
    return QByteArray(literal, qsizetype(N - 1));
}

const QByteArray kApp = R"("app":{"name":"Zarvex","ver":"2.1.0"})";
// Every text shorter than a full block (220 characters) is its message's last.
const QByteArray kEnd = R"("end":true,)";

feed::Reception reception(std::string_view channel, const acars::ReceptionTime& time) {
    return feed::Reception{channel, false, time, 0, std::nullopt, {}};
}

const QByteArray kMessage = "M=2 ADDR=.AB-CDE TA=A ML=H1 B=4";

} // namespace

class JsonMessageTest : public QObject {
    Q_OBJECT

private slots:
    void formatsLine_data();
    void formatsLine();
    void formatsTimestamp_data();
    void formatsTimestamp();
    void formatsReceiverFields_data();
    void formatsReceiverFields();
    void keepsOneMessageOnOneLineForEveryReader_data();
    void keepsOneMessageOnOneLineForEveryReader();
    void rewritesDecodedObject_data();
    void rewritesDecodedObject();
    void writesFieldsOfTheDecodedRecord_data();
    void writesFieldsOfTheDecodedRecord();
    void marksOnlyKnownLastBlocks_data();
    void marksOnlyKnownLastBlocks();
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
        << (R"({"timestamp":1735134310.007,"station_id":"ZRV-1","channel":1,"freq":0.000,"error":0,"mode":"2","label":"H1",)"
            R"("block_id":"4","ack":"A","tail":"AB-CDE","flight":"XX1234","msgno":"M01A","text":"#CFB TEST",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("uplink acknowledgement label written _d")
        << QByteArray("M=2 ADDR=.D-AZVQ TA=2 ML=_\x7f B=A") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"_d","block_id":"A",)"
            R"("ack":"2","tail":"D-AZVQ",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("NAK gives ack false")
        << QByteArray("M=2 ADDR=N123AB TA=\x15 ML=Q0 B=7") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"Q0","block_id":"7",)"
            R"("ack":false,"tail":"N123AB",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("blank values and a blank address are left out")
        << QByteArray("M=   ADDR=        TA=  ML=   B=  ") << QByteArray() << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"freq":0.000,"error":0,)" + kEnd + kApp + "}\n");
    QTest::newRow("short address keeps its padding dots")
        << QByteArray("M=2 ADDR=N1      TA=Q ML=SQ B=0\r\n02XA") << QByteArray("3") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":3,"freq":0.000,"error":0,"mode":"2","label":"SQ","block_id":"0",)"
            R"("ack":"Q","tail":"N1","text":"02XA",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("error indication and a channel with a leading zero")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("02") << true << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":2,"freq":0.000,"error":1,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":"AB-CDE",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("channel that is not a number is left out")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("A1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A",)"
            R"("tail":"AB-CDE",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("channel of ten digits is left out")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray("4294967296") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A",)"
            R"("tail":"AB-CDE",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("bytes above 127 become UTF-8, C1 controls escaped")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4 FID=\xc9Z1   \r\nCaf\xe9 \xff\x80 \xa0")
        << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            "\"ack\":\"A\",\"tail\":\"AB-CDE\",\"flight\":\"\xc3\x89Z1\",\"text\":\"Caf\xc3\xa9 "
            "\xc3\xbf\\u0080 "
            "\xc2\xa0\"," +
            kEnd + kApp + "}\n");
    QTest::newRow("control characters, quote and backslash escaped")
        << bytes("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\nA\r\nB\tC\x01\x1f\x7f\b\f \"q\" \\ /") << QByteArray("1")
        << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":"AB-CDE","text":"A\r\nB\tC\u0001\u001f\u007f\b\f \"q\" \\ /",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("NUL in the content escaped")
        << bytes("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\nA\0B") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4",)"
            R"("ack":"A","tail":"AB-CDE","text":"A\u0000B",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("DEL first in a label is no uplink acknowledgement")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=\x7f_ B=4") << QByteArray("1") << false << QByteArray()
        << (R"({"timestamp":1735134310.007,"channel":1,"freq":0.000,"error":0,"mode":"2","label":"\u007f_","block_id":"4",)"
            R"("ack":"A","tail":"AB-CDE",)" +
            kEnd + kApp + "}\n");
    QTest::newRow("station id passes as UTF-8, quotes escaped")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4") << QByteArray() << false
        << QByteArray("Z\xc3\xbcrich \"1\"\n")
        << ("{\"timestamp\":1735134310.007,\"station_id\":\"Z\xc3\xbcrich \\\"1\\\"\\n\",\"freq\":0.000,\"error\":0,"
            R"("mode":"2","label":"H1","block_id":"4","ack":"A","tail":"AB-CDE",)" +
            kEnd + kApp + "}\n");
}

void JsonMessageTest::formatsLine() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, channel);
    QFETCH(bool, error);
    QFETCH(QByteArray, station);
    QFETCH(QByteArray, json);

    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    feed::Reception given = reception(feedtest::view(channel), kChristmas);
    given.error = error;
    const std::string line = feed::formatJsonLine(parsed.message, given, feedtest::view(station));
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
    QTest::addColumn<QByteArray>("timestamp"); // empty: the clock's time stands in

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
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QByteArray line = QByteArray::fromStdString(feed::formatJsonLine(parsed.message, reception("", time), ""));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const QByteArray rest =
        R"("freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A","tail":"AB-CDE",)" + kEnd + kApp + "}\n";
    if (timestamp.isEmpty()) {
        // Readers drop a line without a timestamp: the time of formatting stands in.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const double seconds = object.value("timestamp").toDouble(-1);
        QVERIFY2(seconds * 1000 >= double(before) - 1 && seconds * 1000 <= double(after) + 1, line.constData());
        QVERIFY(line.endsWith("," + rest));
    } else {
        QCOMPARE(line, "{\"timestamp\":" + timestamp + "," + rest);
    }
}

void JsonMessageTest::formatsReceiverFields_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<quint64>("frequencyHz");
    QTest::addColumn<double>("level"); // NaN: none given
    QTest::addColumn<QByteArray>("expected"); // the part between "timestamp" and "error"

    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("frequency with three decimals") << kMessage << QByteArray("1") << quint64(131550000) << none
                                                   << QByteArray(R"("channel":1,"freq":131.550)");
    QTest::newRow("frequency of an 8.33 kHz channel keeps six decimals")
        << kMessage << QByteArray() << quint64(136908333) << none << QByteArray(R"("freq":136.908333)");
    QTest::newRow("one hertz") << kMessage << QByteArray() << quint64(1) << none << QByteArray(R"("freq":0.000001)");
    QTest::newRow("integer level gets one decimal")
        << kMessage << QByteArray("2") << quint64(131725000) << 42.0
        << QByteArray(R"("channel":2,"freq":131.725,"level":42.0)");
    QTest::newRow("negative level rounded to one decimal")
        << kMessage << QByteArray() << quint64(0) << -25.46 << QByteArray(R"("freq":0.000,"level":-25.5)");
    QTest::newRow("level that rounds to zero has no sign")
        << kMessage << QByteArray() << quint64(0) << -0.04 << QByteArray(R"("freq":0.000,"level":0.0)");
    QTest::newRow("infinite level left out") << kMessage << QByteArray() << quint64(0)
                                             << std::numeric_limits<double>::infinity() << QByteArray(R"("freq":0.000)");
    QTest::newRow("absurd level left out") << kMessage << QByteArray() << quint64(0) << 1e12 << QByteArray(R"("freq":0.000)");
    QTest::newRow("channel 65535 is the last") << kMessage << QByteArray("65535") << quint64(0) << none
                                               << QByteArray(R"("channel":65535,"freq":0.000)");
    QTest::newRow("channel 65536 does not fit 16 bits")
        << kMessage << QByteArray("65536") << quint64(0) << none << QByteArray(R"("freq":0.000)");
    QTest::newRow("channel with leading zeros") << kMessage << QByteArray("0000007") << quint64(0) << none
                                                << QByteArray(R"("channel":7,"freq":0.000)");
    QTest::newRow("channel 0") << kMessage << QByteArray("0") << quint64(0) << none
                               << QByteArray(R"("channel":0,"freq":0.000)");
}

void JsonMessageTest::formatsReceiverFields() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, channel);
    QFETCH(quint64, frequencyHz);
    QFETCH(double, level);
    QFETCH(QByteArray, expected);

    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    feed::Reception given = reception(feedtest::view(channel), kChristmas);
    given.frequencyHz = frequencyHz;
    if (!std::isnan(level)) {
        given.level = level;
    }
    const QByteArray line = QByteArray::fromStdString(feed::formatJsonLine(parsed.message, given, ""));
    QCOMPARE(line, R"({"timestamp":1735134310.007,)" + expected +
                       R"(,"error":0,"mode":"2","label":"H1","block_id":"4","ack":"A","tail":"AB-CDE",)" + kEnd + kApp +
                       "}\n");
}

void JsonMessageTest::keepsOneMessageOnOneLineForEveryReader_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("station"); // UTF-8
    QTest::addColumn<QByteArray>("expected"); // a piece the line holds

    QTest::newRow("NEL, which Python's splitlines breaks at")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\nA\x85" "B") << QByteArray()
        << QByteArray(R"("text":"A\u0085B")");
    QTest::newRow("every C1 control") << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\n\x80\x9f\xa0")
                                      << QByteArray() << QByteArray("\"text\":\"\\u0080\\u009f\xc2\xa0\"");
    QTest::newRow("closing and opening brace, where readers cut objects")
        << QByteArray("M=2 ADDR=.AB-CDE TA=A ML=H1 B=4\r\n{a}{b}} {c}") << QByteArray()
        << QByteArray(R"("text":"{a}\u007bb}} {c}")");
    QTest::newRow("line and paragraph separators in the station id")
        << QByteArray(kMessage) << QByteArray("A\xe2\x80\xa8" "B\xe2\x80\xa9" "C")
        << QByteArray(R"("station_id":"A\u2028B\u2029C")");
    QTest::newRow("malformed UTF-8 in the station id becomes U+FFFD")
        << QByteArray(kMessage) << QByteArray("A\xff\xc3(\xed\xa0\x80Z")
        << QByteArray("\"station_id\":\"A\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdZ\"");
    QTest::newRow("tail loses its leading dots only")
        << QByteArray("M=2 ADDR=..N1.2 TA=A ML=H1 B=4") << QByteArray() << QByteArray(R"("tail":"N1.2")");
    QTest::newRow("an address of dots has no tail")
        << QByteArray("M=2 ADDR=....... TA=A ML=H1 B=4") << QByteArray() << QByteArray(R"("ack":"A","end":true,"app")");
}

void JsonMessageTest::keepsOneMessageOnOneLineForEveryReader() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, station);
    QFETCH(QByteArray, expected);

    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    const QByteArray line = QByteArray::fromStdString(
        feed::formatJsonLine(parsed.message, reception("1", kChristmas), feedtest::view(station)));
    QVERIFY2(line.contains(expected), line.constData());
    QVERIFY(!line.contains("}{"));
    // Python's str.splitlines() boundaries, JavaScript's and Rust's line ends: one line only.
    const QString decoded = QString::fromUtf8(line.chopped(1));
    for (const char16_t separator : {u'\n', u'\r', u'\v', u'\f', u'\x1c', u'\x1d', u'\x1e', u'\x85', u'\u2028', u'\u2029'}) {
        QVERIFY2(!decoded.contains(QChar(separator)), line.constData());
    }
    QJsonParseError error{};
    QVERIFY(QJsonDocument::fromJson(line, &error).isObject());
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void JsonMessageTest::rewritesDecodedObject_data() {
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<QByteArray>("written"); // empty: left out

    QTest::newRow("compact object passes as it is")
        << QByteArray(R"({"type":"position","lat":51.477,"lon":-0.461,"alt":3.5e4,"ok":true,"x":null})")
        << QByteArray(R"({"type":"position","lat":51.477,"lon":-0.461,"alt":3.5e4,"ok":true,"x":null})");
    QTest::newRow("white space and line breaks removed")
        << QByteArray("{ \"a\" : [ 1 , 2 ] ,\r\n\t\"b\" : { } , \"c\" : [ ] }")
        << QByteArray(R"({"a":[1,2],"b":{},"c":[]})");
    QTest::newRow("escapes rewritten the line's way")
        << QByteArray(R"({"s":"\u00e9\/\u0085\u2028\ud83d\ude00\u0041"})")
        << QByteArray("{\"s\":\"\xc3\xa9/\\u0085\\u2028\xf0\x9f\x98\x80" "A\"}");
    QTest::newRow("raw C1 control and braces inside a string escaped")
        << QByteArray("{\"s\":\"\xc2\x85}{\"}") << QByteArray(R"({"s":"\u0085}\u007b"})");
    QTest::newRow("nested 32 deep") << "{\"a\":" + QByteArray(31, '[') + QByteArray(31, ']') + "}"
                                    << "{\"a\":" + QByteArray(31, '[') + QByteArray(31, ']') + "}";

    QTest::newRow("nested 34 deep") << "{\"a\":" + QByteArray(33, '[') + QByteArray(33, ']') + "}" << QByteArray();
    QTest::newRow("an array") << QByteArray("[1]") << QByteArray();
    QTest::newRow("two objects") << QByteArray("{}{}") << QByteArray();
    QTest::newRow("cut short") << QByteArray(R"({"a":"b)") << QByteArray();
    QTest::newRow("trailing comma") << QByteArray(R"({"a":1,})") << QByteArray();
    QTest::newRow("key without quotes") << QByteArray("{a:1}") << QByteArray();
    QTest::newRow("raw line feed in a string") << QByteArray("{\"a\":\"x\ny\"}") << QByteArray();
    QTest::newRow("lone high surrogate") << QByteArray(R"({"a":"\ud83d"})") << QByteArray();
    QTest::newRow("lone low surrogate") << QByteArray(R"({"a":"\ude00"})") << QByteArray();
    QTest::newRow("malformed UTF-8") << QByteArray("{\"a\":\"\xc3(\"}") << QByteArray();
    QTest::newRow("leading zero") << QByteArray(R"({"a":01})") << QByteArray();
    QTest::newRow("number without digits after the point") << QByteArray(R"({"a":1.})") << QByteArray();
    QTest::newRow("bare minus") << QByteArray(R"({"a":-})") << QByteArray();
    QTest::newRow("misspelt literal") << QByteArray(R"({"a":tru})") << QByteArray();
    QTest::newRow("bad escape") << QByteArray(R"({"a":"\x41"})") << QByteArray();
    QTest::newRow("too large") << "{\"a\":\"" + QByteArray(70000, 'x') + "\"}" << QByteArray();
}

void JsonMessageTest::rewritesDecodedObject() {
    QFETCH(QByteArray, decoded);
    QFETCH(QByteArray, written);

    const auto parsed = acars::ParseAcarsText(kMessage.constData(), kChristmas);
    feed::Reception given = reception("", kChristmas);
    given.decodedJson = feedtest::view(decoded);
    const QByteArray line = QByteArray::fromStdString(feed::formatJsonLine(parsed.message, given, ""));
    const QByteArray head = R"({"timestamp":1735134310.007,"freq":0.000,"error":0,"mode":"2","label":"H1","block_id":"4",)"
                            R"("ack":"A","tail":"AB-CDE",)";
    if (written.isEmpty()) {
        QCOMPARE(line, head + kEnd + kApp + "}\n");
    } else {
        QCOMPARE(line, head + kEnd + "\"decoded\":" + written + "," + kApp + "}\n");
        QVERIFY(QJsonDocument::fromJson(line).isObject());
    }
}

void JsonMessageTest::writesFieldsOfTheDecodedRecord_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("fields"); // between "end" and "decoded"
    QTest::newRow("takeoff: airports, takeoff time and estimate")
        << QByteArray("44") << QByteArray("OFF02,N38334W121176,KMHR,KPDX,0807,0014,0123,004.9")
        << QByteArray(R"("depa":"KMHR","dsta":"KPDX","eta":"0123","wloff":"0014",)");
    QTest::newRow("landing") << QByteArray("44") << QByteArray("ON02,N38333W121178,KRNO,KMHR,0806,2350,005.2")
                             << QByteArray(R"("depa":"KRNO","dsta":"KMHR","wlin":"2350",)");
    QTest::newRow("out and in of a Q label")
        << QByteArray("QG") << QByteArray("KEWR07121530")
        << QByteArray(R"("depa":"KEWR","gtout":"0712","gtin":"1530",)");
    QTest::newRow("the design's own decode: a schedule")
        << QByteArray("2A") << QByteArray("VER/077/G-EUPT\r\nSCH/BA0304/LFPG/EGLL/25/1230\r\nETA/BA0304/EGLL/27R/25/1330")
        << QByteArray(R"("depa":"LFPG","dsta":"EGLL","eta":"1330",)");
    QTest::newRow("a record without airports or times") << QByteArray(":;") << QByteArray("131550") << QByteArray();
}

void JsonMessageTest::writesFieldsOfTheDecodedRecord() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, fields);
    acars::ReferenceTables tables;
    acars::BuildLookupIndexes(tables);
    const QByteArray text = "M=2 ADDR=.AB-CDE TA=A ML=" + label + " B=4\r\n" + content;
    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    auto record = acars::DecodeExtended(tables, parsed.message);
    if (!record) {
        const acars::LabelRecord design = acars::extractLabelContent(tables, parsed.message.Label, parsed.message.Data);
        record = acars::recordOfDesignDecode(design);
    }
    QVERIFY(record.has_value());
    feed::Reception given = reception("", kChristmas);
    given.decoded = &*record;
    const QByteArray line = QByteArray::fromStdString(feed::formatJsonLine(parsed.message, given, ""));
    const QByteArray start = kEnd + fields + "\"decoded\":{";
    QVERIFY2(line.contains(start), line.constData());
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QVERIFY(object.value("decoded").isObject());
    QVERIFY(!object.value("decoded").toObject().value("type").toString().isEmpty());
}

void JsonMessageTest::marksOnlyKnownLastBlocks_data() {
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("end");
    QTest::newRow("short text: the last block") << 40 << true;
    QTest::newRow("no text: the last block") << 0 << true;
    QTest::newRow("a full block: more may follow") << 220 << false;
    QTest::newRow("longer than a block: a joined message") << 300 << true;
}

void JsonMessageTest::marksOnlyKnownLastBlocks() {
    QFETCH(int, characters);
    const QByteArray text = kMessage + "\r\n" + QByteArray(characters, 'A');
    const auto parsed = acars::ParseAcarsText(feedtest::view(text), kChristmas);
    QVERIFY(parsed.accepted());
    const QByteArray line =
        QByteArray::fromStdString(feed::formatJsonLine(parsed.message, reception("", kChristmas), ""));
    QTEST(QJsonDocument::fromJson(line).object().value("end").toBool(), "end");
}

QTEST_GUILESS_MAIN(JsonMessageTest)
#include "json_message_test.moc"
