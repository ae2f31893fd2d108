#include "archive/archive.h"

#include <stdexcept>

namespace archive {

class Archive::Impl {
public:
    explicit Impl(ArchiveOptions options) : options(std::move(options)) {}
    ArchiveOptions options;
};

namespace {
QueryError unavailable() {
    return {QueryError::Kind::Unavailable, "the archive is not written yet"};
}
} // namespace

Archive::Archive(ArchiveOptions options, ArchiveListener* listener)
    : m_impl(std::make_unique<Impl>(std::move(options))) {
    static_cast<void>(listener);
}
Archive::~Archive() = default;
void Archive::append(Message message) { static_cast<void>(message); }
void Archive::countRejected(std::int64_t timeMs) { static_cast<void>(timeMs); }
void Archive::drain() {}
PruneResult Archive::prune() { return {}; }
void Archive::maintain() {}
Result<MessagePage> Archive::messages(const MessageQuery&) const { return unavailable(); }
Result<StoredMessage> Archive::message(std::int64_t) const { return unavailable(); }
Result<std::vector<Aircraft>> Archive::aircraft(const AircraftQuery&) const { return unavailable(); }
Result<MessagePage> Archive::aircraftMessages(std::string_view, const MessageQuery&) const { return unavailable(); }
Result<Stats> Archive::stats(const StatsQuery&) const { return unavailable(); }
Result<std::vector<PositionReport>> Archive::positions(const PositionQuery&) const { return unavailable(); }
Result<std::vector<AlertTerm>> Archive::alertTerms() const { return unavailable(); }
Result<AlertTerm> Archive::addAlertTerm(const AlertTerm&) { return unavailable(); }
Result<bool> Archive::removeAlertTerm(std::int64_t) { return unavailable(); }
Result<HitPage> Archive::alertHits(const HitQuery&) const { return unavailable(); }
ArchiveCounts Archive::counts() const { return {}; }
const std::string& Archive::fileName() const { return m_impl->options.fileName; }

std::string formatMessageJson(const StoredMessage& stored) {
    return "{\"id\":" + std::to_string(stored.id) + "}";
}
std::string formatHitJson(const AlertHit& hit) {
    return "{\"id\":" + std::to_string(hit.id) + "}";
}
std::string_view alertFieldName(AlertField field) {
    switch (field) {
    case AlertField::Text: return "text";
    case AlertField::Tail: return "tail";
    case AlertField::Flight: return "flight";
    case AlertField::Address: return "address";
    case AlertField::Label: return "label";
    }
    return "text";
}
std::optional<AlertField> parseAlertField(std::string_view name) {
    for (AlertField f : {AlertField::Text, AlertField::Tail, AlertField::Flight, AlertField::Address, AlertField::Label}) {
        if (alertFieldName(f) == name) return f;
    }
    return std::nullopt;
}

} // namespace archive
