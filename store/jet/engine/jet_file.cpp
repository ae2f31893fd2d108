#include "store/jet/engine/jet_file.h"

#include "store/jet/engine/index_key.h"
#include "store/jet/engine/index_pages.h"
#include "store/jet/engine/text_codec.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace store::jet {

namespace {

constexpr std::uint32_t kAllPages = 0xFFFFFFFF;
constexpr std::size_t kMaxLongValueRow = kPageSize - kDataPageHeader - 2;

// Below this much room a page leaves its map's free space list when a row did not fit it, so
// that inserts do not read it again and again.
constexpr std::size_t kUsefulRoom = 256;

// Rows added to the pages of one map: first to the pages its free space map lists (room left by
// deleted rows, or a last page not yet full), then to new pages. Pages are kept in memory until
// the caller writes them in its order.
class PageAppender {
public:
    struct Pending {
        std::uint32_t number = 0;
        Page page{};
        bool isNew = false;
        bool written = false;  // holds a new row
        bool keepsRoom = true; // stays in (or joins) the free space map
    };

    PageAppender(JetFile& file, std::uint32_t owner, std::vector<std::uint32_t> candidates)
        : m_file(file), m_owner(owner), m_candidates(std::move(candidates)) {}

    RowRef add(ByteSpan row) {
        while (true) {
            if (m_current) {
                Pending& p = m_pages[*m_current];
                if (const auto number = addRow(p.page, row)) {
                    p.written = true;
                    p.keepsRoom = roomForRow(p.page) > 0;
                    return RowRef{p.number, static_cast<std::uint8_t>(*number)};
                }
                if (p.isNew && !p.written) {
                    throw JetError(JetErrorKind::Refused, "row does not fit an empty page");
                }
                p.keepsRoom = roomForRow(p.page) >= kUsefulRoom;
                m_current.reset();
            }
            Pending next;
            if (m_nextCandidate < m_candidates.size()) {
                next.number = m_candidates[m_nextCandidate++];
                m_file.readPage(next.number, next.page);
                checkDataPage(next.page, m_owner, next.number);
            } else {
                next.number = m_file.reservePage();
                next.isNew = true;
                initDataPage(next.page, m_owner);
            }
            m_pages.push_back(next);
            m_current = m_pages.size() - 1;
        }
    }

    // Every page looked at, in the order taken.
    const std::vector<Pending>& pages() const { return m_pages; }

private:
    JetFile& m_file;
    std::uint32_t m_owner;
    std::vector<std::uint32_t> m_candidates;
    std::size_t m_nextCandidate = 0;
    std::vector<Pending> m_pages;
    std::optional<std::size_t> m_current;
};

// The pages of a free space map that its owned map also lists: a page the free map names but the
// table does not own is not the table's to write into.
std::vector<std::uint32_t> freePagesOf(JetFile& file, MapRef owned, MapRef free) {
    const std::vector<std::uint32_t> ownedPages = mapPages(file, owned, file.pageCount());
    std::vector<std::uint32_t> pages;
    for (std::uint32_t p : mapPages(file, free, file.pageCount())) {
        if (std::binary_search(ownedPages.begin(), ownedPages.end(), p)) {
            pages.push_back(p);
        }
    }
    return pages;
}

// Long value rows of each long column on pages of that column's own maps.
class LongValueAppender final : public LongValueSink {
public:
    LongValueAppender(JetFile& file, const TableDef& def) : m_file(file), m_def(def) {}

    void selectColumn(std::uint16_t column) override { m_column = column; }
    std::size_t maxLongValueRow() const override { return kMaxLongValueRow; }

    std::uint32_t addLongValueRow(ByteSpan row) override {
        auto it = m_appenders.find(m_column);
        if (it == m_appenders.end()) {
            const LongValueMaps* maps = m_def.longValueMapsOf(m_column);
            if (maps == nullptr) {
                throw JetError(JetErrorKind::Corrupt, "long value column without usage maps");
            }
            const std::vector<std::uint32_t> candidates = freePagesOf(m_file, maps->owned, maps->free);
            it = m_appenders.emplace(m_column, PageAppender(m_file, kLvalSignature, candidates)).first;
        }
        const RowRef ref = it->second.add(row);
        return (ref.page << 8) | ref.row;
    }

