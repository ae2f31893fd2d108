// The message log file: the three modes (cycled and set), appending, CR LF records, the UTF-8 form of the
// card's 8-bit text, and a file that cannot be opened.
#include "station/message_log.h"
#include "test_env.h"

#include <QFile>
#include <QtTest>
#include <memory>
#include <unistd.h>

using station::LogMode;
using station::MessageLog;

namespace {
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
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
