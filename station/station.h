#pragma once
// Station: the ACARS station below the windows, the same for the desktop program and zarvexd.
// It owns the station's state and every output that needs no window (the settings, the aircraft
// list, the store, the message log, D-Bus publishing, the JSON feed) and the one channel through
// which each of them reports a failure (OutputHealth), and it runs the station's one start-up
// sequence:
//
//   1. D-Bus publishing on the session bus, when there is one;
//   2. the settings, each value checked (StartUpReport says what was rejected and why);
//   3. the JSON feed from its own settings;
//   4. the host's own step (the window takes its place and its caption);
//   5. the reference tables, then the store (DBOpen) unless "Database" is 0;
//   6. the log in the mode the host asks for;
//   7. the archive (ArchiveFile, beside the store and independent of it).
//
// Every decoded text goes through OnCardDataText: the message core parses it once into a record
// and hands that record to every output: the host's fields, panes and status bar, the aircraft
// list, the store, the log, the published items and the feed. An output that cannot take a
// message says so to OutputHealth, and a message an output misses while it is down is counted
// there, so nothing that reaches some outputs and not others goes uncounted.
//
// The card session itself is the host's (the window's control, zarvexd's card client); the host
// passes the card's decoded texts here and drives the session with SessionDriver.

#include "acars/message_outputs.h"
#include "acars/message_processor.h"
#include "acars/window_state.h"
#include "feed/feed_publisher.h"
#include "station/aircraft_roster.h"
#include "station/archive_output.h"
#include "station/card_text_handler.h"
#include "station/dbus_publisher.h"
#include "station/message_log.h"
#include "station/output_health.h"
#include "station/settings.h"
#include "station/store_writer.h"
#include "station/web_output.h"
#include "store/open_context.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <optional>
#include <string>

class QSettings;

namespace station {

// What a front end lends the station.
class StationHost {
public:
    virtual ~StationHost() = default;
    // The header fields and the two text boxes behind the published items.
    virtual acars::MessageView& messageFields() = 0;
    virtual acars::DecodeView& decodePanes() = 0;
    virtual acars::StatusBarView& statusPanels() = 0;
    // Start-up step 4, with the settings just read.
    virtual void settingsRead(const Settings& settings) { static_cast<void>(settings); }
    // The store's open sequence shows its steps here and tags this caption with the store kind.
    virtual store::OpenProgress& storeProgress() = 0;
    virtual store::MainCaption& caption() = 0;
};

// What the start-up did, for the host to show or log.
struct StartUpReport {
    // Settings values (or the file) that could not be taken, one line each.
    QStringList settingsProblems;
    // The settings file's line, also among settingsProblems, when the file was not read at all: a
    // FIFO, device or folder in its place, or a file over the bound. Every setting took its default.
    QString settingsFileRefused;

    bool publishing = false;
    QString publishingOff; // why not, when not publishing

    bool feedOn = false;
    QStringList feedOutputs; // "UDP to host:port", "TCP port N", "station id ..."
    QString feedOff;         // why the feed is off ("" when it is simply not configured)
    // Feed values that could not be taken, each naming its value and the output it turns off.
    QStringList feedProblems;
    // What is worth saying once at start without being an error ("FeedFrequency is not set ...").
    QStringList feedNotes;

    enum class Store { Off, Opened, Failed, NoBackEnd };
    Store store = Store::Off;
    QString storeFile; // full path, when opened or failed
    QString storeTag;  // " (SQLite DB)" or " (JET DB)"
    QString storeError;
    // What the store's spool brought from the last run, when the store opened, one line each:
    // rows stored now (notes); rows counted as missed, or the spool off with its reason (problems).
    QStringList spoolNotes;
    QStringList spoolProblems;

    // The web server: its address while it runs; why not when it could not start ("" when it
    // runs or is off by the settings); what is worth saying once.
    QString webUrl;
    QString webError;
    QStringList webNotes;

    bool logOpen = false;
    QString logFile;
    QString logError; // why the log could not be opened, when a mode with a file was asked for

