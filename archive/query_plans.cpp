// SQLite's plan for each query of the API, so that a benchmark or a test can show which index
// each one uses (and that none scans a table).
#include "archive/archive_db.h"

namespace archive::detail {

namespace {

// Joins the detail column (index 3) of each row of EXPLAIN QUERY PLAN with newlines. The query is
// only planned, never run, so its parameters stay unbound; a statement that yields no rows gives
// an empty string.
std::string plan(Connection& connection, const std::string& sql) {
    Statement statement(connection, "EXPLAIN QUERY PLAN " + sql, "explain a query");
    std::string text;
    while (statement.step()) {
        if (!text.empty()) {
            text += '\n';
        }
        text += statement.columnText(3);
    }
    return text;
}

} // namespace

std::vector<std::pair<std::string, std::string>> queryPlans(Connection& connection) {
    std::vector<std::pair<std::string, std::string>> plans;
    const auto add = [&](std::string name, const std::string& sql) {
        plans.emplace_back(std::move(name), plan(connection, sql));
    };
    // One query is reused. Each q = {} clears the filters, but a row without a reset keeps the
    // earlier ones: "q= label= station=" still carries text "mayday", and "tail= label=" still
    // carries tail N842UA.
    MessageQuery q;
    add("messages", messagesSql(q, false));
    q.text = "mayday";
    add("messages q=", messagesSql(q, false));
    q.label = "H1";
    q.stationId = "X";
    add("messages q= label= station=", messagesSql(q, false));
    q = {};
    q.tail = "N842UA";
    add("messages tail=", messagesSql(q, false));
    q.label = "H1";
    add("messages tail= label=", messagesSql(q, false));
    q = {};
    q.flight = "UA0123";
    add("messages flight=", messagesSql(q, false));
    q = {};
    q.address = "ABCDEF";
    add("messages address=", messagesSql(q, false));
    q = {};
    q.label = "H1";
    add("messages label=", messagesSql(q, false));
    q = {};
    q.stationId = "X";
    add("messages station=", messagesSql(q, false));
    add("messages/<id>", "SELECT * FROM messages m WHERE m.id = ?1");
    // An empty query with the second argument true, unlike every other messagesSql row.
    add("aircraft/<key>/messages", messagesSql({}, true));
    add("aircraft", kAircraftSql);
    add("positions", positionsSql(false));
    add("positions tail=", positionsSql(true));
    add("stats", kStatsRowsSql);
    add("stats levels", kStatsLevelsSql);
    add("alerts/hits", kHitsSql);
    // The two batch DELETE statements that the retention pass runs.
    add("retention", kPrunePlainSql);
    add("retention, alert-kept", kPruneAllSql);
    return plans;
}

} // namespace archive::detail
