#include "store/jet/engine/header_page.h"

#include "store/jet/engine/rc4.h"

#include <algorithm>
#include <cmath>

namespace store::jet {

namespace {

constexpr std::size_t kMaskedStart = 0x18;
constexpr std::size_t kMaskedLength = 128;
constexpr std::array<std::uint8_t, 4> kMaskKey{0xC7, 0xDA, 0x39, 0x6B};
constexpr char kEngineName[] = "Standard Jet DB"; // at 0x04, NUL-terminated
constexpr std::uint8_t kVersionJet4 = 0x01;       // at 0x14

constexpr std::size_t kCodePage = 0x3C;
constexpr std::size_t kDatabaseKey = 0x3E;
constexpr std::size_t kPassword = 0x42; // 40 bytes, masked with the creation day
constexpr std::size_t kPasswordLength = 40;
constexpr std::size_t kSortOrder = 0x6E;
constexpr std::size_t kCreated = 0x72;

constexpr std::uint16_t kCodePage1252 = 1252;
constexpr std::uint32_t kSortGeneral = 0x0409; // 1033, version 0

void applyMask(Page& page) {
    rc4Apply(kMaskKey, MutableByteSpan(page.data() + kMaskedStart, kMaskedLength));
}

} // namespace

Page buildHeaderPage(double created) {
    Page page{};
    page[1] = 0x01;
    std::copy(std::begin(kEngineName), std::end(kEngineName), page.begin() + 4);
    page[0x14] = kVersionJet4;

    // The unmasked region: constant words Access writes at its start, then the fields.
    constexpr std::uint8_t kRegionStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                             0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::copy(std::begin(kRegionStart), std::end(kRegionStart), page.begin() + kMaskedStart);
    putU16(page, kCodePage, kCodePage1252);
    putU32(page, kDatabaseKey, 0);
    // An empty password is stored as its mask: the whole creation day as a 32-bit integer.
    const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(created)));
    for (std::size_t i = 0; i < kPasswordLength; i += 4) {
        putU32(page, kPassword + i, day);
    }
    putU32(page, kSortOrder, kSortGeneral);
    putF64(page, kCreated, created);
    applyMask(page);

    // After the masked region: the engine build and "4.0", and a constant fill at the page end.
    constexpr std::uint8_t kVersionText[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
    std::copy(std::begin(kVersionText), std::end(kVersionText), page.begin() + 0x98);
    for (std::size_t at = 0xE04; at + 1 < kPageSize; at += 2) {
        page[at] = 0x00;
        page[at + 1] = 0x01;
    }
    return page;
}

HeaderInfo readHeaderPage(const Page& source) {
    if (source[0] != 0x00 || source[1] != 0x01 ||
        !std::equal(std::begin(kEngineName), std::end(kEngineName), source.begin() + 4)) {
        throw JetError(JetErrorKind::NotJet, "page 0 does not name the Jet database engine");
    }
    if (source[0x14] != kVersionJet4) {
        throw JetError(JetErrorKind::NotJet, "the file is not in the Jet 4.0 format");
    }
    Page page = source;
    applyMask(page);
    HeaderInfo info;
    info.codePage = getU16(page, kCodePage);
    info.databaseKey = getU32(page, kDatabaseKey);
    info.sortOrder = getU32(page, kSortOrder);
    info.created = getF64(page, kCreated);
    if (info.databaseKey != 0) {
        throw JetError(JetErrorKind::Unsupported, "the database is encrypted");
    }
    return info;
}

} // namespace store::jet