    const std::map<std::uint16_t, PageAppender>& appenders() const { return m_appenders; }

private:
    JetFile& m_file;
    const TableDef& m_def;
    std::uint16_t m_column = 0;
    std::map<std::uint16_t, PageAppender> m_appenders;
};

// Links the pages an appender used: new pages join the owned map; the free space map lists
// the pages that keep room and no others.
void linkPages(JetFile& file, const std::vector<PageAppender::Pending>& pages, MapRef owned, MapRef free) {
    for (const auto& p : pages) {
        if (p.isNew && p.written) {
            setMapBit(file, owned, p.number, true, false);
        }
    }
    for (const auto& p : pages) {
        if (p.isNew && !p.written) {
            continue;
        }
        if (p.isNew || mapBit(file, free, p.number, false) != p.keepsRoom) {
            if (p.keepsRoom || !p.isNew) {
                setMapBit(file, free, p.number, p.keepsRoom, false);
            }
        }
    }
}

std::uint16_t columnLength(const ColumnPlan& c) {
    switch (c.type) {
    case ColumnType::Bool:
        return 0;
    case ColumnType::Byte:
        return 1;
    case ColumnType::Int16:
        return 2;
    case ColumnType::Int32:
    case ColumnType::Float:
        return 4;
    case ColumnType::Money:
    case ColumnType::Double:
    case ColumnType::DateTime:
        return 8;
    case ColumnType::Text:
        return static_cast<std::uint16_t>(2 * (c.size == 0 ? 255 : c.size));
    case ColumnType::Binary:
        return c.size == 0 ? 255 : c.size;
    case ColumnType::Guid:
        return 16;
    case ColumnType::Numeric:
        return 17;
    case ColumnType::Memo:
    case ColumnType::Ole:
        return 0;
    }
    return 0;
}

bool isVariable(ColumnType type) {
    return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::Memo ||
           type == ColumnType::Ole;
}

} // namespace

double oleDateNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    return seconds / 86400.0 + 25569.0;
}

JetFile::JetFile(std::unique_ptr<PageFile> file) : m_file(std::move(file)), m_nextPage(m_file->pageCount()) {}

JetFile::JetFile(const std::string& path, OpenMode mode, const LockWait& lockWait)
    : m_file(std::make_unique<PageFile>(path, mode, lockWait)) {
    if (m_file->pageCount() < 3) {
        throw JetError(JetErrorKind::NotJet, path + " is too short for a Jet database");
    }
    Page page{};
    m_file->read(0, page);
    m_header = readHeaderPage(page);
    if (m_file->tornTailBytes() != 0) {
        if (mode == OpenMode::Read) {
            throw JetError(JetErrorKind::Torn, path + " ends inside a page: a write was cut short");
        }
        // Pages are linked only after they were written whole, so a partial last page is linked
        // by nothing and can go.
        m_file->dropTornTail();
    }
    m_nextPage = m_file->pageCount();
}

std::unique_ptr<JetFile> JetFile::createNew(const std::string& path, double created) {
    std::unique_ptr<JetFile> file(new JetFile(std::make_unique<PageFile>(path, OpenMode::Create)));
    const Page header = buildHeaderPage(created);
    file->m_header = readHeaderPage(header);
    file->writePage(file->reservePage(), header);
    Page global{};
    initDataPage(global, 0);
    (void)addRow(global, referenceMapRow());
    (void)addRow(global, Bytes(kUsageMapRowSize, 0));
    file->writePage(file->reservePage(), global);
    return file;
}

void JetFile::readPage(std::uint32_t pageNumber, Page& page) {
    m_file->read(pageNumber, page);
}

void JetFile::writePage(std::uint32_t pageNumber, const Page& page) {
    m_file->write(pageNumber, page);
    m_unsynced = true;
}

std::uint32_t JetFile::reservePage() {
    m_reserved.push_back(m_nextPage);
    return m_nextPage++;
}

