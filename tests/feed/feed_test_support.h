#pragma once
// Helpers shared by the feed tests: byte views, the expected JSON line of a decoded text, and a
// UDP listener on 127.0.0.1 that keeps every datagram.

#include "acars/acars_message.h"
#include "feed/json_message.h"

#include <QByteArray>
#include <QList>
#include <QUdpSocket>
#include <string_view>

namespace feedtest {

inline std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The line the feed publishes for an accepted decoded text; empty for a rejected one.
inline QByteArray jsonLine(const QByteArray& text, const QByteArray& channel, bool error,
                           const acars::ReceptionTime& time, const QByteArray& station) {
    const auto parsed = acars::ParseAcarsText(view(text), time);
    if (!parsed.accepted()) {
        return {};
    }
    return QByteArray::fromStdString(
        feed::formatJsonLine(parsed.message, feed::Reception{view(channel), error, time, 0, std::nullopt, {}}, view(station)));
}

class Listener {
public:
    Listener() {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray datagram(qsizetype(m_socket.pendingDatagramSize()), '\0');
                datagram.resize(qsizetype(m_socket.readDatagram(datagram.data(), datagram.size())));
                m_datagrams.append(datagram);
            }
        });
    }
    bool bind() { return m_socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_socket.localPort(); }
    const QList<QByteArray>& datagrams() const { return m_datagrams; }

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_datagrams;
};

} // namespace feedtest
