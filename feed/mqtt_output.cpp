#include "feed/mqtt_output.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mosquitto.h>

namespace feed {

namespace {

// The system's CA certificates, for mqtts.
constexpr char kSystemCaPath[] = "/etc/ssl/certs";
// How long one pass of the worker's loop waits for the socket.
constexpr int kLoopTimeoutMs = 500;

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// error: errno as it was right after the call that gave rc.
QString errorText(int rc, int error = errno) {
    if (rc == MOSQ_ERR_ERRNO) {
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttOutput::MqttOutput(MqttSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_topic(m_settings.topic.toUtf8()) {}

MqttOutput::~MqttOutput() {
    stop();
}

QString MqttOutput::where() const {
    return m_settings.endpoint() + QStringLiteral(" topic ") + m_settings.topic;
}

bool MqttOutput::start(QString* error) {
    if (m_started) {
        return true;
    }
    initLibrary();
    const auto fail = [&](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        if (m_mosq != nullptr) {
            mosquitto_destroy(m_mosq);
            m_mosq = nullptr;
        }
        return false;
    };
    m_mosq = mosquitto_new(nullptr, true, this);
    if (m_mosq == nullptr) {
        return fail(QStringLiteral("cannot create an MQTT client: ") + errorText(MOSQ_ERR_ERRNO));
    }
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &MqttOutput::onConnectCallback);
    mosquitto_disconnect_callback_set(m_mosq, &MqttOutput::onDisconnectCallback);
    mosquitto_publish_callback_set(m_mosq, &MqttOutput::onPublishCallback);
    if (!m_settings.user.isEmpty()) {
        const QByteArray user = m_settings.user.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        const int rc = mosquitto_username_pw_set(
            m_mosq, user.constData(), m_settings.password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("user name not taken: ") + errorText(rc));
        }
    }
    if (m_settings.tls) {
        const int rc = mosquitto_tls_set(m_mosq, nullptr, kSystemCaPath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("TLS not available: ") + errorText(rc));
        }
    }
    m_started = true;
    m_stopping = false;
    m_worker = std::thread([this] { run(); });
    return true;
}

void MqttOutput::stop() {
    if (!m_started) {
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_linkUp) {
            m_wake.wait_for(lock, std::chrono::milliseconds(kStopGraceMs),
                            [this] { return !m_linkUp || (m_queue.empty() && m_inFlight.empty()); });
        }
        m_stopping = true;
    }
    m_wake.notify_all();
    mosquitto_disconnect(m_mosq); // wakes the worker's loop
    m_worker.join();
    m_started = false;
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    m_connected = false;

    quint64 left = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Every line taken from the queue and not confirmed (QoS 1: no PUBACK; QoS 0: not yet
        // written to the socket) goes with the client.
        left = m_queue.size() + m_inFlight.size();
        m_queue.clear();
        m_queueBytes = 0;
        m_inFlight.clear();
        m_linkUp = false;
    }
    // The worker's last posts die with this object's event queue; what they would have said is
    // said here.
    if (left > 0) {
        countDropped(left, QStringLiteral("stopped with lines not yet sent"));
    }
    if (m_failing) {
        m_failing = false;
        m_overflowSpell = false;
        emit spellEnded(where(), m_missedInSpell, false);
    }
}

void MqttOutput::publish(const QByteArray& line) {
    if (!m_started) {
        return;
    }
    QByteArray payload = line;
    if (payload.endsWith('\n')) {
        payload.chop(1);
    }
    quint64 overflow = 0;
    {
        const std::lock_guard lock(m_mutex);
        while (!m_queue.empty() &&
               (m_queue.size() >= m_queueLimit || m_queueBytes + payload.size() > kMaxQueueBytes)) {
            m_queueBytes -= m_queue.front().size();
            m_queue.pop_front();
            ++overflow;
        }
        m_queueBytes += payload.size();
        m_queue.push_back(std::move(payload));
        pumpLocked();
    }
    if (overflow > 0) {
        countDropped(overflow,
                     QStringLiteral("queue full: the broker does not take the lines as fast as they "
                                    "come"));
    } else if (m_overflowSpell && m_connected) {
        // Room again while connected: the overflow is over.
        m_failing = false;
        m_overflowSpell = false;
        emit spellEnded(where(), m_missedInSpell, true);
    }
}

void MqttOutput::countDropped(quint64 lines, const QString& reason) {
    m_droppedTotal += lines;
    if (!m_failing) {
        m_failing = true;
        m_overflowSpell = m_connected;
        m_missedInSpell = 0;
        emit spellStarted(where(), reason);
    }
    m_missedInSpell += lines;
}

void MqttOutput::onConnected() {
    if (!m_started) {
        return; // posted before a stop() that has said everything already
    }
    emit connected();
    if (m_failing) {
        m_failing = false;
        m_overflowSpell = false;
        emit spellEnded(where(), m_missedInSpell, true);
    }
}

void MqttOutput::onLost(const QString& reason, quint64 lostLines) {
    if (!m_started) {
        return;
    }
    if (!m_failing || m_overflowSpell) {
        if (m_failing) {
            emit spellEnded(where(), m_missedInSpell, false);
        }
        m_failing = true;
        m_overflowSpell = false;
        m_missedInSpell = 0;
        emit spellStarted(where(), reason);
    }
    m_missedInSpell += lostLines;
    m_droppedTotal += lostLines;
}

void MqttOutput::post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MqttOutput::pumpLocked() {
    while (m_linkUp && !m_stopping && !m_queue.empty() && m_inFlight.size() < kInFlightLines) {
        const QByteArray& payload = m_queue.front();
        int mid = 0;
        const int rc = mosquitto_publish(m_mosq, &mid, m_topic.constData(), static_cast<int>(payload.size()),
                                         payload.constData(), m_settings.qos, false);
        // At QoS 1 the library keeps a line it has numbered even when the connection went just
        // before it could be written, and sends it after the reconnect: sending it again from the
        // queue would put it at the broker twice.
        const bool libraryKeepsIt = rc == MOSQ_ERR_NO_CONN && m_settings.qos > 0 && mid != 0;
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NOMEM) {
            if (libraryKeepsIt) {
                m_inFlight.insert(mid);
                m_queueBytes -= payload.size();
                m_queue.pop_front();
            }
            // The connection went; the line stays queued for the next one.
            return;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // A line the library refuses outright (too big for the broker, a topic it does not
            // take) would be refused again on every pass: it is dropped and counted.
            const QString reason = QStringLiteral("the MQTT library refused a line: ") + errorText(rc);
            m_queueBytes -= payload.size();
            m_queue.pop_front();
            post([this, reason] { countDropped(1, reason); });
            continue;
        }
        m_inFlight.insert(mid);
        m_queueBytes -= payload.size();
        m_queue.pop_front();
    }
}

