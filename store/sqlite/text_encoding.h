#pragma once
// The store keeps its text in UTF-8 so that any SQLite tool reads it; the rest of the program
// holds the card's 8-bit text, one byte per character, whose bytes are the Latin-1 code points
// U+0000 to U+00FF. These two functions convert at the edge of the SQLite back end.

#include "acars/message_outputs.h"

#include <string>
#include <string_view>

namespace store::sqlite {

// Every byte becomes the UTF-8 form of the code point of the same value; never loses a byte. The
// station's one conversion (acars/message_outputs.h), named here for the back end's callers.
using acars::latin1ToUtf8;

// The inverse for text the back end wrote itself. Text that another tool put into the store may
// hold characters beyond U+00FF, which become "?", and bytes that are not valid UTF-8, which are
// taken as Latin-1 characters of their own, so nothing read from a file is dropped unseen.
std::string utf8ToLatin1(std::string_view utf8);

} // namespace store::sqlite