    bool archiveOn = false;
    QString archiveFile;  // full path, when opened or failed
    QString archiveError; // why it could not be opened
    // Archive values that could not be taken, each naming its value and what it fell back to.
    QStringList archiveProblems;
};

class Station final : public QObject,
                      public acars::MessageView,
                      public acars::LogWriter,
                      public acars::MessageStore {
    Q_OBJECT

public:
    // The settings key, and the base name of the log and store files.
    static const QString AppKey;

    Station(StationHost& host, const QDBusConnection& bus, QObject* parent = nullptr);
    ~Station() override;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    StartUpReport startUp(LogMode logMode);

    // One decoded text of the card (OnCardDataText), taken over: its buffer is shared by the record
    // and every output that keeps the message's content, never copied for each. Returns the
    // record (its liveText is the design's output text for the card control).
    acars::MessageRecord OnCardDataText(const QString& Channel, bool Error, QByteArray&& Text);

    // The log mode: straight to a mode, or the next one of the window's cycle. False, with the
    // reason, when the file cannot be opened (logging then stays off).
    bool setLogMode(LogMode mode, QString* error);
    bool advanceLogMode(QString* error);

    // The card's indicators: its level goes out with the feed's messages until the card's session
    // ends, when there is no level to tell any more. The control raises an indicator only when it
    // differs from the one before, so a card confirmed again (cardConnected, which follows the
    // new session's first indicator) brings back the last level heard.
    void cardIndicator(double level);
    void cardConnected();
    void cardSessionEnded();

    // The end of the run: the store writes what is queued within a bounded time (the rest is
    // counted as missed and kept in the spool for the next start), publishing and the feed stop,
    // the log closes, every open spell ends.
    void shutDown();

    // Waits until the store holds every message handed to it so far (they are written on a thread
    // of their own, StoreWriter), with their failures reported. Anything that reads or deletes
    // stored messages calls this first.
    void drainStore();
    const StoreWriter& storeWriter() const { return m_storeWriter; }

    acars::WindowState& state() { return m_state; }
    const acars::WindowState& state() const { return m_state; }
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    AircraftRoster& aircraft() { return m_aircraft; }
    MessageLog& log() { return m_log; }
    DbusPublisher& publisher() { return m_publisher; }
    feed::FeedPublisher& feed() { return m_feed; }
    OutputHealth& health() { return m_health; }
    // The archive output: its signals carry every archived message and alert hit; archive() is
    // the archive to query, nullptr while it is off.
    ArchiveOutput& archiveOutput() { return m_archive; }
    archive::Archive* archive() { return m_archive.archive(); }
    // The HTTP and WebSocket API.
    WebOutput& web() { return m_web; }
    [[nodiscard]] bool feedOn() const { return m_feedOn; }

    // acars::MessageView: header fields to the host; the two items to the host's text boxes and
    // to D-Bus.
    void setCaption(acars::MessageField field, std::string_view caption) override;
    void setVisible(acars::MessageField field, bool visible) override;
    void setText(acars::MessageText box, std::string_view text) override;
    void setSharedText(acars::MessageText box, const acars::HeadedText& text) override;
    // acars::LogWriter
    void writeRecord(std::string_view head, std::string_view content) override;
    // acars::MessageStore
    void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                  const std::string& Hour, const std::string& Mode, const std::string& Address,
                  const std::string& Flight, const std::string& Label, const std::string& Bloc,
                  const std::string& Msn, const acars::SharedText& Data) override;

private:
    void startPublishing(StartUpReport& report);
    void startFeed(QSettings& key, StartUpReport& report);
    void openStore(StartUpReport& report);
    void startArchive(QSettings& key, StartUpReport& report);
    void countMissedByDownOutputs(const acars::MessageRecord& record);
    [[nodiscard]] QString storePath() const;

    StationHost& m_host;
    QDBusConnection m_bus;
    Settings m_settings;
    acars::WindowState m_state;
    AircraftRoster m_aircraft;
    acars::SystemClock m_clock;
    MessageLog m_log;
    DbusPublisher m_publisher;
    feed::FeedPublisher m_feed;
    OutputHealth m_health;
    CardTextHandler m_textHandler;
    ArchiveOutput m_archive{m_health};
    // After the archive: it reads it until it goes.
    WebOutput m_web{m_health, m_archive};
    std::optional<double> m_lastLevel;
    std::optional<double> m_levelNow; // the level while a card session is on
    bool m_feedOn = false;
    bool m_storeDown = false;
    bool m_feedDown = false;
    bool m_mqttDown = false;
    bool m_busDown = false;
    // The log mode asked for at start-up when the file could not be opened.
    LogMode m_logDownMode = LogMode::NoLog;
    // Last: it reports into the members above until it goes.
    StoreWriter m_storeWriter;
};

} // namespace station
