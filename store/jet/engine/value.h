#pragma once
// One column value as the engine passes it: null, an integer (Bool, Byte, Int16, Int32), a
// floating value (Double, DateTime as an OLE date), Latin-1 text (Text, Memo) or bytes (Binary,
// OLE).

#include "store/jet/engine/byte_order.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace store::jet {

using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;
using ValueRow = std::vector<Value>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// The text of a text value, or empty for anything else.
inline std::string textOf(const Value& v) {
    if (const auto* text = std::get_if<std::string>(&v)) {
        return *text;
    }
    return {};
}

} // namespace store::jet
