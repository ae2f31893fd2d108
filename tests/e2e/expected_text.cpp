#include "tests/e2e/expected_text.h"

#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "tests/acars/built_in_tables.h"

namespace e2e {

namespace {

// The tables the program works with: the built-in ones, which a new store is filled from and
// loaded back from.
const acars::ReferenceTables& builtInTables() {
    static const acars::ReferenceTables tables = acars::testing::builtInTables(true);
    return tables;
}

class CapturedLog final : public acars::LogWriter {
public:
    void writeRecord(std::string_view head, std::string_view content) override {
        record.assign(head);
        record.append(content);
    }
    std::string record;
};

} // namespace

ExpectedText expectedText(const QByteArray& text) {
    acars::NullOutputs outputs;
    CapturedLog log;
    acars::FixedClock clock(acars::ReceptionTime{2024, 6, 16, 12, 0, 0, 0});
    acars::WindowState state;
    state.LogOn = true;
    state.LogAll = true;
    acars::AcarsContext context = outputs.contextFor(builtInTables(), state, clock);
    acars::AcarsContext logged{context.tables, context.state, context.view,  context.panes, context.statusBar,
                               context.planes, log,           context.store, context.clock};

    ExpectedText expected;
    expected.liveData = acars::ProcessAcarsText(logged, text.toStdString(), 1);
    expected.accepted = !expected.liveData.empty();
    const auto firstLineEnd = log.record.find("\r\n");
    if (expected.accepted && firstLineEnd != std::string::npos) {
        expected.logBody = log.record.substr(firstLineEnd + 2);
    }
    return expected;
}

} // namespace e2e
