#include "store/jet/engine/long_value.h"

#include "store/jet/engine/data_page.h"

#include <algorithm>

namespace store::jet {

namespace {

constexpr std::uint32_t kInline = 0x80000000;
constexpr std::uint32_t kSingleRow = 0x40000000;
constexpr std::uint32_t kKindMask = 0xC0000000;
constexpr std::uint32_t kLengthMask = 0x3FFFFFFF;
constexpr std::size_t kMaxPages = 0x80000; // pages in a 2 GB file: no chain is longer

struct LvalRow {
    Page page{};
    RowSlot slot;
};

void readLvalRow(PageStore& store, std::uint32_t pointer, LvalRow& out) {
    const std::uint32_t pageNumber = pointer >> 8;
    store.readPage(pageNumber, out.page);
    if (out.page[0] != kPageData || pageOwner(out.page) != kLvalSignature) {
        throw JetError(JetErrorKind::Corrupt, "long value pointer to page " + std::to_string(pageNumber) +
                                                  ", which is not an LVAL page");
    }
    out.slot = rowSlot(out.page, pointer & 0xFF);
    if (out.slot.deleted) {
        throw JetError(JetErrorKind::Corrupt, "long value pointer to a deleted row");
    }
}

// Walks the rows of a field, handing each row's value bytes to `take`.
template <typename Take> void walkRows(ByteSpan field, PageStore& store, Take take) {
    if (field.size() < kLongValueField) {
        throw JetError(JetErrorKind::Corrupt, "long value field too short");
    }
    const std::uint32_t head = getU32(field, 0);
    const std::uint32_t length = head & kLengthMask;
    const std::uint32_t kind = head & kKindMask;
    if (kind == kInline) {
        return;
    }
    std::uint32_t pointer = getU32(field, 4);
    LvalRow row;
    if (kind == kSingleRow) {
        readLvalRow(store, pointer, row);
        take(pointer, rowBytes(row.page, row.slot), length);
        return;
    }
    std::size_t collected = 0;
    for (std::size_t guard = 0; pointer != 0; ++guard) {
        if (guard > kMaxPages || collected > length) {
            throw JetError(JetErrorKind::Corrupt, "long value rows form a loop");
        }
        readLvalRow(store, pointer, row);
        const ByteSpan bytes = rowBytes(row.page, row.slot);
        if (bytes.size() < 4) {
            throw JetError(JetErrorKind::Corrupt, "long value chain row too short");
        }
        const ByteSpan piece = bytes.subspan(4);
        take(pointer, piece, length);
        collected += piece.size();
        pointer = getU32(bytes, 0);
    }
    if (collected < length) {
        throw JetError(JetErrorKind::Corrupt, "long value chain shorter than its length");
    }
}

} // namespace

Bytes encodeLongValue(ByteSpan value, LongValueSink& sink) {
    if (value.size() > kLengthMask) {
        throw JetError(JetErrorKind::Refused, "long value too long");
    }
    const auto length = static_cast<std::uint32_t>(value.size());
    Bytes field;
    if (value.size() <= kMaxInlineLongValue) {
        appendU32(field, length | kInline);
        appendU32(field, 0);
        appendU32(field, 0);
        appendBytes(field, value);
        return field;
    }
    if (value.size() <= sink.maxLongValueRow()) {
        const std::uint32_t pointer = sink.addLongValueRow(value);
        appendU32(field, length | kSingleRow);
        appendU32(field, pointer);
        appendU32(field, 0);
        return field;
    }
    // A chain: store the last piece first, so that each row can name the one after it.
    const std::size_t pieceSize = sink.maxLongValueRow() - 4;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < value.size(); at += pieceSize) {
        starts.push_back(at);
    }
    std::uint32_t next = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const std::size_t end = std::min(value.size(), *it + pieceSize);
        Bytes row;
        appendU32(row, next);
        appendBytes(row, value.subspan(*it, end - *it));
        next = sink.addLongValueRow(row);
    }
    appendU32(field, length);
    appendU32(field, next);
    appendU32(field, 0);
    return field;
}

Bytes readLongValue(ByteSpan field, PageStore& store) {
    if (field.size() < kLongValueField) {
        throw JetError(JetErrorKind::Corrupt, "long value field too short");
    }
    const std::uint32_t head = getU32(field, 0);
    const std::uint32_t length = head & kLengthMask;
    if ((head & kKindMask) == kInline) {
        requireRange(field.size(), kLongValueField, length);
        const ByteSpan bytes = field.subspan(kLongValueField, length);
        return Bytes(bytes.begin(), bytes.end());
    }
    Bytes value;
    walkRows(field, store, [&](std::uint32_t, ByteSpan piece, std::uint32_t total) {
        const std::size_t take = std::min<std::size_t>(piece.size(), total - value.size());
        value.insert(value.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    });
    if (value.size() != length) {
        throw JetError(JetErrorKind::Corrupt, "long value shorter than its length");
    }
    return value;
}

std::vector<std::uint32_t> longValueRows(ByteSpan field, PageStore& store) {
    std::vector<std::uint32_t> rows;
    walkRows(field, store, [&](std::uint32_t pointer, ByteSpan, std::uint32_t) { rows.push_back(pointer); });
    return rows;
}

} // namespace store::jet
