// The store's spool file: what a killed run left there is found again by the next start, rows as
// they were (every byte of the card's 8-bit text, tabs and line breaks included), the missed rows
// not yet reported counted; a damaged spool is read as far as it is sound and the rest counted;
// a spool path that is not a plain file is refused without hanging; the file stays bounded.
#include "station/store_spool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using station::StoreSpool;

namespace {

store::PlaneRow plane(const std::string& data) {
    return store::PlaneRow{"261217", "101530.250", "2", ".N417ZX", "ZX0417", "H1", "3", "M01A", data};
}

std::string rowLine(std::uint64_t id, const std::string& data = "TEXT") {
    return StoreSpool::encodeRow(StoreSpool::Row{id, plane(data)});
}

std::vector<std::uint64_t> idsOf(const StoreSpool::Leftover& leftover) {
    std::vector<std::uint64_t> ids;
    for (const StoreSpool::Place& place : leftover.waiting) {
        ids.push_back(place.id);
    }
    return ids;
}

} // namespace

class TestStoreSpool : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path =
            QFile::encodeName(m_dir.filePath(QStringLiteral("Zarvex%1.spool").arg(++m_files))).toStdString();
    }

    void aDamagedSpoolIsReadAsFarAsItIsSound_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::vector<std::uint64_t>>("waiting");
        QTest::addColumn<int>("damaged");
        const std::string two = rowLine(1) + rowLine(2);
        QTest::newRow("sound") << QByteArray::fromStdString(two) << std::vector<std::uint64_t>{1, 2} << 0;
        std::string cut = rowLine(3);
        cut.resize(cut.size() / 2);
        QTest::newRow("last line cut short by the kill")
            << QByteArray::fromStdString(two + cut) << std::vector<std::uint64_t>{1, 2} << 1;
        QTest::newRow("garbage between records")
            << QByteArray::fromStdString(rowLine(1) + "not a record at all\n" + rowLine(2))
            << std::vector<std::uint64_t>{1, 2} << 1;
        std::string changed = rowLine(2, "TEXT THAT WAS STORED");
        changed[changed.size() - 3] = 'X';
        QTest::newRow("a byte changed inside a row")
            << QByteArray::fromStdString(rowLine(1) + changed) << std::vector<std::uint64_t>{1} << 1;
        std::string mark = StoreSpool::encodeMark('-', 12);
        mark.erase(2, 1); // "-1 <check>": would mark row 1 stored if the check did not catch it
        QTest::newRow("a mark whose number lost a digit")
            << QByteArray::fromStdString(rowLine(1) + rowLine(12) + mark) << std::vector<std::uint64_t>{1, 12}
            << 1;
        const QByteArray noise("\0\1\xff\xfe+99 zzzz\t\t\n", 15);
        QTest::newRow("binary noise before the records")
            << noise + QByteArray::fromStdString(two) << std::vector<std::uint64_t>{1, 2} << 1;
    }
    void aDamagedSpoolIsReadAsFarAsItIsSound() {
        QFETCH(QByteArray, content);
        QFETCH(std::vector<std::uint64_t>, waiting);
        QFETCH(int, damaged);
        write(content);
        StoreSpool spool(m_path);
        StoreSpool::Leftover leftover;
        const auto error = spool.open(leftover);
        QVERIFY2(!error, error ? error->c_str() : "");
        QCOMPARE(idsOf(leftover), waiting);
        QCOMPARE(leftover.damagedLines, std::uint64_t(damaged));
        QCOMPARE(leftover.firstDamage.empty(), damaged == 0);
        for (const StoreSpool::Place& place : leftover.waiting) {
            const auto row = spool.read(place);
            QVERIFY(row.has_value());
            QCOMPARE(row->row.address, std::string(".N417ZX"));
        }
        // The file now holds the sound rows alone: a second start finds no damage.
        StoreSpool again(m_path);
        StoreSpool::Leftover second;
        QVERIFY(!again.open(second));
        QCOMPARE(idsOf(second), waiting);
        QCOMPARE(second.damagedLines, std::uint64_t{0});
    }

    void everyByteOfATextComesBack() {
        std::string data = "LINE 1\r\nLINE 2\tTAB \\ BACKSLASH \\n NOT A BREAK ";
        for (int byte = 1; byte < 256; ++byte) {
            data += char(byte);
        }
        store::PlaneRow row = plane(data);
        row.flight.clear(); // an empty field keeps its place
        {
            StoreSpool spool(m_path);
            StoreSpool::Leftover leftover;
            QVERIFY(!spool.open(leftover));
            QVERIFY(spool.accepted(StoreSpool::Row{spool.nextId(), row}).has_value());
        }
        StoreSpool spool(m_path);
        StoreSpool::Leftover leftover;
        QVERIFY(!spool.open(leftover));
        QCOMPARE(leftover.waiting.size(), std::size_t{1});
        const auto back = spool.read(leftover.waiting.front());
        QVERIFY(back.has_value());
        QCOMPARE(back->row.data, data);
        QCOMPARE(back->row.flight, std::string());
        QCOMPARE(back->row.msn, row.msn);
    }

    // Stored and missed rows leave the spool; missed rows count until a report has told them;
    // ids go on rising from one run to the next.
    void marksSettleRowsAndCountTheUnreported() {
        {
            StoreSpool spool(m_path);
            StoreSpool::Leftover leftover;
            QVERIFY(!spool.open(leftover));
            for (int i = 0; i < 6; ++i) {
                QVERIFY(spool.accepted(StoreSpool::Row{spool.nextId(), plane("TEXT")}).has_value());
            }
            QVERIFY(spool.stored(1));
            QVERIFY(spool.missed(2));
            QVERIFY(spool.missed(3));
            QVERIFY(spool.missedReported(2)); // a spell ended with its two
            QVERIFY(spool.missed(4));
            QVERIFY(spool.missed(spool.nextId())); // one more, missed at the queue's door
        }
        StoreSpool spool(m_path);
        StoreSpool::Leftover leftover;
        QVERIFY(!spool.open(leftover));
        QCOMPARE(idsOf(leftover), (std::vector<std::uint64_t>{5, 6}));
        QCOMPARE(leftover.missedUnreported, std::uint64_t{2});
        QCOMPARE(spool.nextId(), std::uint64_t{8});
    }

    // Nothing waiting: the file is cut back to nothing, unless missed rows still wait for their
    // report, which a rewrite keeps as one count.
    void theFileStaysSmall() {
        StoreSpool spool(m_path);
        StoreSpool::Leftover leftover;
        QVERIFY(!spool.open(leftover));
        const std::string big(StoreSpool::kCompactBytes / 4, 'B');
        std::vector<StoreSpool::Row> rows;
        for (int i = 0; i < 6; ++i) {
            rows.push_back(StoreSpool::Row{spool.nextId(), plane(big)});
            QVERIFY(spool.accepted(rows.back()).has_value());
        }
        for (std::uint64_t id = 1; id <= 4; ++id) {
            QVERIFY(spool.stored(id));
        }
        QVERIFY(spool.missed(5));
        QVERIFY(spool.bytes() > StoreSpool::kCompactBytes);
        spool.compactIfLarge({&rows[5]});
        QVERIFY(spool.bytes() < StoreSpool::kCompactBytes / 2);
        QVERIFY(spool.stored(6));
        spool.clear();
        QVERIFY(spool.bytes() > 0); // the count of the missed row, not yet reported
        QVERIFY(spool.missedReported(1));
        spool.clear();
        QCOMPARE(spool.bytes(), std::uint64_t{0});
        QCOMPARE(QFileInfo(QString::fromStdString(m_path)).size(), 0);

        StoreSpool next(m_path);
        StoreSpool::Leftover after;
        QVERIFY(!next.open(after));
        QVERIFY(after.empty());
    }

    void aPathThatIsNotAPlainFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a FIFO, which would block a reader") << QStringLiteral("fifo");
    }
    void aPathThatIsNotAPlainFileIsRefused() {
        QFETCH(QString, kind);
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(QString::fromStdString(m_path)));
        } else {
            QCOMPARE(::mkfifo(m_path.c_str(), 0600), 0);
        }
        StoreSpool spool(m_path);
        StoreSpool::Leftover leftover;
        const auto error = spool.open(leftover);
        QVERIFY(error.has_value());
        QVERIFY2(error->find(m_path) != std::string::npos, error->c_str());
        QVERIFY(!spool.isOpen());
    }

private:
    void write(const QByteArray& content) {
        QFile file(QString::fromStdString(m_path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    QTemporaryDir m_dir;
    std::string m_path;
    int m_files = 0;
};

QTEST_MAIN(TestStoreSpool)
#include "tst_store_spool.moc"
