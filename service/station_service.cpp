/*
 * Runs the station as a service: it wires the card client, the session driver, the station's
 * outputs and the service log together, then drives connect, confirm, reconnect and stop from the
 * Qt event loop. start() checks the settings file, opens the outputs and queues connectCard(); a
 * failed connect or ended session goes through scheduleReconnect(), whose backoff delay resets
 * only after a long session. Counts() snapshots the received, accepted, delivered and missed
 * totals, and differences of snapshots give the periodic report and the daily status line. Once
 * stop() sets m_stopping, most handlers return early, and finishStop() emits stopped() exactly
 * once.
 */
#include "service/station_service.h"

#include "feed/mqtt_output.h"
#include "service/service_log.h"
#include "service/service_settings.h"
#include "station/registry.h"
#include "station/session_driver.h"
#include "station/settings_keys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTcpSocket>
#include <algorithm>
#include <variant>

namespace service {

namespace {

// Four significant digits of seconds: 1500 ms gives "1.5 s", 30000 ms gives "30 s".
QString seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

// Relative names resolve against the working directory, so "." yields the directory the service
// runs in.
QString absolute(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

// What an output does with a message, for "messages are not <verb>".
QString verb(station::Output output) {
    // Every enumerator has its case; the line after the switch only catches a value cast from an
    // integer outside the enum.
    switch (output) {
    case station::Output::Store:
        return QStringLiteral("stored");
    case station::Output::Log:
        return QStringLiteral("logged");
    case station::Output::Feed:
        return QStringLiteral("fed");
    case station::Output::DBus:
        return QStringLiteral("published");
    case station::Output::Mqtt:
        return QStringLiteral("sent to the broker");
    case station::Output::Archive:
        return QStringLiteral("archived");
    case station::Output::Webhook:
        return QStringLiteral("posted to the alert webhook");
    case station::Output::Web:
        return QStringLiteral("served on the web");
    case station::Output::AlertMqtt:
        return QStringLiteral("sent to the broker's alert topic");
    case station::Output::Notification:
        return QStringLiteral("shown as desktop notifications");
    }
    return QStringLiteral("taken");
}

// The TooMany text shows the publisher's client limit, so the line stays right if that constant
// changes.
QString clientEndText(feed::ClientEnd why) {
    switch (why) {
    case feed::ClientEnd::Disconnected:
        return QStringLiteral("disconnected");
    case feed::ClientEnd::QueueFull:
        return QStringLiteral("dropped: it did not read and its queue is full");
    case feed::ClientEnd::TooMany:
        return QStringLiteral("refused: %1 clients are connected").arg(feed::FeedPublisher::kMaxClients);
    case feed::ClientEnd::Stopped:
        return QStringLiteral("disconnected: the feed stopped");
    }
    return QStringLiteral("gone");
}

// Arrivals (or ends) of feed clients told in full within ten seconds; the rest are counted.
constexpr int kClientLinesPerWindow = 20;
// Milliseconds since the epoch start at midnight UTC, so dividing by kMsPerDay numbers UTC days.
constexpr qint64 kMsPerHour = 3600 * 1000;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;

// Singular only for exactly one, so the spell lines read "1 message" but "0 messages".
QString messages(quint64 count) {
    return count == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(count);
}

} // namespace

// The backoff is bounded by the configured minimum and maximum reconnect delays; m_station gets
// this service and the D-Bus connection.
StationService::StationService(const ServiceOptions& options, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_options(options), m_station(*this, bus),
      m_backoff(options.reconnectMinMs, options.reconnectMaxMs) {
    // Restarted by scheduleReconnect() with a fresh backoff delay each time, so it never repeats
    // on its own.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &StationService::connectCard);
    // Armed after a successful connect and stopped by onCardConnected() or onSessionEnded();
    // firing means the card never reported itself.
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, &StationService::onConfirmTimeout);
    // Repeats every limiter window, so counts of held-back lines are written even when no new line
    // arrives to push them out.
    m_flushTimer.setInterval(int(LogLimiter::kWindowMs));
    connect(&m_flushTimer, &QTimer::timeout, this, [] { flushHeldBackLines(); });

    // Output failures and recoveries become single log lines instead of one per missed message.
    connect(&m_station.health(), &station::OutputHealth::spellStarted, this, &StationService::onSpellStarted);
    connect(&m_station.health(), &station::OutputHealth::spellEnded, this, &StationService::onSpellEnded);
    // The feed's TCP clients come and go as they like: one line for each arrival and each end, up
    // to kClientLinesPerWindow of a kind in ten seconds (a flood of connects costs a few lines).
    connect(&m_station.feed(), &feed::FeedPublisher::clientConnected, this, [](const QString& peer) {
        // The limit key is shared by all arrivals, so a flood of connects costs at most
        // kClientLinesPerWindow lines per window.
        logLimited(QStringLiteral("feed client connected"), LogLevel::Info,
                   QStringLiteral("feed: TCP client %1 connected").arg(clipped(peer)), kClientLinesPerWindow);
    });
    connect(&m_station.feed(), &feed::FeedPublisher::clientDropped, this,
            [](const QString& peer, feed::ClientEnd why) {
                logLimited(QStringLiteral("feed client end"), LogLevel::Info,
                           QStringLiteral("feed: TCP client %1 %2").arg(clipped(peer), clientEndText(why)),
                           kClientLinesPerWindow);
            });
    // Once a second the log checks its file (moved, deleted, due for rotation) and the status line
    // is refreshed.
    m_fileCheckTimer.setInterval(1000);
    connect(&m_fileCheckTimer, &QTimer::timeout, this, [this] {
        m_station.log().checkFile();
        updateStatus();
    });
    // Single-shot and re-armed by onHour(), so each report lines up with a wall-clock boundary
    // instead of drifting.
    m_hourTimer.setSingleShot(true);
    connect(&m_hourTimer, &QTimer::timeout, this, &StationService::onHour);
    // Reopen, recreate and rotation outcomes from the log come back through onLogFileEvent().
    m_station.log().setEventHandler([this](const station::LogFileEvent& event) { onLogFileEvent(event); });

    // The driver holds the link and the link holds the card, so they are built in this order and
    // the destructor frees them in reverse.
    m_card = std::make_unique<cardctl::CardClient>();
    m_cardLink = std::make_unique<station::CardLinkTo<cardctl::CardClient>>(*m_card);
    m_driver = std::make_unique<station::SessionDriver>(*m_cardLink, m_station.settings(), m_station.state(),
                                                        m_status);
    m_driver->setSequenceTiming(options.sequencePauseMs, options.alsMs);
    // Events come as values, by reference: the connection must be direct (a decoded text's
    // handler replaces its Text).
    connect(m_card.get(), &cardctl::CardClient::cardEvent, this, &StationService::onCardEvent,
            Qt::DirectConnection);
    connect(m_card.get(), &cardctl::CardClient::protocolViolation, this, &StationService::onProtocolViolation);

    // The reason is kept for connectCard(), which reads it after ConnectCard(true) returns false;
    // it is cleared before each attempt.
    connect(m_driver.get(), &station::SessionDriver::connectFailed, this,
            [this](const QString& text) { m_connectError = text; });
    connect(m_driver.get(), &station::SessionDriver::stepStarted, this,
            [](const QString& text) { logInfo(QStringLiteral("configuring: ") + text); });
    // Only a finished configuration sequence turns the status from "connecting" into "receiving".
    connect(m_driver.get(), &station::SessionDriver::configured, this, [this] {
        logInfo(QStringLiteral("card %1 configured: receiving ACARS").arg(m_station.settings().cardNumber));
        setConnectionState(QStringLiteral("receiving from ") + serverText());
    });
    connect(m_driver.get(), &station::SessionDriver::sessionEnded, this, &StationService::onSessionEnded);
}

// Dispatches on the event's variant alternative; alternatives without a handler fall to the empty
// catch-all.
void StationService::onCardEvent(cardctl::CardEvent& event) {
    std::visit(cardctl::Overloaded{
                   [this](const cardctl::events::CardConnected&) {
                       // Logged before the driver's first step of the configuration sequence.
                       onCardConnected();
                       // Station before driver, so the station knows of the card before the driver
                       // starts configuring it.
                       m_station.cardConnected();
                       m_driver->OnCardConnected();
                   },
                   [this](const cardctl::events::CardIndicator& e) { m_station.cardIndicator(e.Data.Level); },
                   [this](const cardctl::events::CardDisconnected& e) {
                       m_driver->OnCardDisconnected(e.Remote, e.Cause);
                   },
                   [this](cardctl::events::DataText& e) {
                       if (m_stopping) {
                           // The log is closed: a message now would be stored but not logged.
                           return;
                       }
                       // Received counts every text that arrives while running; accepted counts
                       // only those the station takes.
                       ++m_received;
                       // The station has no use for the raw text: it goes before the text is
                       // handled, which the station takes over rather than copies.
                       e.Raw = QByteArray();
                       // The text is moved out of the emitter's own event, which works only
                       // because the connection is direct.
                       if (m_station.OnCardDataText(e.Channel, e.Error, std::move(e.Text)).accepted()) {
                           ++m_accepted;
                       }
                   },
                   [](const cardctl::events::CardError& e) {
                       // What the server says goes to the log at most once per kind every ten
                       // seconds, cut short.
                       logLimited(QStringLiteral("card error %1").arg(int(e.Error)), LogLevel::Warning,
                                  QStringLiteral("card error %1: %2").arg(int(e.Error)).arg(clipped(e.Desc)));
                   },
                   // A document that does not parse is also a protocol violation, logged there.
                   [](const auto&) {},
               },
               event);
}

// One limit key per violation kind, so a server repeating one fault cannot hide another.
void StationService::onProtocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail) {
    const QString name = QString::fromLatin1(cardctl::protocolViolationName(kind));
    logLimited(QStringLiteral("protocol violation ") + name, LogLevel::Warning,
               QStringLiteral("card server broke the protocol (%1): %2").arg(name, clipped(detail)));
}

// Dropping the card's connections first keeps its last events from reaching handlers that use
// m_driver or m_station while they are being torn down.
StationService::~StationService() {
    // Nothing the card raises while it goes may reach a service that is half gone.
    m_card->disconnect(this);
    m_driver.reset();
    m_cardLink.reset();
    m_card.reset();
}

// Returns false, with a reason in *error when error is non-null, if the settings file is unusable
// or names no valid card; on success the connect is only queued.
bool StationService::start(QString* error) {
    const QString settingsFile = station::Registry::fileName(station::Station::AppKey);
    logInfo(QStringLiteral("zarvexd %1 starting in %2; settings %3")
                .arg(QStringLiteral(ZARVEX_VERSION), absolute(QStringLiteral(".")), settingsFile));
    // Nothing reads the settings before the file is known to be one: a FIFO in its place would
    // hold the service up before its first line, a device could feed it for ever.
    if (const QString fileProblem = station::Registry::fileProblem(station::Station::AppKey);
        !fileProblem.isEmpty()) {
        if (error != nullptr) {
            *error =
                QStringLiteral("no card configured: the settings file %1 %2").arg(settingsFile, fileProblem);
        }
        return false;
    }
    for (const QString& warning : station::checkSettingsFile(settingsFile)) {
        logWarning(warning);
    }
    // A malformed setting is mapped like any other and falls to LogAll, with a note logged later.
    const LogModeSetting setting = readServiceLogMode(station::Station::AppKey);
    QString logModeNote;
    if (setting.malformed) {
        logModeNote = QStringLiteral("\"%1\" is not 0, 1 or 2; logging all data").arg(QLatin1String(kLogModeSetting));
    }
    station::LogMode mode = station::LogMode::LogAll;
    if (setting.mode == ServiceLogMode::Off) {
        mode = station::LogMode::NoLog;
    } else if (setting.mode == ServiceLogMode::Some) {
        mode = station::LogMode::LogSome;
    }

    // A reference into the station's settings; it is only read after startUp() has filled them.
    const station::Settings& settings = m_station.settings();
    // The settings decide whether the service can run at all; read them (with their problems)
    // before anything is opened.
    QStringList problems;
    // A separate read, so a bad card number stops the service before startUp() opens anything.
    const station::Settings probe = station::Settings::read(station::Station::AppKey, &problems);
    // Card numbers 1 to 7 are the ones the control connects.
    if (probe.cardNumber < 1 || probe.cardNumber > 7) {
        // Problems are logged here only on failure; on success the startUp report carries its own
        // settings problems.
        for (const QString& problem : problems) {
            logWarning(problem);
        }
        if (error != nullptr) {
            *error = QStringLiteral("no card configured: \"CardNumber\" is %1 in %2; it must be 1 to 7")
                         .arg(probe.cardNumber)
                         .arg(settingsFile);
        }
        return false;
    }
    const station::StartUpReport report = m_station.startUp(mode);
    // Rotation comes from the settings that startUp() loaded.
    m_station.log().setRotation(settings.logRotation);
    logStartUp(report, logModeNote);
    m_flushTimer.start();
    m_fileCheckTimer.start();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The current UTC day, so onHour() can see midnight pass and restart the status line's
    // "today".
    m_day = now / kMsPerDay;
    scheduleHour();
    setConnectionState(QStringLiteral("connecting to ") + serverText());
    // The notifier is told the service is ready before the first connect, with the "connecting"
    // state.
    m_notifier.ready(m_connectionState);
    // A zero-delay timer lets start() return and the event loop run before the first blocking
    // connect.
    QTimer::singleShot(0, this, &StationService::connectCard);
    return true;
}

// Field-by-field difference of two snapshots, used for both the periodic and the daily figures.
StationService::Counts StationService::Counts::operator-(const Counts& earlier) const {
    Counts difference;
    difference.received = received - earlier.received;
    difference.accepted = accepted - earlier.accepted;
    for (std::size_t i = 0; i < station::kOutputCount; ++i) {
        difference.taken[i] = taken[i] - earlier.taken[i];
        difference.missed[i] = missed[i] - earlier.missed[i];
    }
    return difference;
}

// Totals start from the health counters, then the feed and broker figures replace theirs.
StationService::Counts StationService::counts() {
    Counts now;
    now.received = m_received;
    now.accepted = m_accepted;
    station::OutputHealth& health = m_station.health();
    for (std::size_t i = 0; i < station::kOutputCount; ++i) {
        const auto output = static_cast<station::Output>(i);
        now.taken[i] = health.deliveredTotal(output);
        now.missed[i] = health.missedTotal(output);
    }
    // The feed's lines go out without a word back; the broker's are counted by its client, which
    // also counts what it drops while its spell is still open.
    feed::FeedPublisher& feed = m_station.feed();
    // Feed lines get no acknowledgement, so "taken" is simply the number published.
    now.taken[std::size_t(station::Output::Feed)] = feed.linesPublished();
    // With no broker client the health figures for Mqtt stand; with one, the larger missed count
    // wins: 3 from health and 5 dropped by the client give 5.
    if (const feed::MqttOutput* mqtt = m_station.feed().mqtt(); mqtt != nullptr) {
        now.taken[std::size_t(station::Output::Mqtt)] = mqtt->delivered();
        now.missed[std::size_t(station::Output::Mqtt)] =
            std::max(now.missed[std::size_t(station::Output::Mqtt)], mqtt->dropped());
    }
    return now;
}

void StationService::scheduleHour() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 interval = m_options.statsIntervalMs;
    // A little past the hour, so the timer's own slack never lands it just before.
    m_hourTimer.start(int(interval - now % interval + 50));
}

