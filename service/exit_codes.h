#pragma once
// zarvexd's exit codes, in one table that the program returns, its --help lists and the man page
// is checked against. 78 is EX_CONFIG: the unit does not restart the service for it
// (RestartPreventExitStatus=78), since only a change of the settings can help.

#include <array>
#include <string_view>

namespace service {

struct ExitCode {
    int code;
    std::string_view meaning;
};

inline constexpr int kExitStopped = 0;
inline constexpr int kExitBroken = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitConfig = 78;

inline constexpr std::array kExitCodes{
    ExitCode{kExitStopped, "stopped by SIGTERM or SIGINT"},
    ExitCode{kExitBroken, "a start-up failure of the environment"},
    ExitCode{kExitUsage, "a bad command line"},
    ExitCode{kExitConfig, "the settings name no usable card (not restarted by the unit)"},
};

} // namespace service
