#pragma once
// Table definition (TDEF) pages: a table's columns, indexes, row count, last autonumber and the
// places of its usage maps. One definition per table, on the page whose number is the table's
// object ID in the catalog; a definition too long for one page continues on the page named at
// offset 4 (read here, never written: the tables of a store fit one page).
//
// Layout of the first page (little-endian):
//    0  02 01, u16 free space minus 8, u32 next definition page
//    8  u32 definition length, u32 1625, u32 row count, u32 last autonumber, 01 (autonumbering)
//   40  table type (0x4E user, 0x53 system), u16 max columns, u16 variable columns, u16 columns,
//       u32 logical indexes, u32 physical indexes, u32 owned pages map, u32 free space map
//   63  12 bytes per physical index, 25 bytes per column, the column names (u16 length, UCS-2),
//       52 bytes per physical index, 28 bytes per logical index, the index names, 10 bytes per
//       long value column (column number and its two usage maps), FF FF.

#include "store/jet/engine/usage_map.h"

#include <string>
#include <vector>

namespace store::jet {

enum class ColumnType : std::uint8_t {
    Bool = 0x01,
    Byte = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// Column flags (byte 15 of a column block) and ext flags (byte 16).
inline constexpr std::uint8_t kColumnFixed = 0x01;
inline constexpr std::uint8_t kColumnUpdatable = 0x02;
inline constexpr std::uint8_t kColumnAutoNumber = 0x04;
inline constexpr std::uint8_t kColumnSystem = 0x10;
inline constexpr std::uint8_t kColumnSid = 0x20;
inline constexpr std::uint8_t kColumnExtCompressed = 0x01;

// Index flags.
inline constexpr std::uint8_t kIndexUnique = 0x01;
inline constexpr std::uint8_t kIndexRequired = 0x08;
inline constexpr std::uint8_t kIndexAlways = 0x80;

inline constexpr std::uint32_t kSortGeneralLegacy = 0x0409; // 1033, sort order version 0

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::Int32;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0; // bytes; 0 for memo and OLE
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;

    bool fixed() const { return (flags & kColumnFixed) != 0; }
    bool autoNumber() const { return (flags & kColumnAutoNumber) != 0; }
    bool longValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
    bool textual() const { return type == ColumnType::Text || type == ColumnType::Memo; }
    bool compressed() const { return (extFlags & kColumnExtCompressed) != 0; }
};

struct IndexDef {
    std::string name;
    std::vector<std::uint16_t> columns; // column numbers, all ascending
    MapRef usageMap;
    std::uint32_t rootPage = 0;
    std::uint8_t flags = kIndexAlways;
    bool primary = false;
    std::uint32_t uniqueEntries = 0;

    bool unique() const { return (flags & kIndexUnique) != 0; }
};

struct LongValueMaps {
    std::uint16_t column = 0;
    MapRef owned;
    MapRef free;
};

struct TableDef {
    std::uint32_t page = 0;
    bool system = false;
    std::uint32_t rowCount = 0;
    std::uint32_t lastAutoNumber = 0;
    std::vector<ColumnDef> columns; // in column number order
    std::vector<IndexDef> indexes;  // one physical index per logical index
    MapRef ownedPages;
    MapRef freePages;
    std::vector<LongValueMaps> longValueMaps;

    std::uint16_t variableColumnCount() const;
    std::uint16_t fixedAreaSize() const;
    const ColumnDef* column(const std::string& name) const;
    const LongValueMaps* longValueMapsOf(std::uint16_t column) const;
};

// The definition as one page; throws JetError(Unsupported) when it does not fit.
Page encodeTableDef(const TableDef& def);
// Reads a definition, following continuation pages; checks every count against the bytes there.
TableDef decodeTableDef(PageStore& store, std::uint32_t page);
// Rewrites the row count and last autonumber of a definition page in place.
void putTableCounts(Page& page, std::uint32_t rowCount, std::uint32_t lastAutoNumber);

} // namespace store::jet
