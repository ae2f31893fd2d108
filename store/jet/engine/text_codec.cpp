#include "store/jet/engine/text_codec.h"

namespace store::jet {

namespace {

constexpr std::uint8_t kCompressedMark0 = 0xFF;
constexpr std::uint8_t kCompressedMark1 = 0xFE;

void appendUcs2Segment(ByteSpan segment, std::string& out) {
    for (std::size_t i = 0; i + 1 < segment.size(); i += 2) {
        const unsigned code = segment[i] | (segment[i + 1] << 8);
        out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    }
}

} // namespace

Bytes encodeText(std::string_view latin1, bool compress) {
    Bytes out;
    const bool hasNul = latin1.find('\0') != std::string_view::npos;
    if (compress && !hasNul && latin1.size() > 2) {
        out.reserve(latin1.size() + 2);
        out.push_back(kCompressedMark0);
        out.push_back(kCompressedMark1);
        for (char c : latin1) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
        return out;
    }
    out.reserve(latin1.size() * 2);
    for (char c : latin1) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

std::string decodeText(ByteSpan bytes) {
    std::string out;
    if (bytes.size() >= 2 && bytes[0] == kCompressedMark0 && bytes[1] == kCompressedMark1) {
        out.reserve(bytes.size());
        bool compressed = true;
        std::size_t start = 2;
        for (std::size_t i = 2; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i] != 0) {
                continue;
            }
            const ByteSpan segment = bytes.subspan(start, i - start);
            if (compressed) {
                for (std::uint8_t b : segment) {
                    out.push_back(static_cast<char>(b));
                }
            } else {
                appendUcs2Segment(segment, out);
            }
            compressed = !compressed;
            start = i + 1;
        }
        return out;
    }
    out.reserve(bytes.size() / 2);
    appendUcs2Segment(bytes, out);
    return out;
}

void appendName(Bytes& out, std::string_view latin1) {
    const Bytes encoded = encodeText(latin1, false);
    appendU16(out, static_cast<std::uint32_t>(encoded.size()));
    appendBytes(out, encoded);
}

} // namespace store::jet
