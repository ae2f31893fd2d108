/*
 * Sends each alert's JSON to the webhook with one POST at a time, from a FIFO queue. post() queues
 * the JSON and starts a send only when no request is in flight and no retry is pending.
 * onFinished() either removes the delivered head or starts the single-shot retry timer, whose
 * timeout resends that same head through sendNext(). m_attempt counts the head's retries and goes
 * back to zero whenever the head leaves the queue, whether it was delivered or dropped.
 */
#include "station/alert_webhook.h"

#include "station/output_health.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace station {

AlertWebhook::AlertWebhook(QUrl url, OutputHealth& health, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_health(health), m_network(new QNetworkAccessManager(this)),
      m_retryTimer(new QTimer(this)) {
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &AlertWebhook::sendNext);
}

AlertWebhook::~AlertWebhook() {
    if (m_inFlight != nullptr) {
        // abort() makes the reply emit finished, so disconnecting first keeps onFinished from
        // running while this object is being destroyed.
        disconnect(m_inFlight, nullptr, this, nullptr);
        m_inFlight->abort();
    }
}

QString AlertWebhook::where() const {
    return m_url.toString(QUrl::RemoveUserInfo);
}

void AlertWebhook::post(const QByteArray& json) {
    if (m_queue.size() >= kQueueLimit) {
        m_health.failed(Output::Webhook, where(),
                        QStringLiteral("%1 alerts are waiting for the webhook; the newest is dropped").arg(kQueueLimit));
        return;
    }
    m_queue.push_back(json);
    // A running retry timer means the head has failed, and sending now would skip its delay.
    if (m_inFlight == nullptr && !m_retryTimer->isActive()) {
        sendNext();
    }
}

void AlertWebhook::sendNext() {
    if (m_queue.empty() || m_inFlight != nullptr) {
        return;
    }
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_inFlight = m_network->post(request, m_queue.front());
    connect(m_inFlight, &QNetworkReply::finished, this, [this, reply = m_inFlight] { onFinished(reply); });
}

void AlertWebhook::onFinished(QNetworkReply* reply) {
    // deleteLater keeps the reply readable for the status and error checks below.
    reply->deleteLater();
    m_inFlight = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        m_queue.pop_front();
        m_attempt = 0;
        m_health.delivered(Output::Webhook);
        sendNext();
        return;
    }
    // With three delays the head is sent once and then retried after 1000, 5000 and 15000 ms, each
    // scaled by m_delayScale; the fourth failure falls through to the drop, hence "after 4 tries".
    if (m_attempt < kRetryDelaysMs.size()) {
        m_retryTimer->start(static_cast<int>(kRetryDelaysMs[m_attempt] * m_delayScale));
        ++m_attempt;
        return;
    }
    const QString reason = reply->error() != QNetworkReply::NoError
                               ? reply->errorString()
                               : QStringLiteral("HTTP status %1").arg(status);
    m_health.failed(Output::Webhook, where(),
                    QStringLiteral("%1 (after %2 tries)").arg(reason).arg(kRetryDelaysMs.size() + 1));
    m_queue.pop_front();
    m_attempt = 0;
    sendNext();
}

} // namespace station
