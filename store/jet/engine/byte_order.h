#pragma once
// Integer access to page bytes. Jet stores integers little-endian, except in index keys and the
// page pointers of index entries, which are big-endian so that keys sort bytewise. Every read is
// bounds-checked: an offset taken from the file that points outside its buffer is a corrupt file,
// never a read past the end.

#include "store/jet/engine/jet_error.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace store::jet {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

inline void requireRange(std::size_t size, std::size_t offset, std::size_t length) {
    if (offset > size || length > size - offset) {
        throw JetError(JetErrorKind::Corrupt, "read of " + std::to_string(length) + " bytes at offset " +
                                                  std::to_string(offset) + " runs past a buffer of " +
                                                  std::to_string(size));
    }
}

inline std::uint8_t getU8(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 1);
    return b[at];
}

inline std::uint16_t getU16(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 2);
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t getU24(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 3);
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16);
}

inline std::uint32_t getU32(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 4);
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t getI32(ByteSpan b, std::size_t at) {
    return static_cast<std::int32_t>(getU32(b, at));
}

inline std::int16_t getI16(ByteSpan b, std::size_t at) {
    return static_cast<std::int16_t>(getU16(b, at));
}

inline double getF64(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | b[at + static_cast<std::size_t>(i)];
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void putU8(MutableByteSpan b, std::size_t at, std::uint8_t v) {
    requireRange(b.size(), at, 1);
    b[at] = v;
}

inline void putU16(MutableByteSpan b, std::size_t at, std::uint32_t v) {
    requireRange(b.size(), at, 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putU24(MutableByteSpan b, std::size_t at, std::uint32_t v) {
    requireRange(b.size(), at, 3);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    b[at + 2] = static_cast<std::uint8_t>(v >> 16);
}

inline void putU32(MutableByteSpan b, std::size_t at, std::uint32_t v) {
    requireRange(b.size(), at, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline void putF64(MutableByteSpan b, std::size_t at, double value) {
    requireRange(b.size(), at, 8);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    for (std::size_t i = 0; i < 8; ++i) {
        b[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Appending writers for building rows and definitions of variable size.
inline void appendU8(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void appendU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void appendU24(Bytes& out, std::uint32_t v) {
    appendU16(out, v);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
}

inline void appendU32(Bytes& out, std::uint32_t v) {
    appendU16(out, v);
    appendU16(out, v >> 16);
}

inline void appendF64(Bytes& out, double value) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    putF64(out, at, value);
}

inline void appendBytes(Bytes& out, ByteSpan bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Big-endian forms for index entries.
inline void appendU24BigEndian(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void appendU32BigEndian(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    appendU24BigEndian(out, v);
}

inline std::uint32_t getU24BigEndian(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 3);
    return (static_cast<std::uint32_t>(b[at]) << 16) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           b[at + 2];
}

inline std::uint32_t getU32BigEndian(ByteSpan b, std::size_t at) {
    requireRange(b.size(), at, 4);
    return (static_cast<std::uint32_t>(b[at]) << 24) | getU24BigEndian(b, at + 1);
}

} // namespace store::jet
