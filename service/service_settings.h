#pragma once
// The service's own value in the program's settings store (next to the desktop program's values
// and the feed's), read once at start-up:
//
//   "ServiceLogMode"  number  the message log "Zarvex.txt" in the service's working folder:
//                             0 no log, 1 some data (no link tests "Q0" and no uplink
//                             acknowledgements "_ "), 2 all data. Default 2.
//
// A value that is missing, not a number or outside 0..2 gives the default: an unattended station
// logs everything unless told otherwise.

#include <QString>

namespace service {

inline constexpr char kLogModeSetting[] = "ServiceLogMode";

enum class ServiceLogMode { Off = 0, Some = 1, All = 2 };

struct LogModeSetting {
    ServiceLogMode mode = ServiceLogMode::All;
    // A value was stored but could not be used (so the default was taken).
    bool malformed = false;
};

LogModeSetting readServiceLogMode(const QString& appKey);

} // namespace service
