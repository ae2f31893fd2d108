#pragma once
// zarvex's command line, read before anything of Qt's Gui exists: --help, --version and a bad
// option are answered without a display (creating the application first would stop a program
// without one in Qt's platform plugin). The program's own options:
//
//   -h, --help       the help text
//   -v, --version    the version line
//   --data-home      keep the store and the log in $XDG_DATA_HOME/zarvex (the desktop entry's way
//                    of starting it) instead of the current folder
//
// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are let through, with their value,
// for QApplication to take; anything else is refused.

#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

namespace app {

// One option of the program's own, as --help, the man page and README list it.
struct ProgramOption {
    std::string_view names; // "-h, --help"
    std::string_view help;
};

inline const std::vector<ProgramOption>& programOptions() {
    static const std::vector<ProgramOption> options{
        {"-h, --help", "print this text and exit"},
        {"-v, --version", "print the version and exit"},
        {"--data-home", "keep the store and the log in $XDG_DATA_HOME/zarvex (created when missing)"},
    };
    return options;
}

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    bool dataHome = false;
    // What is wrong with the command line, for Fail.
    QString error;
};

// `arguments` includes the program name first.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();
QString usageLine();

} // namespace app
