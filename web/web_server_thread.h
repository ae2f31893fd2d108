#pragma once
// WebServerThread: the web server (WebServer) on a thread of its own with its own event loop, so
// that nothing a browser asks for (a login's password check of about 0.1 s, an archive search, a
// socket that reads slowly) runs on the station's thread, which reads the card and feeds the log,
// D-Bus and the feed. The station's thread only hands things over and never waits for the server:
//
//   - live frames (archived messages and alert hits, in archive order) go into one queue that the
//     server's thread empties in the same order into the live stream (LiveHub, which bounds each
//     client's backlog). The queue is bounded too (kMaxQueuedFrames, kMaxQueuedBytes): while the
//     server's thread is that far behind, a further frame is dropped, counted in /metrics, and
//     publish says so;
//   - message counts go into the server's metrics (WebMetrics keeps them under a lock of their
//     own);
//   - what /api/status and /metrics tell of the station comes from the StationView, which is
//     asked on the server's thread and must answer there (a snapshot under a lock).
//
// The archive is read on the server's thread through the archive's reading connection, never the
// writer's; it must stay open from start() until stop() returns.
//
// start() and stop() are called on the owner's thread and wait while the server's thread opens or
// closes the port; stop() also waits for the request being answered, then closes every live
// client and joins the thread.

#include "web/web_settings.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace archive {
class Archive;
}

namespace web {

class StationView;
class WebServer;

class WebServerThread {
public:
    static constexpr std::size_t kMaxQueuedFrames = 10000;
    static constexpr qint64 kMaxQueuedBytes = 16 * 1024 * 1024;

    WebServerThread();
    ~WebServerThread();
    WebServerThread(const WebServerThread&) = delete;
    WebServerThread& operator=(const WebServerThread&) = delete;

    // Starts the thread and the server on it. False with the reason (the settings' own error, the
    // port taken, a certificate that does not load); the thread is gone again then. `archive` and
    // `station` may be null; both must outlive the run.
    bool start(const WebSettings& settings, archive::Archive* archive, const StationView* station,
               QString* error);
    void stop();

    [[nodiscard]] bool isRunning() const { return m_server != nullptr; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:8480/"; "" while not running.
    [[nodiscard]] QString url() const { return m_url; }

    // One archived message or alert hit for the live stream; false when it was dropped (the
    // server's thread is too far behind) or the server does not run.
    bool publishMessage(const QByteArray& json) { return publish(json, false); }
    bool publishHit(const QByteArray& json) { return publish(json, true); }

    // One handled text for /metrics: an accepted message's label (UTF-8), or a rejected text.
    void countMessage(const QString& label);
    void countRejected();

    // The server itself, for its owner's tests: touch it on its thread only (runOnServerThread).
    [[nodiscard]] WebServer* server() { return m_server; }
    // Runs `work` on the server's thread and waits for it.
    void runOnServerThread(const std::function<void()>& work);

private:
    struct Frame {
        QByteArray json;
        bool hit = false;
    };

    bool publish(const QByteArray& json, bool hit);
    // On the server's thread: hands every queued frame to the live stream, in order.
    void drain();

    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread; the target of the hand-overs
    WebServer* m_server = nullptr; // created, used and deleted on m_thread
    quint16 m_port = 0;
    QString m_url;

    std::mutex m_queueMutex;
    std::deque<Frame> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_drainPosted = false;
};

} // namespace web
