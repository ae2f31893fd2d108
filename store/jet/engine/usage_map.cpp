#include "store/jet/engine/usage_map.h"

#include "store/jet/engine/data_page.h"

namespace store::jet {

namespace {

constexpr std::uint8_t kInlineMap = 0x00;
constexpr std::uint8_t kReferenceMap = 0x01;
constexpr std::size_t kMapPageBits = 4; // offset of the bits on a usage map page

struct MapRow {
    Page page{};
    RowSlot slot;
    std::uint8_t type() const { return page[slot.start]; }
    std::size_t at(std::size_t offset) const { return slot.start + offset; }
};

MapRow readMapRow(PageStore& store, MapRef ref) {
    MapRow row;
    store.readPage(ref.page, row.page);
    if (row.page[0] != kPageData) {
        throw JetError(JetErrorKind::Corrupt,
                       "usage map page " + std::to_string(ref.page) + " is not a data page");
    }
    row.slot = rowSlot(row.page, ref.row);
    if (row.slot.size() < 5) {
        throw JetError(JetErrorKind::Corrupt, "usage map row too short on page " + std::to_string(ref.page));
    }
    if (row.type() != kInlineMap && row.type() != kReferenceMap) {
        throw JetError(JetErrorKind::Unsupported, "usage map of unknown type " + std::to_string(row.type()));
    }
    return row;
}

void readMapPage(PageStore& store, std::uint32_t number, Page& page) {
    store.readPage(number, page);
    if (page[0] != kPageUsageMap) {
        throw JetError(JetErrorKind::Corrupt, "page " + std::to_string(number) + " is not a usage map page");
    }
}

bool testBit(ByteSpan bits, std::size_t index) {
    return (bits[index / 8] >> (index % 8)) & 1U;
}

void assignBit(MutableByteSpan bits, std::size_t index, bool value) {
    const auto mask = static_cast<std::uint8_t>(1U << (index % 8));
    if (value) {
        bits[index / 8] |= mask;
    } else {
        bits[index / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

} // namespace

Bytes inlineMapRow(std::uint32_t firstPage) {
    Bytes row(kUsageMapRowSize, 0);
    row[0] = kInlineMap;
    putU32(row, 1, firstPage);
    return row;
}

Bytes referenceMapRow() {
    Bytes row(kUsageMapRowSize, 0);
    row[0] = kReferenceMap;
    return row;
}

std::vector<std::uint32_t> mapPages(PageStore& store, MapRef ref, std::uint32_t pageLimit) {
    const MapRow row = readMapRow(store, ref);
    std::vector<std::uint32_t> pages;
    if (row.type() == kInlineMap) {
        const std::uint32_t first = getU32(row.page, row.at(1));
        const ByteSpan bits(row.page.data() + row.at(5), row.slot.size() - 5);
        for (std::size_t i = 0; i < bits.size() * 8; ++i) {
            if (testBit(bits, i) && first + i < pageLimit) {
                pages.push_back(first + static_cast<std::uint32_t>(i));
            }
        }
        return pages;
    }
    const std::size_t pointers = (row.slot.size() - 1) / 4;
    Page mapPage{};
    for (std::size_t p = 0; p < pointers; ++p) {
        const std::uint32_t number = getU32(row.page, row.at(1 + 4 * p));
        if (number == 0) {
            continue;
        }
        readMapPage(store, number, mapPage);
        const ByteSpan bits(mapPage.data() + kMapPageBits, kPageSize - kMapPageBits);
        for (std::size_t i = 0; i < kReferenceMapPages; ++i) {
            const std::uint64_t page = p * kReferenceMapPages + i;
            if (page >= pageLimit) {
                break;
            }
            if (testBit(bits, i)) {
                pages.push_back(static_cast<std::uint32_t>(page));
            }
        }
    }
    return pages;
}

bool mapBit(PageStore& store, MapRef ref, std::uint32_t pageNumber, bool absentBit) {
    const MapRow row = readMapRow(store, ref);
    if (row.type() == kInlineMap) {
        const std::uint32_t first = getU32(row.page, row.at(1));
        const std::size_t bitCount = (row.slot.size() - 5) * 8;
        if (pageNumber < first || pageNumber - first >= bitCount) {
            return absentBit;
        }
        return testBit(ByteSpan(row.page.data() + row.at(5), row.slot.size() - 5), pageNumber - first);
    }
    const std::size_t pointer = pageNumber / kReferenceMapPages;
    if (pointer >= (row.slot.size() - 1) / 4) {
        return absentBit;
    }
    const std::uint32_t number = getU32(row.page, row.at(1 + 4 * pointer));
    if (number == 0) {
        return absentBit;
    }
    Page mapPage{};
    readMapPage(store, number, mapPage);
    return testBit(ByteSpan(mapPage.data() + kMapPageBits, kPageSize - kMapPageBits),
                   pageNumber % kReferenceMapPages);
}

std::uint32_t setMapBit(PageStore& store, MapRef ref, std::uint32_t pageNumber, bool bit, bool absentBit) {
    MapRow row = readMapRow(store, ref);
    if (row.type() == kInlineMap) {
        const std::uint32_t first = getU32(row.page, row.at(1));
        const std::size_t bitCount = (row.slot.size() - 5) * 8;
        if (pageNumber < first || pageNumber - first >= bitCount) {
            if (bit == absentBit) {
                return 0;
            }
            throw JetError(JetErrorKind::Unsupported,
                           "page " + std::to_string(pageNumber) + " lies outside an inline usage map");
        }
        assignBit(MutableByteSpan(row.page.data() + row.at(5), row.slot.size() - 5), pageNumber - first, bit);
        store.writePage(ref.page, row.page);
        return 0;
    }
    const std::size_t pointer = pageNumber / kReferenceMapPages;
    if (pointer >= (row.slot.size() - 1) / 4) {
        throw JetError(JetErrorKind::Refused, "the file has reached the end of its usage maps");
    }
    const std::uint32_t existing = getU32(row.page, row.at(1 + 4 * pointer));
    Page mapPage{};
    if (existing != 0) {
        readMapPage(store, existing, mapPage);
        assignBit(MutableByteSpan(mapPage.data() + kMapPageBits, kPageSize - kMapPageBits),
                  pageNumber % kReferenceMapPages, bit);
        store.writePage(existing, mapPage);
        return 0;
    }
    if (bit == absentBit) {
        return 0;
    }
    const std::uint32_t made = store.reservePage();
    mapPage.fill(absentBit ? 0xFF : 0x00);
    mapPage[0] = kPageUsageMap;
    mapPage[1] = 0x01;
    mapPage[2] = 0;
    mapPage[3] = 0;
    const MutableByteSpan bits(mapPage.data() + kMapPageBits, kPageSize - kMapPageBits);
    assignBit(bits, pageNumber % kReferenceMapPages, bit);
    if (absentBit && made / kReferenceMapPages == pointer) {
        assignBit(bits, made % kReferenceMapPages, false); // the map page itself is in use
    }
    store.writePage(made, mapPage);
    putU32(row.page, row.at(1 + 4 * pointer), made);
    store.writePage(ref.page, row.page);
    return made;
}

} // namespace store::jet
