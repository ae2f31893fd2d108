#pragma once
// Rows of a data page (Jet 4):
//
//   u16   column count
//   ...   the fixed-length columns, at their offsets (always full size, zero for a null)
//   ...   the variable-length columns that are not null, in variable-column order
//   u16   end of the variable data (offset from the row start)
//   u16   offset of each variable column, the last column's first
//   u16   variable column count
//   ...   null mask, one bit per column from the low bit (1 = not null; a Bool's value)
//
// The variable-column part is left out when the table has no variable columns.

#include "store/jet/engine/long_value.h"
#include "store/jet/engine/table_def.h"
#include "store/jet/engine/value.h"

namespace store::jet {

inline constexpr std::size_t kMaxRowSize = 4060;
inline constexpr std::size_t kMaxMemoChars = 1 << 20;

// Encodes one row whose values are in column order; long values go to `sink`. Throws
// JetError(Refused) for a value of the wrong kind or too long for its column.
Bytes encodeRow(const TableDef& def, const ValueRow& values, LongValueSink& sink);
// Decodes one row; long values are read through `store` unless `withLongValues` is false (they
// are then null).
ValueRow decodeRow(const TableDef& def, ByteSpan row, PageStore& store, bool withLongValues = true);
// Decodes only the columns whose number is set in `wanted` (all when it is empty); the others
// are null.
ValueRow decodeColumns(const TableDef& def, ByteSpan row, PageStore& store, bool withLongValues,
                       const std::vector<bool>& wanted);
// The 12-byte fields of the row's long values that are not null and not inline.
std::vector<Bytes> longValueFields(const TableDef& def, ByteSpan row);

} // namespace store::jet
