#pragma once
// MqttOutput: publishes each JSON line (without its LF) to one topic of an MQTT broker, through
// libmosquitto, so that many stations can feed one broker.
//
// The station never waits on the broker. Lines go into a bounded queue (kDefaultQueueLimit
// lines, 8 MiB at most); a worker thread owns the connection, connects, reconnects by itself after a loss
// (waiting 0.5 s, doubling up to 30 s), and takes lines from the queue while the broker keeps up.
// At most kInFlightLines lines are with the library at a time (written but not yet confirmed:
// for QoS 0 until written to the socket, for QoS 1 until the broker's PUBACK), so the library's
// own queue stays small as well. When the queue is full the oldest line is dropped: aggregators
// judge messages by their age, and the newest are worth most.
//
// Why a thread of our own rather than the library's socket driven from the station's event loop:
// the library resolves the broker's name with a blocking call on every (re)connect, and with
// TLS it would run the handshake on the caller's thread; both can take seconds. The worker does
// all of that, and the station thread only ever takes one short lock to queue a line.
//
// Failures are reported as spells: spellStarted when the connection is lost or refused (or the
// queue overflows while connected), spellEnded with the number of lines dropped in between when
// it is back (or when the output stops). A QoS 0 line that the library had not yet written when
// the connection broke is lost and counted; a QoS 1 line is sent again after the reconnect. A
// line the library refuses outright (too big, say) is dropped and counted at once.
//
// Every line taken from the queue ends as delivered or as missed: at stop, the lines still queued
// and those in flight (QoS 1 without the broker's PUBACK, QoS 0 not yet written) count as missed.
// QoS 0 cannot know more than "written to the socket": a line the broker never read (it froze,
// crashed, or the connection broke with the line in the kernel's buffers) counts as delivered.
//
// Lives on the station's thread; all signals come on it.

#include "feed/feed_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace feed {

class MqttOutput : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kDefaultQueueLimit = 1000;
    // However many lines, the queue holds at most this many bytes.
    static constexpr qsizetype kMaxQueueBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kInFlightLines = 20;
    static constexpr int kKeepAliveSeconds = 30;
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLastRetryMs = 30 * 1000;
    // How long stop() lets queued lines go out while the broker is connected.
    static constexpr int kStopGraceMs = 1000;

    explicit MqttOutput(MqttSettings settings, QObject* parent = nullptr);
    ~MqttOutput() override;
    MqttOutput(const MqttOutput&) = delete;
    MqttOutput& operator=(const MqttOutput&) = delete;

    // The most lines the queue holds, and the wait before the first retry after a loss.
    void setQueueLimit(std::size_t lines) { m_queueLimit = lines == 0 ? 1 : lines; }
    void setFirstRetryMs(int ms) { m_firstRetryMs = ms < 1 ? 1 : ms; }

    // Starts the worker; false, with the reason in *error, when the library refuses the
    // settings (a TLS set-up without the system's certificates, for one).
    bool start(QString* error = nullptr);
    // Lets the queue drain for up to kStopGraceMs, then disconnects. Lines still queued or in
    // flight count as dropped; an open spell ends (not recovered).
    void stop();

    // Queues one line (a trailing LF is not sent). Never blocks beyond one short lock.
    void publish(const QByteArray& line);

    [[nodiscard]] const MqttSettings& settings() const { return m_settings; }
    // "mqtt://host:port topic t", for messages.
    [[nodiscard]] QString where() const;
    [[nodiscard]] bool isConnected() const { return m_connected.load(); }
    // Lines the broker took (QoS 1) or that were written to it (QoS 0).
    [[nodiscard]] quint64 delivered() const { return m_delivered.load(); }
    // Lines dropped: queue overflow, lines the library refused, QoS 0 lines lost with a
    // connection, lines queued or in flight at stop.
    [[nodiscard]] quint64 dropped() const { return m_droppedTotal; }
    [[nodiscard]] bool failing() const { return m_failing; }

signals:
    void connected();
    void spellStarted(const QString& where, const QString& reason);
    void spellEnded(const QString& where, quint64 missed, bool recovered);

private:
    // From the worker, queued to the station thread.
    void onConnected();
    void onLost(const QString& reason, quint64 lostLines);
    void countDropped(quint64 lines, const QString& reason);

    void run();
    // Hands queued lines to the library while the connection and the window allow. m_mutex held.
    void pumpLocked();
    void waitBeforeRetry(int ms);
    void post(std::function<void()> call);

    static void onConnectCallback(mosquitto* mosq, void* self, int rc);
    static void onDisconnectCallback(mosquitto* mosq, void* self, int rc);
    static void onPublishCallback(mosquitto* mosq, void* self, int mid);

    const MqttSettings m_settings;
    const QByteArray m_topic; // UTF-8
    std::size_t m_queueLimit = kDefaultQueueLimit;
    std::atomic<int> m_firstRetryMs{kFirstRetryMs};
    mosquitto* m_mosq = nullptr;
    std::thread m_worker;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qsizetype m_queueBytes = 0;
    std::set<int> m_inFlight;
    bool m_stopping = false;
    bool m_accepted = false; // the broker accepted the connection (CONNACK)
    bool m_linkUp = false;   // and the library's session is active, not lost since
    QString m_refusal;       // the broker's reason for refusing the last connect

    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_delivered{0};

    // Station thread only.
    bool m_failing = false;
    bool m_overflowSpell = false; // the spell open is one of a full queue while connected
    quint64 m_missedInSpell = 0;
    quint64 m_droppedTotal = 0;
    bool m_started = false;
};

} // namespace feed
