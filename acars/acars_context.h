#pragma once
// Everything the handling of one decoded text reaches outside itself: the reference tables it
// names labels and airports from, the main window's shared state, and the outputs. The main window
// builds one from its own members and passes it to every call; tests build one from fakes.

#include "acars/message_outputs.h"
#include "acars/reference_tables.h"
#include "acars/window_state.h"

namespace acars {

struct AcarsContext {
    const ReferenceTables& tables;
    WindowState& state;
    MessageView& view;
    DecodeView& panes;
    StatusBarView& statusBar;
    AircraftList& planes;
    LogWriter& log;
    MessageStore& store;
    Clock& clock;
};

} // namespace acars
