#include "store/jet/engine/property_block.h"

#include "store/jet/engine/text_codec.h"

#include <algorithm>

namespace store::jet {

namespace {

constexpr std::uint8_t kMagic[] = {'M', 'R', '2', 0};
constexpr std::uint16_t kChunkNames = 0x80;
constexpr std::uint16_t kChunkObject = 0x00;
constexpr std::uint16_t kChunkColumn = 0x01;

void appendChunk(Bytes& out, std::uint16_t type, const Bytes& body) {
    appendU32(out, static_cast<std::uint32_t>(body.size() + 6));
    appendU16(out, type);
    appendBytes(out, body);
}

} // namespace

Property textProperty(const std::string& name, const std::string& latin1) {
    return Property{name, kPropertyText, encodeText(latin1, false)};
}

Property boolProperty(const std::string& name, bool value) {
    return Property{name, kPropertyBool, Bytes{static_cast<std::uint8_t>(value ? 0xFF : 0x00)}};
}

Bytes encodePropertyBlock(const std::vector<PropertySet>& sets) {
    std::vector<std::string> names;
    for (const PropertySet& set : sets) {
        for (const Property& p : set.properties) {
            if (std::find(names.begin(), names.end(), p.name) == names.end()) {
                names.push_back(p.name);
            }
        }
    }
    Bytes out(std::begin(kMagic), std::end(kMagic));
    Bytes body;
    for (const std::string& name : names) {
        appendName(body, name);
    }
    appendChunk(out, kChunkNames, body);
    for (const PropertySet& set : sets) {
        // The name record's length covers its own four bytes and the name, not the values.
        Bytes nameRecord;
        appendName(nameRecord, set.column);
        Bytes chunk;
        appendU32(chunk, static_cast<std::uint32_t>(nameRecord.size() + 4));
        appendBytes(chunk, nameRecord);
        Bytes records;
        for (const Property& p : set.properties) {
            const auto nameIndex = std::find(names.begin(), names.end(), p.name) - names.begin();
            appendU16(records, static_cast<std::uint32_t>(8 + p.value.size()));
            appendU8(records, 0); // flags
            appendU8(records, p.type);
            appendU16(records, static_cast<std::uint32_t>(nameIndex));
            appendU16(records, static_cast<std::uint32_t>(p.value.size()));
            appendBytes(records, p.value);
        }
        appendBytes(chunk, records);
        appendChunk(out, set.column.empty() ? kChunkObject : kChunkColumn, chunk);
    }
    return out;
}

std::vector<PropertySet> decodePropertyBlock(ByteSpan block) {
    if (block.size() < 4 || !std::equal(std::begin(kMagic), std::end(kMagic), block.begin())) {
        throw JetError(JetErrorKind::Corrupt, "property block without its MR2 mark");
    }
    std::vector<std::string> names;
    std::vector<PropertySet> sets;
    std::size_t at = 4;
    while (at < block.size()) {
        const std::uint32_t length = getU32(block, at);
        const std::uint16_t type = getU16(block, at + 4);
        if (length < 6) {
            throw JetError(JetErrorKind::Corrupt, "property chunk too short");
        }
        requireRange(block.size(), at, length);
        const ByteSpan body = block.subspan(at + 6, length - 6);
        if (type == kChunkNames) {
            names.clear();
            for (std::size_t p = 0; p < body.size();) {
                const std::uint16_t n = getU16(body, p);
                requireRange(body.size(), p + 2, n);
                names.push_back(decodeText(body.subspan(p + 2, n)));
                p += 2 + n;
            }
        } else if (type == kChunkObject || type == kChunkColumn) {
            PropertySet set;
            // The name record: u32 length (itself included), then the name as u16 length and
            // text; a record of 6 bytes or less names nothing (the object's own properties).
            const std::uint32_t nameRecord = getU32(body, 0);
            if (nameRecord < 4) {
                throw JetError(JetErrorKind::Corrupt, "property name record too short");
            }
            requireRange(body.size(), 0, nameRecord);
            if (nameRecord > 6) {
                const std::uint16_t nameLength = getU16(body, 4);
                requireRange(nameRecord, 6, nameLength);
                set.column = decodeText(body.subspan(6, nameLength));
            }
            for (std::size_t p = nameRecord; p < body.size();) {
                const std::uint16_t recordLength = getU16(body, p);
                const std::uint16_t nameIndex = getU16(body, p + 4);
                const std::uint16_t valueLength = getU16(body, p + 6);
                if (recordLength < 8 || nameIndex >= names.size()) {
                    throw JetError(JetErrorKind::Corrupt, "property record malformed");
                }
                requireRange(body.size(), p + 8, valueLength);
                const ByteSpan value = body.subspan(p + 8, valueLength);
                set.properties.push_back(
                    Property{names[nameIndex], getU8(body, p + 3), Bytes(value.begin(), value.end())});
                p += recordLength;
            }
            sets.push_back(std::move(set));
        }
        at += length;
    }
    return sets;
}

} // namespace store::jet
