#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the event loop's thread, and SIGHUP into another
// (logrotate's way of saying "the log file was moved: open it anew"). The handler does the one
// thing a signal handler may safely do, write the signal's number to a pipe; a QSocketNotifier on
// the pipe's other end raises stopRequested() from the event loop, where the service can end its
// card session, close its log and quit in order. Waits that run their own event loop (the card
// control's connect) see it too, so a stop is never held up by a connect in progress.
//
// One watcher per process (the handler writes to one pipe).

#include <QObject>

class QSocketNotifier;

namespace service {

class SignalWatcher final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers for SIGTERM, SIGINT and SIGHUP. Throws std::runtime_error when the pipe
    // cannot be made or a watcher already exists.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP" or "signal N".
    static QString signalName(int signalNumber);

signals:
    void stopRequested(int signalNumber);
    void reopenRequested();

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace service
