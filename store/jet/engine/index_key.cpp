#include "store/jet/engine/index_key.h"

#include "store/jet/engine/general_sort.h"

namespace store::jet {

namespace {

constexpr std::uint8_t kAscending = 0x7F;
constexpr std::uint8_t kNull = 0x00;

void appendSignFlipped(Bytes& out, std::int64_t value, int bytes) {
    const auto bits = static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << (8 * bytes - 1));
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

} // namespace

Bytes indexKey(const TableDef& def, const IndexDef& index, const ValueRow& values) {
    Bytes key;
    for (std::uint16_t number : index.columns) {
        if (number >= def.columns.size() || number >= values.size()) {
            throw JetError(JetErrorKind::Corrupt, "index " + index.name + " names a column the table lacks");
        }
        const ColumnDef& c = def.columns[number];
        const Value& v = values[number];
        if (isNull(v)) {
            key.push_back(kNull);
            continue;
        }
        key.push_back(kAscending);
        switch (c.type) {
        case ColumnType::Byte:
            key.push_back(static_cast<std::uint8_t>(std::get<std::int64_t>(v)));
            break;
        case ColumnType::Int16:
            appendSignFlipped(key, std::get<std::int64_t>(v), 2);
            break;
        case ColumnType::Int32:
            appendSignFlipped(key, std::get<std::int64_t>(v), 4);
            break;
        case ColumnType::Text:
        case ColumnType::Memo: {
            const Bytes text = generalTextKey(std::get<std::string>(v));
            key.insert(key.end(), text.begin(), text.end());
            break;
        }
        default:
            throw JetError(JetErrorKind::Unsupported,
                           "index over column " + c.name + " of a type not indexed here");
        }
    }
    return key;
}

} // namespace store::jet
