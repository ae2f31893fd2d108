#pragma once
// zarvexd's command line. The station's settings (card server, card, store, feed, log mode) come
// from the settings store, as the desktop program's do; the command line only says where that
// store is and tunes the service's own timing:
//
//   --config-dir DIR          the folder holding "Tollaris Software/Zarvex.ini" in place of the
//                             user's configuration folder (XDG_CONFIG_HOME, normally ~/.config)
//   --reconnect-min-ms N      first wait before reaching the card again (1000)
//   --reconnect-max-ms N      longest wait; the waits double up to it (60000)
//   --confirm-timeout-ms N    how long an accepted connect may wait for the card's first
//                             indicator before the attempt is given up (120000)
//   --sequence-pause-ms N     pause after each of the first four configuration requests (600)
//   --als-ms N                how long the card's ALS runs in the configuration sequence (10100)
//   --archive-import FILE     load a capture of JSON lines (ours, acarsdec's) into the archive
//                             ("-": standard input), report, and exit without running the station
//
// The pause and the ALS time keep the card's configuration sequence at its usual pace unless a
// test or a particular card asks otherwise.
//
// One option is for the tests alone and is left out of --help (service/README.md names it):
//
//   --stats-interval-ms N     the statistics line every N ms, at multiples of N since 1970,
//                             instead of at each full UTC hour (3600000)

#include <QString>
#include <QStringList>

namespace service {

struct ServiceOptions {
    QString configDir; // "" : the user's configuration folder
    int reconnectMinMs = 1000;
    int reconnectMaxMs = 60 * 1000;
    int confirmTimeoutMs = 120 * 1000;
    int sequencePauseMs = 600;
    int alsMs = 10100;
    int statsIntervalMs = 60 * 60 * 1000;
    QString archiveImport; // "" : run the station
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    ServiceOptions options;
    // The help text, the version line, or what is wrong with the command line.
    QString text;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives them. The
// help text ends with every settings key and every exit code.
CommandLine parseCommandLine(const QStringList& arguments);

// The one line printed after what is wrong with a refused command line.
QString usageLine();

} // namespace service
