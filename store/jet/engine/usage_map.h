#pragma once
// Usage maps: rows of 69 bytes on a data page that say which pages belong to something (a table's
// own pages, its pages with free space, an index, a long value column), or, on page 1, which pages
// of the file are free.
//
//   type 0 (inline):    00, u32 first page, 64 bytes of bits for 512 pages from there
//   type 1 (reference): 01, 17 x u32 pointers to usage map pages (type 0x05); pointer i maps
//                       pages i * 32736 to (i + 1) * 32736 - 1 with the bits from byte 4 of
//                       its page; a pointer of 0 maps none of them
//
// Bits run from the low bit of the first byte. Inline maps serve what is written once at
// creation; reference maps serve what grows, up to the 2 GB end of a Jet file.

#include "store/jet/engine/page_store.h"

#include <vector>

namespace store::jet {

inline constexpr std::size_t kUsageMapRowSize = 69;
inline constexpr std::uint32_t kInlineMapPages = 64 * 8;
inline constexpr std::uint32_t kReferenceMapPages = (kPageSize - 4) * 8;
inline constexpr std::size_t kReferenceMapPointers = (kUsageMapRowSize - 1) / 4;

// Where a usage map row lives: the page holding it and its row number there.
struct MapRef {
    std::uint32_t page = 0;
    std::uint8_t row = 0;
    // The 4-byte form in a table definition: row number in the low byte, page above it.
    std::uint32_t packed() const { return (page << 8) | row; }
    static MapRef unpack(std::uint32_t v) { return MapRef{v >> 8, static_cast<std::uint8_t>(v & 0xFF)}; }
};

Bytes inlineMapRow(std::uint32_t firstPage = 0);
Bytes referenceMapRow();

// The pages whose bit is set, in ascending order; pages at or past `pageLimit` are not listed.
std::vector<std::uint32_t> mapPages(PageStore& store, MapRef ref, std::uint32_t pageLimit);
bool mapBit(PageStore& store, MapRef ref, std::uint32_t pageNumber, bool absentBit);
// Sets or clears the bit of one page and writes the change. A reference map gets a new usage
// map page when the page falls where none is yet, filled with `absentBit` (the global map marks
// free pages, so pages it has never mapped count as free); the new map page is written before
// the pointer to it. Returns the number of a usage map page it made, or 0.
std::uint32_t setMapBit(PageStore& store, MapRef ref, std::uint32_t pageNumber, bool bit, bool absentBit);

} // namespace store::jet