// Each report covers the span since the previous report, whose snapshot becomes the new baseline.
void StationService::onHour() {
    const Counts now = counts();
    const Counts hour = now - m_hourStart;
    m_hourStart = now;
    const auto at = [](const std::array<quint64, station::kOutputCount>& values, station::Output output) {
        return values[std::size_t(output)];
    };
    QStringList missed;
    // Every output gets a missed figure, including those not in the delivered list.
    for (std::size_t i = 0; i < station::kOutputCount; ++i) {
        missed << QStringLiteral("%1 %2").arg(station::outputName(station::Output(i))).arg(hour.missed[i]);
    }
    // The tests' shorter interval names itself.
    const QString period = m_options.statsIntervalMs == kMsPerHour
                               ? QStringLiteral("hour")
                               : QStringLiteral("%1 ms").arg(m_options.statsIntervalMs);
    logInfo(QStringLiteral("last %1: %2 received, %3 accepted, %4 stored, %5 logged, %6 fed, %7 sent to the "
                           "broker, %8 published; missed: %9")
                .arg(period)
                .arg(hour.received)
                .arg(hour.accepted)
                .arg(at(hour.taken, station::Output::Store))
                .arg(at(hour.taken, station::Output::Log))
                .arg(at(hour.taken, station::Output::Feed))
                .arg(at(hour.taken, station::Output::Mqtt))
                .arg(at(hour.taken, station::Output::DBus))
                .arg(missed.join(QStringLiteral(", "))));
    // Midnight is noticed at the first report after it; with an hour interval, just past 00:00
    // UTC.
    const qint64 day = QDateTime::currentMSecsSinceEpoch() / kMsPerDay;
    if (day != m_day) {
        m_day = day;
        // From here the status line's "today" counts from this snapshot.
        m_dayStart = now;
    }
    // Refresh the status line, then arm the next report.
    updateStatus();
    scheduleHour();
}

