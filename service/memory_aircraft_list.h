#pragma once
// The aircraft list without a window: the addresses heard since the service started, in the
// order they were first heard. The message logic consults it before it stores a message, as it
// does the desktop program's list box; nothing else reads it.

#include "acars/message_outputs.h"

#include <string>
#include <vector>

namespace service {

class MemoryAircraftList final : public acars::AircraftList {
public:
    [[nodiscard]] std::size_t entryCount() const override { return m_entries.size(); }
    [[nodiscard]] std::string entryAt(std::size_t index) const override {
        return index < m_entries.size() ? m_entries[index] : std::string();
    }
    void addEntry(std::string_view address) override { m_entries.emplace_back(address); }

private:
    std::vector<std::string> m_entries;
};

} // namespace service
