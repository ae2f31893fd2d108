#include "store/jet/engine/row_codec.h"

#include "store/jet/engine/text_codec.h"

#include <algorithm>

namespace store::jet {

namespace {

std::size_t nullMaskSize(std::size_t columns) {
    return (columns + 7) / 8;
}

[[noreturn]] void refuse(const ColumnDef& c, const std::string& why) {
    throw JetError(JetErrorKind::Refused, "column " + c.name + ": " + why);
}

std::int64_t integerOf(const ColumnDef& c, const Value& v, std::int64_t low, std::int64_t high) {
    const auto* i = std::get_if<std::int64_t>(&v);
    if (i == nullptr) {
        refuse(c, "needs an integer");
    }
    if (*i < low || *i > high) {
        refuse(c, "integer out of range");
    }
    return *i;
}

void encodeFixed(const ColumnDef& c, const Value& v, MutableByteSpan out) {
    switch (c.type) {
    case ColumnType::Byte:
        putU8(out, 0, static_cast<std::uint8_t>(integerOf(c, v, 0, 255)));
        return;
    case ColumnType::Int16:
        putU16(out, 0, static_cast<std::uint16_t>(integerOf(c, v, -32768, 32767)));
        return;
    case ColumnType::Int32:
        putU32(out, 0, static_cast<std::uint32_t>(integerOf(c, v, INT32_MIN, INT32_MAX)));
        return;
    case ColumnType::Double:
    case ColumnType::DateTime:
        if (const auto* d = std::get_if<double>(&v)) {
            putF64(out, 0, *d);
            return;
        }
        refuse(c, "needs a number");
    default:
        refuse(c, "fixed column of a type this engine does not write");
    }
}

Bytes encodeVariable(const ColumnDef& c, const Value& v, LongValueSink& sink) {
    switch (c.type) {
    case ColumnType::Text: {
        const auto* text = std::get_if<std::string>(&v);
        if (text == nullptr) {
            refuse(c, "needs text");
        }
        if (text->size() * 2 > c.length) {
            refuse(c, "text longer than " + std::to_string(c.length / 2) + " characters");
        }
        return encodeText(*text, c.compressed());
    }
    case ColumnType::Memo: {
        const auto* text = std::get_if<std::string>(&v);
        if (text == nullptr) {
            refuse(c, "needs text");
        }
        if (text->size() > kMaxMemoChars) {
            refuse(c, "text too long");
        }
        // Compressed long text is limited to 1024 characters.
        const Bytes encoded = encodeText(*text, c.compressed() && text->size() <= 1024);
        return encodeLongValue(encoded, sink);
    }
    case ColumnType::Binary: {
        const auto* bytes = std::get_if<Bytes>(&v);
        if (bytes == nullptr || bytes->size() > c.length) {
            refuse(c, "needs at most " + std::to_string(c.length) + " bytes");
        }
        return *bytes;
    }
    case ColumnType::Ole: {
        const auto* bytes = std::get_if<Bytes>(&v);
        if (bytes == nullptr) {
            refuse(c, "needs bytes");
        }
        return encodeLongValue(*bytes, sink);
    }
    default:
        refuse(c, "variable column of a type this engine does not write");
    }
}

struct RowLayout {
    std::size_t columns = 0;
    std::size_t maskAt = 0;
    std::size_t varCount = 0;
    std::size_t varTableEnd = 0; // one past the offset of variable column 0
};

RowLayout layoutOf(const TableDef& def, ByteSpan row) {
    RowLayout layout;
    layout.columns = getU16(row, 0);
    const std::size_t mask = nullMaskSize(layout.columns);
    if (mask + 2 > row.size()) {
        throw JetError(JetErrorKind::Corrupt, "row too short for its null mask");
    }
    layout.maskAt = row.size() - mask;
    if (def.variableColumnCount() > 0) {
        if (layout.maskAt < 4) {
            throw JetError(JetErrorKind::Corrupt, "row too short for its variable columns");
        }
        layout.varCount = getU16(row, layout.maskAt - 2);
        layout.varTableEnd = layout.maskAt - 2;
        if (layout.varTableEnd < 2 * layout.varCount + 2 + 2) {
            throw JetError(JetErrorKind::Corrupt, "row variable column table runs off the row");
        }
    }
    return layout;
}

bool notNull(ByteSpan row, const RowLayout& layout, std::uint16_t column) {
    if (column >= layout.columns) {
        return false;
    }
    return (getU8(row, layout.maskAt + column / 8) >> (column % 8)) & 1U;
}

// The bytes of variable column `index`, bounds-checked against the fixed area and the table.
ByteSpan variableBytes(ByteSpan row, const RowLayout& layout, std::size_t fixedEnd, std::uint16_t index) {
    const std::size_t eodAt = layout.varTableEnd - 2 * layout.varCount - 2;
    const std::size_t start = getU16(row, layout.varTableEnd - 2 - 2 * static_cast<std::size_t>(index));
    const std::size_t end = index + 1U < layout.varCount
                                ? getU16(row, layout.varTableEnd - 4 - 2 * static_cast<std::size_t>(index))
                                : getU16(row, eodAt);
    if (start < fixedEnd || start > end || end > eodAt) {
        throw JetError(JetErrorKind::Corrupt, "variable column outside its row");
    }
    return row.subspan(start, end - start);
}

} // namespace

Bytes encodeRow(const TableDef& def, const ValueRow& values, LongValueSink& sink) {
    if (values.size() != def.columns.size()) {
        throw JetError(JetErrorKind::Refused, "row has " + std::to_string(values.size()) + " values for " +
                                                  std::to_string(def.columns.size()) + " columns");
    }
    const std::size_t columnCount = def.columns.size();
    Bytes row;
    appendU16(row, static_cast<std::uint32_t>(columnCount));
    row.resize(2 + def.fixedAreaSize(), 0);
    Bytes mask(nullMaskSize(columnCount), 0);
    const auto setNotNull = [&mask](std::uint16_t column) {
        mask[column / 8] = static_cast<std::uint8_t>(mask[column / 8] | (1U << (column % 8)));
    };

    std::vector<const ColumnDef*> variable;
    for (std::size_t i = 0; i < columnCount; ++i) {
        const ColumnDef& c = def.columns[i];
        const Value& v = values[i];
        if (!c.fixed()) {
            variable.push_back(&c);
            continue;
        }
        if (c.type == ColumnType::Bool) {
            if (!isNull(v) && integerOf(c, v, 0, 1) != 0) {
                setNotNull(c.number);
            }
            continue;
        }
        if (isNull(v)) {
            continue;
        }
        encodeFixed(c, v, MutableByteSpan(row.data() + 2 + c.fixedOffset, c.length));
        setNotNull(c.number);
    }
    std::sort(variable.begin(), variable.end(),
              [](const ColumnDef* a, const ColumnDef* b) { return a->varIndex < b->varIndex; });

    std::vector<std::uint16_t> offsets;
    for (const ColumnDef* c : variable) {
        offsets.push_back(static_cast<std::uint16_t>(row.size()));
        const Value& v = values[static_cast<std::size_t>(c - def.columns.data())];
        if (isNull(v)) {
            continue;
        }
        if (c->longValue()) {
            sink.selectColumn(c->number);
        }
        appendBytes(row, encodeVariable(*c, v, sink));
        setNotNull(c->number);
        if (row.size() > kMaxRowSize) {
            throw JetError(JetErrorKind::Refused,
                           "row longer than " + std::to_string(kMaxRowSize) + " bytes");
        }
    }
    if (!variable.empty()) {
        appendU16(row, static_cast<std::uint32_t>(row.size())); // end of the variable data
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
            appendU16(row, *it);
        }
        appendU16(row, static_cast<std::uint32_t>(variable.size()));
    }
    appendBytes(row, mask);
    if (row.size() > kMaxRowSize) {
        throw JetError(JetErrorKind::Refused, "row longer than " + std::to_string(kMaxRowSize) + " bytes");
    }
    return row;
}

