// The message log file: the three modes (cycled and set), appending, CR LF records, the UTF-8 form of the
// card's 8-bit text, a file that cannot be opened, a file moved or deleted under it, and rotation by
// period and size without a rotated file ever replacing another.
#include "acars/message_outputs.h"
#include "station/message_log.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <unistd.h>

using station::LogFileEvent;
using station::LogMode;
using station::LogRotation;
using station::MessageLog;

namespace {
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// 2025-06-16T23:59:59Z and the next day.
constexpr qint64 kLastSecondOfDay = 1750118399000;
constexpr qint64 kNextDay = kLastSecondOfDay + 2000;

// The log's file events, by kind.
struct Events {
    QList<LogFileEvent> all;
    int count(LogFileEvent::Kind kind) const {
        return int(
            std::count_if(all.begin(), all.end(), [&](const LogFileEvent& e) { return e.kind == kind; }));
    }
};
} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Sandbox> m_box;

private slots:
    void init() { m_box = std::make_unique<testenv::Sandbox>(); }
    void cleanup() { m_box.reset(); }

    void modesCycleAndOnlyOpenModesWrite() {
        MessageLog log(QStringLiteral("Zarvex.txt"));
        QCOMPARE(log.mode(), LogMode::NoLog);
        log.writeRecord("before");
        QVERIFY(!QFile::exists(QStringLiteral("Zarvex.txt")));

        QVERIFY(log.advanceMode(nullptr));
        QCOMPARE(log.mode(), LogMode::LogAll);
        QVERIFY(log.logOn() && log.logAll());
        log.writeRecord("one\r\n");

        QVERIFY(log.advanceMode(nullptr));
        QCOMPARE(log.mode(), LogMode::LogSome);
        QVERIFY(log.logOn() && !log.logAll());
        log.writeRecord("two\r\n");

        QVERIFY(!log.wasSwitchedOff());
        QVERIFY(log.advanceMode(nullptr));
        QCOMPARE(log.mode(), LogMode::NoLog);
        QVERIFY(!log.logOn() && !log.isOpen() && log.wasSwitchedOff());
        log.writeRecord("after");

        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("one\r\n\r\ntwo\r\n\r\n"));
    }

    void setModeGoesStraightToTheMode() {
        MessageLog log(QStringLiteral("Zarvex.txt"));
        // "Some data" without passing "all data": the file opens all the same.
        QVERIFY(log.setMode(LogMode::LogSome, nullptr));
        QCOMPARE(log.mode(), LogMode::LogSome);
        QVERIFY(log.isOpen() && log.logOn() && !log.logAll());
        log.writeRecord("one");
        QVERIFY(log.setMode(LogMode::LogAll, nullptr));
        QVERIFY(log.isOpen() && log.logAll());
        log.writeRecord("two");
        QVERIFY(log.setMode(LogMode::NoLog, nullptr));
        QVERIFY(!log.isOpen() && log.wasSwitchedOff());
        log.writeRecord("dropped");
        // The cycle goes on from wherever setMode left it.
        QVERIFY(log.advanceMode(nullptr));
        QCOMPARE(log.mode(), LogMode::LogAll);
        log.writeRecord("three");
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("one\r\ntwo\r\nthree\r\n"));

        // "No log" from "no log" is no switching off, and creates no file.
        MessageLog never(QStringLiteral("Other.txt"));
        QVERIFY(never.setMode(LogMode::NoLog, nullptr));
        QVERIFY(!never.wasSwitchedOff() && !QFile::exists(QStringLiteral("Other.txt")));
    }

    void secondRunAppends() {
        for (const char* record : {"first", "second"}) {
            MessageLog log(QStringLiteral("Zarvex.txt"));
            QVERIFY(log.advanceMode(nullptr));
            log.writeRecord(record);
        }
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("first\r\nsecond\r\n"));
    }

    void eightBitTextBecomesUtf8ByteForByte() {
        MessageLog log(QStringLiteral("Zarvex.txt"));
        QVERIFY(log.advanceMode(nullptr));
        const std::string block("A\xE9\xFF\x80Z", 5);
        log.writeRecord(block);
        log.close();
        const QByteArray bytes = readAll(QStringLiteral("Zarvex.txt"));
        QCOMPARE(bytes, QByteArray("A\xC3\xA9\xC3\xBF\xC2\x80Z\r\n"));
        QCOMPARE(QString::fromUtf8(bytes).toLatin1(), QByteArray(block.data(), 5) + "\r\n");
    }

    // A record of megabytes leaves in pieces: the file must hold exactly the one conversion of the
    // whole block, also where a piece ends next to a byte that takes two in UTF-8.
    void bigRecordIsWrittenWholeAndByteForByte() {
        std::string block;
        for (int i = 0; block.size() < 3 * 1024 * 1024 + 17; ++i) {
            block += static_cast<char>(i % 7 == 0 ? 0xE9 : 'A' + i % 26);
        }
        block[256 * 1024 - 1] = static_cast<char>(0xFF);
        block[256 * 1024] = static_cast<char>(0x80);
        MessageLog log(QStringLiteral("Zarvex.txt"));
        QVERIFY(log.advanceMode(nullptr));
        QVERIFY(!log.writeRecord(block));
        // The same block as a head and a content, parted on either side of a piece's end.
        const std::size_t parts[] = {1, 256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1, block.size() - 1};
        for (const std::size_t at : parts) {
            QVERIFY(
                !log.writeRecord(std::string_view(block).substr(0, at), std::string_view(block).substr(at)));
        }
        QVERIFY(!log.writeRecord("next"));
        log.close();
        std::string expected = acars::latin1ToUtf8(block) + "\r\n";
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            expected += acars::latin1ToUtf8(block) + "\r\n";
        }
        expected += "next\r\n";
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray::fromStdString(expected));
    }

    void rotationSettingIsReadStrictly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("every"); // -1: refused
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("empty: never") << QString() << int(LogRotation::Every::Never) << qint64(0);
        QTest::newRow("daily") << QStringLiteral("daily") << int(LogRotation::Every::Day) << qint64(0);
        QTest::newRow("Hourly in any case")
            << QStringLiteral("Hourly") << int(LogRotation::Every::Hour) << qint64(0);
        QTest::newRow("bytes") << QStringLiteral("4096") << int(LogRotation::Every::Size) << qint64(4096);
        QTest::newRow("kilobytes") << QStringLiteral("500k") << int(LogRotation::Every::Size)
                                   << qint64(512000);
        QTest::newRow("megabytes") << QStringLiteral("10M") << int(LogRotation::Every::Size)
                                   << qint64(10485760);
        QTest::newRow("gigabytes") << QStringLiteral("2G") << int(LogRotation::Every::Size)
                                   << qint64(2147483648);
        QTest::newRow("below a kilobyte") << QStringLiteral("1023") << -1 << qint64(0);
        QTest::newRow("beyond a terabyte") << QStringLiteral("2000G") << -1 << qint64(0);
        QTest::newRow("digits that would overflow")
            << QStringLiteral("99999999999999999999") << -1 << qint64(0);
        QTest::newRow("negative") << QStringLiteral("-5M") << -1 << qint64(0);
        QTest::newRow("a unit alone") << QStringLiteral("M") << -1 << qint64(0);
        QTest::newRow("weekly") << QStringLiteral("weekly") << -1 << qint64(0);
    }
    void rotationSettingIsReadStrictly() {
        QFETCH(QString, text);
        QFETCH(int, every);
        QFETCH(qint64, bytes);
        const std::optional<LogRotation> rotation = station::parseLogRotation(text);
        QCOMPARE(rotation.has_value(), every >= 0);
        if (rotation) {
            QCOMPARE(int(rotation->every), every);
            QCOMPARE(rotation->bytes, bytes);
        }
    }

    // A file moved or deleted under the log is noticed at the next look, and the records go on
    // into a new file at the name; the moved one keeps what it held.
    void fileMovedOrDeletedIsBegunAnew_data() {
        QTest::addColumn<bool>("moved");
        QTest::newRow("moved") << true;
        QTest::newRow("deleted") << false;
    }
    void fileMovedOrDeletedIsBegunAnew() {
        QFETCH(bool, moved);
        MessageLog log(QStringLiteral("Zarvex.txt"));
        Events events;
        log.setEventHandler([&](const LogFileEvent& e) { events.all << e; });
        QVERIFY(log.setMode(LogMode::LogAll, nullptr));
        QVERIFY(!log.writeRecord("one"));
        if (moved) {
            QVERIFY(QFile::rename(QStringLiteral("Zarvex.txt"), QStringLiteral("Zarvex.txt.1")));
        } else {
            QVERIFY(QFile::remove(QStringLiteral("Zarvex.txt")));
        }
        log.checkFile();
        QCOMPARE(events.count(LogFileEvent::Kind::Recreated), 1);
        QVERIFY(!log.writeRecord("two"));
        log.checkFile(); // the new file is the one at the name: nothing to do
        QCOMPARE(events.all.size(), 1);
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("two\r\n"));
        if (moved) {
            QCOMPARE(readAll(QStringLiteral("Zarvex.txt.1")), QByteArray("one\r\n"));
        }
    }

    // A new file that cannot be begun leaves the records going into the old one, told once.
    void reopenThatFailsWritesOnIntoTheOldFile() {
        MessageLog log(QStringLiteral("Zarvex.txt"));
        Events events;
        log.setEventHandler([&](const LogFileEvent& e) { events.all << e; });
        QVERIFY(log.setMode(LogMode::LogAll, nullptr));
        QVERIFY(QFile::rename(QStringLiteral("Zarvex.txt"), QStringLiteral("Zarvex.txt.1")));
        QVERIFY(QDir().mkdir(QStringLiteral("Zarvex.txt")));
        QString error;
        QVERIFY(!log.reopen(&error));
        QVERIFY(!error.isEmpty());
        log.checkFile();
        log.checkFile();
        QCOMPARE(events.count(LogFileEvent::Kind::ReopenFailed), 1);
        QVERIFY(!log.writeRecord("kept"));
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt.1")), QByteArray("kept\r\n"));
        QVERIFY(QDir().rmdir(QStringLiteral("Zarvex.txt")));
        QVERIFY(log.reopen(nullptr));
        QCOMPARE(events.count(LogFileEvent::Kind::Reopened), 1);
        QVERIFY(!log.writeRecord("new"));
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("new\r\n"));
    }

    // At the turn of the UTC day the file takes its day's name; a name already taken (an earlier
    // rotation, a restart) is never replaced.
    void dailyRotationNeverReplacesAFile() {
        writeFile(QStringLiteral("Zarvex.txt.20250616"), "earlier\r\n");
        qint64 now = kLastSecondOfDay;
        MessageLog log(QStringLiteral("Zarvex.txt"));
        Events events;
        log.setEventHandler([&](const LogFileEvent& e) { events.all << e; });
        log.setClock([&] { return now; });
        QVERIFY(log.setMode(LogMode::LogAll, nullptr));
        // Set on the open file, as the service does after its start-up: the file's period is today.
        log.setRotation(LogRotation{LogRotation::Every::Day, 0});
        QVERIFY(!log.writeRecord("day one"));
        QCOMPARE(events.all.size(), 0);
        now = kNextDay;
        QVERIFY(!log.writeRecord("day two"));
        QCOMPARE(events.count(LogFileEvent::Kind::Rotated), 1);
        QVERIFY(events.all.first().detail.endsWith(QStringLiteral("/Zarvex.txt.20250616.1")));
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt.20250616")), QByteArray("earlier\r\n"));
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt.20250616.1")), QByteArray("day one\r\n"));
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt")), QByteArray("day two\r\n"));
        // Without a record, the next look turns the day all the same.
        now = kNextDay + 24 * 3600 * 1000;
        log.checkFile();
        QCOMPARE(readAll(QStringLiteral("Zarvex.txt.20250617")), QByteArray("day two\r\n"));
    }

    // Before a record would take the file past the size, the file is rotated: each rotated file
    // holds whole records, none past the size, and none replaces another (all within one second).
    void sizeRotationKeepsWholeRecordsInEveryFile() {
        MessageLog log(QStringLiteral("Zarvex.txt"));
        log.setClock([] { return kLastSecondOfDay; });
        log.setRotation(LogRotation{LogRotation::Every::Size, 1024});
        QVERIFY(log.setMode(LogMode::LogAll, nullptr));
        QByteArray expected;
        for (int i = 0; i < 20; ++i) {
            const std::string record = std::string(298, char('a' + i));
            QVERIFY(!log.writeRecord(record));
            expected += QByteArray::fromStdString(record) + "\r\n";
        }
        log.close();
        QStringList files = QDir().entryList({QStringLiteral("Zarvex.txt.*")}, QDir::Files);
        // "Zarvex.txt.20250616-235959", then ".1", ".2", ... in the order they were made.
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return a.section(u'.', 3).toInt() < b.section(u'.', 3).toInt();
        });
        QCOMPARE(files.size(), 6);
        QByteArray all;
        for (const QString& file : files) {
            const QByteArray bytes = readAll(file);
            QCOMPARE(bytes.size(), 900); // three records of 300 bytes
            all += bytes;
        }
        all += readAll(QStringLiteral("Zarvex.txt"));
        QCOMPARE(all, expected);
    }

    void fileThatCannotBeOpenedLeavesLoggingOff_data() {
        QTest::addColumn<bool>("folderInTheWay");
        QTest::newRow("folder named Zarvex.txt") << true;
        QTest::newRow("read-only directory") << false;
    }
    void fileThatCannotBeOpenedLeavesLoggingOff() {
        QFETCH(bool, folderInTheWay);
        if (folderInTheWay) {
            QVERIFY(QDir().mkdir(QStringLiteral("Zarvex.txt")));
        } else {
            if (geteuid() == 0) {
                QSKIP("root writes into read-only directories");
            }
            QFile::setPermissions(QDir::currentPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        MessageLog log(QStringLiteral("Zarvex.txt"));
        QString error;
        QVERIFY(!log.advanceMode(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(log.mode(), LogMode::NoLog);
        QVERIFY(!log.logOn());
        error.clear();
        QVERIFY(!log.setMode(LogMode::LogSome, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(log.mode(), LogMode::NoLog);
        log.writeRecord("dropped");
        QFile::setPermissions(QDir::currentPath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestMessageLog)
#include "tst_message_log.moc"
