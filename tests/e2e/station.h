#pragma once
// One receiving station on loopback: the card-server simulator in-process on 127.0.0.1 (port 0),
// the program's real main window (offscreen) configured for its card, and a D-Bus client following
// what the window publishes; all inside a sandbox (own settings folder, own current directory, so
// the store "Zarvex.db" and the log "Zarvex.txt" are the run's own).
//
// The station keeps the run's book (ChainCheck): the published items are checked as the client
// receives them, and every decoded-text event the window handles is checked against status bar
// panel 3 (the count since the last Connect, one up per event). The store and the log are read
// back at the end.
//
// Texts reach the window either by the simulator's replay of a recording (ServerOptions) or by
// feed(), which hands texts to the server as fast as the window takes them: never more than a
// window of texts on their way, so the server's queue stays small and the rate is the one the
// chain sustains.
//
// Every wait runs the event loop (never a sleeping wait), so a server writing one byte per pass of
// the loop is served at full speed.

#include "tests/e2e/chain_check.h"
#include "tests/e2e/live_client.h"
#include "tools/card_server.h"

#include <QDBusConnection>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

class QMessageBox;

namespace app {
class main;
}

namespace e2e {

// Settings folder and current directory of one run, both temporary. The previous current
// directory comes back when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString configDir() const;
    QString workDir() const;
    QString filePath(const QString& name) const; // in the current directory
    QString settingsFile() const;

private:
    QTemporaryDir m_root;
    QString m_oldCwd;
};

// A thread with an event loop of its own, and calls that run on it.
class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs f on the thread and waits for it.
    template <typename F> void call(F f) {
        QMetaObject::invokeMethod(&m_context, std::move(f), Qt::BlockingQueuedConnection);
    }
    // Runs f on the thread, later.
    template <typename F> void post(F f) {
        QMetaObject::invokeMethod(&m_context, std::move(f), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
};

// Cards 1 (ready) and 2 (busy), indicators every half second, replay at 1000 texts a second.
cardsim::ServerOptions defaultServerOptions();

struct StationConfig {
    RecordingOptions recording;
    // Port and address are set by the station (127.0.0.1, port 0).
    cardsim::ServerOptions server = defaultServerOptions();
    int database = 1;         // the "Database" setting: 1 SQLite
    bool logAll = true;       // step the log to "log all data" once the window is up
    bool seedSettings = true; // write the settings of card 1 at the server before the start
    // Written as they stand into the settings file after the seeding, before the start.
    QList<QPair<QString, QString>> rawSettings;
    // The simulator and the live client each on a thread of their own, as the card server and a
    // D-Bus client are other processes at a real station: the window's thread then carries the
    // program's work alone (benchmark, soak). The server is then reached through feed() only.
    bool separateThreads = false;
};

class Station : public QObject {
    Q_OBJECT

public:
    explicit Station(StationConfig config);
    ~Station() override;

    // Listens, writes the settings, starts the window as the program does (Form_Load, show) on the
    // session bus, steps the log to "log all data" and attaches the live client.
    bool start(QString* why);
    // start(), then connectCard().
    bool startConnected(QString* why);
    // Clicks Connect and waits until the configuration sequence is through.
    bool connectCard(QString* why, int timeoutMs = 20000);

    // Texts 0 .. texts-1 of the recording, given to the server in its options, are replayed once
    // the card is connected: enters them as delivered, connects, and waits until the window has
    // handled them all and the live client has received them.
    bool replay(int texts, int timeoutMs, QString* why);

    // Runs the event loop until done() holds; false after timeoutMs.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // Until the window has handled `events` decoded texts since the station started.
    bool waitForHandled(quint64 events, int timeoutMs);
    // Until the live client has received every delivered text.
    bool waitForLive(int timeoutMs);

    // Hands texts first .. first+count-1 of the recording to the server, at most `inFlight` of them
    // not yet handled by the window, and waits until the window has handled them all and the store
    // has written them. Each is entered in the book as delivered.
    bool feed(int first, int count, int inFlight, int timeoutMs, QString* why);

    // Reads the store and the log back and checks them; the book then holds every problem.
    StoreReport checkOutputs(StoreRule rule = StoreRule::Exact);

    ChainCheck& check() { return m_check; }
    app::main& window() const { return *m_window; }
    // The simulator, for tests that act on it directly (not with separateThreads).
    cardsim::CardServer& server() const { return *m_server; }
    quint16 serverPort() const { return m_port; }
    const Sandbox& sandbox() const { return m_sandbox; }
    QString storeFile() const { return m_sandbox.filePath(QStringLiteral("Zarvex.db")); }
    QString logFile() const { return m_sandbox.filePath(QStringLiteral("Zarvex.txt")); }
    QString panel(int number) const;

    // Decoded-text events the window handled, over all sessions.
    quint64 handled() const { return m_handled; }
    // Arrivals (readyRead) on the control's socket, over all sessions.
    quint64 arrivals() const { return m_arrivals; }

    static QList<QMessageBox*> messageBoxes();
    static void closeMessageBoxes();

private:
    void onHandled();
    void onChanged(const QString& item, const QString& value);
    bool startServer(QString* why);
    bool attachClient(QString* why);
    // Hands one text to the server, on its thread.
    void sendText(const QByteArray& text);

    StationConfig m_config;
    Sandbox m_sandbox;
    ChainCheck m_check;
    std::unique_ptr<WorkerThread> m_serverThread;
    std::unique_ptr<WorkerThread> m_clientThread;
    std::unique_ptr<cardsim::CardServer> m_server;
    std::unique_ptr<LiveClient> m_client;
    std::unique_ptr<app::main> m_window;
    quint16 m_port = 0;
    quint64 m_handled = 0;
    quint64 m_countedInSession = 0;
    quint64 m_arrivals = 0;
};

} // namespace e2e
