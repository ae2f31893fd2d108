#pragma once
// Object properties as Jet 4 keeps them in MSysObjects.LvProp: "MR2" and a NUL, then chunks of
// u32 length (the chunk's own 6 header bytes included) and u16 type:
//
//   0x80  the property names, each u16 byte length and UCS-2, shared by the chunks after it
//   0x00  the properties of the object itself; 0x01 those of one column, named in the chunk by
//         a name record: u32 length of the name record alone (these 4 bytes, the u16 and the
//         name: 10 for "id"; 6 for none), u16 name length, name (UCS-2); then per property
//         u16 record length (the whole record), u8 flags, u8 data type, u16 index into the
//         names, u16 value length, value
//
// A column's "Description" (text) and "Required" (boolean) live here.

#include "store/jet/engine/byte_order.h"

#include <string>
#include <vector>

namespace store::jet {

inline constexpr std::uint8_t kPropertyBool = 0x01;
inline constexpr std::uint8_t kPropertyText = 0x0A;

struct Property {
    std::string name;
    std::uint8_t type = kPropertyText;
    Bytes value;
};

struct PropertySet {
    std::string column; // empty for the object itself
    std::vector<Property> properties;
};

Property textProperty(const std::string& name, const std::string& latin1);
Property boolProperty(const std::string& name, bool value);

// The first set must be the object's own (column empty), as readers take it from there.
Bytes encodePropertyBlock(const std::vector<PropertySet>& sets);
std::vector<PropertySet> decodePropertyBlock(ByteSpan block);

} // namespace store::jet
