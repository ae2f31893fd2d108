// The Jet engine's structures, byte for byte where the format fixes the bytes: the header mask,
// text with and without Unicode compression, "General" sort keys, integer keys, index pages of
// several levels, long values inline, on one LVAL row and on a chain, and the faults a reader
// must refuse rather than trust.
#include "store/jet/engine/data_page.h"
#include "store/jet/engine/general_sort.h"
#include "store/jet/engine/header_page.h"
#include "store/jet/engine/index_key.h"
#include "store/jet/engine/index_pages.h"
#include "store/jet/engine/jet_engine.h"
#include "store/jet/engine/long_value.h"
#include "store/jet/engine/property_block.h"
#include "store/jet/engine/rc4.h"
#include "store/jet/engine/text_codec.h"

#include <QTemporaryDir>
#include <QTest>
#include <map>

using namespace store::jet;

namespace {

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

QByteArray hex(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())).toHex(' ');
}

// Pages in memory, for the structures that span pages.
class MemoryPages final : public PageStore, public LongValueSink {
public:
    void readPage(std::uint32_t n, Page& page) override {
        const auto it = m_pages.find(n);
        if (it == m_pages.end()) {
            throw JetError(JetErrorKind::Corrupt, "no page " + std::to_string(n));
        }
        page = it->second;
    }
    void writePage(std::uint32_t n, const Page& page) override { m_pages[n] = page; }
    std::uint32_t reservePage() override { return m_next++; }
    std::uint32_t addLongValueRow(ByteSpan row) override {
        if (!m_lval || !rowFits(m_pages[*m_lval], row.size())) {
            m_lval = reservePage();
            initLongValuePage(m_pages[*m_lval]);
        }
        const auto r = addRow(m_pages[*m_lval], row);
        return (*m_lval << 8) | *r;
    }
    std::size_t maxLongValueRow() const override { return kPageSize - kDataPageHeader - 2; }

private:
    std::map<std::uint32_t, Page> m_pages;
    std::uint32_t m_next = 10;
    std::optional<std::uint32_t> m_lval;
};

TableDef intTextTable() {
    TableDef def;
    ColumnDef id;
    id.name = "ID";
    id.type = ColumnType::Int32;
    id.number = 0;
    id.length = 4;
    id.flags = kColumnFixed | kColumnUpdatable;
    ColumnDef name;
    name.name = "Name";
    name.type = ColumnType::Text;
    name.number = 1;
    name.length = 20;
    name.flags = kColumnUpdatable;
    name.extFlags = kColumnExtCompressed;
    ColumnDef memo;
    memo.name = "Memo";
    memo.type = ColumnType::Memo;
    memo.number = 2;
    memo.varIndex = 1;
    memo.flags = kColumnUpdatable;
    def.columns = {id, name, memo};
    return def;
}

} // namespace

