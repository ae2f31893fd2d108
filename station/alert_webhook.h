#pragma once
// AlertWebhook: POSTs each alert hit's message (archive::formatMessageJson, Content-Type
// application/json) to the configured AlertWebhookUrl. One request at a time, in order; a request
// that fails (no answer within kTimeoutMs, a network error, a status outside 2xx) is tried again
// after kRetryDelaysMs, then dropped. At most kQueueLimit hits wait; a hit that finds the queue
// full is dropped. Every hit dropped either way is counted through OutputHealth (one spell per
// failing stretch, ended by the next hit delivered).

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <array>
#include <deque>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace station {

class OutputHealth;

class AlertWebhook final : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kQueueLimit = 100;
    static constexpr int kTimeoutMs = 10 * 1000;
    static constexpr std::array<int, 3> kRetryDelaysMs{1000, 5000, 15000};

    AlertWebhook(QUrl url, OutputHealth& health, QObject* parent = nullptr);
    ~AlertWebhook() override;

    void post(const QByteArray& json);
    // Retry delays shorter than the defaults (tests).
    void setRetryDelayScale(double scale) { m_delayScale = scale; }
    [[nodiscard]] std::size_t waiting() const { return m_queue.size(); }

private:
    void sendNext();
    void onFinished(QNetworkReply* reply);
    [[nodiscard]] QString where() const;

    QUrl m_url;
    OutputHealth& m_health;
    QNetworkAccessManager* m_network;
    QTimer* m_retryTimer;
    std::deque<QByteArray> m_queue;
    QNetworkReply* m_inFlight = nullptr;
    std::size_t m_attempt = 0;
    double m_delayScale = 1.0;
};

} // namespace station