void MqttOutput::waitBeforeRetry(int ms) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void MqttOutput::run() {
    const QByteArray host = m_settings.host.toUtf8();
    int retryMs = m_firstRetryMs;
    bool first = true;
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
            m_refusal.clear();
            m_accepted = false;
        }
        const int rc =
            first ? mosquitto_connect_async(m_mosq, host.constData(), m_settings.port, kKeepAliveSeconds)
                  : mosquitto_reconnect_async(m_mosq);
        const int connectErrno = errno;
        QString reason;
        if (rc == MOSQ_ERR_SUCCESS) {
            first = false;
            int loop = MOSQ_ERR_SUCCESS;
            int loopErrno = 0;
            for (;;) {
                loop = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
                loopErrno = errno;
                const std::lock_guard lock(m_mutex);
                if (m_stopping || loop != MOSQ_ERR_SUCCESS) {
                    break;
                }
                if (m_accepted && !m_linkUp) {
                    m_linkUp = true;
                    m_connected = true;
                    retryMs = m_firstRetryMs;
                    post([this] { onConnected(); });
                    pumpLocked();
                }
            }
            reason = errorText(loop, loopErrno);
        } else {
            reason = errorText(rc, connectErrno);
            if (rc == MOSQ_ERR_EAI) {
                reason = QStringLiteral("broker name not found");
            }
            // A name that did not resolve is tried again from the start.
            first = rc == MOSQ_ERR_EAI || rc == MOSQ_ERR_INVAL;
        }
        quint64 lost = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
            if (!m_refusal.isEmpty()) {
                reason = m_refusal;
            }
            m_linkUp = false;
            m_accepted = false;
            if (m_settings.qos == 0) {
                // Unwritten QoS 0 lines go with the connection.
                lost = m_inFlight.size();
                m_inFlight.clear();
            }
        }
        m_connected = false;
        post([this, reason, lost] { onLost(reason, lost); });
        waitBeforeRetry(retryMs);
        retryMs = std::min(retryMs * 2, kLastRetryMs);
    }
}

void MqttOutput::onConnectCallback(mosquitto*, void* self, int rc) {
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    if (rc != 0) {
        output->m_refusal =
            QStringLiteral("refused by the broker: ") + QString::fromUtf8(mosquitto_connack_string(rc));
        return;
    }
    // The library makes the session active only after this call returns: lines are handed to it
    // from the worker's next pass on.
    output->m_accepted = true;
}

void MqttOutput::onDisconnectCallback(mosquitto*, void* self, int) {
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    output->m_accepted = false;
    output->m_linkUp = false;
    output->m_connected = false;
    output->m_wake.notify_all();
}

void MqttOutput::onPublishCallback(mosquitto*, void* self, int mid) {
    auto* output = static_cast<MqttOutput*>(self);
    const std::lock_guard lock(output->m_mutex);
    if (output->m_inFlight.erase(mid) > 0) {
        ++output->m_delivered;
    }
    output->pumpLocked();
    output->m_wake.notify_all();
}

} // namespace feed
