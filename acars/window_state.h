#pragma once
// The main window's state that the message logic reads and writes. The main window owns one
// instance and hands it to every call; the message logic keeps nothing of its own between
// messages.

#include "acars/shared_text.h"

#include <cstdint>
#include <string>

namespace acars {

struct WindowState {
    // Decoded-text events received since the last connect. 64 bits wide so that a long-running
    // station keeps counting far beyond the 32-bit range; unsigned, so even the end of that
    // range wraps to 0 instead of overflowing.
    std::uint64_t MessageCount = 0;
    // Label (after the DEL replacement) of the last text parsed as far as its label; the label
    // filter takes its value from here.
    std::string CurrentLabel;
    // Summary that the label content decoders wrote for the last accepted message; each piece
    // ends with CR LF.
    std::string DecodedText;
    // Log block of the last accepted message (the one its record carries).
    HeadedText LogBlock;
    // Empty, or the label a message must carry to be shown in the window.
    std::string labelFilter;
    // Empty, or the 7-character registration a message must carry to be shown in the window.
    std::string aircraftFilter;
    // Log mode: off (both false), all data (both true), or some data (LogOn only: the link test
    // "Q0" and the uplink acknowledgement "_ " are left out).
    bool LogOn = false;
    bool LogAll = false;
    // Store kind (0 none, 1 SQLite, 2 Jet) and store file name. With DBType 0 no message is
    // stored and the aircraft list is not kept.
    std::int32_t DBType = 0;
    std::string DBName = "Zarvex";
    // The second decoding stage runs for contents the label decoders leave undecoded (setting
    // "ExtendedDecoding"); off, every output is exactly what the label decoders alone give.
    bool ExtendedDecoding = true;
};

} // namespace acars
