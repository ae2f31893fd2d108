#pragma once
// What the store's open sequence needs from the program around it: the reference tables it
// fills a new store from or loads from an existing one, the progress window it shows meanwhile,
// and the main window's caption it tags with the store kind. The store logic sees only these
// narrow interfaces; the program passes its Qt window (store/progress/) and its main window, tests
// pass recording fakes, and runs without a window pass SilentProgress.

#include "acars/reference_tables.h"

#include <string>

namespace store {

// The progress window `Info`. show() makes a new window each time and close() removes it, so
// one open uses one window.
class OpenProgress {
public:
    virtual ~OpenProgress() = default;
    virtual void show() = 0;
    virtual void setStep(const std::string& text) = 0;
    // Lets pending window events run, so that the window repaints with the new step. Other
    // handlers of the program may run inside this call.
    virtual void processPendingEvents() = 0;
    // The application-wide busy mouse pointer.
    virtual void setBusyPointer(bool busy) = 0;
    virtual void close() = 0;
};

class SilentProgress final : public OpenProgress {
public:
    void show() override {}
    void setStep(const std::string&) override {}
    void processPendingEvents() override {}
    void setBusyPointer(bool) override {}
    void close() override {}
};

// The main window's caption, to which the open appends the store kind's tag.
class MainCaption {
public:
    virtual ~MainCaption() = default;
    [[nodiscard]] virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
};

struct OpenContext {
    acars::ReferenceTables& tables;
    OpenProgress& progress;
    MainCaption& caption;
};

} // namespace store
