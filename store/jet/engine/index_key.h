#pragma once
// Index keys: per key column a flag byte, 0x7F followed by the value for an ascending column or
// 0x00 alone for a null, so that keys sort bytewise. Integers are big-endian with the sign bit
// flipped (1 gives 7F 80 00 00 01); text uses the "General" sort codes.

#include "store/jet/engine/table_def.h"
#include "store/jet/engine/value.h"

namespace store::jet {

Bytes indexKey(const TableDef& def, const IndexDef& index, const ValueRow& values);

} // namespace store::jet