void StationService::setConnectionState(const QString& state) {
    m_connectionState = state;
    updateStatus();
}

// Missed is summed over all outputs for the one status figure.
void StationService::updateStatus() {
    const Counts today = counts() - m_dayStart;
    quint64 missed = 0;
    for (const quint64 count : today.missed) {
        missed += count;
    }
    m_notifier.status(
        QStringLiteral("%1; today (UTC): %2 received, %3 accepted, %4 stored, %5 logged, %6 missed")
            .arg(m_connectionState)
            .arg(today.received)
            .arg(today.accepted)
            .arg(today.taken[std::size_t(station::Output::Store)])
            .arg(today.taken[std::size_t(station::Output::Log)])
            .arg(missed));
}

// Ignored while stopping, since shutDown() has closed the log; with no open log only a line is
// written.
void StationService::reopenLog(const QString& reason) {
    if (m_stopping) {
        return;
    }
    if (!m_station.log().isOpen()) {
        logInfo(QStringLiteral("%1: no log file is open").arg(reason));
        return;
    }
    logInfo(QStringLiteral("%1: reopening the log").arg(reason));
    // The outcome is told by onLogFileEvent.
    m_station.log().reopen(nullptr);
}

// One log line per outcome; the failures keep writing to the file already open.
void StationService::onLogFileEvent(const station::LogFileEvent& event) {
    switch (event.kind) {
    case station::LogFileEvent::Kind::Reopened:
        logInfo(QStringLiteral("log reopened: ") + event.fileName);
        break;
    case station::LogFileEvent::Kind::Recreated:
        logWarning(QStringLiteral("log file %1 was moved or deleted; writing to a new file at that name")
                       .arg(event.fileName));
        break;
    case station::LogFileEvent::Kind::Rotated:
        logInfo(QStringLiteral("log rotated: %1 now holds the records before; writing to a new %2")
                    .arg(event.detail, event.fileName));
        break;
    case station::LogFileEvent::Kind::ReopenFailed:
        logError(QStringLiteral("log file %1 cannot be opened anew: %2; writing on into the file open before")
                     .arg(event.fileName, clipped(event.detail)));
        break;
    case station::LogFileEvent::Kind::RotationFailed:
        logError(QStringLiteral("log file %1 cannot be rotated: %2; writing on into it")
                     .arg(event.fileName, clipped(event.detail)));
        break;
    }
}

