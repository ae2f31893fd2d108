#include "app/command_line.h"

#include <array>

namespace app {

namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
};

// The options QGuiApplication and QApplication take from the command line (with one dash or two),
// the X11 platform's included.
constexpr std::array<QtOption, 16> kQtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qmljsdebugger", true},
    {"nograb", false},
}};

const QtOption* findQtOption(const QString& argument) {
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name.data(), qsizetype(option.name.size()))) {
            return &option;
        }
    }
    return nullptr;
}

CommandLine failure(const QString& error) {
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    result.error = error;
    return result;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.action = CommandLine::Action::ShowHelp;
            return result;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            result.action = CommandLine::Action::ShowVersion;
            return result;
        }
        if (argument == QLatin1String("--data-home")) {
            result.dataHome = true;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) {
            return failure(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
        const QtOption* qtOption = findQtOption(argument);
        if (qtOption == nullptr) {
            return failure(QStringLiteral("unknown option '%1'").arg(argument));
        }
        if (qtOption->takesValue) {
            if (i + 1 >= arguments.size()) {
                return failure(QStringLiteral("missing value after '%1'").arg(argument));
            }
            ++i;
        }
    }
    return result;
}

QString usageLine() {
    return QStringLiteral("Usage: zarvex [--data-home] [Qt options] (see zarvex --help)");
}

QString helpText() {
    QString text = QStringLiteral(
        "Usage: zarvex [--data-home] [Qt options]\n"
        "\n"
        "Zarvex, the ACARS receiving station: connects to the decoder card's server, shows every\n"
        "decoded message, logs it to Zarvex.txt, stores it in Zarvex.db (or Zarvex.mdb) in the\n"
        "current folder and publishes it on the D-Bus session bus as Zarvex.ACARS.\n"
        "\n"
        "The card server, the card and the store are set in the settings window (Config.), kept in\n"
        "$XDG_CONFIG_HOME/Tollaris Software/Zarvex.ini (normally ~/.config).\n"
        "\n"
        "Options:\n");
    for (const ProgramOption& option : programOptions()) {
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromUtf8(option.names.data(), qsizetype(option.names.size())), -14)
                    .arg(QString::fromUtf8(option.help.data(), qsizetype(option.help.size())));
    }
    text +=
        QStringLiteral("Qt's own options (-platform NAME, -style NAME, -reverse, ...) are passed on to Qt.\n"
                       "\n"
                       "zarvexd runs the same station without a window (see zarvexd --help).\n");
    return text;
}

} // namespace app