void JetFile::commitNewPages() {
    if (m_unsynced) {
        m_file->sync();
        m_unsynced = false;
    }
    while (!m_reserved.empty()) {
        const std::vector<std::uint32_t> batch = std::move(m_reserved);
        m_reserved.clear();
        for (std::uint32_t page : batch) {
            if (page < m_file->pageCount()) {
                setMapBit(*this, kGlobalUsageMap, page, false, true);
            }
        }
    }
}

TableDef JetFile::readTable(std::uint32_t tableDefPage) {
    return decodeTableDef(*this, tableDefPage);
}

std::uint32_t JetFile::findTable(const std::string& name) {
    const TableDef catalog = readTable(kCatalogPage);
    const ColumnDef* id = catalog.column("Id");
    const ColumnDef* nameColumn = catalog.column("Name");
    const ColumnDef* type = catalog.column("Type");
    if (id == nullptr || nameColumn == nullptr || type == nullptr) {
        throw JetError(JetErrorKind::Corrupt, "the catalog lacks its Id, Name or Type column");
    }
    std::optional<std::uint32_t> found;
    scan(catalog, [&](RowRef, ByteSpan bytes) {
        if (found) {
            return;
        }
        const ValueRow row = decodeRow(catalog, bytes, *this, false);
        const auto* t = std::get_if<std::int64_t>(&row[type->number]);
        const auto* n = std::get_if<std::string>(&row[nameColumn->number]);
        const auto* i = std::get_if<std::int64_t>(&row[id->number]);
        if (t != nullptr && (*t & 0x7F) == 1 && n != nullptr && *n == name && i != nullptr) {
            found = static_cast<std::uint32_t>(*i) & 0x00FFFFFF;
        }
    });
    if (!found) {
        throw JetError(JetErrorKind::NotFound, "no table " + name);
    }
    return *found;
}

TableDef JetFile::createTable(const TablePlan& plan) {
    TableDef def;
    def.page = reservePage();
    def.system = plan.system;
    const std::uint32_t mapPage = reservePage();

    std::uint16_t fixedOffset = 0;
    std::uint16_t varIndex = 0;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const ColumnPlan& s = plan.columns[i];
        ColumnDef c;
        c.name = s.name;
        c.type = s.type;
        c.number = static_cast<std::uint16_t>(i);
        c.length = columnLength(s);
        c.flags = static_cast<std::uint8_t>(kColumnUpdatable | s.extraFlags);
        if (!isVariable(s.type)) {
            c.flags |= kColumnFixed;
            c.fixedOffset = fixedOffset;
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + c.length);
        }
        if (s.autoNumber) {
            c.flags |= kColumnAutoNumber;
        }
        if (s.compressed) {
            c.extFlags |= kColumnExtCompressed;
        }
        def.columns.push_back(c);
    }
    // Variable columns are numbered in column order, the long ones after all the others.
    for (int pass = 0; pass < 2; ++pass) {
        for (ColumnDef& c : def.columns) {
            if (!c.fixed() && c.longValue() == (pass == 1)) {
                c.varIndex = varIndex++;
            }
        }
    }

    Page maps{};
    initDataPage(maps, 0);
    const auto addMap = [&](const Bytes& row) {
        const auto number = addRow(maps, row);
        if (!number) {
            throw JetError(JetErrorKind::Unsupported, "table " + plan.name + " needs too many usage maps");
        }
        return MapRef{mapPage, static_cast<std::uint8_t>(*number)};
    };
    const auto tableMap = [&] { return plan.growing ? referenceMapRow() : inlineMapRow(); };
    def.ownedPages = addMap(tableMap());
    def.freePages = addMap(tableMap());

    for (const IndexPlan& s : plan.indexes) {
        IndexDef index;
        index.name = s.name;
        for (const std::string& columnName : s.columns) {
            const ColumnDef* c = def.column(columnName);
            if (c == nullptr) {
                throw JetError(JetErrorKind::Refused, "index " + s.name + " names no column of " + plan.name);
            }
            index.columns.push_back(c->number);
        }
        index.primary = s.primary;
        index.flags = kIndexAlways;
        if (s.primary || s.unique) {
            index.flags |= kIndexUnique;
        }
        if (s.primary) {
            index.flags |= kIndexRequired;
        }
        const BuiltIndex built = buildIndexPages({}, def.page, *this);
        for (const auto& [number, page] : built.pages) {
            writePage(number, page);
        }
        index.rootPage = built.root;
        Bytes row = inlineMapRow(built.root);
        row[5] = 0x01; // the root page itself
        index.usageMap = addMap(row);
        def.indexes.push_back(index);
    }
    for (const ColumnDef& c : def.columns) {
        if (c.longValue()) {
            LongValueMaps m;
            m.column = c.number;
            m.owned = addMap(tableMap());
            m.free = addMap(tableMap());
            def.longValueMaps.push_back(m);
        }
    }
    writePage(mapPage, maps);
    writePage(def.page, encodeTableDef(def));
    commitNewPages();
    return def;
}

