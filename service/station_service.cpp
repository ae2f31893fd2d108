#include "service/station_service.h"

#include "app/card_control.h"
#include "app/card_text.h"
#include "app/registry.h"
#include "app/session_driver.h"
#include "cardctl/quorin.h"
#include "feed/feed_settings.h"
#include "service/service_log.h"
#include "service/service_settings.h"
#include "store/reference/reference_data.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTcpSocket>
#include <exception>

namespace service {

const QString StationService::AppKey = QStringLiteral("Zarvex");

namespace {

QString seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 4) + QStringLiteral(" s");
}

QString absolute(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

QString clientEndText(feed::ClientEnd why) {
    switch (why) {
    case feed::ClientEnd::Disconnected:
        return QStringLiteral("disconnected");
    case feed::ClientEnd::QueueFull:
        return QStringLiteral("dropped: it did not read and its queue was full");
    case feed::ClientEnd::TooMany:
        return QStringLiteral("refused: too many clients");
    case feed::ClientEnd::Stopped:
        return QStringLiteral("closed: the feed stopped");
    }
    return {};
}

} // namespace

StationService::StationService(const ServiceOptions& options, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_options(options), m_bus(bus), m_log(AppKey + QStringLiteral(".txt")),
      m_textHandler({store::referenceTables(), m_state, *this, m_panes, m_coreStatus, m_planes, *this,
                     m_store, m_clock}),
      m_backoff(options.reconnectMinMs, options.reconnectMaxMs), m_quorin(app::createCardControl(nullptr)) {
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &StationService::connectCard);
    m_confirmTimer.setSingleShot(true);
    connect(&m_confirmTimer, &QTimer::timeout, this, &StationService::onConfirmTimeout);

    cardctl::Quorin* quorin = m_quorin.get();
    // Connected before the driver's own handler, so "connected" is logged before the first step
    // of the configuration sequence.
    connect(quorin, &cardctl::Quorin::OnCardConnected, this, &StationService::onCardConnected);
    m_driver = std::make_unique<app::SessionDriver>(*quorin, m_settings, m_state, m_coreStatus);
    m_driver->setSequenceTiming(options.sequencePauseMs, options.alsMs);
    connect(m_driver.get(), &app::SessionDriver::connectFailed, this,
            [this](const QString& text) { m_connectError = text; });
    connect(m_driver.get(), &app::SessionDriver::stepStarted, this,
            [](const QString& text) { logInfo(QStringLiteral("configuring: ") + text); });
    connect(m_driver.get(), &app::SessionDriver::configured, this, [this] {
        logInfo(QStringLiteral("card %1 configured: receiving ACARS").arg(m_settings.cardNumber));
    });
    connect(m_driver.get(), &app::SessionDriver::sessionEnded, this, &StationService::onSessionEnded);

    // The decoded text is passed by reference: the connection must be direct.
    connect(quorin, &cardctl::Quorin::OnCardDataText, this, &StationService::onCardDataText,
            Qt::DirectConnection);
    connect(quorin, &cardctl::Quorin::OnCardError, this, [](cardctl::ErrTyp Error, const QString& Desc) {
        logWarning(QStringLiteral("card error %1: %2").arg(int(Error)).arg(Desc));
    });
    connect(quorin, &cardctl::Quorin::xmlLoadFailed, this,
            [](const QString& text) { logWarning(QStringLiteral("card server: ") + text); });

    connect(&m_feed, &feed::FeedPublisher::clientConnected, this,
            [](const QString& peer) { logInfo(QStringLiteral("feed client %1 connected").arg(peer)); });
    connect(&m_feed, &feed::FeedPublisher::clientDropped, this, [](const QString& peer, feed::ClientEnd why) {
        logInfo(QStringLiteral("feed client %1 %2").arg(peer, clientEndText(why)));
    });
}

