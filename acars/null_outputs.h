#pragma once
// Outputs that discard everything: for running the message logic without a window, a log or a
// store (benchmarks, tools). The aircraft list stays empty.

#include "acars/message_outputs.h"

namespace acars {

class NullMessageView final : public MessageView {
public:
    void setCaption(MessageField, std::string_view) override {}
    void setVisible(MessageField, bool) override {}
    void setText(MessageText, std::string_view) override {}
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
    std::size_t entryCount() const override { return 0; }
    std::string entryAt(std::size_t) const override { return {}; }
    void addEntry(std::string_view) override {}
};

class NullLogWriter final : public LogWriter {
public:
    void writeRecord(std::string_view) override {}
};

class NullMessageStore final : public MessageStore {
public:
    void DBInsert(std::int32_t, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const std::string&) override {}
};

} // namespace acars
