// The recording format of the simulator, and what our sample recording holds.

#include "tools/acars_recording.h"

#include <QSet>
#include <QTemporaryFile>
#include <QTest>

using cardsim::AcarsRecording;

namespace {

const QString kSamplePath = QStringLiteral(ZARVEX_TEST_DATA_DIR "/sample.acars");

// Value of a header item, cut to its width and stripped of blanks; nullopt when the key is absent.
std::optional<QByteArray> headerItem(const QByteArray& text, const char* key, int width) {
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    return text.mid(at + qstrlen(key), width).trimmed();
}

// The cases a message stands for, in words ("label SQ", "WXR with 2 airports", ...).
QSet<QString> featuresOf(const QByteArray& text) {
    QSet<QString> features;
    const QByteArray label = headerItem(text, "ML=", 2).value_or(QByteArray());
    const QByteArray address = headerItem(text, "ADDR=", 7).value_or(QByteArray());
    const qsizetype crlf = text.indexOf("\r\n");
    const QByteArray content = crlf < 0 ? QByteArray() : text.mid(crlf + 2);

    features << QStringLiteral("label ") + QString::fromLatin1(label);
    if (label.size() == 2 && label[1] == '\x7f')
        features << QStringLiteral("uplink acknowledgement");
    if (!text.contains("B="))
        features << QStringLiteral("rejected: no block identifier");
    if (address == "_______")
        features << QStringLiteral("rejected: seven underscores");
    if (address != address.toUpper())
        features << QStringLiteral("rejected: lower-case address");
    for (const char c : text) {
        if (quint8(c) > 127)
            features << QStringLiteral("byte above 127");
    }
    if (label == "H1" && content.startsWith("#CF"))
        features << QStringLiteral("H1 with #CF");
    if (label == "SQ")
        features << QStringLiteral("squitter of %1 characters").arg(content.size());

    for (const QByteArray& line : content.split('\n')) {
        QList<QByteArray> fields = line.trimmed().split('/');
        if (fields.size() < 2)
            continue;
        if (label == "80" && fields[0].isEmpty()) {
            features << QStringLiteral("label 80 with leading slash");
            fields.removeFirst();
        }
        const QByteArray tag = fields[0].right(3).trimmed();
        if (tag == "VER")
            features << (fields.value(1).size() == 3 ? QStringLiteral("VER layout A")
                                                     : QStringLiteral("VER layout B"));
        if (tag == "SCH" || tag == "ETA" || tag == "REL" || tag == "MTR")
            features << QString::fromLatin1(tag);
        if (tag == "WXR") {
            int airports = 0;
            for (int i = 2; i <= 4; ++i)
                airports += fields.value(i).trimmed().isEmpty() ? 0 : 1;
            features << QStringLiteral("WXR with %1 airports").arg(airports);
        }
    }
    return features;
}

} // namespace

