#pragma once
// Index pages, built in one pass over all entries of an index (the store's indexed tables are
// written once). Leaf pages (0x04) hold one entry per row: the key, then the row's page (3 bytes,
// big-endian) and row number. Node pages (0x03) hold the last entry of each page below them
// followed by that page's number (4 bytes, big-endian).
//
//    0  type, 01, u16 free space, u32 table definition page, u32 0
//   12  u32 previous page, u32 next page (same level), u32 tail page, u16 shared prefix (0)
//   27  453 bytes of bits, one per byte of entry space, set where an entry ends
//  480  the entries, in strictly ascending byte order

#include "store/jet/engine/page_store.h"

#include <vector>

namespace store::jet {

inline constexpr std::size_t kIndexEntriesStart = 0x1E0;
inline constexpr std::size_t kIndexEntrySpace = kPageSize - kIndexEntriesStart;

struct IndexEntry {
    Bytes key;
    std::uint32_t page = 0;
    std::uint8_t row = 0;

    Bytes leafBytes() const;
    bool operator<(const IndexEntry& other) const { return leafBytes() < other.leafBytes(); }
};

struct BuiltIndex {
    std::uint32_t root = 0;
    std::vector<std::pair<std::uint32_t, Page>> pages; // numbers reserved from the store
};

// Pages for `entries`, which must be sorted; an empty index is one empty leaf page.
BuiltIndex buildIndexPages(const std::vector<IndexEntry>& entries, std::uint32_t tableDefPage,
                           PageStore& store);
// All entries of an index from its root, leaf by leaf; checks page kinds and entry order.
std::vector<IndexEntry> readIndexEntries(PageStore& store, std::uint32_t root);

} // namespace store::jet