// Logs each output's start-up state; failures to open are left out here because onSpellStarted()
// logs them with their reason.
void StationService::logStartUp(const station::StartUpReport& report, const QString& logModeNote) {
    for (const QString& problem : report.settingsProblems) {
        logWarning(problem);
    }
    const station::Settings& settings = m_station.settings();
    switch (report.store) {
    case station::StartUpReport::Store::Off:
        logInfo(QStringLiteral("store off (\"Database\" is 0)"));
        break;
    case station::StartUpReport::Store::NoBackEnd:
        logWarning(QStringLiteral("store off: \"Database\" %1 names no store (1 SQLite, 2 Jet)")
                       .arg(settings.database));
        break;
    case station::StartUpReport::Store::Failed:
        // The spell's start line says it (onSpellStarted).
        break;
    case station::StartUpReport::Store::Opened:
        logInfo(QStringLiteral("store opened: %1%2").arg(report.storeFile, report.storeTag));
        for (const QString& note : report.spoolNotes) {
            logInfo(note);
        }
        for (const QString& problem : report.spoolProblems) {
            logWarning(problem);
        }
        break;
    }

    if (!logModeNote.isEmpty()) {
        logWarning(logModeNote);
    }
    // "Log off" only when logging is off and nothing failed; a failed open falls to the next
    // branch and is told by its spell.
    if (!m_station.log().logOn() && report.logError.isEmpty()) {
        logInfo(QStringLiteral("log off (\"%1\" is 0)").arg(QLatin1String(kLogModeSetting)));
    } else if (!report.logOpen) {
        // The spell's start line says it (onSpellStarted).
    } else {
        QString rotation;
        const station::LogRotation& rotate = m_station.log().rotation();
        // A suffix for the open line: nothing for Never, otherwise the daily, hourly or size rule.
        switch (rotate.every) {
        case station::LogRotation::Every::Never:
            break;
        case station::LogRotation::Every::Day:
            rotation = QStringLiteral(", rotated daily");
            break;
        case station::LogRotation::Every::Hour:
            rotation = QStringLiteral(", rotated hourly");
            break;
        case station::LogRotation::Every::Size:
            rotation = QStringLiteral(", rotated at %1 bytes").arg(rotate.bytes);
            break;
        }
        logInfo(QStringLiteral("log open: %1 (%2%3)")
                    .arg(report.logFile,
                         m_station.log().logAll()
                             ? QStringLiteral("all data")
                             : QStringLiteral("some data: no link tests or uplink acknowledgements"),
                         rotation));
    }

    // A failing D-Bus output already has its spell line, so "publishing off" is skipped then.
    if (report.publishing) {
        logInfo(QStringLiteral("publishing on: D-Bus name %1, object %2")
                    .arg(station::DbusPublisher::kService, station::DbusPublisher::kPath));
    } else if (!m_station.health().failing(station::Output::DBus)) {
        logInfo(QStringLiteral("publishing off: ") + report.publishingOff);
    }

    for (const QString& note : report.webNotes) {
        logInfo(QStringLiteral("web: ") + note);
    }
    // An empty URL with an error means the server failed to start, which its spell reports.
    if (!report.webUrl.isEmpty()) {
        logInfo(QStringLiteral("web on: ") + report.webUrl);
    } else if (report.webError.isEmpty()) {
        logInfo(QStringLiteral("web off (\"WebListen\" is empty)"));
    }
    // A server that could not start: the spell's start line says it (onSpellStarted).

    for (const QString& problem : report.feedProblems) {
        logWarning(QStringLiteral("feed: ") + problem);
    }
    for (const QString& note : report.feedNotes) {
        logInfo(QStringLiteral("feed: ") + note);
    }
    // Each output name is clipped, since topics and ids come from the settings.
    if (report.feedOn) {
        // A topic or station id from the settings may be long: each is cut like any outside text.
        QStringList outputs;
        for (const QString& output : report.feedOutputs) {
            outputs << clipped(output);
        }
        logInfo(QStringLiteral("feed on: ") + outputs.join(QStringLiteral(", ")));
    } else if (report.feedOff.isEmpty()) {
        logInfo(QStringLiteral("feed off (not configured)"));
    } else if (report.feedOff == report.feedProblems.join(QStringLiteral("; "))) {
        // Each reason has its line above.
        logInfo(QStringLiteral("feed off: no output could be set up"));
    } else {
        logInfo(QStringLiteral("feed off: ") + report.feedOff);
    }

    for (const QString& problem : report.archiveProblems) {
        logWarning(QStringLiteral("archive: ") + problem);
    }
    // An empty archive file means off by setting; a named file that did not open is left to its
    // spell.
    if (report.archiveOn) {
        logInfo(QStringLiteral("archive open: ") + report.archiveFile);
    } else if (report.archiveFile.isEmpty()) {
        logInfo(QStringLiteral("archive off (\"ArchiveFile\" is empty)"));
    }
    // A failed archive: the spell's start line says it (onSpellStarted).
}

