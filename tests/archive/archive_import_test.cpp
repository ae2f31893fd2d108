// The import of a feed capture: our lines and acarsdec's are archived with their fields, bad
// lines (not JSON, no object, no timestamp, wrong types, out of range, cut short, too long) are
// counted with their line numbers and skipped, and nothing of it stops the import.
#include "archive/archive_import.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test fixture for the JSON-lines import; each slot opens its own archive in a fresh temporary
// directory, so counts checked in one slot never see messages stored by another.
class ArchiveImportTest : public QObject {
    Q_OBJECT

private slots:
    void importsACaptureWithBadLines();
    void aLineTooLongIsSkippedWithoutBeingHeld();
    void aMessageArchivedAlreadyIsNotStoredAgain();

private:
    // Opens an archive file inside dir, so dir must outlive the archive; each slot declares its
    // QTemporaryDir before the archive, so the archive is destroyed first and the directory is
    // removed only after the file is closed.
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
    // The counts need not add up: 4 imported and 6 bad leave one of the 11 lines in neither count.
    const archive::ImportResult result = archive::importJsonLines(capture, *archive);
    QCOMPARE(result.lines, qint64(11));
    QCOMPARE(result.imported, qint64(4));
    QCOMPARE(result.bad, qint64(6));
    QCOMPARE(result.badLines.size(), 6);
    // Bad lines are reported in file order, numbered from 1, and each entry starts with its
    // number; a bad line never keeps the lines after it from being imported.
    const QStringList numbers{"line 4:", "line 6:", "line 7:", "line 8:", "line 9:", "line 11:"};
    for (int i = 0; i < numbers.size(); ++i) {
        // On failure the message shows every reported bad line, not just the one that did not
        // match.
        QVERIFY2(result.badLines[i].startsWith(numbers[i]), qPrintable(result.badLines.join(u'\n')));
    }
    QVERIFY(result.badLines[2].contains(QStringLiteral("timestamp")));
    QVERIFY(result.badLines[3].contains(QStringLiteral("\"label\"")));

    // The default query pages newest first; index 1 is the message whose fields are checked
    // against the second program's line format.
    const auto page = std::get<archive::MessagePage>(archive->messages({}));
    QCOMPARE(page.messages.size(), std::size_t(4));
    const archive::Message& acarsdec = page.messages[1].message;
    QCOMPARE(acarsdec.stationId, std::string("CS-KORD"));
    QCOMPARE(acarsdec.address, std::string("ABCDEF"));
    QCOMPARE(acarsdec.frequencyHz, std::uint64_t(131725000));
    QCOMPARE(acarsdec.origin, std::string("KORD"));
    QCOMPARE(acarsdec.sublabel, std::string("B6"));
    QVERIFY(acarsdec.error);
    // The id is the message's millisecond times kIdsPerMillisecond with no offset added, so this
    // is the only message archived in its millisecond.
    QCOMPARE(page.messages[1].id, std::int64_t(1735134312250) * archive::kIdsPerMillisecond);
    // Fetching by id returns the full stored record, including the positions list that the page
    // check does not look at.
    const auto stored = std::get<archive::StoredMessage>(archive->message(page.messages[2].id));
    const archive::Message& ours = stored.message;
    // The acknowledgement is kept as the single raw byte the line held.
    QCOMPARE(ours.ack, std::string("\x15"));
    QCOMPARE(ours.positions.size(), std::size_t(1));
    QCOMPARE(ours.positions[0].altitudeFeet, std::optional<int>(35000));
    QCOMPARE(ours.destination, std::string("KSEA"));
    QCOMPARE(page.messages[0].message.text, std::string("caf\xc3\xa9 cr\xc3\xa8me"));
    // Searchable at once, the airports included.
    archive::MessageQuery q;
    q.text = "KLAX";
    QCOMPARE(std::get<archive::MessagePage>(archive->messages(q)).messages.size(), std::size_t(1));
    // Rendered as the feed's object with the program that wrote the line.
    const std::string json = archive::formatMessageJson(page.messages[1]);
    QVERIFY2(QByteArray::fromStdString(json).endsWith(R"("app":{"name":"acarsdec","ver":"3.7"}})"), json.c_str());
}

