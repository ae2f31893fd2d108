#pragma once
// Long values (memo and OLE): the row holds a 12-byte field, the value itself lies inline after
// it or in rows of long value (LVAL) pages.
//
//   u32  length in the low 30 bits; the top bits give the kind:
//        0x80 inline (the value follows the field), 0x40 one LVAL row, 0x00 a chain of LVAL
//        rows, each starting with a u32 pointer to the next row (0 ends the chain)
//   u32  pointer to the first LVAL row: row number in the low byte, page above it
//   u32  0
//
// A value of up to 64 bytes stays inline; a longer one goes to an LVAL page.

#include "store/jet/engine/page_store.h"

#include <vector>

namespace store::jet {

inline constexpr std::size_t kLongValueField = 12;
inline constexpr std::size_t kMaxInlineLongValue = 64;

// Where a caller stores the LVAL rows of the values it encodes.
class LongValueSink {
public:
    virtual ~LongValueSink() = default;
    // Stores one LVAL row and returns its pointer, (page << 8) | row.
    virtual std::uint32_t addLongValueRow(ByteSpan row) = 0;
    // The largest row the sink can take.
    virtual std::size_t maxLongValueRow() const = 0;
    // The column whose values follow; a sink may keep each column's rows on pages of its own.
    virtual void selectColumn(std::uint16_t /*column*/) {}
};

Bytes encodeLongValue(ByteSpan value, LongValueSink& sink);
// The value a field refers to; checks each LVAL page and that the pieces add up to the length.
Bytes readLongValue(ByteSpan field, PageStore& store);
// The LVAL rows a field refers to, as (page << 8) | row pointers, first to last.
std::vector<std::uint32_t> longValueRows(ByteSpan field, PageStore& store);

} // namespace store::jet
