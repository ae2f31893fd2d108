#include "station/station.h"

#include "archive/archive_settings.h"
#include "feed/feed_settings.h"
#include "feed/mqtt_output.h"
#include "station/card_text.h"
#include "station/process_memory.h"
#include "station/registry.h"
#include "store/database.h"
#include "store/reference/reference_data.h"

#include <QFileInfo>
#include <QSettings>
#include <exception>
#include <memory>
#include <optional>

namespace station {

const QString Station::AppKey = QStringLiteral("Zarvex");

namespace {

QString absolute(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

const QString kLiveItem = QStringLiteral("LiveItem");
const QString kLiveData = QStringLiteral("LiveData");

// What the store's spool brought from the last run, in the words of both front ends.
void reportSpool(const SpoolReport& spool, StartUpReport& report) {
    const QString file = QString::fromLocal8Bit(spool.file.c_str());
    if (!spool.error.empty()) {
        report.spoolProblems << QStringLiteral(
                                    "store spool off: %1; messages queued for the store are lost if the "
                                    "station is killed")
                                    .arg(QString::fromLocal8Bit(spool.error.c_str()));
        return;
    }
    if (spool.requeued != 0 || spool.alreadyStored != 0) {
        report.spoolNotes << QStringLiteral(
                                 "store spool %1: %2 messages the last run did not store are stored now%3")
                                 .arg(file)
                                 .arg(spool.requeued)
                                 .arg(spool.alreadyStored != 0
                                          ? QStringLiteral(" (1 more was in the store already)")
                                          : QString());
    }
    if (spool.missedUnreported != 0) {
        report.spoolProblems
            << QStringLiteral(
                   "store spool %1: the last run ended without reporting %2 messages missed by the store")
                   .arg(file)
                   .arg(spool.missedUnreported);
    }
    if (spool.damagedLines != 0) {
        report.spoolProblems
            << QStringLiteral(
                   "store spool %1: %2 damaged lines skipped, %2 messages missed at most (the first: \"%3\")")
                   .arg(file)
                   .arg(spool.damagedLines)
                   .arg(QString::fromLatin1(spool.firstDamage.c_str()));
    }
}

} // namespace

Station::Station(StationHost& host, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_host(host), m_bus(bus), m_log(AppKey + QStringLiteral(".txt")),
      m_textHandler({store::referenceTables(), m_state, *this, host.decodePanes(), host.statusPanels(),
                     m_aircraft, *this, *this, m_clock}),
      m_storeWriter([this](const std::optional<std::string>& failure) {
          // Each row's outcome, in order, exactly as if the row had been stored here.
          if (failure) {
              m_health.failed(Output::Store, storePath(),
                              QString::fromLocal8Bit(failure->data(), qsizetype(failure->size())));
          } else {
              m_health.delivered(Output::Store);
          }
      }) {
    keepBigBlocksOffTheHeap();
    // Once a spell's count is out, the spool no longer keeps it for the next start to tell.
    connect(&m_health, &OutputHealth::spellEnded, this, [this](Output output) {
        if (output == Output::Store) {
            m_storeWriter.missedReported();
        }
    });
}

Station::~Station() {
    shutDown();
}

StartUpReport Station::startUp(LogMode logMode) {
    StartUpReport report;
    startPublishing(report);
    m_settings = Settings::read(AppKey, &report.settingsProblems);
    m_state.ExtendedDecoding = m_settings.extendedDecoding;
    // The feed, the web server and the archive read their values through QSettings: never from a
    // file that is not one (a FIFO in its place would hold the start-up until a writer came).
    QString refused;
    const std::unique_ptr<QSettings> key = Registry::openKey(AppKey, &refused);
    if (!refused.isEmpty()) {
        report.settingsFileRefused = settingsFileProblemLine(AppKey, refused);
    }
    startFeed(*key, report);
    m_host.settingsRead(m_settings);
    store::FillReferenceTables(store::referenceTables());
    openStore(report);

    report.logFile = absolute(m_log.fileName());
    if (logMode != LogMode::NoLog) {
        QString why;
        report.logOpen = setLogMode(logMode, &why);
        report.logError = why;
        if (!report.logOpen) {
            // The host asked for a log it cannot have: every message it would have written is
            // missed from now on.
            m_logDownMode = logMode;
            m_health.down(Output::Log, report.logFile, why);
        }
    }
    startArchive(*key, report);
    // The web server reads the archive: it starts once the archive is open.
    report.webError = m_web.start(*key, &report.webUrl, &report.webNotes, &report.settingsProblems);
    return report;
}

void Station::startArchive(QSettings& key, StartUpReport& report) {
    const archive::ArchiveSettings settings = archive::readArchiveSettings(key);
    report.archiveProblems = settings.errors;
    if (!settings.enabled()) {
        return;
    }
    // The feed's own reading reports its values; the archive takes the station's name and
    // frequency from it.
    const feed::FeedSettings feedSettings = feed::readFeedSettings(key);
    // The store's writer and the archive's take turns with a text of megabytes: SQLite's copies of
    // it are made by one of them at a time.
    archive::ArchiveOptions options;
    options.bigWriteTurn = m_storeWriter.bigWriteTurn();
    report.archiveOn = m_archive.start(settings, {feedSettings.stationId, feedSettings.frequencyHz},
                                       &report.archiveError, std::move(options));
    report.archiveFile = m_archive.fileName();
    if (report.archiveOn && m_feedOn && m_feed.mqtt() != nullptr) {
        m_archive.startAlertMqtt(m_feed.mqtt()->settings());
    }
}

void Station::startPublishing(StartUpReport& report) {
    if (!m_bus.isConnected()) {
        // No session bus is a station without a desktop, not a failure.
        const QString why = m_bus.lastError().message();
        report.publishingOff = why.isEmpty() ? QStringLiteral("no session bus") : why;
        return;
    }
    QString why;
    report.publishing = m_publisher.start(m_bus, &why);
    if (!report.publishing) {
        report.publishingOff = why;
        m_busDown = true;
        m_health.down(Output::DBus, DbusPublisher::kService, why);
    }
}

void Station::startFeed(QSettings& key, StartUpReport& report) {
    const feed::FeedSettings settings = feed::readFeedSettings(key);
    // A value stored but not taken leaves its part of the feed off: the feed says which and why.
    report.feedProblems = settings.errors;
    if (!settings.enabled()) {
        report.feedOff =
            report.feedProblems.isEmpty() ? QString() : report.feedProblems.join(QStringLiteral("; "));
        return;
    }
    report.feedNotes = settings.notes;
    // The broker's spells are the feed's own (its queue keeps lines while the broker is away and
    // counts what it drops); they reach the window and the service log like every other output's.
    connect(&m_feed, &feed::FeedPublisher::outputFailed, this,
            [this](const QString& /*output*/, const QString& where, const QString& reason) {
                m_health.spellReported(Output::Mqtt, where, reason);
            });
    connect(&m_feed, &feed::FeedPublisher::outputSpellEnded, this,
            [this](const QString& /*output*/, const QString& /*where*/, quint64 missed, bool recovered) {
                m_health.spellEndReported(Output::Mqtt, missed, recovered);
            });
    const bool started = m_feed.start(settings);
    if (settings.udpEnabled()) {
        report.feedOutputs << QStringLiteral("UDP to %1:%2").arg(settings.udpHost).arg(settings.udpPort);
    }
    if (settings.tcpEnabled()) {
        if (m_feed.tcpPort() != 0) {
            report.feedOutputs << QStringLiteral("TCP port %1").arg(m_feed.tcpPort());
        } else {
            m_feedDown = true;
            m_health.down(Output::Feed, QStringLiteral("TCP port %1").arg(settings.tcpPort),
                          m_feed.errorString());
        }
    }
    if (settings.mqttEnabled()) {
        const QString where =
            QStringLiteral("%1 topic %2").arg(settings.mqtt.endpoint(), settings.mqtt.topic);
        if (m_feed.mqtt() != nullptr) {
            report.feedOutputs << QStringLiteral("MQTT to ") + where;
        } else {
            m_mqttDown = true;
            m_health.down(Output::Mqtt, where, m_feed.errorString());
        }
    }
    static_cast<void>(started); // what did not start is told per output above
    m_feedOn = !report.feedOutputs.isEmpty();
    report.feedOn = m_feedOn;
    if (!m_feedOn) {
        m_feed.stop();
        report.feedOff = m_feed.errorString();
        return;
    }
    m_textHandler.setFeed(&m_feed);
    if (!settings.stationId.isEmpty()) {
        report.feedOutputs << QStringLiteral("station id \"%1\"").arg(settings.stationId);
    }
}

void Station::openStore(StartUpReport& report) {
    m_state.DBType = m_settings.database;
    if (m_state.DBType == 0) {
        report.store = StartUpReport::Store::Off;
        return;
    }
    const std::string baseName = "Zarvex";
    m_state.DBName = baseName;
    store::MainCaption& caption = m_host.caption();
    const std::string before = caption.caption();
    const store::OpenContext context{store::referenceTables(), m_host.storeProgress(), caption};
    try {
        store::DBOpen(m_state.DBType, m_state.DBName, context);
    } catch (const std::exception& failure) {
        // The station runs on without storing, as with store kind 0; the setting itself stays, so
        // the next start tries the store again. Every message from now on is missed by the store.
        m_state.DBType = 0;
        m_storeDown = true;
        report.store = StartUpReport::Store::Failed;
        report.storeError = QString::fromLocal8Bit(failure.what());
        report.storeFile = storePath();
        m_health.down(Output::Store, report.storeFile, report.storeError);
        return;
    }
    if (m_state.DBName == baseName) {
        // A kind without a back end: the open added no extension.
        m_state.DBType = 0;
        report.store = StartUpReport::Store::NoBackEnd;
        return;
    }
    const std::string after = caption.caption();
    report.storeTag = fromCardText(std::string_view(after).substr(std::min(before.size(), after.size())));
    report.storeFile = storePath();
    report.store = StartUpReport::Store::Opened;
    // Beside the store, whatever its kind: what the last run could not store is stored now.
    const QString spool = absolute(QString::fromStdString(baseName + ".spool"));
    reportSpool(m_storeWriter.openSpool(spool.toLocal8Bit().toStdString(), m_state.DBType, m_state.DBName),
                report);
}

QString Station::storePath() const {
    return absolute(QString::fromLocal8Bit(m_state.DBName.data(), qsizetype(m_state.DBName.size())));
}

bool Station::setLogMode(LogMode mode, QString* error) {
    m_logDownMode = LogMode::NoLog;
    const bool ok = m_log.setMode(mode, error);
    m_state.LogOn = m_log.logOn();
    m_state.LogAll = m_log.logAll();
    if (!m_log.logOn()) {
        // Logging off is a choice: a spell of failed writes ends with it.
        m_health.endSpell(Output::Log);
    }
    return ok;
}

bool Station::advanceLogMode(QString* error) {
    const bool ok = m_log.advanceMode(error);
    m_state.LogOn = m_log.logOn();
    m_state.LogAll = m_log.logAll();
    if (!m_log.logOn()) {
        m_health.endSpell(Output::Log);
    }
    return ok;
}

acars::MessageRecord Station::OnCardDataText(const QString& Channel, bool Error, QByteArray&& Text) {
    const bool big = std::size_t(Text.size()) >= kBigTextBytes;
    if (Text.capacity() < Text.size()) {
        // An array over bytes it does not own: they may go with the card control's buffer.
        Text = QByteArray(Text.constData(), Text.size());
    }
    auto buffer = std::make_shared<const QByteArray>(std::move(Text));
    const std::string_view bytes(buffer->constData(), std::size_t(buffer->size()));
    acars::MessageRecord record =
        m_textHandler.handle(Channel, Error, acars::SharedText::borrowed(std::move(buffer), bytes));
    m_archive.archiveRecord(record, Channel, Error, m_levelNow);
    countMissedByDownOutputs(record);
    m_web.countRecord(record);
    if (big) {
        returnFreeMemory();
    }
    return record;
}

void Station::countMissedByDownOutputs(const acars::MessageRecord& record) {
    if (!record.accepted()) {
        return;
    }
    if (m_storeDown) {
        m_health.missed(Output::Store);
    }
    if (m_feedDown) {
        m_health.missed(Output::Feed);
    }
    if (m_mqttDown) {
        m_health.missed(Output::Mqtt);
    }
    if (m_busDown) {
        m_health.missed(Output::DBus);
    }
    if (m_logDownMode != LogMode::NoLog) {
        const std::string& label = record.message.Label;
        if (m_logDownMode == LogMode::LogAll || (label != "Q0" && label != "_ ")) {
            m_health.missed(Output::Log);
        }
    }
}

void Station::drainStore() {
    m_storeWriter.drain();
}

void Station::cardIndicator(double level) {
    m_lastLevel = level;
    m_levelNow = level;
    m_feed.setSignalLevel(level);
}

void Station::cardConnected() {
    m_web.setCardConnected(true);
    m_levelNow = m_lastLevel;
    m_feed.setSignalLevel(m_lastLevel);
}

void Station::cardSessionEnded() {
    m_web.setCardConnected(false);
    m_levelNow.reset();
    m_feed.setSignalLevel(std::nullopt);
}

void Station::shutDown() {
    m_web.stop();
    // The store gets a bounded time, whatever holds it; what it does not write counts in the
    // store's spell and waits in the spool for the next start.
    m_storeWriter.stop();
    m_archive.stop();
    m_textHandler.setFeed(nullptr);
    m_publisher.stop();
    if (m_feedOn) {
        m_feed.stop();
        m_feedOn = false;
    }
    // The broker's last spell has ended with the stop; nothing the feed says later (as it goes)
    // may reach a health channel that is gone.
    disconnect(&m_feed, &feed::FeedPublisher::outputFailed, this, nullptr);
    disconnect(&m_feed, &feed::FeedPublisher::outputSpellEnded, this, nullptr);
    m_feed.setSignalLevel(std::nullopt);
    m_log.close();
    m_health.endAllSpells();
}

void Station::setCaption(acars::MessageField field, std::string_view caption) {
    m_host.messageFields().setCaption(field, caption);
}

void Station::setVisible(acars::MessageField field, bool visible) {
    m_host.messageFields().setVisible(field, visible);
}

void Station::setText(acars::MessageText box, std::string_view text) {
    setSharedText(box, acars::HeadedText{std::string(text), {}});
}

void Station::setSharedText(acars::MessageText box, const acars::HeadedText& text) {
    m_host.messageFields().setSharedText(box, text);
    const bool data = box == acars::MessageText::LiveData;
    const bool sent = m_publisher.setCardItem(data ? kLiveData : kLiveItem, text);
    // One message, one count: the formatted text stands for the message.
    if (!data || !m_publisher.isPublishing()) {
        return;
    }
    if (sent) {
        m_health.delivered(Output::DBus);
    } else {
        m_health.failed(Output::DBus, DbusPublisher::kService,
                        QStringLiteral("the session bus took no message"));
    }
}

void Station::writeRecord(std::string_view head, std::string_view content) {
    const std::optional<QString> failure = m_log.writeRecord(head, content);
    if (!m_log.isOpen()) {
        return;
    }
    if (failure) {
        m_health.failed(Output::Log, absolute(m_log.fileName()), *failure);
    } else {
        m_health.delivered(Output::Log);
    }
}

void Station::DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                       const std::string& Hour, const std::string& Mode, const std::string& Address,
                       const std::string& Flight, const std::string& Label, const std::string& Bloc,
                       const std::string& Msn, const acars::SharedText& Data) {
    m_storeWriter.insert(DBType, DBName,
                         store::PlaneRow{Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data});
}

} // namespace station
