// Messages: insertion with the full-text entry and positions, the aircraft table, and the
// message, aircraft and position queries.
#include "archive/archive_db.h"

#include <algorithm>
#include <cctype>

namespace archive::detail {

namespace {

// Column order is positional. readMessage reads index 0 as id through 26 as app, so a column added
// or moved here must move there too.
constexpr const char* kMessageColumns =
    "m.id, m.time_ms, m.station_id, m.channel, m.freq_hz, m.level, m.error, m.mode, m.label, m.sublabel, "
    "m.block_id, m.ack, m.tail, m.address, m.flight, m.msgno, m.text, m.decoded, m.summary, m.origin, "
    "m.destination, m.eta, m.gate_out, m.gate_in, m.wheels_off, m.wheels_on, m.app";

// The row must come from a statement that selects kMessageColumns, in that order.
StoredMessage readMessage(const Statement& row) {
    StoredMessage stored;
    stored.id = row.columnInt64(0);
    Message& m = stored.message;
    m.timeMs = row.columnInt64(1);
    m.stationId = row.columnText(2);
    if (!row.columnIsNull(3)) {
        m.channel = static_cast<int>(row.columnInt64(3));
    }
    // A negative stored frequency reads as 0 rather than wrapping to a huge unsigned value.
    m.frequencyHz = static_cast<std::uint64_t>(std::max<std::int64_t>(0, row.columnInt64(4)));
    if (!row.columnIsNull(5)) {
        m.level = row.columnDouble(5);
    }
    m.error = row.columnInt64(6) != 0;
    m.mode = row.columnText(7);
    m.label = row.columnText(8);
    m.sublabel = row.columnText(9);
    m.blockId = row.columnText(10);
    m.ack = row.columnText(11);
    m.tail = row.columnText(12);
    m.address = row.columnText(13);
    m.flight = row.columnText(14);
    m.msgno = row.columnText(15);
    m.text = row.columnText(16);
    m.decodedJson = row.columnText(17);
    m.summary = row.columnText(18);
    m.origin = row.columnText(19);
    m.destination = row.columnText(20);
    m.eta = row.columnText(21);
    m.gateOut = row.columnText(22);
    m.gateIn = row.columnText(23);
    m.wheelsOff = row.columnText(24);
    m.wheelsOn = row.columnText(25);
    m.app = row.columnText(26);
    return stored;
}

// Example: "..ABC" gives "ABC", and a value of dots only gives an empty view.
std::string_view withoutLeadingDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    return text;
}

// The "#" prefix keeps an address key apart from a tail spelled the same. With neither tail nor
// address the key is empty, and insert keeps no aircraft entry.
std::string aircraftKey(const Message& message) {
    if (!message.tail.empty()) {
        return asciiUpper(message.tail);
    }
    return message.address.empty() ? std::string() : "#" + asciiUpper(message.address);
}

// A word that is an FTS5 operator, or that holds one of its special characters, marks the whole
// search as written in FTS5 syntax.
bool isFtsSyntax(std::string_view word) {
    if (word == "AND" || word == "OR" || word == "NOT" || word == "NEAR") {
        return true;
    }
    return std::any_of(word.begin(), word.end(), [](char c) {
        return c == '"' || c == '(' || c == ')' || c == ':' || c == '*' || c == '^' || c == '+' || c == '{' ||
               c == '}';
    });
}

// Bounds of the id range a time range and a cursor leave: [low, high).
struct IdRange {
    std::int64_t low = 0;
    std::int64_t high = INT64_MAX;
};

// Converts times into the id space, where an id is its time times kIdsPerMillisecond plus a
// counter. Times are clamped to 0..kMaxTimeMs first, so the product cannot overflow. Example,
// writing K for kIdsPerMillisecond: fromMs 5 gives low 5K, and a cursor below toMs's bound lowers
// high to the cursor.
IdRange idRange(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                std::optional<std::int64_t> before) {
    IdRange range;
    if (fromMs) {
        range.low = std::clamp<std::int64_t>(*fromMs, 0, kMaxTimeMs) * kIdsPerMillisecond;
    }
    if (toMs) {
        range.high = std::clamp<std::int64_t>(*toMs, 0, kMaxTimeMs) * kIdsPerMillisecond;
    }
    if (before) {
        range.high = std::min(range.high, *before);
    }
    return range;
}

} // namespace

