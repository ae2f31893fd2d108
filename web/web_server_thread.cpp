/*
 * Runs a WebServer on a QThread of its own, reached through m_context, a plain QObject living on
 * that thread. start and stop post blocking calls there, so the server is made, started and
 * deleted only on that thread. Live frames from the station pass through a queue guarded by a
 * mutex and bounded by count and bytes, which drain empties on the server's thread.
 */
#include "web/web_server_thread.h"

#include "web/web_server.h"

#include <QMetaObject>

namespace web {

WebServerThread::WebServerThread() {
    m_thread.setObjectName(QStringLiteral("web server"));
}

WebServerThread::~WebServerThread() {
    stop();
}

void WebServerThread::runOnServerThread(const std::function<void()>& work) {
    if (m_context != nullptr) {
        // The caller blocks until work has run, which is why start's lambda may capture locals by
        // reference; called from the server's own thread it would wait on itself.
        QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
    }
}

bool WebServerThread::start(const WebSettings& settings, archive::Archive* archive,
                            const StationView* station, QString* error) {
    stop();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool started = false;
    QString why;
    runOnServerThread([&] {
        // Made inside the lambda so the server and its sockets belong to the server's thread; when
        // start fails, the unique_ptr deletes it there as well.
        auto server = std::make_unique<WebServer>();
        server->setArchive(archive);
        server->setStation(station);
        started = server->start(settings, &why);
        if (started) {
            m_port = server->port();
            m_url = server->url();
            m_server = server.release();
        }
    });
    if (!started) {
        stop();
        *error = why;
    }
    return started;
}

void WebServerThread::stop() {
    if (m_context == nullptr) {
        return;
    }
    runOnServerThread([this] {
        delete m_server; // closes the live clients and the port
        m_server = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: nothing of it runs any more, and what was still posted to the context
    // goes with it.
    delete m_context;
    m_context = nullptr;
    m_port = 0;
    m_url.clear();
    // Frames still queued are discarded, and m_drainPosted is reset so that the first publish
    // after the next start posts a drain again.
    const std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_queuedBytes = 0;
    m_drainPosted = false;
}

bool WebServerThread::publish(const QByteArray& json, bool hit) {
    if (m_server == nullptr) {
        return false;
    }
    {
        const std::lock_guard lock(m_queueMutex);
        // With 9,999 frames queued one more is taken and the next is dropped; likewise once the
        // bytes would pass 16 MiB. Each drop is counted in the server's metrics.
        if (m_queue.size() >= kMaxQueuedFrames || m_queuedBytes + json.size() > kMaxQueuedBytes) {
            m_server->metrics().countLiveBacklogDrop(1);
            return false;
        }
        m_queue.push_back(Frame{json, hit});
        m_queuedBytes += json.size();
        // A drain already posted but not yet run will take this frame too, so no second call is
        // posted.
        if (m_drainPosted) {
            return true;
        }
        m_drainPosted = true;
    }
    // One wake-up for however many frames come before the server's thread gets to them.
    QMetaObject::invokeMethod(
        m_context, [this] { drain(); }, Qt::QueuedConnection);
    return true;
}

void WebServerThread::drain() {
    std::deque<Frame> frames;
    {
        const std::lock_guard lock(m_queueMutex);
        // Swapping under the lock and publishing after it keeps publish from waiting while frames
        // go out to the live clients.
        frames.swap(m_queue);
        m_queuedBytes = 0;
        m_drainPosted = false;
    }
    if (m_server == nullptr) {
        return;
    }
    for (const Frame& frame : frames) {
        if (frame.hit) {
            m_server->publishHit(frame.json);
        } else {
            m_server->publishMessage(frame.json);
        }
    }
}

void WebServerThread::countMessage(const QString& label) {
    if (m_server != nullptr) {
        m_server->metrics().countMessage(label);
    }
}

void WebServerThread::countRejected() {
    if (m_server != nullptr) {
        m_server->metrics().countRejected();
    }
}

} // namespace web
