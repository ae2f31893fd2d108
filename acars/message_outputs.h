#pragma once
// The narrow operations through which the message logic hands its results to the rest of the
// program: the main window's header fields and DDE text boxes, the decode panes, the status bar,
// the aircraft list, the message log, the message store and the clock. The main window implements
// them (mapping each identifier to the control of the same object name), tests implement fakes,
// and null_outputs.h has do-nothing versions for runs without a window.
//
// Every text is the card's 8-bit text, one byte per character (Latin-1); an implementation that
// displays or stores it converts it at that point, byte for byte, with latin1ToUtf8 below (or, at
// a Qt edge, QString::fromLatin1, which is the same mapping).

#include "acars/shared_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace acars {

// The card's 8-bit text (every byte a Latin-1 character) in UTF-8: bytes below 128 stay as they
// are, every other byte becomes two. Nothing is lost, and the way back is exact. This is the one
// conversion that every output writing UTF-8 (the log file, the store, the feed) uses.
std::string latin1ToUtf8(std::string_view latin1);
void appendLatin1AsUtf8(std::string& out, std::string_view latin1);
// The text has no byte above 127: its Latin-1 and its UTF-8 are the same bytes, so an output may
// take it as it is rather than convert a copy.
bool isAscii(std::string_view latin1);

// Labels of the main window's header that the message logic writes: caption and visibility.
enum class MessageField { vMde, vREG, vFId, lFId, vMsn, lMsn, vLbl };

// Text boxes of the main window that DDE clients read (item names equal the control names).
enum class MessageText { LiveItem, LiveData };

// Panes of the main window that the label content decoders show or hide. fINF and fMSG are text
// boxes; the others are panels holding label arrays.
enum class DecodePane { fPB9, fPQS, fPXX, fETA, fREL, fMTR, fWXR, fINF, fMSG };

// Label arrays inside the decode panes; elements are addressed by their index (0..5).
enum class PaneArray { vATIS, vSQT, lSQT, vVER, vSCH, lSCH, vETA, vREL, vMTR, lMTR, vWXR, lWXR };

// Text boxes among the decode panes whose text the decoders set.
enum class PaneText { fINF, fMSG };

// Object names of the controls, e.g. "vREG", "fPQS", "vSQT". Elements of a label array are the
// array's name and the element index, which the window may join as it likes ("vSQT_1").
std::string_view controlName(MessageField field);
std::string_view controlName(MessageText text);
std::string_view controlName(DecodePane pane);
std::string_view controlName(PaneArray array);
std::string_view controlName(PaneText text);

// The header fields of the main window and its two DDE text boxes.
class MessageView {
public:
    virtual ~MessageView() = default;
    virtual void setCaption(MessageField field, std::string_view caption) = 0;
    virtual void setVisible(MessageField field, bool visible) = 0;
    virtual void setText(MessageText box, std::string_view text) = 0;
    // The same for a text over a shared content (the card's text, the output text): a view that
    // keeps the text may keep the shared content rather than a copy. This default joins it.
    virtual void setSharedText(MessageText box, const HeadedText& text) { setText(box, text.joined()); }
};

// The decode panes and the label arrays inside them.
class DecodeView {
public:
    virtual ~DecodeView() = default;
    virtual void setPaneVisible(DecodePane pane, bool visible) = 0;
    virtual void setElementCaption(PaneArray array, int element, std::string_view caption) = 0;
    virtual void setElementVisible(PaneArray array, int element, bool visible) = 0;
    virtual void setPaneText(PaneText box, std::string_view text) = 0;
};

// The status bar; panels are numbered 1 to 4 (1 card code, 2 time of the last message,
// 3 message count, 4 indicator status).
class StatusBarView {
public:
    virtual ~StatusBarView() = default;
    virtual void setPanelText(int panel, std::string_view text) = 0;
};

// The aircraft list: addresses as received (unpadded), in the list's own order.
class AircraftList {
public:
    virtual ~AircraftList() = default;
    [[nodiscard]] virtual std::size_t entryCount() const = 0;
    [[nodiscard]] virtual std::string entryAt(std::size_t index) const = 0;
    virtual void addEntry(std::string_view address) = 0;
    // Whether an entry equals `address` exactly. This default compares every entry in turn; a
    // list that keeps an index of its entries answers at once.
    [[nodiscard]] virtual bool containsEntry(std::string_view address) const;
};

// The message log. writeRecord writes head and content, then CR LF, as one record (a log block is
// a few lines over the message's content, which is not joined to them first); while no log file
// is open, records are dropped without an error.
class LogWriter {
public:
    virtual ~LogWriter() = default;
    virtual void writeRecord(std::string_view head, std::string_view content) = 0;
};

// The message store: one row per accepted message, the nine texts in the store's column order.
// Never reports a failure; a message that cannot be stored is dropped.
class MessageStore {
public:
    virtual ~MessageStore() = default;
    virtual void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                          const std::string& Hour, const std::string& Mode, const std::string& Address,
                          const std::string& Flight, const std::string& Label, const std::string& Bloc,
                          const std::string& Msn, const SharedText& Data) = 0;
};

// A point in time, UTC, broken down to milliseconds. month 1..12, day 1..31, millisecond 0..999.
struct ReceptionTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Source of the reception time of a message.
class Clock {
public:
    virtual ~Clock() = default;
    virtual ReceptionTime nowUtc() = 0;
};

// The system clock, read in UTC with millisecond resolution.
class SystemClock final : public Clock {
public:
    ReceptionTime nowUtc() override;
};

} // namespace acars
