#include "store/jet/engine/data_page.h"

#include <algorithm>

namespace store::jet {

namespace {

constexpr std::size_t kFreeSpace = 2;
constexpr std::size_t kOwner = 4;
constexpr std::size_t kRowCount = 12;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
constexpr std::uint16_t kDeletedFlag = 0x8000;
constexpr std::uint16_t kOverflowFlag = 0x4000;

std::size_t rowOffsetAt(unsigned row) {
    return kDataPageHeader + 2 * static_cast<std::size_t>(row);
}

} // namespace

void initDataPage(Page& page, std::uint32_t owner) {
    page.fill(0);
    page[0] = kPageData;
    page[1] = 0x01;
    putU16(page, kFreeSpace, kPageSize - kDataPageHeader);
    putU32(page, kOwner, owner);
}

void initLongValuePage(Page& page) {
    initDataPage(page, kLvalSignature);
}

std::uint32_t pageOwner(const Page& page) {
    return getU32(page, kOwner);
}

std::uint16_t rowCount(const Page& page) {
    return getU16(page, kRowCount);
}

std::uint16_t freeSpace(const Page& page) {
    return getU16(page, kFreeSpace);
}

RowSlot rowSlot(const Page& page, unsigned row) {
    const unsigned count = rowCount(page);
    if (row >= count || count > kMaxRowsPerPage + 1) {
        throw JetError(JetErrorKind::Corrupt, "row " + std::to_string(row) + " is not on its page");
    }
    const std::uint16_t raw = getU16(page, rowOffsetAt(row));
    RowSlot slot;
    slot.start = raw & kOffsetMask;
    slot.deleted = (raw & kDeletedFlag) != 0;
    slot.overflow = (raw & kOverflowFlag) != 0;
    slot.end = row == 0 ? kPageSize : (getU16(page, rowOffsetAt(row - 1)) & kOffsetMask);
    if (slot.start < rowOffsetAt(count) || slot.start > slot.end || slot.end > kPageSize) {
        throw JetError(JetErrorKind::Corrupt, "row " + std::to_string(row) + " lies outside its page");
    }
    return slot;
}

ByteSpan rowBytes(const Page& page, const RowSlot& slot) {
    return ByteSpan(page.data() + slot.start, slot.size());
}

void checkDataPage(const Page& page, std::uint32_t owner, std::uint32_t pageNumber) {
    if (page[0] != kPageData || pageOwner(page) != owner) {
        throw JetError(JetErrorKind::Corrupt, "page " + std::to_string(pageNumber) +
                                                  " in a usage map is not a data page of its table");
    }
    const unsigned count = rowCount(page);
    for (unsigned row = 0; row < count; ++row) {
        (void)rowSlot(page, row);
    }
}

bool rowFits(const Page& page, std::size_t size) {
    return rowCount(page) < kMaxRowsPerPage && freeSpace(page) >= size + 2;
}

std::optional<unsigned> addRow(Page& page, ByteSpan row) {
    if (!rowFits(page, row.size())) {
        return std::nullopt;
    }
    const unsigned count = rowCount(page);
    const std::size_t end = count == 0 ? kPageSize : (getU16(page, rowOffsetAt(count - 1)) & kOffsetMask);
    const std::size_t start = end - row.size();
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    putU16(page, rowOffsetAt(count), static_cast<std::uint32_t>(start));
    putU16(page, kRowCount, count + 1);
    putU16(page, kFreeSpace, freeSpace(page) - row.size() - 2);
    return count;
}

void markRowDeleted(Page& page, unsigned row) {
    (void)rowSlot(page, row);
    const std::uint16_t raw = getU16(page, rowOffsetAt(row));
    putU16(page, rowOffsetAt(row), raw | kDeletedFlag | kOverflowFlag);
}

} // namespace store::jet
