/*
 * Stands in for the outputs and clock the message logic reaches through AcarsContext, so a test
 * can run that logic without a window and then read back what it was told. The view fakes file
 * each setting under the control's name from controlName and keep only the latest value per
 * control; FakeDecodeView also appends a short text per call so the order of calls can be checked.
 * Harness declares the fakes before context, so they are built before the context that is given
 * them.
 */
#pragma once
// Recording fakes of the message logic's outputs, and a harness that ties them into an
// AcarsContext. Each fake keeps the current state of what it stands for (captions, visibility,
// texts) and, where the order matters, the calls in order.

#include "acars/acars_context.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace acars::testing {

class FakeMessageView final : public MessageView {
public:
    // A later caption for the same field replaces the earlier one; calls counts every setter call,
    // repeats included.
    void setCaption(MessageField field, std::string_view caption) override {
        captions[std::string(controlName(field))] = caption;
        ++calls;
    }
    void setVisible(MessageField field, bool value) override {
        visible[std::string(controlName(field))] = value;
        ++calls;
    }
    void setText(MessageText box, std::string_view text) override {
        texts[std::string(controlName(box))] = text;
        ++calls;
    }

    std::map<std::string, std::string> captions;
    std::map<std::string, bool> visible;
    std::map<std::string, std::string> texts;
    int calls = 0;
};

class FakeDecodeView final : public DecodeView {
public:
    using Element = std::pair<std::string, int>;

    void setPaneVisible(DecodePane pane, bool value) override {
        const std::string name(controlName(pane));
        panes[name] = value;
        // calls gets, for example, "hide " followed by the pane's control name, while panes keeps
        // only the last state.
        calls.push_back((value ? "show " : "hide ") + name);
    }
    void setElementCaption(PaneArray array, int element, std::string_view caption) override {
        captions[{std::string(controlName(array)), element}] = caption;
        // The element number follows the array's control name with no separator, so element 3 is
        // logged as that name with 3 after it.
        calls.push_back("caption " + std::string(controlName(array)) + std::to_string(element));
    }
    void setElementVisible(PaneArray array, int element, bool value) override {
        visible[{std::string(controlName(array)), element}] = value;
        calls.push_back((value ? "show " : "hide ") + std::string(controlName(array)) +
                        std::to_string(element));
    }
    void setPaneText(PaneText box, std::string_view text) override {
        texts[std::string(controlName(box))] = text;
        calls.push_back("text " + std::string(controlName(box)));
    }

    bool paneShown(const std::string& name) const {
        const auto it = panes.find(name);
        return it != panes.end() && it->second;
    }
    std::string caption(const std::string& array, int element) const {
        const auto it = captions.find({array, element});
        // <unset> tells a caption never set apart from one set to the empty text.
        return it == captions.end() ? std::string("<unset>") : it->second;
    }
    // "shown", "hidden" or "<unset>" for an element whose visibility was never set.
    std::string visibility(const std::string& array, int element) const {
        const auto it = visible.find({array, element});
        return it == visible.end() ? std::string("<unset>") : (it->second ? "shown" : "hidden");
    }

    std::map<std::string, bool> panes;
    std::map<Element, std::string> captions;
    std::map<Element, bool> visible;
    std::map<std::string, std::string> texts;
    std::vector<std::string> calls;
};

class FakeStatusBar final : public StatusBarView {
public:
    void setPanelText(int panel, std::string_view text) override {
        // Panel numbers 1 to 4 index panels directly, which is why it has five slots; any other
        // number only raises badPanels, for a test to assert it stays zero.
        if (panel >= 1 && panel <= 4) {
            panels[static_cast<std::size_t>(panel)] = text;
        } else {
            ++badPanels;
        }
    }
    std::array<std::string, 5> panels{}; // [0] unused
    int badPanels = 0;
};

class FakeAircraftList final : public AircraftList {
public:
    std::size_t entryCount() const override {
        // reads is mutable so these const queries can still count how often the logic reads the
        // list.
        ++reads;
        return entries.size();
    }
    std::string entryAt(std::size_t index) const override {
        ++reads;
        // An index past the end reads as the empty text.
        return index < entries.size() ? entries[index] : std::string();
    }
    void addEntry(std::string_view address) override { entries.emplace_back(address); }

    std::vector<std::string> entries;
    mutable int reads = 0;
};

class FakeLogWriter final : public LogWriter {
public:
    void writeRecord(std::string_view head, std::string_view content) override {
        // Head and content are joined with nothing between them.
        records.emplace_back(std::string(head) + std::string(content));
    }
    std::vector<std::string> records;
};

class FakeMessageStore final : public MessageStore {
public:
    struct Row {
        std::int32_t DBType;
        std::string DBName;
        std::vector<std::string> texts; // the nine texts in column order
    };
    void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                  const std::string& Hour, const std::string& Mode, const std::string& Address,
                  const std::string& Flight, const std::string& Label, const std::string& Bloc,
                  const std::string& Msn, const SharedText& Data) override {
        // Data is kept through str() as plain text, so a test compares all nine texts as strings.
        rows.push_back({DBType, DBName, {Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data.str()}});
    }
    std::vector<Row> rows;
};

class FakeClock final : public Clock {
public:
    // Returns the same fixed time on every call; reads counts the calls.
    ReceptionTime nowUtc() override {
        ++reads;
        return time;
    }
    // 25 December 2024, 13:45:10.007 UTC
    ReceptionTime time{2024, 12, 25, 13, 45, 10, 7};
    int reads = 0;
};

// All fakes, a window state and tables, wired into one context.
struct Harness {
    // Only a reference to the tables is kept: they must outlive the harness.
    explicit Harness(const ReferenceTables& referenceTables) : tables(referenceTables) {}

    const ReferenceTables& tables;
    WindowState state;
    FakeMessageView view;
    FakeDecodeView panes;
    FakeStatusBar statusBar;
    FakeAircraftList planes;
    FakeLogWriter log;
    FakeMessageStore store;
    FakeClock clock;
    AcarsContext context{tables, state, view, panes, statusBar, planes, log, store, clock};
};

} // namespace acars::testing
