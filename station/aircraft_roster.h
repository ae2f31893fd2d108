#pragma once
// The aircraft heard since start-up, kept by the station: every address (as received, without the
// padding dots) once, in the order first heard. The message core asks it whether an address is
// known and adds the new ones; the window's list box `Planes` mirrors it (entryAdded) and removes
// an entry through it when the user deletes the aircraft, so that the aircraft comes back with its
// next message. Looking an address up costs the same however many aircraft are known.

#include "acars/message_outputs.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace station {

class AircraftRoster final : public acars::AircraftList {
public:
    using Listener = std::function<void(const std::string& address)>;

    [[nodiscard]] std::size_t entryCount() const override { return m_entries.size(); }
    [[nodiscard]] std::string entryAt(std::size_t index) const override {
        return index < m_entries.size() ? m_entries[index] : std::string();
    }
    [[nodiscard]] bool containsEntry(std::string_view address) const override {
        return m_known.find(std::string(address)) != m_known.end();
    }
    void addEntry(std::string_view address) override {
        auto [it, added] = m_known.emplace(address);
        if (!added) {
            return;
        }
        m_entries.push_back(*it);
        if (m_added) {
            m_added(*it);
        }
    }
    // Forgets an address (the user deleted the aircraft).
    void removeEntry(const std::string& address) {
        if (m_known.erase(address) == 0) {
            return;
        }
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (*it == address) {
                m_entries.erase(it);
                break;
            }
        }
    }
    // Called with each address added.
    void setEntryAdded(Listener listener) { m_added = std::move(listener); }

private:
    std::vector<std::string> m_entries;
    std::unordered_set<std::string> m_known;
    Listener m_added;
};

} // namespace station
