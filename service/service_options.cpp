#include "service/service_options.h"

#include "service/exit_codes.h"
#include "station/settings_keys.h"

#include <QCommandLineParser>

namespace service {

namespace {

constexpr int kHourMs = 60 * 60 * 1000;

struct IntegerOption {
    const char* name;
    const char* help;
    int minimum;
    int maximum;
    int ServiceOptions::*field;
    bool hidden = false; // for the tests: not in --help
};

const IntegerOption kIntegerOptions[] = {
    {"reconnect-min-ms", "First wait before reaching the card again, in ms (default 1000).", 10, kHourMs,
     &ServiceOptions::reconnectMinMs},
    {"reconnect-max-ms", "Longest wait before reaching the card again, in ms (default 60000).", 10, kHourMs,
     &ServiceOptions::reconnectMaxMs},
    {"confirm-timeout-ms",
     "How long an accepted connect waits for the card to report itself, in ms (default 120000).", 100,
     kHourMs, &ServiceOptions::confirmTimeoutMs},
    {"sequence-pause-ms", "Pause after each configuration request, in ms (default 600).", 0, 60 * 1000,
     &ServiceOptions::sequencePauseMs},
    {"als-ms", "How long the card's ALS runs while configuring, in ms (default 10100).", 0, 10 * 60 * 1000,
     &ServiceOptions::alsMs},
    {"stats-interval-ms", "Statistics line every N ms instead of each full UTC hour.", 100, kHourMs,
     &ServiceOptions::statsIntervalMs, true},
};

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The settings and the exit codes, after the options: what an administrator needs beside them.
QString settingsAndExitCodes() {
    QString text =
        QStringLiteral(
            "\nSettings, section [%1] of <config>/Tollaris Software/Zarvex.ini, read at start-up:\n")
            .arg(QLatin1String(station::kSettingsSection));
    for (const station::SettingKey& key : station::kSettingKeys) {
        text += QStringLiteral("  %1  %2").arg(fromView(key.name), -18).arg(fromView(key.description));
        if (!key.defaultValue.empty()) {
            text += QStringLiteral(" (default %1)").arg(fromView(key.defaultValue));
        }
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("\nExit codes:\n");
    for (const ExitCode& exit : kExitCodes) {
        text += QStringLiteral("  %1  %2\n").arg(exit.code, -3).arg(fromView(exit.meaning));
    }
    return text;
}

} // namespace

QString usageLine() {
    return QStringLiteral("Usage: zarvexd [options] (see zarvexd --help)");
}

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Zarvex station service: receives ACARS from the configured decoder card and stores, logs, "
        "publishes and feeds every message, without a window."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Read the settings from DIR/Tollaris Software/Zarvex.ini instead of the user's "
                       "configuration folder."),
        QStringLiteral("DIR"));
    parser.addOption(configDir);
    const QCommandLineOption archiveImport(
        QStringLiteral("archive-import"),
        QStringLiteral("Load FILE, JSON lines of the field's decoders, into the archive (\"-\" reads standard "
                       "input), then exit."),
        QStringLiteral("FILE"));
    parser.addOption(archiveImport);
    for (const IntegerOption& option : kIntegerOptions) {
        QCommandLineOption entry(QString::fromLatin1(option.name), QString::fromLatin1(option.help),
                                 QStringLiteral("ms"));
        if (option.hidden) {
            entry.setFlags(QCommandLineOption::HiddenFromHelp);
        }
        parser.addOption(entry);
    }

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        result.text = parser.errorText();
        return result;
    }
    // Qt's help option comes with --help-all, which Qt itself answers only in process().
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = parser.helpText() + settingsAndExitCodes();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = CommandLine::Action::ShowVersion;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Fail;
        result.text =
            QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return result;
    }
    if (parser.isSet(configDir)) {
        result.options.configDir = parser.value(configDir);
        if (result.options.configDir.isEmpty()) {
            result.action = CommandLine::Action::Fail;
            result.text = QStringLiteral("--config-dir needs a folder");
            return result;
        }
    }
    if (parser.isSet(archiveImport)) {
        result.options.archiveImport = parser.value(archiveImport);
        if (result.options.archiveImport.isEmpty()) {
            result.action = CommandLine::Action::Fail;
            result.text = QStringLiteral("--archive-import needs a file (\"-\" for standard input)");
            return result;
        }
    }
    for (const IntegerOption& option : kIntegerOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name)) {
            continue;
        }
        bool ok = false;
        const qlonglong value = parser.value(name).toLongLong(&ok, 10);
        if (!ok || value < option.minimum || value > option.maximum) {
            result.action = CommandLine::Action::Fail;
            result.text = QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
                              .arg(name)
                              .arg(option.minimum)
                              .arg(option.maximum)
                              .arg(parser.value(name));
            return result;
        }
        result.options.*option.field = static_cast<int>(value);
    }
    if (result.options.reconnectMaxMs < result.options.reconnectMinMs) {
        result.action = CommandLine::Action::Fail;
        result.text = QStringLiteral("--reconnect-max-ms must not be below --reconnect-min-ms");
    }
    return result;
}

} // namespace service
