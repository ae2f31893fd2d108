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

#include "archive/archive_import.h"
#include "archive/archive_settings.h"
#include "service/exit_codes.h"
#include "service/service_log.h"
#include "service/service_options.h"
#include "service/signal_watcher.h"
#include "service/station_service.h"
#include "station/registry.h"
#include "station/station.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>
#include <exception>
#include <memory>

using service::kExitBroken;
using service::kExitConfig;
using service::kExitUsage;

namespace {

// --archive-import: the capture's lines into the archive the settings name, the station not run.
int importIntoArchive(const QString& fileName) {
    // Never opened when it is not a file: a FIFO in its place would hold the import for ever.
    QString refused;
    const std::unique_ptr<QSettings> settings =
        station::Registry::openKey(station::Station::AppKey, &refused);
    if (!refused.isEmpty()) {
        service::logError(QStringLiteral("settings file %1 %2: nothing is imported")
                              .arg(station::Registry::fileName(station::Station::AppKey), refused));
        return kExitConfig;
    }
    const archive::ArchiveSettings archiveSettings = archive::readArchiveSettings(*settings);
    for (const QString& problem : archiveSettings.errors) {
        service::logWarning(QStringLiteral("archive: ") + problem);
    }
    if (!archiveSettings.enabled()) {
        service::logError(QStringLiteral("archive off (\"ArchiveFile\" is empty): nothing to import into"));
        return kExitConfig;
    }
    QFile input;
    const bool opened = fileName == u'-' ? input.open(stdin, QIODevice::ReadOnly)
                                         : (input.setFileName(fileName), input.open(QIODevice::ReadOnly));
    if (!opened) {
        service::logError(QStringLiteral("cannot read %1: %2").arg(fileName, input.errorString()));
        return kExitBroken;
    }
    archive::ArchiveOptions options;
    options.fileName = QFile::encodeName(QFileInfo(archiveSettings.fileName).absoluteFilePath()).toStdString();
    options.retention.archiveDays = archiveSettings.archiveDays;
    options.retention.alertKeepDays = archiveSettings.alertKeepDays;
    // No retention during the import: it runs when the station next starts.
    options.maintenanceInterval = std::chrono::milliseconds::zero();
    try {
        archive::Archive archive(options);
        const archive::ImportResult result = archive::importJsonLines(input, archive);
        for (const QString& line : result.badLines) {
            service::logWarning(QStringLiteral("%1: %2").arg(fileName, line));
        }
        const archive::ArchiveCounts counts = archive.counts();
        service::logInfo(QStringLiteral("imported %1 messages of %2 lines from %3 into %4 (%7 of them archived "
                                        "already, not stored again); %5 bad lines skipped%6")
                             .arg(result.imported)
                             .arg(result.lines)
                             .arg(fileName, QString::fromStdString(options.fileName))
                             .arg(result.bad)
                             .arg(counts.missed > 0 ? QStringLiteral("; %1 could not be written").arg(counts.missed)
                                                    : QString())
                             .arg(result.duplicates));
        return counts.missed > 0 ? kExitBroken : 0;
    } catch (const std::exception& failure) {
        service::logError(QStringLiteral("archive failed: %1").arg(QString::fromLocal8Bit(failure.what())));
        return kExitBroken;
    }
}

} // namespace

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
    if (!options.archiveImport.isEmpty()) {
        return importIntoArchive(options.archiveImport);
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