ValueRow decodeRow(const TableDef& def, ByteSpan row, PageStore& store, bool withLongValues) {
    return decodeColumns(def, row, store, withLongValues, {});
}

ValueRow decodeColumns(const TableDef& def, ByteSpan row, PageStore& store, bool withLongValues,
                       const std::vector<bool>& wanted) {
    const RowLayout layout = layoutOf(def, row);
    const std::size_t fixedEnd = 2 + def.fixedAreaSize();
    ValueRow values;
    values.reserve(def.columns.size());
    for (const ColumnDef& c : def.columns) {
        if (!wanted.empty() && (c.number >= wanted.size() || !wanted[c.number])) {
            values.emplace_back(std::monostate{});
            continue;
        }
        const bool present = notNull(row, layout, c.number);
        if (c.type == ColumnType::Bool) {
            values.emplace_back(std::int64_t{present ? 1 : 0});
            continue;
        }
        if (!present) {
            values.emplace_back(std::monostate{});
            continue;
        }
        if (c.fixed()) {
            const std::size_t at = 2 + c.fixedOffset;
            requireRange(layout.maskAt, at, c.length);
            switch (c.type) {
            case ColumnType::Byte:
                values.emplace_back(std::int64_t{getU8(row, at)});
                break;
            case ColumnType::Int16:
                values.emplace_back(std::int64_t{getI16(row, at)});
                break;
            case ColumnType::Int32:
                values.emplace_back(std::int64_t{getI32(row, at)});
                break;
            case ColumnType::Double:
            case ColumnType::DateTime:
                values.emplace_back(getF64(row, at));
                break;
            default: {
                const ByteSpan raw = row.subspan(at, c.length);
                values.emplace_back(Bytes(raw.begin(), raw.end()));
            }
            }
            continue;
        }
        if (c.varIndex >= layout.varCount) {
            values.emplace_back(std::monostate{});
            continue;
        }
        const ByteSpan raw = variableBytes(row, layout, fixedEnd, c.varIndex);
        switch (c.type) {
        case ColumnType::Text:
            values.emplace_back(decodeText(raw));
            break;
        case ColumnType::Memo:
            if (withLongValues) {
                values.emplace_back(decodeText(readLongValue(raw, store)));
            } else {
                values.emplace_back(std::monostate{});
            }
            break;
        case ColumnType::Ole:
            if (withLongValues) {
                values.emplace_back(readLongValue(raw, store));
            } else {
                values.emplace_back(std::monostate{});
            }
            break;
        default:
            values.emplace_back(Bytes(raw.begin(), raw.end()));
        }
    }
    return values;
}

std::vector<Bytes> longValueFields(const TableDef& def, ByteSpan row) {
    const RowLayout layout = layoutOf(def, row);
    const std::size_t fixedEnd = 2 + def.fixedAreaSize();
    std::vector<Bytes> fields;
    for (const ColumnDef& c : def.columns) {
        if (!c.longValue() || !notNull(row, layout, c.number) || c.varIndex >= layout.varCount) {
            continue;
        }
        const ByteSpan raw = variableBytes(row, layout, fixedEnd, c.varIndex);
        if (raw.size() >= kLongValueField && (getU32(raw, 0) & 0x80000000U) == 0) {
            fields.emplace_back(raw.begin(), raw.begin() + kLongValueField);
        }
    }
    return fields;
}

} // namespace store::jet
