/*
 * Keeps a crash-proof text spool of store rows: each line is a kind character, a decimal id, a
 * 16-hex-digit FNV-1a check and, for a row, the row's nine escaped fields joined by tabs. During a
 * run, accepted appends a row and returns where it sits, read fetches it back by that place, and
 * stored, missed and missedReported append marks. open replays the last run's file: rows not yet
 * marked stay waiting, and missed and reported counts net out. It then writes a new file holding
 * only the waiting rows and reopens it for appending. Any failed write closes the file, and every
 * later write then returns false.
 */
#include "station/store_spool.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace station {

namespace {

// The nine PlaneRow fields, in the order payloadOf writes them and rowOf reads them back.
constexpr std::size_t kFields = 9;
// The 64-bit check is written as exactly 16 lowercase hex digits.
constexpr std::size_t kCheckDigits = 16;

// 64-bit FNV-1a over the parts fed back to back with no separator. An empty part adds nothing, so
// a mark's two-part hash equals parseLine's three-part hash with an empty payload.
std::uint64_t fnv1a(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (std::string_view part : {a, b, c}) {
        for (const char ch : part) {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 0x100000001B3ULL;
        }
    }
    return hash;
}

// Fills from the last digit backwards, 4 bits at a time, keeping leading zeros: 0x1F gives
// "000000000000001f".
std::string hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kCheckDigits, '0');
    for (std::size_t i = kCheckDigits; i-- > 0; value >>= 4U) {
        text[i] = kDigits[value & 0xFU];
    }
    return text;
}

// Tabs separate fields and newlines end records, so neither may appear raw inside a field. The
// backslash is doubled so that unescaped can reverse every escape without ambiguity.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        switch (ch) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += ch;
        }
    }
}

// A lone backslash at the end or an unknown escape yields nothing, which makes the whole line
// count as damaged.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Fields "a" and "b<tab>c" become "a", tab, "b\tc": only the separating tabs stay raw.
std::string payloadOf(const store::PlaneRow& row) {
    std::string payload;
    const std::array<std::string_view, kFields> fields{row.date,  row.hour, row.mode, row.address, row.flight,
                                                       row.label, row.bloc, row.msn,  row.data};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            payload += '\t';
        }
        appendEscaped(payload, fields[i]);
    }
    return payload;
}

// The end of the payload acts as a final separator, so exactly eight raw tabs give nine fields. A
// tenth field fails at the count test, and too few fail after the loop. An empty payload gives one
// field and fails.
std::optional<store::PlaneRow> rowOf(std::string_view payload) {
    std::array<std::string, kFields> fields;
    std::size_t field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= payload.size(); ++i) {
        if (i != payload.size() && payload[i] != '\t') {
            continue;
        }
        if (field == kFields) {
            return std::nullopt;
        }
        auto text = unescaped(payload.substr(start, i - start));
        if (!text) {
            return std::nullopt;
        }
        fields[field++] = std::move(*text);
        start = i + 1;
    }
    if (field != kFields) {
        return std::nullopt;
    }
    store::PlaneRow row{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                        std::move(fields[3]), std::move(fields[4]), std::move(fields[5]),
                        std::move(fields[6]), std::move(fields[7]), std::move(fields[8])};
    return row;
}

// The payload views into the parsed line and is empty for marks.
struct Record {
    char kind = 0;
    std::uint64_t id = 0;
    std::string_view payload;
};

// One line without its newline; nothing when it is not a sound record.
std::optional<Record> parseLine(std::string_view line) {
    // Kinds: '+' a row, '-' stored, '!' missed, '#' a carried missed count, '=' a count of missed
    // rows now reported.
    if (line.empty() || std::string_view("+-!=#").find(line[0]) == std::string_view::npos) {
        return std::nullopt;
    }
    Record record;
    record.kind = line[0];
    std::size_t at = 1;
    const std::size_t idStart = at;
    // Reading stops at 20 digits so that an over-long id is caught by the 19-digit test below.
    while (at < line.size() && at - idStart < 20 && line[at] >= '0' && line[at] <= '9') {
        record.id = record.id * 10 + static_cast<std::uint64_t>(line[at] - '0');
        ++at;
    }
    // At most 19 digits: no id the writer makes comes near 2^63.
    if (at == idStart || at - idStart > 19 || at >= line.size() || line[at] != ' ') {
        return std::nullopt;
    }
    // The id's text as written is hashed, so the check covers the exact bytes on the line.
    const std::string_view idText = line.substr(idStart, at - idStart);
    ++at;
    // A mark must end right after its check; a row needs a space and then its payload.
    if (line.size() < at + kCheckDigits) {
        return std::nullopt;
    }
    const std::string_view check = line.substr(at, kCheckDigits);
    at += kCheckDigits;
    if (record.kind == '+') {
        if (at >= line.size() || line[at] != ' ') {
            return std::nullopt;
        }
        record.payload = line.substr(at + 1);
    } else if (at != line.size()) {
        return std::nullopt;
    }
    if (hex16(fnv1a(line.substr(0, 1), idText, record.payload)) != check) {
        return std::nullopt;
    }
    return record;
}

