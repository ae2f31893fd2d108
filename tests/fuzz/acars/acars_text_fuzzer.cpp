// libFuzzer entry: any bytes as a decoded text, through the whole handling of one event, with the
// built-in tables, an indexed airport table and every output discarded. The first byte chooses
// the window state (store kind, log mode, filters) so that every branch is reachable.

#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "tests/acars/built_in_tables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const acars::ReferenceTables& tables() {
    static const acars::ReferenceTables instance = acars::testing::builtInTables(true);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    acars::WindowState state;
    state.DBType = choice & 1;
    state.LogOn = (choice & 2) != 0;
    state.LogAll = (choice & 4) != 0;
    if (choice & 8) {
        state.labelFilter = "80";
    }
    if (choice & 16) {
        state.aircraftFilter = ".AB-CDE";
    }
    acars::NullOutputs outputs;
    acars::FixedClock clock({2024, 12, 25, 13, 45, 10, 7});
    acars::AcarsContext context = outputs.contextFor(tables(), state, clock);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    acars::OnCardDataText(context, text);
    return 0;
}
