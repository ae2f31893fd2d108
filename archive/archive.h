#pragma once
// Archive: the station's memory. Every accepted message, with every field the feed carries, kept
// in an SQLite file of its own (WAL) beside the store and independent of it; full-text search,
// per-minute statistics, decoded positions, alert terms and their hits, and retention.
//
// One narrow interface, standard C++ only, so that the station, the web server, the importer and
// a second engine later on all see the same thing:
//
//   append()      hands one message to the writer thread; returns at once. The thread writes
//                 batches in one transaction each, matches the alert terms, counts statistics,
//                 and then tells its listener (ArchiveListener) of each message with its id and
//                 of each alert hit, in order.
//   queries       run on the caller's thread on a reading connection of their own (WAL: readers
//                 never wait for the writer); each returns a Result, never throws. A query the
//                 user got wrong (full-text syntax, a limit out of range) is QueryError::BadQuery
//                 with a message fit to show; an archive that is down is Unavailable.
//   prune()       retention in bounded batches. The writer thread runs retention and the index's
//                 upkeep every maintenanceInterval of the archive's clock, one bounded step at a
//                 time, between batches of messages; a thread of its own copies the WAL back.
//
// Ids: a message's id grows with its reception time: id = timeMs * kIdsPerMillisecond + n, n
// counting messages of the same millisecond. So the newest message has the largest id whatever
// the order in which messages arrived (an import of an old capture slots in at its own time),
// "newest first" and a cursor are the id order, and a time range is an id range. Ids fit in 53
// bits (exact in a JSON number, as browsers read them) until the year 2248.
//
// Texts are UTF-8 throughout (the card's Latin-1 text is converted at the station's edge).
// Times are milliseconds since 1970-01-01 UTC.

#include "acars/shared_text.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace archive {

inline constexpr std::int64_t kIdsPerMillisecond = 1024;
inline constexpr int kDefaultPageSize = 50;
inline constexpr int kMaxPageSize = 500;
inline constexpr std::size_t kMaxFilterLength = 256;  // bytes of one filter value or term
inline constexpr std::size_t kMaxSearchLength = 1024; // bytes of a full-text query

// One decoded position: what a map needs.
struct Position {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    std::optional<int> altitudeFeet;
};

// One message as the feed carries it (json_message.h gives the meaning of each field), plus what
// the archive indexes besides: the address, the sublabel, the airports and the positions the
// decoders found.
struct Message {
    std::int64_t timeMs = 0;
    std::string stationId;
    std::optional<int> channel;
    std::uint64_t frequencyHz = 0; // 0: unknown
    std::optional<double> level;
    bool error = false;
    std::string mode;
    std::string label;    // "_d" for the uplink acknowledgement, as the feed writes it
    std::string sublabel; // "M1" of a "#M1B" prefix; empty without one
    std::string blockId;
    std::string ack;      // "!" style one-character value; "\x15" for a NAK
    std::string tail;     // the address without its leading dots
    std::string address;  // the aircraft's 24-bit ICAO address in hex when the source gives it
    std::string flight;
    std::string msgno;
    // UTF-8, or the card's Latin-1 when textIsLatin1 is set: the writer then converts it as it
    // writes the message, so that a big text's UTF-8 exists only in the writer's turn (see
    // ArchiveOptions::bigWriteTurn). Either way shared with the station's other outputs, not copied.
    acars::SharedText text;
    bool textIsLatin1 = false;
    std::string decodedJson; // the feed's "decoded" object, or empty
    std::string summary;     // the decoders' summary text (lines end with LF), or empty
    std::string origin;      // airport codes the decoders found, or empty (the feed's "depa", "dsta")
    std::string destination;
    // Times of day the decoders found, "hhmm", or empty: the feed's "eta", "gtout", "gtin",
    // "wloff", "wlin".
    std::string eta;
    std::string gateOut;
    std::string gateIn;
    std::string wheelsOff;
    std::string wheelsOn;
    // The "app" object of the program that wrote the message (compact JSON) when it came from
    // another program's capture; empty for this station's own messages.
    std::string app;
    std::vector<Position> positions;
};

struct StoredMessage {
    std::int64_t id = 0;
    Message message;
};

// The message as the feed's JSON object (its keys, in its order, "app" last: this program's, or
// the one an imported line named) with "id" first and "sublabel", "address", "summary" where the
// message has them; one line without LF. The one rendering shared by the API, the live stream,
// MQTT alerts and the webhook.
std::string formatMessageJson(const StoredMessage& stored);

struct QueryError {
    enum class Kind {
        BadQuery,    // the caller's query cannot run as asked (message says why): HTTP 400
        NotFound,    // no such message, term or aircraft: HTTP 404
        Unavailable, // the archive is off or its file cannot be read: HTTP 503
    };
    Kind kind = Kind::BadQuery;
    std::string message;
};

