// Zarvex: the ACARS receiving station. Settings come from the settings store only; the command
// line (app/command_line.h) is read before the application exists, so --help, --version and a bad
// option are answered without a window, a display or a file. Qt's own options, such as -platform,
// are passed on.
#include "app/command_line.h"
#include "app/data_home.h"
#include "app/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace {

#define ZARVEX_STRINGIFY2(x) #x
#define ZARVEX_STRINGIFY(x) ZARVEX_STRINGIFY2(x)
constexpr const char* kVersion = ZARVEX_STRINGIFY(ZARVEX_VERSION_MAJOR) "." ZARVEX_STRINGIFY(
    ZARVEX_VERSION_MINOR) "." ZARVEX_STRINGIFY(ZARVEX_VERSION_PATCH);

constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const app::CommandLine commandLine = app::parseCommandLine(arguments);
    switch (commandLine.action) {
    case app::CommandLine::Action::ShowHelp:
        std::fputs(qPrintable(app::helpText()), stdout);
        return 0;
    case app::CommandLine::Action::ShowVersion:
        std::printf("zarvex %s\n", kVersion);
        return 0;
    case app::CommandLine::Action::Fail:
        std::fprintf(stderr, "zarvex: %s\n%s\n", qPrintable(commandLine.error), qPrintable(app::usageLine()));
        return kExitUsage;
    case app::CommandLine::Action::Run:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tollaris Software"));
    QApplication::setApplicationName(QStringLiteral("Zarvex"));
    if (commandLine.dataHome) {
        QString folder;
        QString error;
        if (!app::enterDataHome(&folder, &error)) {
            // Started from the menu, nobody reads standard error: the box says it too.
            const QString text = QStringLiteral("No folder for the store and the log: %1").arg(error);
            std::fprintf(stderr, "zarvex: %s\n", qPrintable(text));
            QMessageBox::critical(nullptr, QStringLiteral("Zarvex"), text);
            return kExitBroken;
        }
    }
    try {
        app::main window;
        window.Form_Load();
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        // Start-up failures of the installation (a missing card control library part).
        std::fprintf(stderr, "zarvex: %s\n", error.what());
        return kExitBroken;
    }
}