void ArchiveImportTest::aLineTooLongIsSkippedWithoutBeingHeld() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto archive = open(dir);
    QByteArray data = "{\"timestamp\":1735134310,\"text\":\"";
    data += QByteArray(archive::kMaxLineBytes + 10, 'x');
    data += "\"}\n{\"timestamp\":1735134311,\"text\":\"after\"}\n";
    // The capture lives in memory here; QBuffer gives it the same QIODevice interface as a file.
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const archive::ImportResult result = archive::importJsonLines(buffer, *archive);
    QCOMPARE(result.lines, qint64(2));
    QCOMPARE(result.imported, qint64(1));
    QCOMPARE(result.bad, qint64(1));
    QVERIFY2(result.badLines.at(0).startsWith(QStringLiteral("line 1: longer than")), qPrintable(result.badLines.at(0)));
}

void ArchiveImportTest::aMessageArchivedAlreadyIsNotStoredAgain() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto archive = open(dir);
    // QVERIFY returns from its enclosing function, which cannot compile inside a lambda returning
    // an ImportResult; the inner void lambda takes that return, so a failed open is recorded and
    // the import still runs on the unopened device.
    const auto importFile = [&] {
        QFile capture(QStringLiteral(ZARVEX_TEST_DATA "/archive_capture.jsonl"));
        [&] { QVERIFY(capture.open(QIODevice::ReadOnly)); }();
        return archive::importJsonLines(capture, *archive);
    };
    // Taken by value so the buffer points at a copy that lives as long as this call.
    const auto importText = [&](QByteArray text) {
        QBuffer buffer(&text);
        [&] { QVERIFY(buffer.open(QIODevice::ReadOnly)); }();
        return archive::importJsonLines(buffer, *archive);
    };
    QCOMPARE(importFile().duplicates, qint64(0));
    // A second import of the same file counts every line both as imported and as a duplicate, yet
    // the archive still holds 4 messages: duplicates are counted in imported but not stored.
    const archive::ImportResult again = importFile();
    QCOMPARE(again.imported, qint64(4));
    QCOMPARE(again.duplicates, qint64(4));
    QCOMPARE(archive->counts().messages, std::int64_t(4));

    // What tells two messages of one millisecond apart: each line differs from the archived
    // first line in one field of the identity, and the last repeats the one before it.
    const QByteArray first = R"({"timestamp":1735134310.007,"station_id":"ZRV-1","label":"H1","block_id":"4",)"
                             R"("tail":"AB-CDE","msgno":"M01A","text":"#CFB TEST")";
    // Of these six lines, the one differing only in flight and the repeated station change are the
    // 2 duplicates; those changing icao, msgno, text or station are new, so 4 new messages take
    // the count from 4 to 8.
    const archive::ImportResult variants = importText(first + R"(,"flight":"other flight, same message"})" "\n" +
                                                      first + R"(,"icao":"ABC123"})" "\n" +
                                                      QByteArray(first).replace("M01A", "M01B") + "}\n" +
                                                      QByteArray(first).replace("#CFB TEST", "#CFB TEXT") + "}\n" +
                                                      QByteArray(first).replace("ZRV-1", "ZRV-2") + "}\n" +
                                                      QByteArray(first).replace("ZRV-1", "ZRV-2") + "}\n");
    QCOMPARE(variants.imported, qint64(6));
    QCOMPARE(variants.duplicates, qint64(2));
    QCOMPARE(archive->counts().messages, std::int64_t(8));
    // Counted once in the statistics too.
    archive::StatsQuery sq;
    // A 100-second window with a day bucket gives one row.
    sq.fromMs = 1735134300000;
    sq.toMs = 1735134400000;
    sq.bucket = archive::Bucket::Day;
    const auto stats = std::get<archive::Stats>(archive->stats(sq));
    QCOMPARE(stats.rows.size(), std::size_t(1));
    // 14 lines were imported over the three runs, but only the 8 stored messages count as
    // accepted.
    QCOMPARE(stats.rows[0].accepted, std::int64_t(8));
}

// Runs the slots without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(ArchiveImportTest)
#include "archive_import_test.moc"
