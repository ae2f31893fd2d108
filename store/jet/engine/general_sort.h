#pragma once
// Text keys in Jet's "General" sort order (LCID 1033, the order Access 2000 to 2007 call General
// and later versions "General legacy"). A text key is the concatenation of each character's sort
// code; letters fold to one code whatever their case, so "ab" and "AB" give the same key, and
// trailing spaces are dropped. Accents go to a trailing section of extra codes and characters
// without a code of their own (control characters, the apostrophe, the hyphen) to a section of
// their positions, so such texts still compare unequal to their plain forms.
//
// Equal keys are what Jet's text comparison calls equal, which is how the store compares an
// aircraft address and a date.

#include "store/jet/engine/byte_order.h"

#include <string_view>

namespace store::jet {

// The key bytes of a Latin-1 text, without the 0x7F flag byte that precedes a non-null key
// column in an index entry.
Bytes generalTextKey(std::string_view latin1);

inline bool generalTextEquals(std::string_view a, std::string_view b) {
    return generalTextKey(a) == generalTextKey(b);
}

} // namespace store::jet
