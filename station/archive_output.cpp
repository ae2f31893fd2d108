#include "station/archive_output.h"

#include "station/output_health.h"

namespace station {

ArchiveOutput::ArchiveOutput(OutputHealth& health, QObject* parent) : QObject(parent), m_health(health) {}

ArchiveOutput::~ArchiveOutput() {
    stop();
}

bool ArchiveOutput::start(const archive::ArchiveSettings& settings, QString* error) {
    static_cast<void>(settings);
    static_cast<void>(error);
    return false;
}

void ArchiveOutput::stop() {
    m_archive.reset();
}

void ArchiveOutput::archiveRecord(const acars::MessageRecord& record, std::string_view stationId,
                                  std::string_view channel, bool error, std::uint64_t frequencyHz,
                                  std::optional<double> level) {
    static_cast<void>(record);
    static_cast<void>(stationId);
    static_cast<void>(channel);
    static_cast<void>(error);
    static_cast<void>(frequencyHz);
    static_cast<void>(level);
}

} // namespace station
