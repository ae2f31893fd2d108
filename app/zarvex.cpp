// Zarvex: the ACARS receiving station. Settings come from the settings store only; the program
// takes no command-line options of its own beyond --help and --version, which print and exit
// before anything else happens (no window, no file). Qt's own options, such as -platform, apply.
#include "app/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

#define ZARVEX_STRINGIFY2(x) #x
#define ZARVEX_STRINGIFY(x) ZARVEX_STRINGIFY2(x)
constexpr const char* kVersion = ZARVEX_STRINGIFY(ZARVEX_VERSION_MAJOR) "." ZARVEX_STRINGIFY(
    ZARVEX_VERSION_MINOR) "." ZARVEX_STRINGIFY(ZARVEX_VERSION_PATCH);

constexpr const char* kHelp =
    "Usage: zarvex [Qt options]\n"
    "\n"
    "Zarvex, the ACARS receiving station: connects to the decoder card's server, shows every\n"
    "decoded message, logs it to Zarvex.txt, stores it in Zarvex.db (or Zarvex.mdb) in the\n"
    "current folder and publishes it on the D-Bus session bus as Zarvex.ACARS.\n"
    "\n"
    "The card server, the card and the store are set in the settings window (Config.), kept in\n"
    "$XDG_CONFIG_HOME/Tollaris Software/Zarvex.ini (normally ~/.config).\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this text and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "zarvexd runs the same station without a window (see zarvexd --help).\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("zarvex %s\n", kVersion);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tollaris Software"));
    QApplication::setApplicationName(QStringLiteral("Zarvex"));
    try {
        app::main window;
        window.Form_Load();
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        // Start-up failures of the installation (a missing card control library part).
        std::fprintf(stderr, "zarvex: %s\n", error.what());
        return 1;
    }
}