void JetFile::scan(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit) {
    walkRows(def, visit, {});
}

void JetFile::walkRows(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit,
                       const std::function<void(const JetError&)>& damaged) {
    // One step over a page or a moved row: with `damaged`, a step that finds damage is handed to
    // it and the walk goes on (a failure to read the file still ends it); false then.
    const auto step = [&damaged](const auto& work) {
        if (!damaged) {
            work();
            return true;
        }
        try {
            work();
            return true;
        } catch (const JetError& e) {
            if (e.kind() == JetErrorKind::Io) {
                throw;
            }
            damaged(e);
            return false;
        }
    };
    Page page{};
    Page target{};
    for (std::uint32_t number : mapPages(*this, def.ownedPages, kAllPages)) {
        const bool sound = step([&] {
            // Walking to write, a page past the end is a file cut short; walking to read what is
            // there, it is one damaged page among others.
            if (!damaged && number >= m_file->pageCount()) {
                throw JetError(JetErrorKind::Torn,
                               "a usage map names page " + std::to_string(number) + ", past the end of the file");
            }
            readPage(number, page);
            checkDataPage(page, def.page, number);
        });
        if (!sound) {
            continue;
        }
        const unsigned rows = rowCount(page);
        for (unsigned r = 0; r < rows; ++r) {
            const RowSlot slot = rowSlot(page, r);
            if (slot.deleted) {
                continue;
            }
            if (!slot.overflow) {
                visit(RowRef{number, static_cast<std::uint8_t>(r)}, rowBytes(page, slot));
                continue;
            }
            // An overflow row holds the pointer to where the row moved.
            step([&] {
                const std::uint32_t pointer = getU32(rowBytes(page, slot), 0);
                const std::uint32_t where = pointer >> 8;
                readPage(where, target);
                checkDataPage(target, def.page, where);
                const RowSlot moved = rowSlot(target, pointer & 0xFF);
                visit(RowRef{where, static_cast<std::uint8_t>(pointer & 0xFF)}, rowBytes(target, moved));
            });
        }
    }
}

std::vector<ValueRow> JetFile::readAll(const TableDef& def) {
    std::vector<ValueRow> rows;
    scan(def, [&](RowRef, ByteSpan bytes) { rows.push_back(decodeRow(def, bytes, *this)); });
    return rows;
}

void JetFile::checkTable(const TableDef& def) {
    std::uint32_t live = 0;
    scan(def, [&](RowRef, ByteSpan) { ++live; });
    if (live != def.rowCount) {
        throw JetError(JetErrorKind::Torn, "table on page " + std::to_string(def.page) + " counts " +
                                               std::to_string(def.rowCount) + " rows but holds " +
                                               std::to_string(live) + ": a write was cut short");
    }
}

void JetFile::checkWithinFile(const TableDef& def) {
    const std::string table = "table on page " + std::to_string(def.page);
    // The free page map on page 1 must be readable before anything is linked through it.
    (void)mapBit(*this, kGlobalUsageMap, 0, true);
    // A page past the end means the file lost its tail: writing would take those page numbers
    // for new pages while the table still points at them.
    const auto requireInFile = [&](MapRef ref) {
        const std::vector<std::uint32_t> pages = mapPages(*this, ref, kAllPages);
        if (!pages.empty() && pages.back() >= m_file->pageCount()) {
            throw JetError(JetErrorKind::Torn, "the " + table + " names page " + std::to_string(pages.back()) +
                                                   ", past the end of the file: the file was cut short");
        }
    };
    requireInFile(def.ownedPages);
    requireInFile(def.freePages);
    for (const LongValueMaps& maps : def.longValueMaps) {
        requireInFile(maps.owned);
        requireInFile(maps.free);
    }
    for (const IndexDef& index : def.indexes) {
        requireInFile(index.usageMap);
        if (index.rootPage >= m_file->pageCount()) {
            throw JetError(JetErrorKind::Torn, "an index of the " + table +
                                                   " starts past the end of the file: the file was cut short");
        }
    }
}

