// Every line of a replayed recording checked against what the field's readers of the feed
// demand of it, as their own parsing code says: one table row per rule, naming the reader whose
// code holds it. The recording goes through the feed as the station sends it (reception time
// from the clock, a frequency, a signal level, channels) and comes back over the TCP port, so
// the lines checked are the lines on the wire; a handful of awkward messages are added to it.
#include "feed/feed_publisher.h"
#include "feed_test_support.h"
#include "tools/acars_recording.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <cmath>

namespace {

constexpr int kWaitMs = 20000;

enum class Kind {
    Number,            // any JSON number
    Unsigned16,        // a whole number 0..65535
    Unsigned8,         // a whole number 0..255
    Integer32OrNumber, // a number (read as i32 when whole, else f64)
    String,
    StringOrBool,
    NumberOrString,
    App, // an object with the strings "name" and "ver"
};

struct FieldRule {
    const char* reader;
    const char* field;
    bool required;
    Kind kind;
};

// What each reader demands of a field, from its own source:
// - acars_router: its ACARS message type (the acars_vdlm2_parser crate's AcarsMessage, read with
//   serde): freq is an f64 without a default, channel an Option<u16>, error an Option<u8>, level
//   an i32 or f64, ack a string or a bool, app an object whose name and ver are required strings;
//   its message handler skips a message without timestamp ("Message has no timestamp field").
// - ACARS Hub: its reader keeps timestamp as a number, error as a number compared with 0, level
//   as a number or text parsed as a float, freq as a number or text, the other items as text.
// - acarsdec: its JSON output (buildjson): timestamp, channel, freq, level and error are numbers,
//   mode, label, block_id, tail, flight, msgno and text strings, ack a string or false, app an
//   object with name and ver.
const FieldRule kFieldRules[] = {
    {"acars_router", "freq", true, Kind::Number},
    {"acars_router", "timestamp", true, Kind::Number},
    {"acars_router", "channel", false, Kind::Unsigned16},
    {"acars_router", "error", false, Kind::Unsigned8},
    {"acars_router", "level", false, Kind::Integer32OrNumber},
    {"acars_router", "app", false, Kind::App},
    {"acars_router", "station_id", false, Kind::String},
    {"acars_router", "mode", false, Kind::String},
    {"acars_router", "label", false, Kind::String},
    {"acars_router", "block_id", false, Kind::String},
    {"acars_router", "ack", false, Kind::StringOrBool},
    {"acars_router", "tail", false, Kind::String},
    {"acars_router", "text", false, Kind::String},
    {"acars_router", "msgno", false, Kind::String},
    {"acars_router", "flight", false, Kind::String},
    {"ACARS Hub", "timestamp", true, Kind::Number},
    {"ACARS Hub", "error", false, Kind::Number},
    {"ACARS Hub", "level", false, Kind::NumberOrString},
    {"ACARS Hub", "freq", false, Kind::NumberOrString},
    {"ACARS Hub", "station_id", false, Kind::String},
    {"ACARS Hub", "tail", false, Kind::String},
    {"ACARS Hub", "flight", false, Kind::String},
    {"ACARS Hub", "text", false, Kind::String},
    {"ACARS Hub", "label", false, Kind::String},
    {"acarsdec", "timestamp", true, Kind::Number},
    {"acarsdec", "freq", true, Kind::Number},
    {"acarsdec", "error", true, Kind::Number},
    {"acarsdec", "level", true, Kind::Number},
    {"acarsdec", "channel", false, Kind::Number},
    {"acarsdec", "mode", false, Kind::String},
    {"acarsdec", "label", false, Kind::String},
    {"acarsdec", "block_id", false, Kind::String},
    {"acarsdec", "ack", false, Kind::StringOrBool},
    {"acarsdec", "tail", false, Kind::String},
    {"acarsdec", "flight", false, Kind::String},
    {"acarsdec", "msgno", false, Kind::String},
    {"acarsdec", "text", false, Kind::String},
    {"acarsdec", "app", true, Kind::App},
};

bool isWhole(double value) {
    return std::isfinite(value) && std::floor(value) == value;
}

bool fits(const QJsonValue& value, Kind kind) {
    switch (kind) {
    case Kind::Number:
    case Kind::Integer32OrNumber:
        return value.isDouble();
    case Kind::Unsigned16:
        return value.isDouble() && isWhole(value.toDouble()) && value.toDouble() >= 0 &&
               value.toDouble() <= 65535;
    case Kind::Unsigned8:
        return value.isDouble() && isWhole(value.toDouble()) && value.toDouble() >= 0 &&
               value.toDouble() <= 255;
    case Kind::String:
        return value.isString();
    case Kind::StringOrBool:
        return value.isString() || value.isBool();
    case Kind::NumberOrString:
        return value.isDouble() || value.isString();
    case Kind::App:
        return value.isObject() && value.toObject().value("name").isString() &&
               value.toObject().value("ver").isString();
    }
    return false;
}

// Rules on the line as a whole; each returns what is wrong, or "".
struct LineRule {
    const char* reader;
    const char* rule;
    QString (*check)(const QByteArray& line, const QJsonObject& object);
};

const LineRule kLineRules[] = {
    // ACARS Hub cuts its input at "}{" and then at every line break Python's splitlines()
    // (3.x) or "\n" (4.x) knows, and parses each piece alone.
    {"ACARS Hub", "one piece after }{ and splitlines()",
     [](const QByteArray& line, const QJsonObject&) {
         const QString text =
             QString::fromUtf8(line.chopped(1)).replace(QStringLiteral("}{"), QStringLiteral("}\n{"));
         static const QRegularExpression breaks(
             QStringLiteral("[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\x{2028}\\x{2029}]"));
         return text.contains(breaks) ? QStringLiteral("the line breaks into pieces") : QString();
     }},
    // ACARS Hub pairs messages with ADS-B aircraft by registration; acarsdec strips the dots.
    {"ACARS Hub", "tail without leading dots",
     [](const QByteArray&, const QJsonObject& object) {
         return object.value("tail").toString().startsWith(u'.') ? QStringLiteral("tail starts with a dot")
                                                                 : QString();
     }},
    // acars_router reads every input with serde_json: valid UTF-8, one JSON object, and it tries
    // its message types in turn, VDLM2 and HFDL (by their "vdl2" and "hfdl" keys) before ACARS.
    {"acars_router", "read as an ACARS message, not VDLM2 or HFDL",
     [](const QByteArray&, const QJsonObject& object) {
         return object.contains("vdl2") || object.contains("hfdl") ? QStringLiteral("looks like another type")
                                                                   : QString();
     }},
    // acars_router drops a message whose timestamp is more than its skew window (5 s by default)
    // away from its clock.
    {"acars_router", "timestamp within 5 s of the clock",
     [](const QByteArray&, const QJsonObject& object) {
         const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
         return std::fabs(object.value("timestamp").toDouble() - now) > 5.0
                    ? QStringLiteral("timestamp skewed")
                    : QString();
     }},
    // acarsdec writes freq with three decimals ("%3.3f") and level with one ("%2.1f").
    {"acarsdec", "freq with three decimals or more, level with one",
     [](const QByteArray& line, const QJsonObject&) {
         static const QRegularExpression freq(QStringLiteral("\"freq\":[0-9]+\\.[0-9]{3,6}[,}]"));
         static const QRegularExpression level(QStringLiteral("\"level\":-?[0-9]+\\.[0-9][,}]"));
         if (!freq.match(QString::fromUtf8(line)).hasMatch()) {
             return QStringLiteral("freq not written as acarsdec writes it");
         }
         return level.match(QString::fromUtf8(line)).hasMatch() ? QString()
                                                                : QStringLiteral("level not as acarsdec");
     }},
    // acarsdec's key order, which readers that match lines by text rely on.
    {"acarsdec", "keys in acarsdec's order",
     [](const QByteArray& line, const QJsonObject&) {
         static const char* const order[] = {"timestamp", "station_id", "channel", "freq",     "level",
                                             "error",     "mode",       "label",   "block_id", "ack",
                                             "tail",      "flight",     "msgno",   "text",     "app"};
         qsizetype last = -1;
         for (const char* key : order) {
             const qsizetype at = line.indexOf('"' + QByteArray(key) + "\":");
             if (at >= 0) {
                 if (at < last) {
                     return QStringLiteral("%1 out of order").arg(QLatin1String(key));
                 }
                 last = at;
             }
         }
         return QString();
     }},
};

// Messages the recording does not hold, each awkward for some reader.
const QByteArray kAwkward[] = {
    "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=A001 FID=QV0417\r\nC1 controls \x85 and \x9f, braces }{ and "
    "\"quotes\"",
    "M=2 ADDR=N123AB TA=\x15 ML=Q0 B=7",
    "M=2 ADDR=.D-AZVQ TA=2 ML=_\x7f B=A",
    "M=2 ADDR=....... TA=A ML=SQ B=0\r\n02XA",
    "M=  ADDR=       TA=  ML=   B= ",
};

} // namespace

