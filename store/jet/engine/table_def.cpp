#include "store/jet/engine/table_def.h"

#include "store/jet/engine/data_page.h"
#include "store/jet/engine/text_codec.h"

#include <algorithm>

namespace store::jet {

namespace {

constexpr std::uint32_t kStructureTag = 1625;    // heads the definition, columns, logical indexes
constexpr std::uint32_t kIndexColumnsTag = 1923; // heads each physical index
constexpr std::uint8_t kTableUser = 0x4E;
constexpr std::uint8_t kTableSystem = 0x53;
constexpr std::size_t kHeaderSize = 63;
constexpr std::size_t kRowCount = 16;
constexpr std::size_t kLastAutoNumber = 20;
constexpr std::size_t kIndexCountBlock = 12;
constexpr std::size_t kColumnBlock = 25;
constexpr std::size_t kPhysicalIndexBlock = 52;
constexpr std::size_t kLogicalIndexBlock = 28;
constexpr std::size_t kIndexColumnSlots = 10;
constexpr std::uint16_t kNoColumn = 0xFFFF;
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexes = 32;

// A cursor over the joined definition bytes; every read is bounds-checked.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : m_bytes(bytes) {}
    std::uint8_t u8() { return getU8(m_bytes, advance(1)); }
    std::uint16_t u16() { return getU16(m_bytes, advance(2)); }
    std::uint32_t u32() { return getU32(m_bytes, advance(4)); }
    void skip(std::size_t n) { (void)advance(n); }
    std::string name() {
        const std::size_t length = u16();
        const std::size_t at = advance(length);
        return decodeText(ByteSpan(m_bytes).subspan(at, length));
    }
    std::size_t position() const { return m_at; }

private:
    std::size_t advance(std::size_t n) {
        requireRange(m_bytes.size(), m_at, n);
        const std::size_t at = m_at;
        m_at += n;
        return at;
    }
    const Bytes& m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::uint16_t TableDef::variableColumnCount() const {
    return static_cast<std::uint16_t>(
        std::count_if(columns.begin(), columns.end(), [](const ColumnDef& c) { return !c.fixed(); }));
}

std::uint16_t TableDef::fixedAreaSize() const {
    std::size_t size = 0;
    for (const ColumnDef& c : columns) {
        if (c.fixed()) {
            size = std::max<std::size_t>(size, c.fixedOffset + c.length);
        }
    }
    return static_cast<std::uint16_t>(size);
}

const ColumnDef* TableDef::column(const std::string& name) const {
    for (const ColumnDef& c : columns) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

const LongValueMaps* TableDef::longValueMapsOf(std::uint16_t column) const {
    for (const LongValueMaps& m : longValueMaps) {
        if (m.column == column) {
            return &m;
        }
    }
    return nullptr;
}

Page encodeTableDef(const TableDef& def) {
    Bytes out;
    out.reserve(kPageSize);
    appendU8(out, kPageTableDef);
    appendU8(out, 0x01);
    appendU16(out, 0); // free space, set below
    appendU32(out, 0); // no continuation page
    appendU32(out, 0); // length, set below
    appendU32(out, kStructureTag);
    appendU32(out, def.rowCount);
    appendU32(out, def.lastAutoNumber);
    appendU8(out, 0x01); // autonumbering enabled
    out.resize(40, 0);
    appendU8(out, def.system ? kTableSystem : kTableUser);
    appendU16(out, static_cast<std::uint32_t>(def.columns.size()));
    appendU16(out, def.variableColumnCount());
    appendU16(out, static_cast<std::uint32_t>(def.columns.size()));
    appendU32(out, static_cast<std::uint32_t>(def.indexes.size()));
    appendU32(out, static_cast<std::uint32_t>(def.indexes.size()));
    appendU32(out, def.ownedPages.packed());
    appendU32(out, def.freePages.packed());

    for (const IndexDef& index : def.indexes) {
        appendU32(out, 0);
        appendU32(out, index.uniqueEntries);
        appendU32(out, 0);
    }
    for (const ColumnDef& c : def.columns) {
        appendU8(out, static_cast<std::uint8_t>(c.type));
        appendU32(out, kStructureTag);
        appendU16(out, c.number);
        appendU16(out, c.fixed() ? 0 : c.varIndex);
        appendU16(out, c.number);
        if (c.textual()) {
            appendU32(out, kSortGeneralLegacy);
        } else {
            appendU32(out, 0);
        }
        appendU8(out, c.flags);
        appendU8(out, c.extFlags);
        appendU32(out, 0);
        appendU16(out, c.fixed() ? c.fixedOffset : 0);
        appendU16(out, c.longValue() ? 0 : c.length);
    }
    for (const ColumnDef& c : def.columns) {
        appendName(out, c.name);
    }
    for (const IndexDef& index : def.indexes) {
        appendU32(out, kIndexColumnsTag);
        for (std::size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
            if (slot < index.columns.size()) {
                appendU16(out, index.columns[slot]);
                appendU8(out, 0x01); // ascending
            } else {
                appendU16(out, kNoColumn);
                appendU8(out, 0x00);
            }
        }
        appendU32(out, index.usageMap.packed());
        appendU32(out, index.rootPage);
        appendU32(out, 0);
        appendU8(out, index.flags);
        appendU8(out, 0);
        appendU32(out, 0);
    }
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& index = def.indexes[i];
        appendU32(out, kStructureTag);
        appendU32(out, static_cast<std::uint32_t>(i)); // logical index number
        appendU32(out, static_cast<std::uint32_t>(i)); // its physical index
        appendU8(out, 0);
        appendU32(out, 0xFFFFFFFF); // not a foreign key
        appendU32(out, 0);
        appendU8(out, 0);
        appendU8(out, 0);
        appendU8(out, index.primary ? 0x01 : 0x00);
        appendU32(out, 0);
    }
    for (const IndexDef& index : def.indexes) {
        appendName(out, index.name);
    }
    for (const LongValueMaps& maps : def.longValueMaps) {
        appendU16(out, maps.column);
        appendU32(out, maps.owned.packed());
        appendU32(out, maps.free.packed());
    }
    appendU16(out, 0xFFFF);

    if (out.size() > kPageSize) {
        throw JetError(JetErrorKind::Unsupported, "table definition does not fit one page");
    }
    putU32(out, 8, static_cast<std::uint32_t>(out.size()));
    putU16(out, 2, static_cast<std::uint32_t>(kPageSize - out.size() - 8));
    Page page{};
    std::copy(out.begin(), out.end(), page.begin());
    return page;
}

namespace {

bool knownType(ColumnType type) {
    switch (type) {
    case ColumnType::Bool:
    case ColumnType::Byte:
    case ColumnType::Int16:
    case ColumnType::Int32:
    case ColumnType::Money:
    case ColumnType::Float:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Binary:
    case ColumnType::Text:
    case ColumnType::Ole:
    case ColumnType::Memo:
    case ColumnType::Guid:
    case ColumnType::Numeric:
        return true;
    }
    return false;
}

// Every number the rest of the engine uses as an index or an offset: columns numbered 0 to n-1
// (rows are held in that order), fixed columns inside the largest row, variable column numbers
// below the variable column count, index and long value columns naming columns that exist.
void checkDecodedDef(const TableDef& def) {
    const auto corrupt = [&](const std::string& what) {
        throw JetError(JetErrorKind::Corrupt,
                       "table definition on page " + std::to_string(def.page) + ": " + what);
    };
    const std::size_t count = def.columns.size();
    std::size_t variable = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ColumnDef& c = def.columns[i];
        if (c.number != i) {
            corrupt("column numbers are not 0 to " + std::to_string(count - 1));
        }
        if (!knownType(c.type)) {
            corrupt("column " + std::to_string(i) + " has an unknown type");
        }
        if (!c.fixed()) {
            ++variable;
        } else if (static_cast<std::size_t>(c.fixedOffset) + c.length > kPageSize) {
            corrupt("column " + std::to_string(i) + " lies outside a row");
        }
    }
    for (const ColumnDef& c : def.columns) {
        if (!c.fixed() && c.varIndex >= variable) {
            corrupt("a variable column number is out of range");
        }
    }
    for (const IndexDef& index : def.indexes) {
        for (std::uint16_t column : index.columns) {
            if (column >= count) {
                corrupt("an index names column " + std::to_string(column));
            }
        }
    }
    for (const LongValueMaps& maps : def.longValueMaps) {
        if (maps.column >= count) {
            corrupt("long value maps name column " + std::to_string(maps.column));
        }
    }
}

} // namespace

TableDef decodeTableDef(PageStore& store, std::uint32_t pageNumber) {
    Page page{};
    store.readPage(pageNumber, page);
    if (page[0] != kPageTableDef) {
        throw JetError(JetErrorKind::Corrupt,
                       "page " + std::to_string(pageNumber) + " is not a table definition");
    }
    // Join the continuation pages, each without its 8-byte header; a chain longer than the
    // number of pages a definition can need is a loop.
    Bytes bytes(page.begin(), page.end());
    std::uint32_t next = getU32(page, 4);
    for (int guard = 0; next != 0; ++guard) {
        if (guard > 64) {
            throw JetError(JetErrorKind::Corrupt, "table definition pages form a loop");
        }
        store.readPage(next, page);
        if (page[0] != kPageTableDef) {
            throw JetError(JetErrorKind::Corrupt, "table definition continues on a page of another kind");
        }
        bytes.insert(bytes.end(), page.begin() + 8, page.end());
        next = getU32(page, 4);
    }

    TableDef def;
    def.page = pageNumber;
    def.rowCount = getU32(bytes, kRowCount);
    def.lastAutoNumber = getU32(bytes, kLastAutoNumber);
    def.system = getU8(bytes, 40) == kTableSystem;
    const std::uint16_t columnCount = getU16(bytes, 45);
    const std::uint32_t logicalCount = getU32(bytes, 47);
    const std::uint32_t physicalCount = getU32(bytes, 51);
    if (columnCount == 0 || columnCount > kMaxColumns || physicalCount > kMaxIndexes ||
        logicalCount > kMaxIndexes) {
        throw JetError(JetErrorKind::Corrupt,
                       "table definition on page " + std::to_string(pageNumber) + " has impossible counts");
    }
    def.ownedPages = MapRef::unpack(getU32(bytes, 55));
    def.freePages = MapRef::unpack(getU32(bytes, 59));

    Reader in(bytes);
    in.skip(kHeaderSize);
    std::vector<std::uint32_t> uniqueEntries;
    for (std::uint32_t i = 0; i < physicalCount; ++i) {
        in.skip(4);
        uniqueEntries.push_back(in.u32());
        in.skip(4);
    }
    for (std::uint16_t i = 0; i < columnCount; ++i) {
        ColumnDef c;
        c.type = static_cast<ColumnType>(in.u8());
        in.skip(4);
        c.number = in.u16();
        c.varIndex = in.u16();
        in.skip(2 + 4);
        c.flags = in.u8();
        c.extFlags = in.u8();
        in.skip(4);
        c.fixedOffset = in.u16();
        c.length = in.u16();
        def.columns.push_back(c);
    }
    for (ColumnDef& c : def.columns) {
        c.name = in.name();
    }
    std::vector<IndexDef> physical(physicalCount);
    for (std::uint32_t i = 0; i < physicalCount; ++i) {
        IndexDef& index = physical[i];
        in.skip(4);
        for (std::size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
            const std::uint16_t column = in.u16();
            in.skip(1);
            if (column != kNoColumn) {
                index.columns.push_back(column);
            }
        }
        index.usageMap = MapRef::unpack(in.u32());
        index.rootPage = in.u32();
        in.skip(4);
        index.flags = in.u8();
        in.skip(1 + 4);
        index.uniqueEntries = uniqueEntries[i];
    }
    std::vector<std::pair<std::uint32_t, bool>> logical;
    for (std::uint32_t i = 0; i < logicalCount; ++i) {
        in.skip(4 + 4);
        const std::uint32_t physicalNumber = in.u32();
        in.skip(1 + 4 + 4 + 1 + 1);
        const bool primary = in.u8() == 0x01;
        in.skip(4);
        if (physicalNumber >= physicalCount) {
            throw JetError(JetErrorKind::Corrupt, "logical index names no physical index");
        }
        logical.emplace_back(physicalNumber, primary);
    }
    for (const auto& [physicalNumber, primary] : logical) {
        IndexDef index = physical[physicalNumber];
        index.primary = primary;
        index.name = in.name();
        def.indexes.push_back(std::move(index));
    }
    // The long value column maps, up to FF FF (absent in definitions of other writers), within
    // the definition's stated length.
    const std::size_t limit = std::min<std::size_t>(bytes.size(), getU32(bytes, 8));
    while (in.position() + 2 <= limit) {
        const std::uint16_t column = in.u16();
        if (column == 0xFFFF || in.position() + 8 > limit) {
            break;
        }
        LongValueMaps maps;
        maps.column = column;
        maps.owned = MapRef::unpack(in.u32());
        maps.free = MapRef::unpack(in.u32());
        def.longValueMaps.push_back(maps);
    }
    std::sort(def.columns.begin(), def.columns.end(),
              [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    checkDecodedDef(def);
    return def;
}

void putTableCounts(Page& page, std::uint32_t rowCount, std::uint32_t lastAutoNumber) {
    putU32(page, kRowCount, rowCount);
    putU32(page, kLastAutoNumber, lastAutoNumber);
}

} // namespace store::jet