// A damaged line as the report shows it: short, and without control characters.
std::string sample(std::string_view line) {
    // At most 60 characters are kept, with control bytes and DEL shown as '?'.
    std::string text;
    for (const char ch : line.substr(0, 60)) {
        const auto byte = static_cast<unsigned char>(ch);
        text += byte < 0x20 || byte == 0x7F ? '?' : ch;
    }
    return line.size() > 60 ? text + "..." : text;
}

std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Partial writes resume from the remainder and EINTR is retried; an error or a zero-byte write
// gives false.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

StoreSpool::StoreSpool(std::string path) : m_path(std::move(path)) {}

StoreSpool::~StoreSpool() {
    close();
}

// Id 7 gives "+7 ", 16 check digits, a space, the payload and a newline. The extra 48 bytes
// reserved covers at most 40 bytes of framing.
std::string StoreSpool::encodeRow(const Row& row) {
    const std::string idText = std::to_string(row.id);
    const std::string payload = payloadOf(row.row);
    std::string line;
    line.reserve(payload.size() + 48);
    line += '+';
    line += idText;
    line += ' ';
    line += hex16(fnv1a("+", idText, payload));
    line += ' ';
    line += payload;
    line += '\n';
    return line;
}

// For '#' and '=' the number in the id position is a count, not a row id.
std::string StoreSpool::encodeMark(char kind, std::uint64_t id) {
    const std::string idText = std::to_string(id);
    return std::string(1, kind) + idText + ' ' + hex16(fnv1a(std::string_view(&kind, 1), idText)) + '\n';
}

// O_NONBLOCK keeps a FIFO from blocking the open, and the file is then refused unless it is
// regular. O_NOFOLLOW refuses a symlink. A missing file (ENOENT) is a first start with nothing
// left over.
std::optional<std::string> StoreSpool::open(Leftover& leftover) {
    close();
    leftover = Leftover{};
    std::string content;
    std::uint64_t fileBytes = 0;
    const int readFd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (readFd >= 0) {
        struct stat st {};
        if (::fstat(readFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(readFd);
            return m_path + " is not a regular file";
        }
        fileBytes = static_cast<std::uint64_t>(st.st_size);
        content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileBytes, kMaxReadBytes)));
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(readFd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A short read ends the loop, and the bytes not read are counted as damage below.
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        content.resize(done);
        ::close(readFd);
    } else if (errno != ENOENT) {
        return errnoText("cannot read", m_path);
    }

    // The lines of the rows still waiting, as they stand: sound lines are copied, not re-encoded.
    std::map<std::uint64_t, std::string_view> waiting;
    std::uint64_t highest = 0;
    // Every damaged line is counted, but only the first is kept as a sample.
    const auto damaged = [&](std::string_view line) {
        if (leftover.damagedLines++ == 0) {
            leftover.firstDamage = sample(line);
        }
    };
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            damaged(std::string_view(content).substr(start)); // cut short while it was written
            break;
        }
        const std::string_view line = std::string_view(content).substr(start, end - start);
        const std::string_view whole = std::string_view(content).substr(start, end + 1 - start);
        start = end + 1;
        const std::optional<Record> record = parseLine(line);
        // A '+' whose check holds but whose payload does not split into nine fields never enters
        // waiting.
        if (!record || (record->kind == '+' && !rowOf(record->payload))) {
            damaged(line);
            continue;
        }
        // '#' and '=' carry counts, so they must not move the next id. For example, lines +1, +2,
        // -1, !2 leave nothing waiting, one missed row unreported and the next id at 3.
        if (record->kind != '=' && record->kind != '#') {
            highest = std::max(highest, record->id);
        }
        switch (record->kind) {
        case '+':
            waiting[record->id] = whole;
            break;
        case '-':
            waiting.erase(record->id);
            break;
        case '!':
            waiting.erase(record->id);
            ++leftover.missedUnreported;
            break;
        case '#':
            leftover.missedUnreported += record->id;
            break;
        default: // '='
            // Clamped so that a reported count larger than the missed count cannot wrap below
            // zero.
            leftover.missedUnreported -= std::min(leftover.missedUnreported, record->id);
            break;
        }
    }
    if (fileBytes > content.size()) {
        // Past the read limit (or unreadable): a spool the writer would never have let grow so.
        damaged("(" + std::to_string(fileBytes - content.size()) + " bytes past the read limit)");
    }
    // New rows take ids above any id seen in the file.
    m_nextId = highest + 1;
    m_unreported = 0; // this start reports them

    // The file anew with the waiting rows alone.
    close();
    // Writing to ".new" and renaming leaves either the old file or the complete new one after a
    // crash.
    const std::string fresh = m_path + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return errnoText("cannot write", fresh);
    }
    std::uint64_t offset = 0;
    bool ok = true;
    // Each place's offset is counted from 0 in the new file, and its length includes the newline,
    // as read expects.
    for (const auto& [id, line] : waiting) {
        ok = ok && writeAll(fd, line);
        leftover.waiting.push_back(Place{id, offset, line.size()});
        offset += line.size();
    }
    const bool closed = ::close(fd) == 0;
    // The places are dropped because they describe a file that was never put in place.
    if (!ok || !closed || ::rename(fresh.c_str(), m_path.c_str()) != 0) {
        const std::string why = errnoText("cannot write", m_path);
        ::unlink(fresh.c_str());
        leftover.waiting.clear();
        return why;
    }
    // O_APPEND makes every writeLine land at the end, and m_bytes tracks that end for the places
    // it hands out.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) {
        leftover.waiting.clear();
        return errnoText("cannot open", m_path);
    }
    m_bytes = offset;
    return std::nullopt;
}

