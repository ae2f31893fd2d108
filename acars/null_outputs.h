#pragma once
// Outputs that discard everything: for running the message logic without a window, a log or a
// store (benchmarks, tools, fuzzing). The aircraft list stays empty.

#include "acars/acars_context.h"
#include "acars/message_outputs.h"

namespace acars {

class NullMessageView final : public MessageView {
public:
    void setCaption(MessageField, std::string_view) override {}
    void setVisible(MessageField, bool) override {}
    void setText(MessageText, std::string_view) override {}
    void setSharedText(MessageText, const HeadedText&) override {}
};

class NullDecodeView final : public DecodeView {
public:
    void setPaneVisible(DecodePane, bool) override {}
    void setElementCaption(PaneArray, int, std::string_view) override {}
    void setElementVisible(PaneArray, int, bool) override {}
    void setPaneText(PaneText, std::string_view) override {}
};

class NullStatusBarView final : public StatusBarView {
public:
    void setPanelText(int, std::string_view) override {}
};

class NullAircraftList final : public AircraftList {
public:
    [[nodiscard]] std::size_t entryCount() const override { return 0; }
    [[nodiscard]] std::string entryAt(std::size_t) const override { return {}; }
    void addEntry(std::string_view) override {}
};

class NullLogWriter final : public LogWriter {
public:
    void writeRecord(std::string_view, std::string_view) override {}
};

class NullMessageStore final : public MessageStore {
public:
    void DBInsert(std::int32_t, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const SharedText&) override {}
};

// A clock that always gives the same time, for reproducible runs.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const ReceptionTime& time) : m_time(time) {}
    ReceptionTime nowUtc() override { return m_time; }

private:
    ReceptionTime m_time;
};

// One of each null output, ready to be wired into a context.
struct NullOutputs {
    NullMessageView view;
    NullDecodeView panes;
    NullStatusBarView statusBar;
    NullAircraftList planes;
    NullLogWriter log;
    NullMessageStore store;

    AcarsContext contextFor(const ReferenceTables& tables, WindowState& state, Clock& clock) {
        return AcarsContext{tables, state, view, panes, statusBar, planes, log, store, clock};
    }
};

} // namespace acars
