#pragma once
// RC4 keystream, which Jet 4 uses to mask 128 bytes of the header page (key C7 DA 39 6B). The
// mask hides nothing; it only has to be applied for readers to find the code page, the database
// key and the sort order in their places.

#include "store/jet/engine/byte_order.h"

namespace store::jet {

// XORs `data` with the RC4 keystream of `key`; applying it twice gives the data back.
void rc4Apply(ByteSpan key, MutableByteSpan data);

} // namespace store::jet