// Prepares every statement once for reuse across inserts, then reads the table's largest id so
// that nextId and archivedAlready start from what is already stored.
MessageWriter::MessageWriter(Connection& connection)
    : m_connection(connection),
      m_insertMessage(connection,
                      "INSERT INTO messages(id, time_ms, station_id, channel, freq_hz, level, error, mode, label, "
                      "sublabel, block_id, ack, tail, address, flight, msgno, text, decoded, summary, origin, "
                      "destination, eta, gate_out, gate_in, wheels_off, wheels_on, app) VALUES(?1, ?2, ?3, ?4, ?5, "
                      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, "
                      "?25, ?26, ?27)",
                      "archive a message"),
      m_insertFts(connection,
                  "INSERT INTO messages_fts(rowid, text, tail, flight, address, label, origin, destination) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                  "index a message"),
      m_insertPosition(connection,
                       "INSERT INTO positions(message_id, seq, time_ms, tail, flight, latitude, longitude, "
                       "altitude_ft) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       "archive a position"),
      // Primary key range.
      m_maxIdInSlot(connection, "SELECT max(id) FROM messages WHERE id >= ?1 AND id < ?2", "number a message"),
      // Primary key: the last row.
      m_maxId(connection, "SELECT max(id) FROM messages", "number a message"),
      // Primary key range: the messages of one millisecond.
      m_sameMessage(connection,
                    "SELECT 1 FROM messages WHERE id >= ?1 AND id < ?2 AND time_ms = ?3 AND station_id = ?4 AND "
                    "tail = ?5 AND address = ?6 AND label = ?7 AND msgno = ?8 AND block_id = ?9 AND text = ?10 "
                    "LIMIT 1",
                    "look for a message archived already"),
      // Primary key of aircraft.
      m_upsertAircraft(connection,
                       "INSERT INTO aircraft(key, tail, address, last_flight, count, first_ms, last_ms, latitude, "
                       "longitude, altitude_ft, position_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
                       "ON CONFLICT(key) DO UPDATE SET "
                       "tail = CASE WHEN excluded.tail <> '' THEN excluded.tail ELSE tail END, "
                       "address = CASE WHEN excluded.address <> '' THEN excluded.address ELSE address END, "
                       "last_flight = CASE WHEN excluded.last_ms >= last_ms AND excluded.last_flight <> '' "
                       "THEN excluded.last_flight ELSE last_flight END, "
                       "count = count + excluded.count, first_ms = min(first_ms, excluded.first_ms), "
                       "last_ms = max(last_ms, excluded.last_ms), "
                       "latitude = CASE WHEN excluded.position_ms >= coalesce(position_ms, 0) "
                       "THEN coalesce(excluded.latitude, latitude) ELSE latitude END, "
                       "longitude = CASE WHEN excluded.position_ms >= coalesce(position_ms, 0) "
                       "THEN coalesce(excluded.longitude, longitude) ELSE longitude END, "
                       "altitude_ft = CASE WHEN excluded.position_ms >= coalesce(position_ms, 0) "
                       "THEN coalesce(excluded.altitude_ft, altitude_ft) ELSE altitude_ft END, "
                       "position_ms = max(coalesce(position_ms, 0), coalesce(excluded.position_ms, 0))",
                       "update the aircraft list") {
    refreshLastId();
}

// Resets before and after stepping, so an earlier unfinished step cannot affect it and the
// statement is not left mid-step. m_lastId becomes 0 when the step yields no row.
void MessageWriter::refreshLastId() {
    m_maxId.reset();
    m_lastId = m_maxId.step() ? m_maxId.columnInt64(0) : 0;
    m_maxId.reset();
}

// Three cases, with K for kIdsPerMillisecond and base = time·K. If base is newer than every stored
// id, it returns base itself. If m_lastId is in base's slot, it returns the next number: m_lastId
// = base+2 gives base+3. An older message goes to the loop below.
std::int64_t MessageWriter::nextId(std::int64_t timeMs) {
    const std::int64_t base = std::clamp<std::int64_t>(timeMs, 0, kMaxTimeMs) * kIdsPerMillisecond;
    if (base > m_lastId) {
        return base;
    }
    // When m_lastId is base+K−1, the result base+K already lies in the next millisecond's slot.
    // Ids stay unique, just as when the loop below moves past a full slot.
    if (m_lastId < base + kIdsPerMillisecond) {
        // The same millisecond as the newest message (or a clock that stepped back a little).
        return m_lastId + 1;
    }
    // An older message (an import): the next free number of its own millisecond, or of the ones
    // after it when a millisecond holds more than kIdsPerMillisecond messages.
    for (std::int64_t slot = base; slot < m_lastId; slot += kIdsPerMillisecond) {
        // Each pass asks for the largest id in [slot, slot+K), and the reset must come before the
        // new bindings.
        m_maxIdInSlot.reset();
        m_maxIdInSlot.bindInt64(1, slot);
        m_maxIdInSlot.bindInt64(2, slot + kIdsPerMillisecond);
        // max() over no rows is NULL; it is read as slot−1, so an empty slot yields its first id,
        // slot itself.
        const bool found = m_maxIdInSlot.step() && !m_maxIdInSlot.columnIsNull(0);
        const std::int64_t last = found ? m_maxIdInSlot.columnInt64(0) : slot - 1;
        m_maxIdInSlot.reset();
        // A full slot, whose largest id is slot+K−1, moves the search on to the next millisecond's
        // slot.
        if (last + 1 < slot + kIdsPerMillisecond) {
            return last + 1;
        }
    }
    // Every slot up to m_lastId is full, so the id goes after the newest one.
    return m_lastId + 1;
}

// A message's identity: its reception time to the millisecond, station, tail, address, label,
// message number, block id and text. Two receptions of one transmission by one station differ in
// time; the same capture imported twice does not. Only a message no newer than the newest archived
// one can be a repeat, so the station's own messages, always the newest, cost no look-up; an
// import's cost one look-up in the primary key's range of its millisecond.
bool MessageWriter::archivedAlready(const Message& message) {
    // Uses the same clamping and base as nextId, so the look-up covers the slot this message's id
    // would take.
    const std::int64_t base = std::clamp<std::int64_t>(message.timeMs, 0, kMaxTimeMs) * kIdsPerMillisecond;
    // No stored id reaches this millisecond, so no repeat can exist and the query is skipped.
    if (base > m_lastId) {
        return false;
    }
    Statement& s = m_sameMessage;
    s.reset();
    s.bindInt64(1, base);
    s.bindInt64(2, base + kIdsPerMillisecond);
    s.bindInt64(3, message.timeMs);
    s.bindTextInPlace(4, message.stationId);
    s.bindTextInPlace(5, message.tail);
    s.bindTextInPlace(6, message.address);
    s.bindTextInPlace(7, message.label);
    s.bindTextInPlace(8, message.msgno);
    s.bindTextInPlace(9, message.blockId);
    s.bindTextInPlace(10, message.text);
    const bool found = s.step();
    s.reset();
    return found;
}

// Returns nullopt for a repeat, otherwise the new id. The id is chosen before any write, and the
// message, full-text and position rows all share it; the full-text rowid equals the message id,
// which the join in messagesSql relies on. Then m_lastId advances and the aircraft totals are
// gathered in memory for flushAircraft.
std::optional<std::int64_t> MessageWriter::insert(const Message& message) {
    if (archivedAlready(message)) {
        return std::nullopt;
    }
    const std::int64_t id = nextId(message.timeMs);
    Statement& s = m_insertMessage;
    s.reset();
    s.bindInt64(1, id);
    s.bindInt64(2, message.timeMs);
    s.bindTextInPlace(3, message.stationId);
    if (message.channel) {
        s.bindInt64(4, *message.channel);
    }
    // SQLite integers are signed 64-bit, so a frequency above INT64_MAX is stored as INT64_MAX.
    s.bindInt64(5, static_cast<std::int64_t>(std::min<std::uint64_t>(message.frequencyHz, INT64_MAX)));
    if (message.level) {
        s.bindDouble(6, *message.level);
    }
    s.bindInt64(7, message.error ? 1 : 0);
    s.bindTextInPlace(8, message.mode);
    s.bindTextInPlace(9, message.label);
    s.bindTextInPlace(10, message.sublabel);
    s.bindTextInPlace(11, message.blockId);
    s.bindTextInPlace(12, message.ack);
    s.bindTextInPlace(13, message.tail);
    s.bindTextInPlace(14, message.address);
    s.bindTextInPlace(15, message.flight);
    s.bindTextInPlace(16, message.msgno);
    s.bindTextInPlace(17, message.text);
    s.bindTextInPlace(18, message.decodedJson);
    s.bindTextInPlace(19, message.summary);
    s.bindTextInPlace(20, message.origin);
    s.bindTextInPlace(21, message.destination);
    s.bindTextInPlace(22, message.eta);
    s.bindTextInPlace(23, message.gateOut);
    s.bindTextInPlace(24, message.gateIn);
    s.bindTextInPlace(25, message.wheelsOff);
    s.bindTextInPlace(26, message.wheelsOn);
    s.bindTextInPlace(27, message.app);
    s.step();
    s.reset(); // lets go of the message's texts

    // Only these seven texts are indexed, so a word search or tail, flight and address filter can
    // find only what is in them.
    Statement& f = m_insertFts;
    f.reset();
    f.bindInt64(1, id);
    f.bindTextInPlace(2, message.text);
    f.bindTextInPlace(3, message.tail);
    f.bindTextInPlace(4, message.flight);
    f.bindTextInPlace(5, message.address);
    f.bindTextInPlace(6, message.label);
    f.bindTextInPlace(7, message.origin);
    f.bindTextInPlace(8, message.destination);
    f.step();
    f.reset();

    // seq keeps the message's own order of positions; queryMessage and queryPositions read them
    // back ordered by seq.
    int seq = 0;
    for (const Position& position : message.positions) {
        Statement& p = m_insertPosition;
        p.reset();
        p.bindInt64(1, id);
        p.bindInt64(2, seq++);
        p.bindInt64(3, message.timeMs);
        p.bindTextInPlace(4, message.tail);
        p.bindTextInPlace(5, message.flight);
        p.bindDouble(6, position.latitude);
        p.bindDouble(7, position.longitude);
        if (position.altitudeFeet) {
            p.bindInt64(8, *position.altitudeFeet);
        }
        p.step();
        p.reset();
    }
    // Taking the max means an older imported message never lowers m_lastId, and later nextId and
    // archivedAlready calls see this id.
    m_lastId = std::max(m_lastId, id);

    // Totals are kept per aircraft in m_aircraft. Nothing reaches the aircraft table until
    // flushAircraft runs.
    const std::string key = aircraftKey(message);
    if (!key.empty()) {
        auto [it, added] = m_aircraft.try_emplace(key);
        AircraftUpdate& a = it->second;
        // A new entry starts its first and last times at this message's time, so the min and max
        // below begin from a real time.
        if (added) {
            a.firstMs = message.timeMs;
            a.lastMs = message.timeMs;
        }
        if (!message.tail.empty()) {
            a.tail = message.tail;
        }
        if (!message.address.empty()) {
            a.address = message.address;
        }
        // This compares against lastMs before it is raised below, so the flight is taken only from
        // a message at least as new as any seen; an older import keeps the newer flight.
        if (message.timeMs >= a.lastMs && !message.flight.empty()) {
            a.lastFlight = message.flight;
        }
        ++a.count;
        a.firstMs = std::min(a.firstMs, message.timeMs);
        a.lastMs = std::max(a.lastMs, message.timeMs);
        // The message's last position becomes the aircraft's, but only when the message is no
        // older than the one that gave the current position.
        if (!message.positions.empty() && message.timeMs >= a.positionMs) {
            a.position = message.positions.back();
            a.positionMs = message.timeMs;
        }
    }
    return id;
}

// Writes each gathered entry through the upsert. The upsert adds counts, widens the first and last
// times, and keeps the newer flight and position already in the row. The map is then cleared, so
// the same counts are never added twice.
void MessageWriter::flushAircraft() {
    for (const auto& [key, a] : m_aircraft) {
        Statement& u = m_upsertAircraft;
        u.reset();
        u.bindText(1, key);
        u.bindText(2, a.tail);
        u.bindText(3, a.address);
        u.bindText(4, a.lastFlight);
        u.bindInt64(5, a.count);
        u.bindInt64(6, a.firstMs);
        u.bindInt64(7, a.lastMs);
        if (a.position) {
            u.bindDouble(8, a.position->latitude);
            u.bindDouble(9, a.position->longitude);
            if (a.position->altitudeFeet) {
                u.bindInt64(10, *a.position->altitudeFeet);
            }
            u.bindInt64(11, a.positionMs);
        }
        u.step();
    }
    m_aircraft.clear();
}

// Splits the search on whitespace. If any word is FTS syntax, the whole search passes unchanged
// for FTS5 to parse; otherwise each word becomes a quoted prefix phrase. Example: "abc de" gives
// "abc"* "de"*, and a blank search gives "", meaning no word search.
std::string ftsExpression(std::string_view search) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < search.size()) {
        while (i < search.size() && std::isspace(static_cast<unsigned char>(search[i])) != 0) {
            ++i;
        }
        const std::size_t start = i;
        while (i < search.size() && std::isspace(static_cast<unsigned char>(search[i])) == 0) {
            ++i;
        }
        if (i > start) {
            words.push_back(search.substr(start, i - start));
        }
    }
    if (std::any_of(words.begin(), words.end(), isFtsSyntax)) {
        return std::string(search);
    }
    std::string expression;
    for (const std::string_view word : words) {
        if (!expression.empty()) {
            expression += ' ';
        }
        // The word cannot hold a double quote, because isFtsSyntax counts '"' as syntax, so
        // quoting without escaping cannot break the phrase.
        expression += '"';
        expression += word;
        expression += "\"*";
    }
    return expression;
}