class JetEngineTest : public QObject {
    Q_OBJECT

private slots:
    // The name record in front of a column's properties counts only itself and the name, so a
    // reader that skips by it lands on the first property.
    void propertyNameRecordCoversTheNameOnly_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("nameRecord");
        QTest::newRow("object itself, no name") << "" << 6;
        QTest::newRow("one letter") << "A" << 8;
        QTest::newRow("two letters") << "id" << 10;
        QTest::newRow("Num") << "Num" << 12;
    }

    void propertyNameRecordCoversTheNameOnly() {
        QFETCH(QString, column);
        QFETCH(int, nameRecord);
        using namespace store::jet;
        const std::vector<PropertySet> sets{
            {"", {textProperty("Description", "table")}},
            {column.toStdString(), {textProperty("Description", "Labels"), boolProperty("Required", true)}}};
        const Bytes block = encodePropertyBlock(sets);
        // Skip "MR2\0", the names chunk and the object's chunk to the last chunk's body.
        std::size_t at = 4;
        at += getU32(block, at);
        at += getU32(block, at);
        QCOMPARE(getU16(block, at + 4), std::uint16_t(column.isEmpty() ? 0x00 : 0x01));
        const std::size_t body = at + 6;
        QCOMPARE(int(getU32(block, body)), nameRecord);
        // The first property record follows the name record: length 8 + "Labels" in UCS-2.
        QCOMPARE(int(getU16(block, body + nameRecord)), 8 + 12);
        const std::vector<PropertySet> back = decodePropertyBlock(block);
        QCOMPARE(back.size(), std::size_t{2});
        QCOMPARE(back[1].column, column.toStdString());
        QCOMPARE(back[1].properties.size(), std::size_t{2});
        QCOMPARE(back[1].properties[1].name, std::string("Required"));
    }

    void headerMaskIsRc4OfTheFixedKey() {
        Bytes stream(4, 0);
        const Bytes key = bytesOf({0xC7, 0xDA, 0x39, 0x6B});
        rc4Apply(key, stream);
        QCOMPARE(hex(stream), QByteArray("b5 6f 03 62"));

        const Page page = buildHeaderPage(45000.5);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(page.data()) + 4, 15),
                 QByteArray("Standard Jet DB"));
        QCOMPARE(page[0x14], std::uint8_t{1});
        const HeaderInfo info = readHeaderPage(page);
        QCOMPARE(info.codePage, std::uint16_t{1252});
        QCOMPARE(info.sortOrder, std::uint32_t{0x409});
        QCOMPARE(info.created, 45000.5);
        // Stored masked: the code page is not in the clear.
        QVERIFY(getU16(page, 0x3C) != 1252);
    }

    void headerRefusesOtherFiles_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("kind");
        QTest::newRow("not the engine name") << 4 << int('X') << int(JetErrorKind::NotJet);
        QTest::newRow("Jet 3 file") << 0x14 << 1 << int(JetErrorKind::NotJet);
        QTest::newRow("encrypted pages") << 0x3E << 0x55 << int(JetErrorKind::Unsupported);
    }

    void headerRefusesOtherFiles() {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(int, kind);
        Page page = buildHeaderPage(45000);
        page[static_cast<std::size_t>(offset)] ^= static_cast<std::uint8_t>(value);
        try {
            readHeaderPage(page);
            QFAIL("accepted");
        } catch (const JetError& e) {
            QCOMPARE(int(e.kind()), kind);
        }
    }

    void textIsUcs2OrCompressed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("plain") << QByteArray("AB") << false << QByteArray("41 00 42 00");
        QTest::newRow("compressed") << QByteArray("ABC") << true << QByteArray("ff fe 41 42 43");
        QTest::newRow("too short to gain") << QByteArray("AB") << true << QByteArray("41 00 42 00");
        QTest::newRow("NUL stays plain")
            << QByteArray("A\0BC", 4) << true << QByteArray("41 00 00 00 42 00 43 00");
        QTest::newRow("Latin-1 byte for byte")
            << QByteArray("\xE9\xFF") << false << QByteArray("e9 00 ff 00");
    }

    void textIsUcs2OrCompressed() {
        QFETCH(QByteArray, text);
        QFETCH(bool, compress);
        QFETCH(QByteArray, stored);
        const std::string latin1(text.constData(), static_cast<std::size_t>(text.size()));
        const Bytes encoded = encodeText(latin1, compress);
        QCOMPARE(hex(encoded), stored);
        QCOMPARE(decodeText(encoded), latin1);
    }

    void compressedTextSwitchesModes() {
        // "AB", a NUL switching to two-byte characters for U+0416 (not Latin-1), another back.
        const Bytes stored = bytesOf({0xFF, 0xFE, 0x41, 0x42, 0x00, 0x16, 0x04, 0x00, 0x43});
        QCOMPARE(decodeText(stored), std::string("AB?C"));
    }

    void generalKeysFoldCase() {
        QCOMPARE(hex(generalTextKey("_ ")), QByteArray("2b 03 01 00"));
        QCOMPARE(hex(generalTextKey("H1")), QByteArray("57 38 01 00"));
        QVERIFY(generalTextEquals("f-ghqa", "F-GHQA"));
        QVERIFY(generalTextEquals("AB12 ", "ab12"));
        QVERIFY(!generalTextEquals("F-GHQ", "FGHQ"));   // the hyphen counts, in its own section
        QVERIFY(!generalTextEquals("O'HARE", "OHARE")); // so does the apostrophe
        QVERIFY(!generalTextEquals("\xE9", "e"));       // accents differ
        QVERIFY(generalTextEquals("\xC9", "\xE9"));     // but not by case
        QVERIFY(generalTextKey("A") < generalTextKey("b"));
        QVERIFY(generalTextKey("9") < generalTextKey("A"));
    }

    void integerKeysSortAsNumbers() {
        TableDef def = intTextTable();
        IndexDef index;
        index.columns = {0};
        const auto key = [&](std::int64_t v) {
            return indexKey(def, index, ValueRow{v, std::monostate{}, std::monostate{}});
        };
        QCOMPARE(hex(key(1)), QByteArray("7f 80 00 00 01"));
        QCOMPARE(hex(key(-1)), QByteArray("7f 7f ff ff ff"));
        QVERIFY(key(-5) < key(3));
        QCOMPARE(hex(indexKey(def, index, ValueRow{std::monostate{}, std::monostate{}, std::monostate{}})),
                 QByteArray("00"));
    }

    void indexPagesRoundTrip_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("empty index: one empty leaf") << 0;
        QTest::newRow("one leaf") << 100;
        QTest::newRow("leaves under a node") << 3000;
        QTest::newRow("two node levels") << 120000;
    }

    void indexPagesRoundTrip() {
        QFETCH(int, entries);
        MemoryPages pages;
        std::vector<IndexEntry> list;
        for (int i = 0; i < entries; ++i) {
            Bytes key{0x7F};
            appendU32BigEndian(key, static_cast<std::uint32_t>(i) ^ 0x80000000U);
            list.push_back(
                {key, static_cast<std::uint32_t>(100 + i / 50), static_cast<std::uint8_t>(i % 50)});
        }
        const BuiltIndex built = buildIndexPages(list, 7, pages);
        for (const auto& [number, page] : built.pages) {
            pages.writePage(number, page);
        }
        const std::vector<IndexEntry> back = readIndexEntries(pages, built.root);
        QCOMPARE(back.size(), list.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            QVERIFY(back[i].leafBytes() == list[i].leafBytes());
        }
        Page root{};
        pages.readPage(built.root, root);
        QCOMPARE(root[0], entries > 1000 ? kPageIndexNode : kPageIndexLeaf);
        QCOMPARE(getU32(root, 4), std::uint32_t{7});
    }

    void rowsAndLongValuesRoundTrip_data() {
        QTest::addColumn<int>("memoLength");
        QTest::newRow("inline in the row") << 30;
        QTest::newRow("one LVAL row") << 1500;
        QTest::newRow("chain of LVAL rows") << 9000;
    }

    void rowsAndLongValuesRoundTrip() {
        QFETCH(int, memoLength);
        MemoryPages pages;
        const TableDef def = intTextTable();
        std::string memo;
        for (int i = 0; i < memoLength; ++i) {
            memo += static_cast<char>(0x20 + i % 200);
        }
        const ValueRow row{std::int64_t{-7}, std::string("Z\xE9ro"), memo};
        const Bytes encoded = encodeRow(def, row, pages);
        QCOMPARE(getU16(encoded, 0), std::uint16_t{3});
        const ValueRow back = decodeRow(def, encoded, pages);
        QCOMPARE(std::get<std::int64_t>(back[0]), std::int64_t{-7});
        QCOMPARE(std::get<std::string>(back[1]), std::string("Z\xE9ro"));
        QCOMPARE(std::get<std::string>(back[2]), memo);
        QCOMPARE(longValueFields(def, encoded).size(), memoLength > 32 ? std::size_t{1} : std::size_t{0});
    }

    void refusedValues_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("text longer than its column") << 0;
        QTest::newRow("text where an integer belongs") << 1;
        QTest::newRow("integer out of 32 bits") << 2;
    }

    void refusedValues() {
        QFETCH(int, which);
        MemoryPages pages;
        const TableDef def = intTextTable();
        ValueRow row{std::int64_t{1}, std::string("short"), std::monostate{}};
        if (which == 0) {
            row[1] = std::string(11, 'x');
        } else if (which == 1) {
            row[0] = std::string("12");
        } else {
            row[0] = std::int64_t{1} << 40;
        }
        try {
            encodeRow(def, row, pages);
            QFAIL("accepted");
        } catch (const JetError& e) {
            QCOMPARE(int(e.kind()), int(JetErrorKind::Refused));
        }
    }

    void corruptStructuresAreRefused() {
        Page page{};
        initDataPage(page, 5);
        QVERIFY(addRow(page, bytesOf({1, 2, 3})).has_value());
        putU16(page, 14, 2); // row offset inside the header
        QVERIFY_THROWS_EXCEPTION(JetError, rowSlot(page, 0));
        const TableDef def = intTextTable();
        MemoryPages pages;
        QVERIFY_THROWS_EXCEPTION(JetError, decodeRow(def, bytesOf({3, 0, 1}), pages));
        // A long value field pointing at a page that is no LVAL page.
        Page other{};
        initDataPage(other, 5);
        pages.writePage(3, other);
        Bytes field;
        appendU32(field, 100 | 0x40000000U);
        appendU32(field, (3U << 8) | 0);
        appendU32(field, 0);
        QVERIFY_THROWS_EXCEPTION(JetError, readLongValue(field, pages));
    }

    // Planes-like tables grow through reference usage maps: past 512 pages, each map page
    // created on demand, with page 1 marking every page in use.
    void growingTableSpansReferenceMaps() {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/grow.mdb").toStdString();
        JetCatalog::create(path);
        TablePlan plan;
        plan.name = "Grow";
        plan.growing = true;
        ColumnPlan text;
        text.name = "T";
        text.size = 255;
        plan.columns = {text};
        JetCatalog::appendTables(path, {plan});
        const std::string value(250, 'q');
        {
            JetConnection db(path, JetConnection::Access::Write);
            db.insert("Grow", {"T"}, std::vector<ValueRow>(6000, ValueRow{value}));
        }
        JetFile file(path, OpenMode::Read);
        const TableDef def = file.readTable(file.findTable("Grow"));
        file.checkTable(def);
        QCOMPARE(def.rowCount, std::uint32_t{6000});
        const auto owned = mapPages(file, def.ownedPages, file.pageCount());
        QVERIFY(owned.size() > 700);
        for (std::uint32_t p : owned) {
            QVERIFY2(!mapBit(file, kGlobalUsageMap, p, true), qPrintable(QString::number(p)));
        }
        QVERIFY(mapBit(file, kGlobalUsageMap, file.pageCount() + 3, true));
    }
};

QTEST_GUILESS_MAIN(JetEngineTest)
#include "jet_engine_test.moc"
