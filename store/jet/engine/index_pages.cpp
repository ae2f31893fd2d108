#include "store/jet/engine/index_pages.h"

#include "store/jet/engine/data_page.h"

#include <algorithm>

namespace store::jet {

namespace {

constexpr std::size_t kFreeSpace = 2;
constexpr std::size_t kParent = 4;
constexpr std::size_t kPrevious = 12;
constexpr std::size_t kNext = 16;
constexpr std::size_t kTail = 20;
constexpr std::size_t kPrefixLength = 24;
constexpr std::size_t kLevel = 26;
constexpr std::size_t kEntryMask = 27;
constexpr int kMaxLevels = 16;

struct Level {
    std::vector<std::vector<Bytes>> pages; // entry bytes per page
    std::vector<Bytes> lastLeafEntries;    // last leaf entry (key + pointer) of each page
    std::vector<std::uint32_t> numbers;
};

Level packEntries(const std::vector<Bytes>& entries, const std::vector<Bytes>& lastLeafEntries) {
    Level level;
    std::size_t used = kIndexEntrySpace; // forces a first page
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].size() > kIndexEntrySpace) {
            throw JetError(JetErrorKind::Refused, "index entry too long");
        }
        if (used + entries[i].size() > kIndexEntrySpace || level.pages.empty()) {
            level.pages.emplace_back();
            level.lastLeafEntries.emplace_back();
            used = 0;
        }
        level.pages.back().push_back(entries[i]);
        level.lastLeafEntries.back() = lastLeafEntries[i];
        used += entries[i].size();
    }
    return level;
}

Page writeIndexPage(std::uint8_t type, int depth, const std::vector<Bytes>& entries, std::uint32_t parent,
                    std::uint32_t previous, std::uint32_t next) {
    Page page{};
    page[0] = type;
    page[1] = 0x01;
    putU32(page, kParent, parent);
    putU32(page, kPrevious, previous);
    putU32(page, kNext, next);
    putU32(page, kTail, 0);
    putU16(page, kPrefixLength, 0);
    page[kLevel] = static_cast<std::uint8_t>(depth);
    std::size_t at = 0;
    for (const Bytes& e : entries) {
        std::copy(e.begin(), e.end(), page.begin() + static_cast<std::ptrdiff_t>(kIndexEntriesStart + at));
        at += e.size();
        page[kEntryMask + at / 8] = static_cast<std::uint8_t>(page[kEntryMask + at / 8] | (1U << (at % 8)));
    }
    putU16(page, kFreeSpace, static_cast<std::uint32_t>(kIndexEntrySpace - at));
    return page;
}

std::vector<Bytes> pageEntries(const Page& page, std::uint32_t number) {
    const std::uint16_t prefixLength = getU16(page, kPrefixLength);
    std::vector<Bytes> entries;
    std::size_t start = 0;
    Bytes prefix;
    for (std::size_t bit = 1; bit <= kIndexEntrySpace; ++bit) {
        if (((page[kEntryMask + bit / 8] >> (bit % 8)) & 1U) == 0) {
            continue;
        }
        Bytes entry;
        if (!entries.empty()) {
            entry = prefix;
        }
        entry.insert(entry.end(), page.begin() + static_cast<std::ptrdiff_t>(kIndexEntriesStart + start),
                     page.begin() + static_cast<std::ptrdiff_t>(kIndexEntriesStart + bit));
        if (entries.empty()) {
            if (prefixLength > entry.size()) {
                throw JetError(JetErrorKind::Corrupt,
                               "index page " + std::to_string(number) + " prefix too long");
            }
            prefix.assign(entry.begin(), entry.begin() + prefixLength);
        }
        entries.push_back(std::move(entry));
        start = bit;
    }
    return entries;
}

} // namespace

Bytes IndexEntry::leafBytes() const {
    Bytes out = key;
    appendU24BigEndian(out, page);
    out.push_back(row);
    return out;
}