// A '#' line goes first with the count of missed rows not yet reported, so the next open still
// counts them. The rows are re-encoded from memory.
bool StoreSpool::rewrite(const std::vector<const Row*>& waiting) {
    const std::string fresh = m_path + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    std::uint64_t bytes = 0;
    bool ok = true;
    if (m_unreported != 0) {
        const std::string line = encodeMark('#', m_unreported);
        ok = writeAll(fd, line);
        bytes += line.size();
    }
    for (const Row* row : waiting) {
        const std::string line = encodeRow(*row);
        ok = ok && writeAll(fd, line);
        bytes += line.size();
    }
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed || ::rename(fresh.c_str(), m_path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    // If the reopen fails, m_fd stays -1 and every later write fails.
    close();
    m_fd = ::open(m_path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    m_bytes = bytes;
    return m_fd >= 0;
}

// The offset is taken before the write, because m_bytes is the point where the line is appended.
std::optional<StoreSpool::Place> StoreSpool::accepted(const Row& row) {
    const std::string line = encodeRow(row);
    const Place place{row.id, m_bytes, line.size()};
    if (!writeLine(line)) {
        return std::nullopt;
    }
    return place;
}

// The line must lie within the written bytes, end in a newline, and parse as a '+' with this id. A
// place whose bytes no longer hold that row therefore gives nothing.
std::optional<StoreSpool::Row> StoreSpool::read(const Place& place) const {
    if (m_fd < 0 || place.length == 0 || place.offset + place.length > m_bytes) {
        return std::nullopt;
    }
    std::string line(place.length, '\0');
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n =
            ::pread(m_fd, line.data() + done, line.size() - done, static_cast<off_t>(place.offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    if (line.back() != '\n') {
        return std::nullopt;
    }
    line.pop_back();
    const std::optional<Record> record = parseLine(line);
    if (!record || record->kind != '+' || record->id != place.id) {
        return std::nullopt;
    }
    std::optional<store::PlaneRow> row = rowOf(record->payload);
    if (!row) {
        return std::nullopt;
    }
    return Row{place.id, std::move(*row)};
}

bool StoreSpool::stored(std::uint64_t id) {
    return writeLine(encodeMark('-', id));
}

// The unreported count rises before the mark is written, so rewrite can carry it on even if this
// write fails.
bool StoreSpool::missed(std::uint64_t id) {
    ++m_unreported;
    return writeLine(encodeMark('!', id));
}

// Zero rows writes nothing and succeeds.
bool StoreSpool::missedReported(std::uint64_t rows) {
    m_unreported -= std::min(m_unreported, rows);
    return rows == 0 || writeLine(encodeMark('=', rows));
}

// Truncates only while no missed count would be lost; if ftruncate fails, m_bytes keeps the old
// length.
void StoreSpool::clear() {
    if (m_fd >= 0 && m_bytes != 0 && m_unreported == 0 && ::ftruncate(m_fd, 0) == 0) {
        m_bytes = 0;
    }
}

// Each waiting row is estimated at its data size plus 64 bytes. For a file over kCompactBytes
// holding two waiting rows of 100 data bytes (estimate 328), the file is rewritten. A failed
// rewrite closes the spool.
void StoreSpool::compactIfLarge(const std::vector<const Row*>& waiting) {
    if (m_fd < 0 || m_bytes <= kCompactBytes) {
        return;
    }
    std::uint64_t waitingBytes = 0;
    for (const Row* row : waiting) {
        waitingBytes += row->row.data.size() + 64;
    }
    if (m_bytes > 2 * waitingBytes && !rewrite(waiting)) {
        close();
    }
}

// A failed write closes the file, so the spool stays off for the rest of the run.
bool StoreSpool::writeLine(const std::string& line) {
    if (m_fd < 0) {
        return false;
    }
    // One write per record: records of a kill between two writes are whole or cut short at the
    // end, never interleaved.
    if (!writeAll(m_fd, line)) {
        close();
        return false;
    }
    m_bytes += line.size();
    return true;
}

void StoreSpool::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace station