namespace {

// Per file path: the table and file stamp last left sound by this process.
struct Verified {
    std::uint32_t table = 0;
    PageFile::Stamp stamp;
};

std::map<std::string, Verified>& verifiedFiles() {
    static std::map<std::string, Verified> files;
    return files;
}

} // namespace

void JetFile::rememberVerified(const TableDef& def) {
    verifiedFiles()[m_file->path()] = Verified{def.page, m_file->stamp()};
}

void JetFile::forgetVerified() {
    verifiedFiles().erase(m_file->path());
}

void JetFile::prepareForWriting(TableDef& def) {
    checkWithinFile(def);
    // The data pages were found sound and counted when this process last wrote the table, and
    // nobody has written the file since: no crash can lie between.
    const auto known = verifiedFiles().find(m_file->path());
    if (known != verifiedFiles().end() && known->second.table == def.page &&
        known->second.stamp == m_file->stamp()) {
        return;
    }
    forgetVerified();
    // Every data page must be sound, and the row count is set to the rows they hold: a crash
    // between writing rows and writing the count leaves the two apart.
    std::uint32_t live = 0;
    scan(def, [&](RowRef, ByteSpan) { ++live; });
    if (live != def.rowCount) {
        def.rowCount = live;
        writeCounts(def);
    }
}

std::size_t JetFile::scanTolerant(const TableDef& def, const std::function<void(RowRef, ByteSpan)>& visit,
                                  std::string& firstProblem) {
    std::size_t damaged = 0;
    walkRows(def, visit, [&](const JetError& e) {
        if (damaged++ == 0) {
            firstProblem = e.what();
        }
    });
    return damaged;
}

void JetFile::checkUnique(const TableDef& def, std::vector<std::vector<Bytes>>& keys) {
    keys.assign(def.indexes.size(), {});
    bool anyUnique = false;
    for (const IndexDef& index : def.indexes) {
        anyUnique = anyUnique || index.unique();
    }
    if (!anyUnique) {
        return;
    }
    scan(def, [&](RowRef, ByteSpan bytes) {
        const ValueRow row = decodeRow(def, bytes, *this, false);
        for (std::size_t i = 0; i < def.indexes.size(); ++i) {
            if (def.indexes[i].unique()) {
                keys[i].push_back(indexKey(def, def.indexes[i], row));
            }
        }
    });
}