BuiltIndex buildIndexPages(const std::vector<IndexEntry>& entries, std::uint32_t tableDefPage,
                           PageStore& store) {
    std::vector<Bytes> current;
    for (const IndexEntry& e : entries) {
        current.push_back(e.leafBytes());
    }
    std::vector<Bytes> lastEntries = current;
    std::vector<Level> levels;
    levels.push_back(packEntries(current, lastEntries));
    if (levels.back().pages.empty()) {
        levels.back().pages.emplace_back(); // an empty index is one empty leaf
        levels.back().lastLeafEntries.emplace_back();
    }
    while (levels.back().pages.size() > 1) {
        if (levels.size() >= kMaxLevels) {
            throw JetError(JetErrorKind::Refused, "index too deep");
        }
        const Level& below = levels.back();
        std::vector<Bytes> nodeEntries;
        for (std::size_t p = 0; p < below.pages.size(); ++p) {
            Bytes entry = below.lastLeafEntries[p];
            entry.resize(entry.size() + 4, 0); // the child's page number, filled in once known
            nodeEntries.push_back(std::move(entry));
        }
        levels.push_back(packEntries(nodeEntries, below.lastLeafEntries));
    }
    for (Level& level : levels) {
        for (std::size_t p = 0; p < level.pages.size(); ++p) {
            level.numbers.push_back(store.reservePage());
        }
    }
    // Node entries get the numbers of the pages below them.
    for (std::size_t l = 1; l < levels.size(); ++l) {
        std::size_t child = 0;
        for (auto& page : levels[l].pages) {
            for (Bytes& e : page) {
                e.resize(e.size() - 4);
                appendU32BigEndian(e, levels[l - 1].numbers[child++]);
            }
        }
    }
    BuiltIndex built;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const Level& level = levels[l];
        for (std::size_t p = 0; p < level.pages.size(); ++p) {
            const std::uint32_t previous = p == 0 ? 0 : level.numbers[p - 1];
            const std::uint32_t next = p + 1 == level.pages.size() ? 0 : level.numbers[p + 1];
            built.pages.emplace_back(level.numbers[p],
                                     writeIndexPage(l == 0 ? kPageIndexLeaf : kPageIndexNode,
                                                    static_cast<int>(l), level.pages[p], tableDefPage,
                                                    previous, next));
        }
    }
    built.root = levels.back().numbers.front();
    return built;
}

std::vector<IndexEntry> readIndexEntries(PageStore& store, std::uint32_t root) {
    Page page{};
    std::uint32_t number = root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxLevels) {
            throw JetError(JetErrorKind::Corrupt, "index tree too deep");
        }
        store.readPage(number, page);
        if (page[0] == kPageIndexLeaf) {
            break;
        }
        if (page[0] != kPageIndexNode) {
            throw JetError(JetErrorKind::Corrupt, "page " + std::to_string(number) + " is not an index page");
        }
        const std::vector<Bytes> entries = pageEntries(page, number);
        if (entries.empty() || entries.front().size() < 8) {
            throw JetError(JetErrorKind::Corrupt, "index node page " + std::to_string(number) + " is empty");
        }
        number = getU32BigEndian(entries.front(), entries.front().size() - 4);
    }
    std::vector<IndexEntry> out;
    Bytes previous;
    for (std::size_t guard = 0;; ++guard) {
        if (guard > 0x80000) {
            throw JetError(JetErrorKind::Corrupt, "index leaf pages form a loop");
        }
        for (const Bytes& e : pageEntries(page, number)) {
            if (e.size() < 4 || (!previous.empty() && !(previous < e))) {
                throw JetError(JetErrorKind::Corrupt,
                               "index entries out of order on page " + std::to_string(number));
            }
            IndexEntry entry;
            entry.key.assign(e.begin(), e.end() - 4);
            entry.page = getU24BigEndian(e, e.size() - 4);
            entry.row = e.back();
            out.push_back(std::move(entry));
            previous = e;
        }
        number = getU32(page, kNext);
        if (number == 0) {
            return out;
        }
        store.readPage(number, page);
        if (page[0] != kPageIndexLeaf) {
            throw JetError(JetErrorKind::Corrupt, "index leaf chain reaches page " + std::to_string(number));
        }
    }
}

} // namespace store::jet