// atOpen tells a failure at start-up from one that began while running, which gets "until it works
// again".
void StationService::onSpellStarted(station::Output output, const QString& where, const QString& reason,
                                    bool atOpen) {
    const QString name = station::outputName(output);
    if (atOpen) {
        logError(QStringLiteral("%1 failed: %2: %3; messages are not %4")
                     .arg(name, clipped(where), clipped(reason), verb(output)));
    } else {
        logError(QStringLiteral("%1 failing: %2: %3; messages are not %4 until it works again")
                     .arg(name, clipped(where), clipped(reason), verb(output)));
    }
}

// recovered is false when the output was still failing as its spell closed, such as at shutdown.
void StationService::onSpellEnded(station::Output output, const QString& where, quint64 missed, bool recovered) {
    const QString name = station::outputName(output);
    if (recovered) {
        logInfo(QStringLiteral("%1 working again: %2; %3 missed").arg(name, clipped(where), messages(missed)));
    } else {
        logWarning(
            QStringLiteral("%1 still failing at the end: %2; %3 missed").arg(name, clipped(where), messages(missed)));
    }
}

QString StationService::serverText() const {
    const station::Settings& settings = m_station.settings();
    const QString host =
        settings.hostName.isEmpty() ? QStringLiteral("127.0.0.1") : clipped(settings.hostName);
    return QStringLiteral("%1:%2, card %3").arg(host).arg(settings.hostPort).arg(settings.cardNumber);
}