std::vector<std::optional<RowRef>> JetFile::insertRows(TableDef& def, std::vector<ValueRow> rows) {
    std::vector<std::vector<Bytes>> existing;
    checkUnique(def, existing);
    std::vector<std::set<Bytes>> taken(def.indexes.size());
    for (std::size_t i = 0; i < existing.size(); ++i) {
        taken[i].insert(existing[i].begin(), existing[i].end());
    }

    PageAppender data(*this, def.page, freePagesOf(*this, def.ownedPages, def.freePages));
    LongValueAppender longValues(*this, def);
    std::vector<std::optional<RowRef>> placed;
    std::uint32_t added = 0;
    for (ValueRow& row : rows) {
        try {
            for (const ColumnDef& c : def.columns) {
                if (c.autoNumber() && c.number < row.size() && isNull(row[c.number])) {
                    row[c.number] = std::int64_t{++def.lastAutoNumber};
                }
            }
            std::vector<Bytes> keys(def.indexes.size());
            for (std::size_t i = 0; i < def.indexes.size(); ++i) {
                const IndexDef& index = def.indexes[i];
                if (!index.unique()) {
                    continue;
                }
                if (row.size() != def.columns.size()) {
                    throw JetError(JetErrorKind::Refused, "row has the wrong number of values");
                }
                if (index.flags & kIndexRequired) {
                    for (std::uint16_t c : index.columns) {
                        if (isNull(row[c])) {
                            throw JetError(JetErrorKind::Refused, "null in key " + index.name);
                        }
                    }
                }
                keys[i] = indexKey(def, index, row);
                if (taken[i].count(keys[i]) != 0) {
                    throw JetError(JetErrorKind::Refused, "duplicate value in key " + index.name);
                }
            }
            const Bytes encoded = encodeRow(def, row, longValues);
            ValueRow().swap(row); // its values are in the pages now; a memo of megabytes goes
            placed.push_back(data.add(encoded));
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (def.indexes[i].unique()) {
                    taken[i].insert(keys[i]);
                }
            }
            ++added;
        } catch (const JetError& e) {
            if (e.kind() != JetErrorKind::Refused) {
                throw;
            }
            placed.emplace_back(std::nullopt);
        }
    }

    if (added == 0) {
        return placed;
    }
    try {
        // Long values before the rows that point at them, both before anything links them.
        for (const auto& [column, appender] : longValues.appenders()) {
            for (const auto& p : appender.pages()) {
                if (p.written) {
                    writePage(p.number, p.page);
                }
            }
        }
        for (const auto& p : data.pages()) {
            if (p.written) {
                writePage(p.number, p.page);
            }
        }
        commitNewPages();
        for (const auto& [column, appender] : longValues.appenders()) {
            const LongValueMaps* maps = def.longValueMapsOf(column);
            linkPages(*this, appender.pages(), maps->owned, maps->free);
        }
        linkPages(*this, data.pages(), def.ownedPages, def.freePages);
        commitNewPages();
        def.rowCount += added;
        writeCounts(def);
    } catch (const JetError& e) {
        // A row is in the table once its page is written and linked, whatever failed after; the
        // row count is then repaired the next time the file is opened for writing. Rows not yet
        // in stay out, and the error tells why.
        bool anyIn = false;
        for (auto& ref : placed) {
            if (ref && !rowIsLinked(def, *ref)) {
                ref.reset();
            }
            anyIn = anyIn || ref.has_value();
        }
        if (!anyIn) {
            throw;
        }
        m_lastFailure = e.what();
    }
    return placed;
}

bool JetFile::rowIsLinked(const TableDef& def, RowRef ref) {
    try {
        if (!mapBit(*this, def.ownedPages, ref.page, false)) {
            return false;
        }
        Page page{};
        readPage(ref.page, page);
        checkDataPage(page, def.page, ref.page);
        return !rowSlot(page, ref.row).deleted;
    } catch (const JetError&) {
        return false;
    }
}

std::size_t JetFile::deleteRows(TableDef& def, const std::function<bool(ByteSpan)>& match) {
    std::size_t deleted = 0;
    std::uint32_t live = 0;
    Page page{};
    std::vector<std::uint32_t> longValueRowsToDelete;
    std::vector<std::uint32_t> pagesWithRoom;
    for (std::uint32_t number : mapPages(*this, def.ownedPages, kAllPages)) {
        if (number >= m_file->pageCount()) {
            throw JetError(JetErrorKind::Torn, "a usage map names a page past the end of the file");
        }
        readPage(number, page);
        checkDataPage(page, def.page, number);
        bool changed = false;
        const unsigned rows = rowCount(page);
        for (unsigned r = 0; r < rows; ++r) {
            const RowSlot slot = rowSlot(page, r);
            if (slot.deleted || slot.overflow) {
                live += slot.deleted ? 0 : 1;
                continue;
            }
            const ByteSpan bytes = rowBytes(page, slot);
            if (!match(bytes)) {
                ++live;
                continue;
            }
            for (const Bytes& field : longValueFields(def, bytes)) {
                for (std::uint32_t pointer : longValueRows(field, *this)) {
                    longValueRowsToDelete.push_back(pointer);
                }
            }
            markRowDeleted(page, r);
            changed = true;
            ++deleted;
        }
        if (changed) {
            writePage(number, page);
            pagesWithRoom.push_back(number);
        }
    }
    if (deleted == 0) {
        if (live != def.rowCount) {
            def.rowCount = live;
            writeCounts(def);
        }
        return 0;
    }
    def.rowCount = live;
    writeCounts(def);
    // The rows no longer point at their long values; now those can go too.
    std::sort(longValueRowsToDelete.begin(), longValueRowsToDelete.end());
    std::vector<std::uint32_t> longValuePagesWithRoom;
    for (std::size_t i = 0; i < longValueRowsToDelete.size();) {
        const std::uint32_t number = longValueRowsToDelete[i] >> 8;
        readPage(number, page);
        for (; i < longValueRowsToDelete.size() && (longValueRowsToDelete[i] >> 8) == number; ++i) {
            markRowDeleted(page, longValueRowsToDelete[i] & 0xFF);
        }
        writePage(number, page);
        longValuePagesWithRoom.push_back(number);
    }
    // The freed room joins the free space maps last: a crash on the way costs room, never rows.
    for (std::uint32_t number : pagesWithRoom) {
        if (!mapBit(*this, def.freePages, number, false)) {
            setMapBit(*this, def.freePages, number, true, false);
        }
    }
    for (std::uint32_t number : longValuePagesWithRoom) {
        for (const LongValueMaps& maps : def.longValueMaps) {
            if (mapBit(*this, maps.owned, number, false)) {
                if (!mapBit(*this, maps.free, number, false)) {
                    setMapBit(*this, maps.free, number, true, false);
                }
                break;
            }
        }
    }
    return deleted;
}