StationService::~StationService() {
    // Nothing the control raises while it goes may reach a service that is half gone.
    m_quorin->disconnect(this);
    m_driver.reset();
}

bool StationService::start(QString* error) {
    logInfo(QStringLiteral("zarvexd %1 starting in %2; settings %3")
                .arg(QStringLiteral(ZARVEX_VERSION), absolute(QStringLiteral(".")),
                     app::Registry::fileName(AppKey)));
    m_settings = app::Settings::read(AppKey);
    // Card numbers 1 to 7 are the ones the control connects.
    if (m_settings.cardNumber < 1 || m_settings.cardNumber > 7) {
        if (error != nullptr) {
            *error = QStringLiteral("no card configured: \"CardNumber\" is %1 in %2; it must be 1 to 7")
                         .arg(m_settings.cardNumber)
                         .arg(app::Registry::fileName(AppKey));
        }
        return false;
    }
    openStore();
    openLog();
    startPublishing();
    startFeed();
    QTimer::singleShot(0, this, &StationService::connectCard);
    return true;
}

void StationService::openStore() {
    store::FillReferenceTables(store::referenceTables());
    m_state.DBType = m_settings.database;
    if (m_state.DBType == 0) {
        logInfo(QStringLiteral("store off (\"Database\" is 0)"));
        return;
    }
    const std::string baseName = "Zarvex";
    m_state.DBName = baseName;
    m_caption.clear();
    store::SilentProgress progress;
    const store::OpenContext context{store::referenceTables(), progress, *this};
    try {
        store::DBOpen(m_state.DBType, m_state.DBName, context);
    } catch (const std::exception& failure) {
        m_state.DBType = 0;
        logError(QStringLiteral("store failed: %1; messages are not stored")
                     .arg(QString::fromLocal8Bit(failure.what())));
        return;
    }
    if (m_state.DBName == baseName) {
        // A kind without a back end: the open added no extension.
        logWarning(QStringLiteral("store off: \"Database\" %1 names no store (1 SQLite, 2 Jet)")
                       .arg(m_settings.database));
        m_state.DBType = 0;
        return;
    }
    logInfo(QStringLiteral("store opened: %1%2")
                .arg(absolute(QString::fromStdString(m_state.DBName)), app::fromCardText(m_caption)));
}

void StationService::openLog() {
    const LogModeSetting setting = readServiceLogMode(AppKey);
    if (setting.malformed) {
        logWarning(
            QStringLiteral("\"%1\" is not 0, 1 or 2; logging all data").arg(QLatin1String(kLogModeSetting)));
    }
    const QString path = absolute(m_log.fileName());
    if (setting.mode == ServiceLogMode::Off) {
        logInfo(QStringLiteral("log off (\"%1\" is 0)").arg(QLatin1String(kLogModeSetting)));
    } else {
        QString why;
        if (!m_log.setMode(
                setting.mode == ServiceLogMode::Some ? app::LogMode::LogSome : app::LogMode::LogAll, &why)) {
            logError(QStringLiteral("log failed: %1: %2; messages are not logged").arg(path, why));
        } else {
            logInfo(QStringLiteral("log open: %1 (%2)")
                        .arg(path, m_log.logAll() ? QStringLiteral("all data")
                                                  : QStringLiteral("some data: no link tests or uplink "
                                                                   "acknowledgements")));
        }
    }
    m_state.LogOn = m_log.logOn();
    m_state.LogAll = m_log.logAll();
}

void StationService::startPublishing() {
    QString why;
    if (m_publisher.start(m_bus, &why)) {
        logInfo(QStringLiteral("publishing on: D-Bus name %1, object %2")
                    .arg(app::DbusPublisher::kService, app::DbusPublisher::kPath));
    } else {
        logInfo(QStringLiteral("publishing off: ") + why);
    }
}