// --- Session ----------------------------------------------------------------------------------

void StationService::connectCard() {
    // A queued connect or a reconnect timeout that fires after stop() does nothing.
    if (m_stopping) {
        return;
    }
    logInfo(QStringLiteral("connecting to ") + serverText());
    setConnectionState(QStringLiteral("connecting to ") + serverText());
    // Cleared so a failure without a reason cannot report the previous attempt's text.
    m_connectError.clear();
    // Waits for the TCP connection and the card list, running the event loop meanwhile: a stop
    // may come in the middle.
    const bool ok = m_driver->ConnectCard(true);
    // The stop came during the wait; a connection that did succeed is closed again instead of
    // being kept.
    if (m_stopping) {
        if (ok) {
            m_driver->ConnectCard(false);
        }
        return;
    }
    // Failures are rate-limited, so a server that stays down costs a line per window plus the
    // reconnect lines.
    if (!ok) {
        logLimited(QStringLiteral("connect failed"), LogLevel::Warning,
                   QStringLiteral("connect failed: ") + clipped(m_connectError));
        scheduleReconnect();
        return;
    }
    logInfo(QStringLiteral("connected to the card server; waiting for card %1").arg(m_station.settings().cardNumber));
    // The card now has confirmTimeoutMs to report itself before the attempt is abandoned.
    m_confirmTimer.start(m_options.confirmTimeoutMs);
}

