#pragma once
// Data pages (type 0x01): the pages that hold table rows, usage map rows and long values.
//
//   0  01 01          page type, constant
//   2  u16            free space
//   4  u32            owning table definition page, or "LVAL" on a long value page
//   8  u32            write stamp (0)
//  12  u16            row count
//  14  u16 * n        row offsets; rows are packed downward from the page end, so row i ends
//                     where row i-1 starts (row 0 at the page end)
//
// An offset's top bits are flags: 0x8000 deleted, 0x4000 overflow pointer. A deleted row gets
// both bits (readers differ in which one they test) and keeps its bytes until a new row needs the
// room: the page is then laid out again with the deleted rows empty, and the first deleted row
// number goes to the new row. Live rows keep their numbers (row pointers name them), only their
// offsets change. The free space field is written but never trusted: room is computed from the
// row offsets.

#include "store/jet/engine/page_file.h"

#include <optional>

namespace store::jet {

inline constexpr std::uint8_t kPageData = 0x01;
inline constexpr std::uint8_t kPageTableDef = 0x02;
inline constexpr std::uint8_t kPageIndexNode = 0x03;
inline constexpr std::uint8_t kPageIndexLeaf = 0x04;
inline constexpr std::uint8_t kPageUsageMap = 0x05;

inline constexpr std::size_t kDataPageHeader = 14;
inline constexpr unsigned kMaxRowsPerPage = 255;            // row numbers are one byte in row pointers
inline constexpr std::uint32_t kLvalSignature = 0x4C41564C; // "LVAL" read as a little-endian u32

struct RowSlot {
    std::size_t start = 0;
    std::size_t end = 0; // one past the last byte
    bool deleted = false;
    bool overflow = false;
    std::size_t size() const { return end - start; }
};

void initDataPage(Page& page, std::uint32_t owner);
void initLongValuePage(Page& page);

std::uint32_t pageOwner(const Page& page);
std::uint16_t rowCount(const Page& page);
std::uint16_t freeSpace(const Page& page);
// Bounds-checked place of row `row`; throws JetError(Corrupt) for offsets outside the page.
RowSlot rowSlot(const Page& page, unsigned row);
ByteSpan rowBytes(const Page& page, const RowSlot& slot);
// Checks the header fields and every row offset of a data page owned by `owner`.
void checkDataPage(const Page& page, std::uint32_t owner, std::uint32_t pageNumber);

// The bytes a new row can have on this page, deleted rows' bytes counted as room.
std::size_t roomForRow(const Page& page);
// Room left for one more row of `size` bytes (its offset entry included).
bool rowFits(const Page& page, std::size_t size);
// Adds a row, in the place of a deleted row when there is one; returns its row number, or
// nothing when the page has no room. The page must have passed checkDataPage (or be new).
std::optional<unsigned> addRow(Page& page, ByteSpan row);
void markRowDeleted(Page& page, unsigned row);

} // namespace store::jet
