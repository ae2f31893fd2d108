#pragma once
// LiveHub: the clients of GET /api/live. Each archived message and each alert hit goes to every
// client whose filter it passes, as one WebSocket text frame holding one JSON object:
//
//   {"type":"message","id":...,"timestamp":...,...}   the message as the API gives it
//   {"type":"alert","id":...,"message_id":...,"term":{...},"message":{...}}   an alert hit
//
// A client may send a filter at any time (a text frame, at most kMaxFilterBytes):
//
//   {"filter":{"types":["message","alert"],"label":["H1","5Z"],"tail":"N842UA",
//              "flight":"UA123","address":"A1B2C3","station_id":"ZRV-1","text":"MAYDAY"}}
//
// every member optional; lists match any of their values, texts match case-insensitively, "text"
// anywhere in the message's text; {"filter":{}} lets everything through again. The hub answers
// {"type":"filter","ok":true} or {"type":"error","error":"..."}.
//
// Nothing here waits on a client. What a client has not yet taken is counted; a client whose
// backlog passes the limit (kDefaultBacklogBytes) is dropped (its connection aborted), so a slow
// reader costs one counter and never a queue, and the station (which hands frames over to the
// server's thread, web_server_thread.h) never waits for it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWebSocket;

namespace web {

class LiveHub final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultBacklogBytes = 1024 * 1024;
    static constexpr int kMaxClients = 256;
    static constexpr qint64 kMaxFilterBytes = 16 * 1024;

    explicit LiveHub(QObject* parent = nullptr);
    ~LiveHub() override;

    // Takes the socket (and its ownership).
    void addClient(QWebSocket* socket);
    // Sends one archived message (its JSON object as the API renders it).
    void publishMessage(const QByteArray& json);
    // Sends one alert hit (its JSON object).
    void publishHit(const QByteArray& json);
    void closeAll();

    void setBacklogLimit(qint64 bytes) { m_backlogLimit = bytes; }
    [[nodiscard]] int clientCount() const { return int(m_clients.size()); }
    [[nodiscard]] quint64 dropped() const { return m_dropped; }

signals:
    void clientsChanged(int count);
    void frameSent();
    void clientDropped();

private:
    struct Filter {
        bool messages = true;
        bool alerts = true;
        QStringList labels;
        QString tail;
        QString flight;
        QString address;
        QString stationId;
        QString text;
        [[nodiscard]] bool passesAll() const {
            return labels.isEmpty() && tail.isEmpty() && flight.isEmpty() && address.isEmpty() &&
                   stationId.isEmpty() && text.isEmpty();
        }
    };
    struct Client {
        QWebSocket* socket = nullptr;
        Filter filter;
        qint64 backlog = 0;
    };

    void publish(const QByteArray& json, bool alert);
    void onText(QWebSocket* socket, const QString& text);
    void remove(QWebSocket* socket, bool dropped);
    Client* find(QWebSocket* socket);

    std::vector<Client> m_clients;
    qint64 m_backlogLimit = kDefaultBacklogBytes;
    quint64 m_dropped = 0;
};

} // namespace web
