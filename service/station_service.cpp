#include "service/station_service.h"

#include "service/service_log.h"
#include "service/service_settings.h"
#include "station/registry.h"
#include "station/session_driver.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <variant>

namespace service {

namespace {

QString seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

QString absolute(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

// What an output does with a message, for "messages are not <verb>".
QString verb(station::Output output) {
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
    case station::Output::AlertMqtt:
        return QStringLiteral("sent to the broker's alert topic");
    case station::Output::Notification:
        return QStringLiteral("shown as desktop notifications");
    }
    return QStringLiteral("taken");
}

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

QString messages(quint64 count) {
    return count == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(count);
}

} // namespace

StationService::StationService(const ServiceOptions& options, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_options(options), m_station(*this, bus),
      m_backoff(options.reconnectMinMs, options.reconnectMaxMs) {
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &StationService::connectCard);
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, &StationService::onConfirmTimeout);
    m_flushTimer.setInterval(int(LogLimiter::kWindowMs));
    connect(&m_flushTimer, &QTimer::timeout, this, [] { flushHeldBackLines(); });

    connect(&m_station.health(), &station::OutputHealth::spellStarted, this, &StationService::onSpellStarted);
    connect(&m_station.health(), &station::OutputHealth::spellEnded, this, &StationService::onSpellEnded);
    // The feed's TCP clients come and go as they like: one line each way, limited like the card's.
    connect(&m_station.feed(), &feed::FeedPublisher::clientConnected, this, [](const QString& peer) {
        logLimited(QStringLiteral("feed client connected"), LogLevel::Info,
                   QStringLiteral("feed: TCP client %1 connected").arg(clipped(peer)));
    });
    connect(&m_station.feed(), &feed::FeedPublisher::clientDropped, this,
            [](const QString& peer, feed::ClientEnd why) {
                logLimited(QStringLiteral("feed client dropped"), LogLevel::Info,
                           QStringLiteral("feed: TCP client %1 %2").arg(clipped(peer), clientEndText(why)));
            });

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

    // Feed clients come and go at the will of the network: one line per event, each kind at most
    // once every ten seconds.
    connect(&m_station.feed(), &feed::FeedPublisher::clientConnected, this, [](const QString& peer) {
        logLimited(QStringLiteral("feed client connected"), LogLevel::Info,
                   QStringLiteral("feed client %1 connected").arg(clipped(peer)));
    });
    connect(&m_station.feed(), &feed::FeedPublisher::clientDropped, this,
            [](const QString& peer, feed::ClientEnd why) {
                logLimited(QStringLiteral("feed client end %1").arg(int(why)), LogLevel::Info,
                           QStringLiteral("feed client %1 %2").arg(clipped(peer), clientEndText(why)));
            });
    connect(m_driver.get(), &station::SessionDriver::connectFailed, this,
            [this](const QString& text) { m_connectError = text; });
    connect(m_driver.get(), &station::SessionDriver::stepStarted, this,
            [](const QString& text) { logInfo(QStringLiteral("configuring: ") + text); });
    connect(m_driver.get(), &station::SessionDriver::configured, this, [this] {
        logInfo(QStringLiteral("card %1 configured: receiving ACARS").arg(m_station.settings().cardNumber));
    });
    connect(m_driver.get(), &station::SessionDriver::sessionEnded, this, &StationService::onSessionEnded);
}