namespace {

// True when the value holds an ASCII letter or digit or any byte of 0x80 and above, the characters
// that can form an indexed word; "--" has none.
bool hasToken(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 || u >= 0x80;
    });
}

// column:"value" with the quotes of the value doubled, as FTS5 reads a string.
void appendColumnPhrase(std::string& out, std::string_view column, std::string_view value) {
    out += column;
    out += ":\"";
    for (const char c : value) {
        out += c;
        // Example: the value a"b with column tail becomes tail:"a""b".
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

void appendTerm(std::string& expression, const std::string& term) {
    if (!expression.empty()) {
        expression += " AND ";
    }
    expression += term;
}

} // namespace

// Returns nullopt when a filter can match no archived message, so the caller returns an empty page
// without querying. Returns an empty string when there is no full-text condition at all. Example:
// text "abc" and tail ".ABC" give ("abc"*) AND tail:"ABC".
std::optional<std::string> matchExpression(const MessageQuery& query, std::string_view aircraft) {
    std::string expression;
    if (const std::string search = ftsExpression(query.text); !search.empty()) {
        // The parentheses keep a user's OR inside the search from binding to the AND terms
        // appended after it.
        expression = "(" + search + ")";
    }
    const std::pair<std::string_view, std::string_view> filters[] = {
        {"tail", withoutLeadingDots(query.tail)}, {"flight", query.flight}, {"address", query.address}};
    for (const auto& [column, value] : filters) {
        if (value.empty()) {
            continue;
        }
        if (!hasToken(value)) {
            return std::nullopt; // no word to look up: nothing archived has such a value
        }
        std::string term;
        appendColumnPhrase(term, column, value);
        appendTerm(expression, term);
    }
    // The test uses the raw aircraft but the look-up strips dots, so a value of dots only is
    // non-empty yet has no token and yields nullopt.
    if (const std::string_view key = withoutLeadingDots(aircraft); !aircraft.empty()) {
        if (!hasToken(key)) {
            return std::nullopt;
        }
        std::string term = "(";
        appendColumnPhrase(term, "tail", key);
        term += " OR ";
        appendColumnPhrase(term, "address", key);
        term += ")";
        appendTerm(expression, term);
    }
    return expression;
}

// Whenever matchExpression returns a value, that value is non-empty exactly when fullText is true,
// so ?1 appears in the SQL only when queryMessages binds it. Each value keeps a fixed parameter
// number whether or not its condition is added, so queryMessages binds by number without tracking
// which fragments were used.
std::string messagesSql(const MessageQuery& query, bool aircraft) {
    const bool fullText = !ftsExpression(query.text).empty() || !query.tail.empty() || !query.flight.empty() ||
                          !query.address.empty() || aircraft;
    // Only fixed fragments go into the SQL; every value is bound.
    std::string sql = "SELECT ";
    sql += kMessageColumns;
    if (fullText) {
        // The full-text index finds the words and the tail, flight and address (each a column
        // of it) and gives its matches newest first (rowid order) within the id range; the
        // messages' primary key gives the rows, which are checked for the exact values (the
        // index matches words: "G-ZRVB" is "g zrvb" to it).
        sql += " FROM messages_fts JOIN messages m ON m.id = messages_fts.rowid WHERE messages_fts MATCH ?1 "
               "AND messages_fts.rowid >= ?2 AND messages_fts.rowid < ?3";
    } else {
        // Index messages_label for a label, else the primary key's range.
        sql += " FROM messages m WHERE m.id >= ?2 AND m.id < ?3";
    }
    // "+m.column": a check of the row found, never a reason to walk an index instead.
    if (!query.tail.empty()) {
        // The index matched words only; this exact, case-insensitive comparison drops rows whose
        // words match but whose whole value differs.
        sql += " AND +m.tail = ?4 COLLATE NOCASE";
    }
    if (!query.flight.empty()) {
        sql += " AND +m.flight = ?5 COLLATE NOCASE";
    }
    if (!query.address.empty()) {
        sql += " AND +m.address = ?6 COLLATE NOCASE";
    }
    if (!query.label.empty()) {
        // The plain m.label form is used only without the full-text join.
        sql += fullText ? " AND +m.label = ?7" : " AND m.label = ?7";
    }
    if (!query.stationId.empty()) {
        sql += " AND +m.station_id = ?8";
    }
    if (aircraft) {
        sql += " AND (+m.tail = ?9 COLLATE NOCASE OR +m.address = ?9 COLLATE NOCASE)";
    }
    // Both orders are newest first, since with the join the rowid is the message id.
    sql += fullText ? " ORDER BY messages_fts.rowid DESC LIMIT ?10" : " ORDER BY m.id DESC LIMIT ?10";
    return sql;
}

// Fetches one row beyond limit to learn whether another page exists. next then holds the oldest
// returned id, and passing it as the next call's before keeps only lower ids. Example: limit 2
// with ids 30, 20 and 10 returns 30 and 20 with next 20, and before 20 then returns 10.
MessagePage queryMessages(Connection& connection, const MessageQuery& query, std::string_view aircraft) {
    const IdRange range = idRange(query.fromMs, query.toMs, query.before);
    const std::optional<std::string> expression = matchExpression(query, aircraft);
    if (!expression) {
        return {};
    }
    const std::string sql = messagesSql(query, !aircraft.empty());
    Statement statement(connection, sql, "search the archive");
    if (!expression->empty()) {
        statement.bindText(1, *expression);
    }
    statement.bindInt64(2, range.low);
    statement.bindInt64(3, range.high);
    // Tail and aircraft are bound with leading dots stripped, matching the phrases put into the
    // expression.
    statement.bindText(4, withoutLeadingDots(query.tail));
    statement.bindText(5, query.flight);
    statement.bindText(6, query.address);
    statement.bindText(7, query.label);
    statement.bindText(8, query.stationId);
    statement.bindText(9, withoutLeadingDots(aircraft));
    statement.bindInt64(10, query.limit + 1);

    MessagePage page;
    while (statement.step()) {
        if (static_cast<int>(page.messages.size()) == query.limit) {
            page.next = page.messages.back().id;
            break;
        }
        page.messages.push_back(readMessage(statement));
    }
    return page;
}

// Reads one message by id and, unlike queryMessages, also its positions in seq order; it returns
// nullopt for an unknown id.
std::optional<StoredMessage> queryMessage(Connection& connection, std::int64_t id) {
    // Primary key.
    Statement statement(connection, std::string("SELECT ") + kMessageColumns + " FROM messages m WHERE m.id = ?1",
                        "read a message");
    statement.bindInt64(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    StoredMessage stored = readMessage(statement);
    // Primary key of positions.
    Statement positions(connection,
                        "SELECT latitude, longitude, altitude_ft FROM positions WHERE message_id = ?1 ORDER BY seq",
                        "read a message's positions");
    positions.bindInt64(1, id);
    while (positions.step()) {
        Position p{positions.columnDouble(0), positions.columnDouble(1), std::nullopt};
        if (!positions.columnIsNull(2)) {
            p.altitudeFeet = static_cast<int>(positions.columnInt64(2));
        }
        stored.message.positions.push_back(p);
    }
    return stored;
}

// Index aircraft_last.
const char* const kAircraftSql =
    "SELECT tail, address, last_flight, count, first_ms, last_ms, latitude, longitude, altitude_ft, position_ms "
    "FROM aircraft WHERE last_ms >= ?1 AND first_ms < ?2 ORDER BY last_ms DESC LIMIT ?3";

// ?3 is added only for a tail filter, and ?4 is always present.
std::string positionsSql(bool tail) {
    // Primary key of positions: message ids grow with time.
    std::string sql = "SELECT message_id, time_ms, tail, flight, latitude, longitude, altitude_ft FROM positions "
                      "WHERE message_id >= ?1 AND message_id < ?2";
    if (tail) {
        sql += " AND tail = ?3 COLLATE NOCASE";
    }
    sql += " ORDER BY message_id, seq LIMIT ?4";
    return sql;
}

// Lists aircraft whose seen span overlaps [fromMs, toMs), most recently seen first, up to limit.
std::vector<Aircraft> queryAircraft(Connection& connection, const AircraftQuery& query) {
    Statement statement(connection, kAircraftSql, "list the aircraft");
    // A missing bound widens the range to its end.
    statement.bindInt64(1, query.fromMs.value_or(0));
    statement.bindInt64(2, query.toMs.value_or(INT64_MAX));
    statement.bindInt64(3, query.limit);
    std::vector<Aircraft> list;
    while (statement.step()) {
        Aircraft a;
        a.tail = statement.columnText(0);
        a.address = statement.columnText(1);
        a.lastFlight = statement.columnText(2);
        a.count = statement.columnInt64(3);
        a.firstSeenMs = statement.columnInt64(4);
        a.lastSeenMs = statement.columnInt64(5);
        // A position is read only when both latitude and longitude are stored; the altitude stays
        // absent when it is NULL.
        if (!statement.columnIsNull(6) && !statement.columnIsNull(7)) {
            Position p{statement.columnDouble(6), statement.columnDouble(7), std::nullopt};
            if (!statement.columnIsNull(8)) {
                p.altitudeFeet = static_cast<int>(statement.columnInt64(8));
            }
            a.lastPosition = p;
            a.lastPositionMs = statement.columnInt64(9);
        }
        list.push_back(std::move(a));
    }
    return list;
}

// Times become a message-id range through idRange, since each position row carries its message's
// id. Rows come in id then seq order, so oldest first, up to limit.
std::vector<PositionReport> queryPositions(Connection& connection, const PositionQuery& query) {
    const IdRange range = idRange(query.fromMs, query.toMs, std::nullopt);
    Statement statement(connection, positionsSql(!query.tail.empty()), "read positions");
    statement.bindInt64(1, range.low);
    statement.bindInt64(2, range.high);
    statement.bindText(3, withoutLeadingDots(query.tail));
    statement.bindInt64(4, query.limit);
    std::vector<PositionReport> list;
    while (statement.step()) {
        PositionReport r;
        r.messageId = statement.columnInt64(0);
        r.timeMs = statement.columnInt64(1);
        r.tail = statement.columnText(2);
        r.flight = statement.columnText(3);
        r.position.latitude = statement.columnDouble(4);
        r.position.longitude = statement.columnDouble(5);
        if (!statement.columnIsNull(6)) {
            r.position.altitudeFeet = static_cast<int>(statement.columnInt64(6));
        }
        list.push_back(std::move(r));
    }
    return list;
}

} // namespace archive::detail