class TestAcarsRecording : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("messages");

        QTest::newRow("records separated by %%")
            << QByteArray("M=2 ADDR=.D-AZVQ\nhello\n%%\nM=2 ADDR=.G-ZRVB\n%%\n")
            << QList<QByteArray>{"M=2 ADDR=.D-AZVQ\r\nhello", "M=2 ADDR=.G-ZRVB"};
        QTest::newRow("CR LF line ends read like LF")
            << QByteArray("a\r\nb\r\n%%\r\nc\r\n") << QList<QByteArray>{"a\r\nb", "c"};
        QTest::newRow("last record needs no separator")
            << QByteArray("a\n%%\nb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("comments skipped anywhere")
            << QByteArray("% head\na\n%comment inside\nb\n%\n%%\n% tail\n") << QList<QByteArray>{"a\r\nb"};
        QTest::newRow("doubled percent is a literal line")
            << QByteArray("%%%\n%% 50% off\nx\n") << QList<QByteArray>{"%%\r\n% 50% off\r\nx"};
        QTest::newRow("blank lines around a record dropped, inside kept")
            << QByteArray("\n\na\n\nb\n\n%%\n\n") << QList<QByteArray>{"a\r\n\r\nb"};
        QTest::newRow("empty records are no messages") << QByteArray("%%\n%%\n\n%%\n") << QList<QByteArray>{};
        QTest::newRow("bytes above 127 and DEL kept") << QByteArray("ML=_\x7f B=A\nZ\xdcRICH \xb0\n")
                                                      << QList<QByteArray>{"ML=_\x7f B=A\r\nZ\xdcRICH \xb0"};
        QTest::newRow("blanks at line ends kept")
            << QByteArray("a  \n  b\n") << QList<QByteArray>{"a  \r\n  b"};
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    }

    void parse() {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, messages);
        QCOMPARE(AcarsRecording::parse(file), messages);
    }

    void recordsWithoutTheHeaderAreCounted_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("withoutHeader");
        QTest::newRow("every record with its header") << QByteArray("M=2 ADDR=.D-AZVQ\n%%\nM=2 ML=H1\nTEXT\n") << 0;
        QTest::newRow("a prose file is one record without header") << QByteArray("# Title\n\nSome words.\n") << 1;
        QTest::newRow("header in a later line does not count") << QByteArray("intro\nM=2 ML=H1\n%%\nM=2\n") << 1;
        QTest::newRow("no records at all") << QByteArray("% only a comment\n") << 0;
    }
    void recordsWithoutTheHeaderAreCounted() {
        QFETCH(QByteArray, file);
        QFETCH(int, withoutHeader);
        QCOMPARE(AcarsRecording::countWithoutHeader(AcarsRecording::parse(file)), qsizetype(withoutHeader));
    }

    void loadReportsAMissingFile() {
        QString error;
        QVERIFY(!AcarsRecording::load(QStringLiteral("/nonexistent/cardsim/none.acars"), &error));
        QVERIFY(error.contains(QLatin1String("none.acars")));
    }

    void loadReadsAFile() {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("x\n%%\ny\n");
        file.close();
        const auto messages = AcarsRecording::load(file.fileName());
        QVERIFY(messages);
        QCOMPARE(*messages, (QList<QByteArray>{"x", "y"}));
    }

    void sampleRecordingSize() {
        const auto messages = AcarsRecording::load(kSamplePath);
        QVERIFY(messages);
        QVERIFY2(messages->size() >= 60 && messages->size() <= 100, QByteArray::number(messages->size()));
        for (const QByteArray& text : *messages)
            QVERIFY2(text.startsWith("M="), text.constData());
    }

    void sampleRecordingHolds_data() {
        QTest::addColumn<QString>("feature");
        for (const char* feature : {"label B9",
                                    "label SQ",
                                    "label H1",
                                    "H1 with #CF",
                                    "label 5U",
                                    "label 80",
                                    "label 80 with leading slash",
                                    "label Q0",
                                    "uplink acknowledgement",
                                    "VER layout A",
                                    "VER layout B",
                                    "SCH",
                                    "ETA",
                                    "REL",
                                    "MTR",
                                    "WXR with 1 airports",
                                    "WXR with 2 airports",
                                    "WXR with 3 airports",
                                    "squitter of 26 characters",
                                    "squitter of 30 characters",
                                    "rejected: no block identifier",
                                    "rejected: seven underscores",
                                    "rejected: lower-case address",
                                    "byte above 127"}) {
            QTest::newRow(feature) << QString::fromLatin1(feature);
        }
    }

    void sampleRecordingHolds() {
        QFETCH(QString, feature);
        const auto messages = AcarsRecording::load(kSamplePath);
        QVERIFY(messages);
        QSet<QString> all;
        for (const QByteArray& text : *messages)
            all += featuresOf(text);
        QVERIFY2(all.contains(feature), qPrintable(feature));
    }
};

QTEST_GUILESS_MAIN(TestAcarsRecording)
#include "test_acars_recording.moc"