// Each call takes the next backoff delay, so consecutive failures wait longer up to the maximum.
void StationService::scheduleReconnect() {
    const int delay = m_backoff.nextDelayMs();
    logInfo(QStringLiteral("reconnect in ") + seconds(delay));
    setConnectionState(
        QStringLiteral("not connected to %1; reconnect in %2").arg(serverText(), seconds(delay)));
    m_reconnectTimer.start(delay);
}

void StationService::onCardConnected() {
    m_confirmTimer.stop();
    // Times the session, so onSessionEnded() can tell a long session from a quick failure.
    m_sessionClock.start();
    logInfo(QStringLiteral("card %1 connected").arg(m_station.settings().cardNumber));
}

// The station is told the session ended even while stopping; only the log line and reconnect are
// skipped.
void StationService::onSessionEnded(bool Remote, const QString& Cause) {
    m_confirmTimer.stop();
    m_station.cardSessionEnded();
    if (m_stopping) {
        return;
    }
    logWarning(QStringLiteral("session ended: %1 (%2) after %3 messages")
                   .arg(clipped(Cause), station::SessionDriver::endText(Remote))
                   .arg(m_station.state().MessageCount));
    // A session that lasted at least the maximum delay resets the backoff: with a 60 s maximum, a
    // 90 s session makes the next delay start from the minimum, a 10 s one keeps it growing.
    if (m_sessionClock.isValid() && m_sessionClock.elapsed() >= m_backoff.maxMs()) {
        m_backoff.reset();
    }
    // Invalidated so an end without a fresh CardConnected cannot reuse this session's start time.
    m_sessionClock.invalidate();
    scheduleReconnect();
}

