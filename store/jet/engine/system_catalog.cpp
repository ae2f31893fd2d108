#include "store/jet/engine/system_catalog.h"

namespace store::jet {

namespace {

// Catalog object IDs of the containers and the database object.
constexpr std::int64_t kContainerRoot = 0x0F000000;
constexpr std::int64_t kTablesContainer = 0x0F000001;
constexpr std::int64_t kDatabasesContainer = 0x0F000002;
constexpr std::int64_t kRelationshipsContainer = 0x0F000003;
constexpr std::int64_t kDatabaseObject = 0x10000000;

// Object types and flags.
constexpr std::int64_t kTypeTable = 1;
constexpr std::int64_t kTypeDatabase = 2;
constexpr std::int64_t kTypeContainer = 3;
constexpr std::int64_t kFlagsSystem = static_cast<std::int32_t>(0x80000002U);
constexpr std::int64_t kFlagsContainer = static_cast<std::int32_t>(0x80000000U);

// The security ID that owns every object of a file made here, and the full access mask.
const Bytes kOwnerSid{0xA7, 0x31};
constexpr std::int64_t kFullAccess = 1048575;

constexpr std::uint8_t kHidden = kColumnSystem;

ColumnPlan col(const std::string& name, ColumnType type, std::uint16_t size = 0,
               std::uint8_t extra = kHidden) {
    ColumnPlan c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.extraFlags = extra;
    return c;
}

TablePlan msysObjects() {
    TablePlan t;
    t.name = "MSysObjects";
    t.system = true;
    t.columns = {col("Id", ColumnType::Int32),
                 col("ParentId", ColumnType::Int32),
                 col("Name", ColumnType::Text, 128),
                 col("Type", ColumnType::Int16),
                 col("DateCreate", ColumnType::DateTime),
                 col("DateUpdate", ColumnType::DateTime),
                 col("Owner", ColumnType::Binary, 255, kHidden | kColumnSid),
                 col("Flags", ColumnType::Int32),
                 col("Database", ColumnType::Memo),
                 col("Connect", ColumnType::Memo),
                 col("ForeignName", ColumnType::Text, 128),
                 col("RmtInfoShort", ColumnType::Binary, 255),
                 col("RmtInfoLong", ColumnType::Ole),
                 col("Lv", ColumnType::Ole),
                 col("LvProp", ColumnType::Ole),
                 col("LvModule", ColumnType::Ole),
                 col("LvExtra", ColumnType::Ole)};
    t.indexes = {IndexPlan{"Id", {"Id"}, true, true},
                 IndexPlan{"ParentIdName", {"ParentId", "Name"}, false, true}};
    return t;
}

TablePlan msysAces() {
    TablePlan t;
    t.name = "MSysACEs";
    t.system = true;
    t.columns = {col("ObjectId", ColumnType::Int32),
                 col("SID", ColumnType::Binary, 255, kHidden | kColumnSid), col("ACM", ColumnType::Int32),
                 col("FInheritable", ColumnType::Bool)};
    t.indexes = {IndexPlan{"ObjectId", {"ObjectId"}, false, false}};
    return t;
}

TablePlan msysQueries() {
    TablePlan t;
    t.name = "MSysQueries";
    t.system = true;
    t.columns = {col("Attribute", ColumnType::Byte),  col("Expression", ColumnType::Memo),
                 col("Flag", ColumnType::Int16),      col("LvExtra", ColumnType::Ole),
                 col("Name1", ColumnType::Text, 255), col("Name2", ColumnType::Text, 255),
                 col("ObjectId", ColumnType::Int32),  col("Order", ColumnType::Binary, 255)};
    return t;
}

TablePlan msysRelationships() {
    TablePlan t;
    t.name = "MSysRelationships";
    t.system = true;
    t.columns = {col("ccolumn", ColumnType::Int32),
                 col("grbit", ColumnType::Int32),
                 col("icolumn", ColumnType::Int32),
                 col("szColumn", ColumnType::Text, 64),
                 col("szObject", ColumnType::Text, 64),
                 col("szReferencedColumn", ColumnType::Text, 64),
                 col("szReferencedObject", ColumnType::Text, 64),
                 col("szRelationship", ColumnType::Text, 64)};
    return t;
}

// One MSysObjects row, its values placed by column name.
ValueRow catalogRow(const TableDef& catalog, std::int64_t id, std::int64_t parent, const std::string& name,
                    std::int64_t type, std::int64_t flags, double now, const Bytes& properties) {
    ValueRow row(catalog.columns.size());
    const auto set = [&](const char* column, Value v) {
        const ColumnDef* c = catalog.column(column);
        if (c == nullptr) {
            throw JetError(JetErrorKind::Corrupt, std::string("the catalog lacks column ") + column);
        }
        row[c->number] = std::move(v);
    };
    set("Id", id);
    set("ParentId", parent);
    set("Name", name);
    set("Type", type);
    set("DateCreate", now);
    set("DateUpdate", now);
    set("Owner", kOwnerSid);
    set("Flags", flags);
    if (!properties.empty()) {
        set("LvProp", properties);
    }
    return row;
}

ValueRow aceRow(std::int64_t object, const Bytes& sid) {
    return ValueRow{object, sid, kFullAccess, std::int64_t{0}};
}

} // namespace

void createSystemCatalog(const std::string& path) {
    const double now = oleDateNow();
    std::unique_ptr<JetFile> file = JetFile::createNew(path, now);
    TableDef catalog = file->createTable(msysObjects());
    if (catalog.page != kCatalogPage) {
        throw JetError(JetErrorKind::Corrupt, "the catalog must start on page 2");
    }
    TableDef aces = file->createTable(msysAces());
    const TableDef queries = file->createTable(msysQueries());
    const TableDef relationships = file->createTable(msysRelationships());

    const std::vector<ValueRow> objects{
        catalogRow(catalog, kTablesContainer, kContainerRoot, "Tables", kTypeContainer, kFlagsContainer, now,
                   {}),
        catalogRow(catalog, kDatabasesContainer, kContainerRoot, "Databases", kTypeContainer, kFlagsContainer,
                   now, {}),
        catalogRow(catalog, kRelationshipsContainer, kContainerRoot, "Relationships", kTypeContainer,
                   kFlagsContainer, now, {}),
        catalogRow(catalog, kDatabaseObject, kDatabasesContainer, "MSysDb", kTypeDatabase, 0, now, {}),
        catalogRow(catalog, catalog.page, kTablesContainer, "MSysObjects", kTypeTable, kFlagsSystem, now, {}),
        catalogRow(catalog, aces.page, kTablesContainer, "MSysACEs", kTypeTable, kFlagsSystem, now, {}),
        catalogRow(catalog, queries.page, kTablesContainer, "MSysQueries", kTypeTable, kFlagsSystem, now, {}),
        catalogRow(catalog, relationships.page, kTablesContainer, "MSysRelationships", kTypeTable,
                   kFlagsSystem, now, {}),
    };
    file->insertRows(catalog, objects);
    std::vector<ValueRow> permissions;
    for (std::int64_t object : {kTablesContainer, kDatabasesContainer, kRelationshipsContainer,
                                kDatabaseObject, std::int64_t{catalog.page}, std::int64_t{aces.page},
                                std::int64_t{queries.page}, std::int64_t{relationships.page}}) {
        permissions.push_back(aceRow(object, kOwnerSid));
    }
    file->insertRows(aces, permissions);
    file->rebuildIndexes(catalog);
    file->rebuildIndexes(aces);
    file->commitNewPages();
}

Bytes tableProperties(const TablePlan& plan) {
    std::vector<PropertySet> sets{PropertySet{}};
    for (const ColumnPlan& c : plan.columns) {
        PropertySet set;
        set.column = c.name;
        if (!c.description.empty()) {
            set.properties.push_back(textProperty("Description", c.description));
        }
        if (!c.nullable && !c.autoNumber) {
            set.properties.push_back(boolProperty("Required", true));
        }
        if (!set.properties.empty()) {
            sets.push_back(std::move(set));
        }
    }
    if (sets.size() == 1) {
        return {};
    }
    return encodePropertyBlock(sets);
}

void appendUserTables(JetFile& file, const std::vector<TablePlan>& plans) {
    TableDef catalog = file.readTable(kCatalogPage);
    TableDef aces = file.readTable(file.findTable("MSysACEs"));
    // Permissions of a new table copy the security IDs of the Tables container.
    std::vector<Bytes> sids;
    for (const ValueRow& row : file.readAll(aces)) {
        const auto* object = std::get_if<std::int64_t>(&row[0]);
        const auto* sid = std::get_if<Bytes>(&row[1]);
        if (object != nullptr && *object == kTablesContainer && sid != nullptr) {
            sids.push_back(*sid);
        }
    }
    const double now = oleDateNow();
    std::vector<ValueRow> objects;
    std::vector<ValueRow> permissions;
    for (const TablePlan& plan : plans) {
        const TableDef def = file.createTable(plan);
        objects.push_back(catalogRow(catalog, def.page, kTablesContainer, plan.name, kTypeTable,
                                     plan.system ? kFlagsSystem : 0, now, tableProperties(plan)));
        for (const Bytes& sid : sids) {
            permissions.push_back(aceRow(def.page, sid));
        }
    }
    const auto placed = file.insertRows(catalog, objects);
    for (const auto& p : placed) {
        if (!p) {
            throw JetError(JetErrorKind::Refused, "the catalog refused a table (a name used twice?)");
        }
    }
    file.insertRows(aces, permissions);
    file.rebuildIndexes(catalog);
    file.rebuildIndexes(aces);
    file.commitNewPages();
}

} // namespace store::jet