void JetFile::rebuildIndexes(TableDef& def) {
    if (def.indexes.empty()) {
        return;
    }
    std::vector<std::vector<IndexEntry>> entries(def.indexes.size());
    scan(def, [&](RowRef ref, ByteSpan bytes) {
        const ValueRow row = decodeRow(def, bytes, *this, false);
        for (std::size_t i = 0; i < def.indexes.size(); ++i) {
            entries[i].push_back(IndexEntry{indexKey(def, def.indexes[i], row), ref.page, ref.row});
        }
    });
    std::vector<std::uint32_t> oldPages;
    std::vector<Bytes> newMaps;
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        auto& list = entries[i];
        std::sort(list.begin(), list.end());
        std::uint32_t distinct = 0;
        for (std::size_t e = 0; e < list.size(); ++e) {
            if (e == 0 || list[e].key != list[e - 1].key) {
                ++distinct;
            }
        }
        const BuiltIndex built = buildIndexPages(list, def.page, *this);
        std::uint32_t first = built.root;
        for (const auto& [number, page] : built.pages) {
            writePage(number, page);
            first = std::min(first, number);
        }
        Bytes map = inlineMapRow(first);
        for (const auto& [number, page] : built.pages) {
            const std::uint32_t bit = number - first;
            if (bit >= kInlineMapPages) {
                throw JetError(JetErrorKind::Unsupported, "index pages too far apart for an inline map");
            }
            map[5 + bit / 8] = static_cast<std::uint8_t>(map[5 + bit / 8] | (1U << (bit % 8)));
        }
        for (std::uint32_t old : mapPages(*this, def.indexes[i].usageMap, m_file->pageCount())) {
            oldPages.push_back(old);
        }
        newMaps.push_back(std::move(map));
        def.indexes[i].rootPage = built.root;
        def.indexes[i].uniqueEntries = distinct;
    }
    commitNewPages();
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        replaceMapRow(def.indexes[i].usageMap, newMaps[i]);
    }
    writePage(def.page, encodeTableDef(def));
    for (std::uint32_t old : oldPages) {
        setMapBit(*this, kGlobalUsageMap, old, true, true);
    }
}

void JetFile::writeCounts(const TableDef& def) {
    Page page{};
    readPage(def.page, page);
    putTableCounts(page, def.rowCount, def.lastAutoNumber);
    writePage(def.page, page);
}

void JetFile::replaceMapRow(MapRef ref, const Bytes& row) {
    Page page{};
    readPage(ref.page, page);
    const RowSlot slot = rowSlot(page, ref.row);
    if (slot.size() != row.size()) {
        throw JetError(JetErrorKind::Corrupt, "usage map row of unexpected size");
    }
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(slot.start));
    writePage(ref.page, page);
}

} // namespace store::jet
