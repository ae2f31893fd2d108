// zarvexd: the Zarvex station as a service, without a window. It receives ACARS from the configured
// decoder card and stores, logs, publishes and feeds every message like the desktop program, and
// reconnects by itself whenever the card server goes away. See service/README.md.
//
// SIGHUP opens the message log anew at its name (after logrotate has moved it).
//
// Exit codes: 0 stopped by SIGTERM or SIGINT; 1 a start-up failure of the environment; 2 a bad
// command line; 78 the settings name no usable card, or the settings path is no regular file (a
// restart cannot help until they are fixed).
//
// It runs on QCoreApplication: no window system, no display, no QT_QPA_PLATFORM.

#include "service/exit_codes.h"
#include "service/service_log.h"
#include "service/service_options.h"
#include "service/signal_watcher.h"
#include "service/station_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSettings>
#include <cstdio>
#include <exception>

using service::kExitBroken;
using service::kExitConfig;
using service::kExitUsage;

int main(int argc, char** argv) {
    // Qt's own warnings, from the first one on, in the service log's form.
    service::installQtMessageHandler();
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tollaris Software"));
    QCoreApplication::setApplicationName(QStringLiteral("zarvexd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARVEX_VERSION));

    const service::CommandLine commandLine = service::parseCommandLine(QCoreApplication::arguments());
    switch (commandLine.action) {
    case service::CommandLine::Action::ShowHelp:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case service::CommandLine::Action::ShowVersion:
        std::printf("zarvexd %s\n", ZARVEX_VERSION);
        return 0;
    case service::CommandLine::Action::Fail:
        std::fprintf(stderr, "zarvexd: %s\n%s\n", qPrintable(commandLine.text),
                     qPrintable(service::usageLine()));
        return kExitUsage;
    case service::CommandLine::Action::Run:
        break;
    }
    const service::ServiceOptions& options = commandLine.options;
    if (!options.configDir.isEmpty()) {
        // Everything of ours reads the settings through QSettings in INI form: this moves the
        // whole store ("<dir>/Tollaris Software/Zarvex.ini").
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, options.configDir);
    }

    try {
        service::SignalWatcher stopSignals;
        service::StationService station(options, QDBusConnection::sessionBus());
        QObject::connect(
            &stopSignals, &service::SignalWatcher::stopRequested, &station,
            [&station](int number) { station.stop(service::SignalWatcher::signalName(number)); });
        QObject::connect(&stopSignals, &service::SignalWatcher::reopenRequested, &station,
                         [&station] { station.reopenLog(QStringLiteral("SIGHUP")); });
        QObject::connect(&station, &service::StationService::stopped, &application,
                         [] { QCoreApplication::exit(0); });
        QString error;
        if (!station.start(&error)) {
            service::logError(error);
            return kExitConfig;
        }
        return QCoreApplication::exec();
    } catch (const std::exception& failure) {
        service::logError(QString::fromLocal8Bit(failure.what()));
        return kExitBroken;
    }
}
