#include "store/jet/engine/data_page.h"

#include <algorithm>
#include <vector>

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

namespace {

// What a page holds, for laying it out again: the live rows' bytes, and which rows are deleted.
struct PageRows {
    std::vector<Bytes> bytes;
    std::vector<std::uint16_t> flags;
    std::size_t liveBytes = 0;
    std::optional<unsigned> firstDeleted;
};

PageRows pageRows(const Page& page) {
    PageRows rows;
    const unsigned count = rowCount(page);
    for (unsigned r = 0; r < count; ++r) {
        const RowSlot slot = rowSlot(page, r);
        const std::uint16_t flags = getU16(page, rowOffsetAt(r)) & static_cast<std::uint16_t>(~kOffsetMask);
        if (slot.deleted) {
            rows.bytes.emplace_back();
            if (!rows.firstDeleted) {
                rows.firstDeleted = r;
            }
        } else {
            const ByteSpan b = rowBytes(page, slot);
            rows.bytes.emplace_back(b.begin(), b.end());
            rows.liveBytes += b.size();
        }
        rows.flags.push_back(flags);
    }
    return rows;
}

std::size_t lowestRowStart(const Page& page) {
    const unsigned count = rowCount(page);
    return count == 0 ? kPageSize : rowSlot(page, count - 1).start;
}

} // namespace

std::size_t roomForRow(const Page& page) {
    const unsigned count = rowCount(page);
    const PageRows rows = pageRows(page);
    const std::size_t slots = rows.firstDeleted ? count : count + 1;
    if (!rows.firstDeleted && count >= kMaxRowsPerPage) {
        return 0;
    }
    const std::size_t used = rowOffsetAt(static_cast<unsigned>(slots)) + rows.liveBytes;
    return used >= kPageSize ? 0 : kPageSize - used;
}

bool rowFits(const Page& page, std::size_t size) {
    return roomForRow(page) >= size;
}

std::optional<unsigned> addRow(Page& page, ByteSpan row) {
    const unsigned count = rowCount(page);
    if (count < kMaxRowsPerPage) {
        // The plain case: room below the lowest row for the bytes and one more offset.
        const std::size_t lowest = lowestRowStart(page);
        const std::size_t tableEnd = rowOffsetAt(count + 1);
        if (lowest >= tableEnd && lowest - tableEnd >= row.size() && !pageRows(page).firstDeleted) {
            const std::size_t start = lowest - row.size();
            std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
            putU16(page, rowOffsetAt(count), static_cast<std::uint32_t>(start));
            putU16(page, kRowCount, count + 1);
            putU16(page, kFreeSpace, static_cast<std::uint32_t>(start - tableEnd));
            return count;
        }
    }
    if (!rowFits(page, row.size())) {
        return std::nullopt;
    }
    // Lay the page out again: deleted rows lose their bytes, the new row takes the first
    // deleted row's number (or a new one).
    PageRows rows = pageRows(page);
    unsigned number = count;
    if (rows.firstDeleted) {
        number = *rows.firstDeleted;
        rows.bytes[number] = Bytes(row.begin(), row.end());
        rows.flags[number] = 0;
    } else {
        rows.bytes.emplace_back(row.begin(), row.end());
        rows.flags.push_back(0);
    }
    const unsigned newCount = static_cast<unsigned>(rows.bytes.size());
    std::fill(page.begin() + static_cast<std::ptrdiff_t>(kDataPageHeader), page.end(), 0);
    std::size_t end = kPageSize;
    for (unsigned r = 0; r < newCount; ++r) {
        const Bytes& b = rows.bytes[r];
        const std::size_t start = end - b.size();
        std::copy(b.begin(), b.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
        putU16(page, rowOffsetAt(r), static_cast<std::uint32_t>(start | rows.flags[r]));
        end = start;
    }
    putU16(page, kRowCount, newCount);
    putU16(page, kFreeSpace, static_cast<std::uint32_t>(end - rowOffsetAt(newCount)));
    return number;
}

void markRowDeleted(Page& page, unsigned row) {
    (void)rowSlot(page, row);
    const std::uint16_t raw = getU16(page, rowOffsetAt(row));
    putU16(page, rowOffsetAt(row), raw | kDeletedFlag | kOverflowFlag);
}

} // namespace store::jet