template <typename T>
using Result = std::variant<T, QueryError>;

// Filters combine with AND; an empty filter or an absent bound does not filter.
struct MessageQuery {
    std::string text;    // full text, prefix matching on each word ("mayd" finds MAYDAY); FTS5 syntax
                         // (quotes, AND, OR, NOT, column:) is taken as FTS5 reads it
    std::string tail;    // exact, case-insensitive
    std::string flight;  // exact, case-insensitive
    std::string address; // exact, case-insensitive
    std::string label;   // exact
    std::string stationId;
    std::optional<std::int64_t> fromMs; // reception time >= fromMs
    std::optional<std::int64_t> toMs;   // reception time < toMs
    std::optional<std::int64_t> before; // cursor: only ids below this one (a page's `next`)
    int limit = kDefaultPageSize;       // 1..kMaxPageSize
};

struct MessagePage {
    std::vector<StoredMessage> messages; // newest first
    std::optional<std::int64_t> next;    // the cursor of the following page; none at the end
};

struct AircraftQuery {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    int limit = kMaxPageSize; // 1..kMaxPageSize, most recently seen first
};

struct Aircraft {
    std::string tail;
    std::string address;
    std::string lastFlight;
    std::int64_t count = 0;
    std::int64_t firstSeenMs = 0;
    std::int64_t lastSeenMs = 0;
    std::optional<Position> lastPosition;
    std::optional<std::int64_t> lastPositionMs;
};

enum class Bucket { Minute, Hour, Day };
enum class StatsBy { Total, Label, Frequency, Station };

struct StatsQuery {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    Bucket bucket = Bucket::Hour;
    StatsBy by = StatsBy::Total;
};

struct StatsRow {
    std::int64_t bucketMs = 0; // start of the bucket
    std::string key;           // label, frequency in Hz as text, station id; "" for Total
    std::int64_t accepted = 0;
    std::int64_t rejected = 0; // texts the message core did not accept (Total only)
};

// Signal levels of accepted messages, counted per whole unit of the card's level scale.
struct LevelBin {
    int level = 0;
    std::int64_t count = 0;
};

struct Stats {
    std::vector<StatsRow> rows; // by bucket, then key
    std::vector<LevelBin> levels;
};

struct PositionQuery {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::string tail; // optional filter
    int limit = 10000;
};

struct PositionReport {
    std::int64_t messageId = 0;
    std::int64_t timeMs = 0;
    std::string tail;
    std::string flight;
    Position position;
};

enum class AlertField { Text, Tail, Flight, Address, Label };

// A term: text terms match whole words, case-insensitive ("MAYDAY" in "MAYDAY, MAYDAY" but not
// in "MAYDAYS"); the other fields match their whole value, case-insensitive. An ignore term vetoes
// a message for every term: a message it matches raises no hit.
struct AlertTerm {
    std::int64_t id = 0; // 0 when adding
    AlertField field = AlertField::Text;
    std::string value;
    bool ignore = false;
};

struct AlertHit {
    std::int64_t id = 0;
    std::int64_t messageId = 0;
    std::int64_t timeMs = 0;
    AlertTerm term;
    std::string messageJson; // formatMessageJson of the message
};

// {"id":..,"message_id":..,"time":..,"term":{"id":..,"field":"text","value":"MAYDAY"},
//  "message":{...formatMessageJson...}}: the live stream's and the alert outputs' form of a hit.
std::string formatHitJson(const AlertHit& hit);
// {"id":..,"field":"text","value":"MAYDAY","ignore":false}
std::string formatTermJson(const AlertTerm& term);
// "text", "tail", "flight", "address", "label"; parseAlertField reads them back.
std::string_view alertFieldName(AlertField field);
std::optional<AlertField> parseAlertField(std::string_view name);

struct HitQuery {
    std::optional<std::int64_t> before; // cursor: hit ids below this one
    int limit = kDefaultPageSize;
};

struct HitPage {
    std::vector<AlertHit> hits; // newest first
    std::optional<std::int64_t> next;
};

struct Retention {
    int archiveDays = 30;    // 0: keep every message
    int alertKeepDays = 365; // messages with an alert hit; 0: keep them for ever
    int statsDays = 731;     // per-minute statistics
};

struct PruneResult {
    std::int64_t messagesDeleted = 0;
    std::int64_t batches = 0;
};

