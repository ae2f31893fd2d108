#pragma once
// Jet 4 keeps text as UCS-2 (UTF-16LE). A column whose ext flag 0x01 is set ("Unicode
// compression") may hold a value as FF FE followed by one byte per character, where a 00 byte
// switches between one-byte and two-byte characters. The card's text is Latin-1, whose bytes are
// the code points U+0000 to U+00FF, so the mapping is byte for byte in both directions.

#include "store/jet/engine/byte_order.h"

#include <string>
#include <string_view>

namespace store::jet {

// UCS-2 of the text, compressed when `compress` is set and the compressed form is shorter and
// holds no NUL character (a 00 byte would switch modes).
Bytes encodeText(std::string_view latin1, bool compress);
// Plain or compressed text back to Latin-1. Characters above U+00FF, which only other programs
// write, become "?".
std::string decodeText(ByteSpan bytes);
// A name as table definitions and property blocks keep it: u16 byte length, then plain UCS-2.
void appendName(Bytes& out, std::string_view latin1);

} // namespace store::jet