void StationService::startFeed() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, app::Registry::kOrganisation, AppKey);
    const feed::FeedSettings feedSettings = feed::readFeedSettings(settings);
    if (!feedSettings.enabled()) {
        logInfo(QStringLiteral("feed off"));
        return;
    }
    const bool started = m_feed.start(feedSettings);
    QStringList outputs;
    if (feedSettings.udpEnabled()) {
        outputs << QStringLiteral("UDP to %1:%2").arg(feedSettings.udpHost).arg(feedSettings.udpPort);
    }
    if (feedSettings.tcpEnabled() && started) {
        outputs << QStringLiteral("TCP port %1").arg(m_feed.tcpPort());
    }
    if (!started) {
        logWarning(QStringLiteral("feed: ") + m_feed.errorString());
    }
    m_feedOn = !outputs.isEmpty();
    if (!m_feedOn) {
        m_feed.stop();
        logInfo(QStringLiteral("feed off"));
        return;
    }
    m_textHandler.setFeed(&m_feed);
    if (!feedSettings.stationId.isEmpty()) {
        outputs << QStringLiteral("station id \"%1\"").arg(feedSettings.stationId);
    }
    logInfo(QStringLiteral("feed on: ") + outputs.join(QStringLiteral(", ")));
}

QString StationService::serverText() const {
    const QString host = m_settings.hostName.isEmpty() ? QStringLiteral("127.0.0.1") : m_settings.hostName;
    return QStringLiteral("%1:%2, card %3").arg(host).arg(m_settings.hostPort).arg(m_settings.cardNumber);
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
        logWarning(QStringLiteral("connect failed: ") + m_connectError);
        scheduleReconnect();
        return;
    }
    logInfo(QStringLiteral("connected to the card server; waiting for card %1").arg(m_settings.cardNumber));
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
    logInfo(QStringLiteral("card %1 connected").arg(m_settings.cardNumber));
}

void StationService::onSessionEnded(bool Remote, const QString& Cause) {
    m_confirmTimer.stop();
    if (m_stopping) {
        return;
    }
    logWarning(QStringLiteral("session ended: %1 (%2) after %3 messages")
                   .arg(Cause, app::SessionDriver::endText(Remote))
                   .arg(m_state.MessageCount));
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
                   .arg(m_settings.cardNumber)
                   .arg(seconds(m_options.confirmTimeoutMs)));
    m_driver->ConnectCard(false);
    scheduleReconnect();
}

void StationService::onCardDataText(const QString& Channel, bool Error, const QByteArray& /*Raw*/,
                                    const QString& /*Code*/, QByteArray& Text) {
    if (m_stopping) {
        // The log is closed: a message now would be stored but not logged.
        return;
    }
    m_textHandler.handle(Channel, Error, Text);
}

void StationService::setText(acars::MessageText box, std::string_view text) {
    if (!m_publisher.isPublishing()) {
        return;
    }
    m_publisher.setItem(box == acars::MessageText::LiveItem ? QStringLiteral("LiveItem")
                                                            : QStringLiteral("LiveData"),
                        app::fromCardText(text));
}

void StationService::writeRecord(std::string_view text) {
    m_log.writeRecord(text);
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

    QTcpSocket* socket = m_quorin->Socket();
    const bool hadConnection = socket->state() != QAbstractSocket::UnconnectedState;
    // Also ends a connect that is still waiting for its card list.
    m_driver->ConnectCard(false);
    m_driver->setCardConnected(false);
    if (hadConnection) {
        logInfo(QStringLiteral("card disconnected"));
    }
    if (m_log.isOpen()) {
        m_log.close();
        logInfo(QStringLiteral("log closed: ") + absolute(m_log.fileName()));
    }
    if (m_publisher.isPublishing()) {
        m_publisher.stop();
        logInfo(QStringLiteral("publishing off"));
    }
    if (m_feedOn) {
        m_textHandler.setFeed(nullptr);
        m_feed.stop();
        m_feedOn = false;
        logInfo(QStringLiteral("feed off"));
    }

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
