// The import of a feed capture: our lines and acarsdec's are archived with their fields, bad
// lines (not JSON, no object, no timestamp, wrong types, out of range, cut short, too long) are
// counted with their line numbers and skipped, and nothing of it stops the import.
#include "archive/archive_import.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ArchiveImportTest : public QObject {
    Q_OBJECT

private slots:
    void importsACaptureWithBadLines();
    void aLineTooLongIsSkippedWithoutBeingHeld();

private:
    std::unique_ptr<archive::Archive> open(const QTemporaryDir& dir) {
        archive::ArchiveOptions options;
        options.fileName = dir.filePath(QStringLiteral("archive.db")).toStdString();
        options.maintenanceInterval = std::chrono::milliseconds::zero();
        return std::make_unique<archive::Archive>(options);
    }
};

void ArchiveImportTest::importsACaptureWithBadLines() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto archive = open(dir);
    QFile capture(QStringLiteral(ZARVEX_TEST_DATA "/archive_capture.jsonl"));
    QVERIFY(capture.open(QIODevice::ReadOnly));
    const archive::ImportResult result = archive::importJsonLines(capture, *archive);
    QCOMPARE(result.lines, qint64(11));
    QCOMPARE(result.imported, qint64(4));
    QCOMPARE(result.bad, qint64(6));
    QCOMPARE(result.badLines.size(), 6);
    const QStringList numbers{"line 4:", "line 6:", "line 7:", "line 8:", "line 9:", "line 11:"};
    for (int i = 0; i < numbers.size(); ++i) {
        QVERIFY2(result.badLines[i].startsWith(numbers[i]), qPrintable(result.badLines.join(u'\n')));
    }
    QVERIFY(result.badLines[2].contains(QStringLiteral("timestamp")));
    QVERIFY(result.badLines[3].contains(QStringLiteral("\"label\"")));

    const auto page = std::get<archive::MessagePage>(archive->messages({}));
    QCOMPARE(page.messages.size(), std::size_t(4));
    const archive::Message& acarsdec = page.messages[1].message;
    QCOMPARE(acarsdec.stationId, std::string("CS-KORD"));
    QCOMPARE(acarsdec.address, std::string("ABCDEF"));
    QCOMPARE(acarsdec.frequencyHz, std::uint64_t(131725000));
    QCOMPARE(acarsdec.origin, std::string("KORD"));
    QCOMPARE(acarsdec.sublabel, std::string("B6"));
    QVERIFY(acarsdec.error);
    QCOMPARE(page.messages[1].id, std::int64_t(1735134312250) * archive::kIdsPerMillisecond);
    const auto stored = std::get<archive::StoredMessage>(archive->message(page.messages[2].id));
    const archive::Message& ours = stored.message;
    QCOMPARE(ours.ack, std::string("\x15"));
    QCOMPARE(ours.positions.size(), std::size_t(1));
    QCOMPARE(ours.positions[0].altitudeFeet, std::optional<int>(35000));
    QCOMPARE(ours.destination, std::string("KSEA"));
    QCOMPARE(page.messages[0].message.text, std::string("caf\xc3\xa9 cr\xc3\xa8me"));
    // Searchable at once, the airports included.
    archive::MessageQuery q;
    q.text = "KLAX";
    QCOMPARE(std::get<archive::MessagePage>(archive->messages(q)).messages.size(), std::size_t(1));
}

void ArchiveImportTest::aLineTooLongIsSkippedWithoutBeingHeld() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto archive = open(dir);
    QByteArray data = "{\"timestamp\":1735134310,\"text\":\"";
    data += QByteArray(archive::kMaxLineBytes + 10, 'x');
    data += "\"}\n{\"timestamp\":1735134311,\"text\":\"after\"}\n";
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const archive::ImportResult result = archive::importJsonLines(buffer, *archive);
    QCOMPARE(result.lines, qint64(2));
    QCOMPARE(result.imported, qint64(1));
    QCOMPARE(result.bad, qint64(1));
    QVERIFY2(result.badLines.at(0).startsWith(QStringLiteral("line 1: longer than")), qPrintable(result.badLines.at(0)));
}

QTEST_GUILESS_MAIN(ArchiveImportTest)
#include "archive_import_test.moc"
