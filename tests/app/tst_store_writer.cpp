// The store's writer thread: rows reach the SQLite file strictly in the order they were handed in,
// none doubled, and none lost without its outcome however far the producer runs ahead of the disk
// (rows beyond a full queue are missed, never waited for); one outcome per row comes back on the
// producer's thread, in order, failures included; after drain() a history read or a delete sees
// every row handed in before. A store locked by another process costs the producer no wait, names
// the lock, and a stop gives the lock up and leaves the rows in the spool, which the next writer
// stores.
#include "station/store_writer.h"
#include "store/database.h"
#include "store/sqlite/database_sql.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

store::PlaneRow row(int number, const std::string& address, std::string data = {}) {
    char hour[16];
    std::snprintf(hour, sizeof hour, "%06d.000", number % 1000000);
    return store::PlaneRow{"261217", hour, "2", address, "ZX0001", "H1", "3", "M01A",
                           data.empty() ? "TEXT " + std::to_string(number) : std::move(data)};
}

// The Hour column of every Planes row, in the file's own order.
QStringList storedHours(const std::string& file) {
    QStringList hours;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT Hour FROM Planes ORDER BY rowid;", -1, &select, nullptr);
        while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
            hours << QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return hours;
}

// Holds the SQLite store's write lock (an exclusive transaction of a second connection) until it
// goes.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const std::string& file) {
        sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock() { release(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    [[nodiscard]] bool held() const { return m_held; }
    void release() {
        if (m_db != nullptr) {
            sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

QStringList expectedHours(int count) {
    QStringList hours;
    for (int i = 0; i < count; ++i) {
        hours << QString::fromStdString(row(i, "A").hour);
    }
    return hours;
}

} // namespace

class TestStoreWriter : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_file = QFile::encodeName(m_dir.filePath(QStringLiteral("Zarvex%1.db").arg(++m_files))).toStdString();
        store::DatabaseSql sql;
        sql.CreateFile(m_file);
        sql.CreateTables(m_file);
    }

    void rowsComeOutInOrder_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("bigRowAt"); // -1: none
        QTest::addColumn<bool>("allStored");
        QTest::newRow("fewer than the queue holds") << 5 << -1 << true;
        QTest::newRow("many times the queue: rows beyond it are missed")
            << int(station::StoreWriter::kMaxQueued * 8) << -1 << false;
        QTest::newRow("a row larger than the queue's whole allowance") << 40 << 17 << false;
    }
    void rowsComeOutInOrder() {
        QFETCH(int, rows);
        QFETCH(int, bigRowAt);
        QFETCH(bool, allStored);
        std::vector<std::optional<std::string>> outcomes;
        station::StoreWriter writer(
            [&](const std::optional<std::string>& failure) { outcomes.push_back(failure); });
        for (int i = 0; i < rows; ++i) {
            const std::string data =
                i == bigRowAt ? std::string(station::StoreWriter::kMaxQueuedBytes + 100, 'X') : std::string();
            writer.insert(1, m_file, row(i, "A", data));
        }
        QVERIFY(writer.drain());
        QCOMPARE(writer.pending(), std::size_t{0});
        QCOMPARE(outcomes.size(), std::size_t(rows));
        // Exactly the rows reported stored are in the file, in their order; each missed row says why.
        QStringList stored;
        for (int i = 0; i < rows; ++i) {
            const auto& failure = outcomes[std::size_t(i)];
            if (!failure) {
                stored << QString::fromStdString(row(i, "A").hour);
            } else {
                QVERIFY2(failure->find("the store is not keeping up") != std::string::npos, failure->c_str());
            }
        }
        QCOMPARE(storedHours(m_file), stored);
        if (allStored) {
            QCOMPARE(stored, expectedHours(rows));
        }
    }

    // Another process holds the store's lock: the rows beyond the queue are missed at once with
    // the lock named, the rows in the queue are stored once it goes.
    void aLockedStoreCostsTheProducerNoWait() {
        std::vector<std::optional<std::string>> outcomes;
        station::StoreWriter writer(
            [&](const std::optional<std::string>& failure) { outcomes.push_back(failure); });
        ExclusiveLock lock(m_file);
        QVERIFY(lock.held());
        writer.insert(1, m_file, row(0, "A"));
        QTRY_VERIFY(writer.waitingForLock());
        const int rows = int(station::StoreWriter::kMaxQueued) + 40;
        for (int i = 1; i < rows; ++i) {
            writer.insert(1, m_file, row(i, "A"));
        }
        lock.release();
        QVERIFY(writer.drain());
        QCOMPARE(outcomes.size(), std::size_t(rows));
        int missed = 0;
        QStringList stored;
        for (int i = 0; i < rows; ++i) {
            const auto& failure = outcomes[std::size_t(i)];
            if (failure) {
                ++missed;
                QVERIFY2(failure->find("locked by another process") != std::string::npos, failure->c_str());
            } else {
                stored << QString::fromStdString(row(i, "A").hour);
            }
        }
        // The first row waited for the lock; the queue behind it was full at once.
        QVERIFY(missed >= rows - 1 - int(station::StoreWriter::kMaxQueued));
        QCOMPARE(storedHours(m_file), stored);
    }

    // With a spool, the rows beyond the queue wait in it while the store is locked, and are
    // stored in their order once the lock goes: none is missed.
    void rowsBeyondTheQueueWaitInTheSpool() {
        const std::string spool =
            QFile::encodeName(m_dir.filePath(QStringLiteral("spill.spool"))).toStdString();
        std::vector<std::optional<std::string>> outcomes;
        station::StoreWriter writer(
            [&](const std::optional<std::string>& failure) { outcomes.push_back(failure); });
        QVERIFY(!writer.openSpool(spool, 1, m_file).anything());
        const int rows = int(station::StoreWriter::kMaxQueued) * 2 + 10;
        {
            ExclusiveLock lock(m_file);
            QVERIFY(lock.held());
            writer.insert(1, m_file, row(0, "A"));
            QTRY_VERIFY(writer.waitingForLock());
            for (int i = 1; i < rows; ++i) {
                writer.insert(1, m_file, row(i, "A"));
            }
            QVERIFY(QFileInfo(QString::fromStdString(spool)).size() > 0);
        }
        QVERIFY(writer.drain());
        QCOMPARE(outcomes.size(), std::size_t(rows));
        // The first row may have waited out its whole limit on a slow machine; no other is missed.
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            QVERIFY2(!outcomes[i].has_value(), outcomes[i]->c_str());
        }
        QStringList expected = expectedHours(rows);
        if (outcomes[0].has_value()) {
            expected.removeFirst();
        }
        QCOMPARE(storedHours(m_file), expected);
        QCOMPARE(QFileInfo(QString::fromStdString(spool)).size(), 0);
    }

    // A stop while the store is locked gives the lock up; what was not stored is reported missed
    // and waits in the spool, and the next writer on the same spool stores it.
    void aStopLeavesWhatItCouldNotStoreToTheNextStart() {
        const std::string spool =
            QFile::encodeName(m_dir.filePath(QStringLiteral("stop.spool"))).toStdString();
        std::vector<std::optional<std::string>> outcomes;
        {
            station::StoreWriter writer(
                [&](const std::optional<std::string>& failure) { outcomes.push_back(failure); });
            QVERIFY(!writer.openSpool(spool, 1, m_file).anything());
            writer.insert(1, m_file, row(0, "A"));
            QVERIFY(writer.drain());
            ExclusiveLock lock(m_file);
            QVERIFY(lock.held());
            for (int i = 1; i < 10; ++i) {
                writer.insert(1, m_file, row(i, "A"));
            }
            QTRY_VERIFY(writer.waitingForLock());
            writer.stop(std::chrono::milliseconds(50));
            QVERIFY(!writer.waitingForLock());
        }
        QCOMPARE(outcomes.size(), std::size_t{10});
        QVERIFY(!outcomes[0].has_value());
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            QVERIFY(outcomes[i].has_value());
            QVERIFY2(outcomes[i]->find("not stored before the station stopped; kept in " + spool) !=
                         std::string::npos,
                     outcomes[i]->c_str());
        }
        QCOMPARE(storedHours(m_file), expectedHours(1));

        station::StoreWriter next([](const std::optional<std::string>&) {});
        const station::SpoolReport report = next.openSpool(spool, 1, m_file);
        QCOMPARE(report.requeued, std::uint64_t{9});
        QCOMPARE(report.alreadyStored, std::uint64_t{0});
        QVERIFY(next.drain());
        QCOMPARE(storedHours(m_file), expectedHours(10));
        QCOMPARE(QFileInfo(QString::fromStdString(spool)).size(), 0);
    }

    // Rows for a file that is gone fail, each with its own outcome, in their place among the rows
    // that are stored: the counts are those of inserts made one by one.
    void eachRowReportsItsOwnOutcomeInOrder() {
        const std::string missing = m_file + ".gone";
        std::vector<std::string> outcomes;
        station::StoreWriter writer([&](const std::optional<std::string>& failure) {
            outcomes.push_back(failure.value_or("stored"));
        });
        const std::vector<bool> toMissing = {false, true, true, false, true, false, false};
        for (std::size_t i = 0; i < toMissing.size(); ++i) {
            writer.insert(1, toMissing[i] ? missing : m_file, row(int(i), "A"));
        }
        writer.drain();
        QCOMPARE(outcomes.size(), toMissing.size());
        for (std::size_t i = 0; i < toMissing.size(); ++i) {
            QVERIFY2((outcomes[i] == "stored") != toMissing[i], outcomes[i].c_str());
            if (toMissing[i]) {
                QVERIFY2(outcomes[i].find(".gone") != std::string::npos, outcomes[i].c_str());
            }
        }
        QCOMPARE(storedHours(m_file), (QStringList{QStringLiteral("000000.000"), QStringLiteral("000003.000"),
                                                   QStringLiteral("000005.000"), QStringLiteral("000006.000")}));
        QVERIFY(!QFile::exists(QString::fromStdString(missing)));
    }

    // Outcomes arrive through the producer's event loop without a drain, too.
    void outcomesArriveWithoutADrain() {
        int reported = 0;
        station::StoreWriter writer([&](const std::optional<std::string>&) { ++reported; });
        for (int i = 0; i < 10; ++i) {
            writer.insert(1, m_file, row(i, "A"));
        }
        QTRY_COMPARE(reported, 10);
        QCOMPARE(storedHours(m_file), expectedHours(10));
    }

    void historyAndDeleteSeeEveryEarlierWrite() {
        station::StoreWriter writer([](const std::optional<std::string>&) {});
        const auto now = std::chrono::system_clock::now();
        const std::string today = store::storeDate(now);
        const int rows = int(station::StoreWriter::kMaxQueued) / 2;
        for (int i = 0; i < rows; ++i) {
            store::PlaneRow r = row(i, i % 2 == 0 ? "N417ZX" : ".G-ZRVB");
            r.date = today;
            writer.insert(1, m_file, std::move(r));
        }
        writer.drain();
        const std::string history = store::DBHistory(1, m_file, "N417ZX", now);
        std::size_t blocks = 0;
        for (std::size_t at = history.find("--\r\n"); at != std::string::npos; at = history.find("--\r\n", at + 1)) {
            ++blocks;
        }
        QCOMPARE(blocks, std::size_t(rows / 2));
        QVERIFY(history.rfind("TEXT " + std::to_string(rows - 2) + "--\r\n") != std::string::npos);

        for (int i = rows; i < rows + 20; ++i) {
            writer.insert(1, m_file, row(i, "N417ZX"));
        }
        writer.drain();
        store::DBDelete(1, m_file, "N417ZX");
        QCOMPARE(storedHours(m_file).size(), rows / 2);
        QCOMPARE(store::DBHistory(1, m_file, "N417ZX", now), std::string());
    }

    // Going away writes what is still queued: nothing handed in is lost at the end.
    void destructionWritesWhatIsQueued() {
        {
            station::StoreWriter writer([](const std::optional<std::string>&) {});
            for (int i = 0; i < 50; ++i) {
                writer.insert(1, m_file, row(i, "A"));
            }
        }
        QCOMPARE(storedHours(m_file), expectedHours(50));
    }

private:
    QTemporaryDir m_dir;
    std::string m_file;
    int m_files = 0;
};

QTEST_MAIN(TestStoreWriter)
#include "tst_store_writer.moc"
