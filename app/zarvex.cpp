// Zarvex: the ACARS receiving station. Settings come from the settings store only; the program
// takes no command-line options of its own (Qt's own, such as -platform, still apply).
#include "app/main_window.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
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