class FeedConsumerRulesTest : public QObject {
    Q_OBJECT

private slots:
    void everyReplayedLinePassesEveryReader();
};

void FeedConsumerRulesTest::everyReplayedLinePassesEveryReader() {
    QString error;
    const auto recording = cardsim::AcarsRecording::load(QFINDTESTDATA("../data/sample.acars"), &error);
    QVERIFY2(recording && !recording->isEmpty(), qPrintable(error));
    QList<QByteArray> texts = *recording;
    for (const QByteArray& text : kAwkward) {
        texts.append(text);
    }

    feed::FeedPublisher feed;
    feed.setStationId(QStringLiteral("XX-ZRV1"));
    feed.setFrequencyHz(131550000);
    QVERIFY(feed.listenTcp(QHostAddress::LocalHost, 0));
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, feed.tcpPort());
    QTRY_COMPARE_WITH_TIMEOUT(feed.clientCount(), 1, kWaitMs);

    acars::SystemClock clock;
    int published = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        feed.setSignalLevel(-30.0 + double(i % 40) * 0.7);
        // The card's channels, and one it should never send.
        const QString channel = i % 17 == 16 ? QStringLiteral("70000") : QString::number(1 + i % 4);
        if (feed.publishText(texts[i], channel, i % 9 == 0, clock.nowUtc())) {
            ++published;
        }
    }
    QVERIFY(published > 10);

    QByteArray stream;
    QTRY_VERIFY_WITH_TIMEOUT((stream += reader.readAll(), stream.count('\n') == published), kWaitMs);
    const QList<QByteArray> lines = stream.split('\n').mid(0, published);

    QStringList failures;
    for (const QByteArray& body : lines) {
        const QByteArray line = body + '\n';
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            failures << QStringLiteral("every reader: not one JSON object: ") + QString::fromUtf8(body);
            continue;
        }
        const QJsonObject object = document.object();
        for (const FieldRule& rule : kFieldRules) {
            const QJsonValue value = object.value(QLatin1String(rule.field));
            if (value.isUndefined()) {
                if (rule.required) {
                    failures << QStringLiteral("%1: %2 missing: %3")
                                    .arg(rule.reader, rule.field, QString::fromUtf8(body));
                }
            } else if (!fits(value, rule.kind)) {
                failures << QStringLiteral("%1: %2 of the wrong type: %3")
                                .arg(rule.reader, rule.field, QString::fromUtf8(body));
            }
        }
        for (const LineRule& rule : kLineRules) {
            if (const QString wrong = rule.check(line, object); !wrong.isEmpty()) {
                failures << QStringLiteral("%1: %2: %3: %4")
                                .arg(rule.reader, rule.rule, wrong, QString::fromUtf8(body));
            }
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join(u'\n')));
    qInfo("%d lines checked against %d field rules and %d line rules", int(lines.size()),
          int(std::size(kFieldRules)), int(std::size(kLineRules)));
}

QTEST_GUILESS_MAIN(FeedConsumerRulesTest)
#include "feed_consumer_rules_test.moc"