struct ArchiveCounts {
    std::int64_t messages = 0;
    std::int64_t fileBytes = 0;
    std::int64_t walBytes = 0;
    std::uint64_t appended = 0; // since open
    std::uint64_t written = 0;
    std::uint64_t missed = 0;   // handed to append() and not written (failures, full queue, closing)
    std::uint64_t duplicates = 0; // handed to append() and archived already (see below): not stored again
    // The longest single maintenance step since open (a retention batch, a merge of the index):
    // the longest time the writer held up new messages for retention.
    std::int64_t longestMaintenanceStepUs = 0;
    std::uint64_t indexFolds = 0; // full-text index folds started since open
};

// Told by the writer thread, in archive order, after each batch commits. Implementations hand
// the events to their own thread; they must not call back into the archive's writing side.
class ArchiveListener {
public:
    virtual ~ArchiveListener() = default;
    // json is formatMessageJson(stored), handed over (a big text's JSON is not copied).
    virtual void messageArchived(const StoredMessage& stored, std::string json) = 0;
    virtual void alertHit(const AlertHit& hit) = 0;
    // A batch could not be written: count messages are lost, reason says why (file, SQLite's
    // text). Called for every failed batch; the station turns it into one spell.
    virtual void writeFailed(const std::string& reason, std::uint64_t count) = 0;
    // A batch was written after failures.
    virtual void writeRecovered() = 0;
};

struct ArchiveOptions {
    std::string fileName = "ZarvexArchive.db";
    Retention retention;
    std::size_t queueLimit = 100000; // messages waiting for the writer; more are counted missed
    std::size_t batchSize = 2000;    // messages per transaction at most
    // The archive's clock for retention and scheduled maintenance; the system clock when unset.
    // Benchmarks and tests simulate days with it.
    std::function<std::int64_t()> nowMs;
    // Maintenance (prune, FTS merge) runs by itself every this much of the clock;
    // zero runs it only when asked (maintain()).
    std::chrono::milliseconds maintenanceInterval = std::chrono::minutes(10);
    // How long a write waits for another program holding the file's lock before its batch fails.
    std::chrono::milliseconds busyTimeout = std::chrono::seconds(5);
    // How long closing may take to write what is queued; what is left then (and a write still
    // waiting for a lock) is counted missed and told to the listener.
    std::chrono::milliseconds stopLimit = std::chrono::seconds(2);
    // When set, held while a batch with a message of a megabyte or more is written (waited for at
    // most bigWriteTurnWait, then written all the same). The station shares it with its store's
    // writer: SQLite's copies of one big text are then never made by both at the same moment.
    std::shared_ptr<std::timed_mutex> bigWriteTurn;
    std::chrono::milliseconds bigWriteTurnWait = std::chrono::seconds(2);
};

class Archive {
public:
    // Opens (creating when missing) and checks the file; throws std::runtime_error with the
    // file and the reason when it cannot be used (not an SQLite file, damaged, locked, no space).
    explicit Archive(ArchiveOptions options, ArchiveListener* listener = nullptr);
    ~Archive(); // writes what is queued (for at most ArchiveOptions::stopLimit), then closes
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The writer thread's side.
    // A message the archive holds already (the same reception time to the millisecond, station,
    // tail, address, label, message number, block id and text: the same capture imported
    // twice) is not stored again, counted, matched or told; it counts in `duplicates`.
    void append(Message message);
    // A text the message core rejected, counted in the statistics only.
    void countRejected(std::int64_t timeMs);
    // Waits until everything appended so far is written (or failed).
    void drain();
    // Runs retention now on the writer thread and waits for it.
    PruneResult prune();
    // Runs the scheduled maintenance now (prune, FTS merge) and waits.
    void maintain();

    // Queries: any thread.
    [[nodiscard]] Result<MessagePage> messages(const MessageQuery& query) const;
    [[nodiscard]] Result<StoredMessage> message(std::int64_t id) const;
    [[nodiscard]] Result<std::vector<Aircraft>> aircraft(const AircraftQuery& query) const;
    // tailOrAddress: a tail (with or without leading dots) or a hex address.
    [[nodiscard]] Result<MessagePage> aircraftMessages(std::string_view tailOrAddress, const MessageQuery& query) const;
    [[nodiscard]] Result<Stats> stats(const StatsQuery& query) const;
    [[nodiscard]] Result<std::vector<PositionReport>> positions(const PositionQuery& query) const;

    [[nodiscard]] Result<std::vector<AlertTerm>> alertTerms() const;
    // Returns the term with its id; the writer matches with it from the next message on.
    [[nodiscard]] Result<AlertTerm> addAlertTerm(const AlertTerm& term);
    [[nodiscard]] Result<bool> removeAlertTerm(std::int64_t id);
    [[nodiscard]] Result<HitPage> alertHits(const HitQuery& query) const;

    [[nodiscard]] ArchiveCounts counts() const;
    [[nodiscard]] const std::string& fileName() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace archive
