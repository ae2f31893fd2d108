#pragma once
// Reads fields of up to 32 bits, most significant bit first, from a run of bytes: the bit order
// of ADS-C groups and of the unaligned packed encoding of CPDLC. A read past the end gives
// nothing and leaves the reader exhausted, so that a cut payload is noticed once and never read
// as zeros.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace acars::decoders {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // The next count bits (0..32) as an unsigned number; nothing when fewer remain.
    std::optional<std::uint32_t> read(unsigned count) {
        if (count > 32 || count > remaining()) {
            m_position = m_bytes.size() * 8;
            m_cut = true;
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::uint8_t byte = m_bytes[m_position / 8];
            const unsigned bit = (byte >> (7 - m_position % 8)) & 1U;
            value = (value << 1) | bit;
            ++m_position;
        }
        return value;
    }

    // The next count bits as a two's complement number.
    std::optional<std::int32_t> readSigned(unsigned count) {
        const auto raw = read(count);
        if (!raw || count == 0) {
            return raw ? std::optional<std::int32_t>(0) : std::nullopt;
        }
        const std::int64_t value = *raw;
        const std::int64_t signBit = std::int64_t{1} << (count - 1);
        return static_cast<std::int32_t>((value & signBit) != 0 ? value - (signBit << 1) : value);
    }

    std::optional<bool> readFlag() {
        const auto bit = read(1);
        if (!bit) {
            return std::nullopt;
        }
        return *bit != 0;
    }

    [[nodiscard]] std::size_t remaining() const { return m_bytes.size() * 8 - m_position; }
    [[nodiscard]] std::size_t position() const { return m_position; }
    // A read ran past the end.
    [[nodiscard]] bool cut() const { return m_cut; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_cut = false;
};

} // namespace acars::decoders