void StationService::onConfirmTimeout() {
    if (m_stopping) {
        return;
    }
    logWarning(QStringLiteral("card %1 did not report itself within %2; giving up this attempt")
                   .arg(m_station.settings().cardNumber)
                   .arg(seconds(m_options.confirmTimeoutMs)));
    // The connection is dropped before the next attempt is scheduled.
    m_driver->ConnectCard(false);
    scheduleReconnect();
}

// --- Stop -------------------------------------------------------------------------------------

void StationService::stop(const QString& reason) {
    // A second stop only logs; the first one's sequence keeps running.
    if (m_stopping) {
        logInfo(QStringLiteral("%1: already stopping").arg(reason));
        return;
    }
    m_stopping = true;
    // Measures the stop for the "stopped in" line in finishStop().
    m_stopClock.start();
    logInfo(QStringLiteral("stopping (%1)").arg(reason));
    m_notifier.stopping();
    // Every timer that could start a connect or write a line is stopped before anything is shut
    // down.
    m_fileCheckTimer.stop();
    m_hourTimer.stop();
    m_reconnectTimer.stop();
    m_confirmTimer.stop();

    QTcpSocket* socket = m_card->Socket();
    // Read before ConnectCard(false) changes it, to know whether a "card disconnected" line is
    // due.
    const bool hadConnection = socket->state() != QAbstractSocket::UnconnectedState;
    // Also ends a connect that is still waiting for its card list.
    m_driver->ConnectCard(false);
    m_driver->setCardConnected(false);
    if (hadConnection) {
        logInfo(QStringLiteral("card disconnected"));
    }
    // Read before shutDown() closes them, to know which "closed" and "off" lines to write.
    const bool logWasOpen = m_station.log().isOpen();
    const bool wasPublishing = m_station.publisher().isPublishing();
    const bool feedWasOn = m_station.feedOn();
    m_station.shutDown();
    // Messages the store could not write before shutdown are counted here together with the spool
    // file holding them.
    if (const std::uint64_t kept = m_station.storeWriter().keptForNextStart(); kept != 0) {
        logWarning(
            QStringLiteral("store: %1 messages not stored before the stop are kept in %2 for the next start")
                .arg(kept)
                .arg(QString::fromLocal8Bit(m_station.storeWriter().spoolFile().c_str())));
    }
    if (logWasOpen) {
        logInfo(QStringLiteral("log closed: ") + absolute(m_station.log().fileName()));
    }
    if (wasPublishing) {
        logInfo(QStringLiteral("publishing off"));
    }
    if (feedWasOn) {
        logInfo(QStringLiteral("feed off"));
    }
    // Counts held back by logLimited() are written before the stop ends.
    flushHeldBackLines();

    // The socket closes once the disconnect request has left; a server that does not take it
    // gets no more than the grace time.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        QTimer::singleShot(0, this, &StationService::finishStop);
        return;
    }
    // Whichever comes first, the disconnect or the grace timer, finishes the stop; the other call
    // is ignored.
    connect(socket, &QAbstractSocket::disconnected, this, &StationService::finishStop);
    QTimer::singleShot(kStopGraceMs, this, &StationService::finishStop);
}

// Runs at most once, however many of its triggers fire.
void StationService::finishStop() {
    if (m_stopFinished) {
        return;
    }
    m_stopFinished = true;
    logInfo(QStringLiteral("stopped in %1 ms").arg(m_stopClock.elapsed()));
    emit stopped();
}

} // namespace service