void StationService::onCardEvent(cardctl::CardEvent& event) {
    std::visit(cardctl::Overloaded{
                   [this](const cardctl::events::CardConnected&) {
                       // Logged before the driver's first step of the configuration sequence.
                       onCardConnected();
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
                       m_station.OnCardDataText(e.Channel, e.Error, e.Text);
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

void StationService::onProtocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail) {
    const QString name = QString::fromLatin1(cardctl::protocolViolationName(kind));
    logLimited(QStringLiteral("protocol violation ") + name, LogLevel::Warning,
               QStringLiteral("card server broke the protocol (%1): %2").arg(name, clipped(detail)));
}

StationService::~StationService() {
    // Nothing the card raises while it goes may reach a service that is half gone.
    m_card->disconnect(this);
    m_driver.reset();
    m_cardLink.reset();
    m_card.reset();
}

bool StationService::start(QString* error) {
    const QString settingsFile = station::Registry::fileName(station::Station::AppKey);
    logInfo(QStringLiteral("zarvexd %1 starting in %2; settings %3")
                .arg(QStringLiteral(ZARVEX_VERSION), absolute(QStringLiteral(".")), settingsFile));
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

    const station::Settings& settings = m_station.settings();
    // The settings decide whether the service can run at all; read them (with their problems)
    // before anything is opened.
    QStringList problems;
    const station::Settings probe = station::Settings::read(station::Station::AppKey, &problems);
    // Card numbers 1 to 7 are the ones the control connects.
    if (probe.cardNumber < 1 || probe.cardNumber > 7) {
        for (const QString& problem : problems) {
            logWarning(problem);
        }
        if (error != nullptr) {
            const QString fileProblem = station::Registry::fileProblem(station::Station::AppKey);
            *error = fileProblem.isEmpty()
                         ? QStringLiteral("no card configured: \"CardNumber\" is %1 in %2; it must be 1 to 7")
                               .arg(probe.cardNumber)
                               .arg(settingsFile)
                         : QStringLiteral("no card configured: the settings file %1 %2")
                               .arg(settingsFile, fileProblem);
        }
        return false;
    }
    const station::StartUpReport report = m_station.startUp(mode);
    static_cast<void>(settings);
    logStartUp(report, logModeNote);
    m_flushTimer.start();
    QTimer::singleShot(0, this, &StationService::connectCard);
    return true;
}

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
        break;
    }

    if (!logModeNote.isEmpty()) {
        logWarning(logModeNote);
    }
    if (!m_station.log().logOn() && report.logError.isEmpty()) {
        logInfo(QStringLiteral("log off (\"%1\" is 0)").arg(QLatin1String(kLogModeSetting)));
    } else if (!report.logOpen) {
        // The spell's start line says it (onSpellStarted).
    } else {
        logInfo(QStringLiteral("log open: %1 (%2)")
                    .arg(report.logFile, m_station.log().logAll()
                                             ? QStringLiteral("all data")
                                             : QStringLiteral("some data: no link tests or uplink acknowledgements")));
    }

    if (report.publishing) {
        logInfo(QStringLiteral("publishing on: D-Bus name %1, object %2")
                    .arg(station::DbusPublisher::kService, station::DbusPublisher::kPath));
    } else if (!m_station.health().failing(station::Output::DBus)) {
        logInfo(QStringLiteral("publishing off: ") + report.publishingOff);
    }

    for (const QString& problem : report.feedProblems) {
        logWarning(QStringLiteral("feed: ") + problem);
    }
    for (const QString& note : report.feedNotes) {
        logInfo(QStringLiteral("feed: ") + note);
    }
    if (report.feedOn) {
        logInfo(QStringLiteral("feed on: ") + report.feedOutputs.join(QStringLiteral(", ")));
    } else if (report.feedOff.isEmpty()) {
        logInfo(QStringLiteral("feed off (not configured)"));
    } else {
        logInfo(QStringLiteral("feed off: ") + report.feedOff);
    }

    for (const QString& problem : report.archiveProblems) {
        logWarning(QStringLiteral("archive: ") + problem);
    }
    if (report.archiveOn) {
        logInfo(QStringLiteral("archive open: ") + report.archiveFile);
    } else if (report.archiveFile.isEmpty()) {
        logInfo(QStringLiteral("archive off (\"ArchiveFile\" is empty)"));
    }
    // A failed archive: the spell's start line says it (onSpellStarted).
}

void StationService::onSpellStarted(station::Output output, const QString& where, const QString& reason,
                                    bool atOpen) {
    const QString name = station::outputName(output);
    if (atOpen) {
        logError(QStringLiteral("%1 failed: %2: %3; messages are not %4")
                     .arg(name, where, clipped(reason), verb(output)));
    } else {
        logError(QStringLiteral("%1 failing: %2: %3; messages are not %4 until it works again")
                     .arg(name, where, clipped(reason), verb(output)));
    }
}

void StationService::onSpellEnded(station::Output output, const QString& where, quint64 missed, bool recovered) {
    const QString name = station::outputName(output);
    if (recovered) {
        logInfo(QStringLiteral("%1 working again: %2; %3 missed").arg(name, where, messages(missed)));
    } else {
        logWarning(QStringLiteral("%1 still failing at the end: %2; %3 missed").arg(name, where, messages(missed)));
    }
}

QString StationService::serverText() const {
    const station::Settings& settings = m_station.settings();
    const QString host = settings.hostName.isEmpty() ? QStringLiteral("127.0.0.1") : settings.hostName;
    return QStringLiteral("%1:%2, card %3").arg(host).arg(settings.hostPort).arg(settings.cardNumber);
}

// --- Session ----------------------------------------------------------------------------------

void StationService::connectCard() {
    if (m_stopping) {
        return;
    }
    logInfo(QStringLiteral("connecting to ") + serverText());
    m_connectError.clear();
    // Waits for the TCP connection and the card list, running the event loop meanwhile: a stop
    // may come in the middle.
    const bool ok = m_driver->ConnectCard(true);
    if (m_stopping) {
        if (ok) {
            m_driver->ConnectCard(false);
        }
        return;
    }
    if (!ok) {
        logLimited(QStringLiteral("connect failed"), LogLevel::Warning,
                   QStringLiteral("connect failed: ") + clipped(m_connectError));
        scheduleReconnect();
        return;
    }
    logInfo(QStringLiteral("connected to the card server; waiting for card %1").arg(m_station.settings().cardNumber));
    m_confirmTimer.start(m_options.confirmTimeoutMs);
}

void StationService::scheduleReconnect() {
    const int delay = m_backoff.nextDelayMs();
    logInfo(QStringLiteral("reconnect in ") + seconds(delay));
    m_reconnectTimer.start(delay);
}

void StationService::onCardConnected() {
    m_confirmTimer.stop();
    m_sessionClock.start();
    logInfo(QStringLiteral("card %1 connected").arg(m_station.settings().cardNumber));
}

void StationService::onSessionEnded(bool Remote, const QString& Cause) {
    m_confirmTimer.stop();
    m_station.cardSessionEnded();
    if (m_stopping) {
        return;
    }
    logWarning(QStringLiteral("session ended: %1 (%2) after %3 messages")
                   .arg(clipped(Cause), station::SessionDriver::endText(Remote))
                   .arg(m_station.state().MessageCount));
    if (m_sessionClock.isValid() && m_sessionClock.elapsed() >= m_backoff.maxMs()) {
        m_backoff.reset();
    }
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
    m_driver->ConnectCard(false);
    scheduleReconnect();
}

// --- Stop -------------------------------------------------------------------------------------

void StationService::stop(const QString& reason) {
    if (m_stopping) {
        logInfo(QStringLiteral("%1: already stopping").arg(reason));
        return;
    }
    m_stopping = true;
    m_stopClock.start();
    logInfo(QStringLiteral("stopping (%1)").arg(reason));
    m_reconnectTimer.stop();
    m_confirmTimer.stop();

    QTcpSocket* socket = m_card->Socket();
    const bool hadConnection = socket->state() != QAbstractSocket::UnconnectedState;
    // Also ends a connect that is still waiting for its card list.
    m_driver->ConnectCard(false);
    m_driver->setCardConnected(false);
    if (hadConnection) {
        logInfo(QStringLiteral("card disconnected"));
    }
    const bool logWasOpen = m_station.log().isOpen();
    const bool wasPublishing = m_station.publisher().isPublishing();
    const bool feedWasOn = m_station.feedOn();
    m_station.shutDown();
    if (logWasOpen) {
        logInfo(QStringLiteral("log closed: ") + absolute(m_station.log().fileName()));
    }
    if (wasPublishing) {
        logInfo(QStringLiteral("publishing off"));
    }
    if (feedWasOn) {
        logInfo(QStringLiteral("feed off"));
    }
    flushHeldBackLines();

    // The socket closes once the disconnect request has left; a server that does not take it
    // gets no more than the grace time.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        QTimer::singleShot(0, this, &StationService::finishStop);
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, this, &StationService::finishStop);
    QTimer::singleShot(kStopGraceMs, this, &StationService::finishStop);
}

void StationService::finishStop() {
    if (m_stopFinished) {
        return;
    }
    m_stopFinished = true;
    logInfo(QStringLiteral("stopped in %1 ms").arg(m_stopClock.elapsed()));
    emit stopped();
}

} // namespace service
