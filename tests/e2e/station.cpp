#include "tests/e2e/station.h"

#include "station/dbus_publisher.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "station/registry.h"
#include "station/session_driver.h"
#include "station/station.h"
#include "app/status_bar.h"
#include "cardctl/quorin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

namespace e2e {

namespace {

const QString kApp = QStringLiteral("Zarvex");

bool fail(QString* why, const QString& text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

} // namespace

// --- Sandbox -----------------------------------------------------------------------------------

Sandbox::Sandbox() {
    if (!m_root.isValid()) {
        return;
    }
    QDir(m_root.path()).mkpath(QStringLiteral("config"));
    QDir(m_root.path()).mkpath(QStringLiteral("cwd"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(workDir());
}

Sandbox::~Sandbox() {
    if (!m_oldCwd.isEmpty()) {
        QDir::setCurrent(m_oldCwd);
    }
}

QString Sandbox::configDir() const {
    return m_root.filePath(QStringLiteral("config"));
}

QString Sandbox::workDir() const {
    return m_root.filePath(QStringLiteral("cwd"));
}

QString Sandbox::filePath(const QString& name) const {
    return workDir() + QLatin1Char('/') + name;
}

QString Sandbox::settingsFile() const {
    return configDir() + QStringLiteral("/Tollaris Software/Zarvex.ini");
}

// --- WorkerThread ------------------------------------------------------------------------------

WorkerThread::WorkerThread() {
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

WorkerThread::~WorkerThread() {
    m_thread.quit();
    m_thread.wait();
}

// --- Station -----------------------------------------------------------------------------------

cardsim::ServerOptions defaultServerOptions() {
    cardsim::ServerOptions options;
    options.cards = cardsim::defaultCards();
    options.indicatorIntervalMs = 500;
    options.messagesPerSecond = 1000;
    return options;
}

Station::Station(StationConfig config) : m_config(std::move(config)), m_check(m_config.recording) {}

Station::~Station() {
    closeMessageBoxes();
    if (m_window) {
        m_window->close();
    }
    m_window.reset();
    // Each goes on the thread it lives on.
    if (m_clientThread) {
        m_clientThread->call([this] { m_client.reset(); });
    }
    m_client.reset();
    if (m_serverThread) {
        m_serverThread->call([this] { m_server.reset(); });
    }
    m_server.reset();
    m_clientThread.reset();
    m_serverThread.reset();
    closeMessageBoxes();
}

bool Station::startServer(QString* why) {
    cardsim::ServerOptions options = m_config.server;
    options.address = QHostAddress(QHostAddress::LocalHost);
    options.port = 0;
    bool listening = false;
    QString error;
    auto make = [&] {
        m_server = std::make_unique<cardsim::CardServer>(options);
        listening = m_server->listen(&error);
        m_port = m_server->serverPort();
    };
    if (m_config.separateThreads) {
        m_serverThread = std::make_unique<WorkerThread>();
        m_serverThread->call(make);
    } else {
        make();
    }
    return listening || fail(why, QStringLiteral("simulator: ") + error);
}

bool Station::attachClient(QString* why) {
    bool attached = false;
    auto make = [&] {
        m_client = std::make_unique<LiveClient>();
        m_client->onChanged = [this](const QString& item, const QString& value) { onChanged(item, value); };
        attached = m_client->attach(why);
    };
    if (m_config.separateThreads) {
        m_clientThread = std::make_unique<WorkerThread>();
        m_clientThread->call(make);
    } else {
        make();
    }
    if (!attached) {
        return false;
    }
    if (!waitUntil([this] { return m_client->advised(); }, 10000)) {
        return fail(why, QStringLiteral("the live client's Advise calls were not answered"));
    }
    return true;
}

void Station::onChanged(const QString& item, const QString& value) {
    const bool onMainThread = QThread::currentThread() == thread();
    if (!onMainThread && !m_check.countOnly()) {
        // The book is kept on the window's thread.
        QMetaObject::invokeMethod(
            this, [this, item, value] { onChanged(item, value); }, Qt::QueuedConnection);
        return;
    }
    if (item == QLatin1String("LiveItem")) {
        m_check.liveItem(value);
    } else if (item == QLatin1String("LiveData")) {
        m_check.liveData(value);
    } else if (onMainThread) {
        m_check.problem(QStringLiteral("Changed for an unknown item %1").arg(item));
    }
}

void Station::sendText(const QByteArray& text) {
    if (m_serverThread) {
        cardsim::CardServer* server = m_server.get();
        m_serverThread->post([server, text] { server->sendDataText(text); });
    } else {
        m_server->sendDataText(text);
    }
}

bool Station::start(QString* why) {
    if (!m_sandbox.isValid()) {
        return fail(why, QStringLiteral("no temporary directory"));
    }
    if (!startServer(why)) {
        return false;
    }
    if (m_config.seedSettings) {
        station::Registry::WriteSetting(kApp, QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        station::Registry::WriteSetting(kApp, QStringLiteral("HostPort"), std::int32_t{m_port});
        station::Registry::WriteSetting(kApp, QStringLiteral("CardType"), std::int32_t{0});
        station::Registry::WriteSetting(kApp, QStringLiteral("CardNumber"), std::int32_t{1});
        station::Registry::WriteSetting(kApp, QStringLiteral("Database"), std::int32_t(m_config.database));
        // No web server: stations started side by side would race for its one default port.
        station::Registry::WriteSetting(kApp, QStringLiteral("WebListen"), QString());
    }
    if (!m_config.rawSettings.isEmpty()) {
        QSettings file(m_sandbox.settingsFile(), QSettings::IniFormat);
        for (const auto& [name, value] : m_config.rawSettings) {
            file.setValue(name, value);
        }
        file.sync();
        if (file.status() != QSettings::NoError) {
            return fail(why, QStringLiteral("cannot write the settings file"));
        }
    }

    m_window = std::make_unique<app::main>(QDBusConnection::sessionBus());
    cardctl::Quorin& quorin = m_window->quorin();
    // Connected after the window's own handler, so it sees the event's outcome.
    connect(
        &quorin, &cardctl::Quorin::OnCardDataText, this, [this] { onHandled(); }, Qt::DirectConnection);
    connect(quorin.Socket(), &QTcpSocket::readyRead, this, [this] { ++m_arrivals; });
    m_window->Form_Load();
    m_window->show();
    if (!m_window->publisher().isPublishing()) {
        return fail(why, QStringLiteral("the window does not publish: ") + panel(2));
    }
    if (m_config.logAll) {
        m_window->LogData_Click();
        if (!m_window->state().LogOn || !m_window->state().LogAll) {
            return fail(why, QStringLiteral("the log did not step to \"log all data\""));
        }
    }

    return attachClient(why);
}

bool Station::startConnected(QString* why) {
    return start(why) && connectCard(why);
}

bool Station::connectCard(QString* why, int timeoutMs) {
    m_countedInSession = 0;
    m_window->session().setSequenceTiming(10, 50);
    m_window->form().Connect->click();
    if (!waitUntil(
            [this] {
                return m_window->CardConnected() &&
                       m_window->form().Connect->text() == QLatin1String("&Disconnect");
            },
            timeoutMs)) {
        return fail(why, QStringLiteral("not connected: panel 4 \"%1\", message boxes %2")
                             .arg(panel(4))
                             .arg(messageBoxes().size()));
    }
    return true;
}

bool Station::replay(int texts, int timeoutMs, QString* why) {
    const quint64 base = m_handled;
    m_check.deliveredRange(0, texts);
    if (!connectCard(why, timeoutMs)) {
        return false;
    }
    if (!waitForHandled(base + static_cast<quint64>(texts), timeoutMs)) {
        return fail(
            why,
            QStringLiteral("the window handled %1 of %2 texts in time").arg(m_handled - base).arg(texts));
    }
    return waitForLive(30000) || fail(why, QStringLiteral("the live client did not receive every item"));
}

bool Station::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, so that a wait without events still sees the deadline.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool Station::waitForHandled(quint64 events, int timeoutMs) {
    return waitUntil([&] { return m_handled >= events; }, timeoutMs);
}

bool Station::waitForLive(int timeoutMs) {
    return waitUntil([this] { return m_check.liveCaughtUp(); }, timeoutMs);
}

bool Station::feed(int first, int count, int inFlight, int timeoutMs, QString* why) {
    const quint64 base = m_handled;
    int sent = 0;
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(20);
    while (m_handled - base < static_cast<quint64>(count)) {
        while (sent < count &&
               static_cast<quint64>(sent) - (m_handled - base) < static_cast<quint64>(inFlight)) {
            const int index = first + sent;
            sendText(recordedText(m_config.recording, index).text);
            m_check.delivered(index);
            ++sent;
        }
        if (deadline.hasExpired()) {
            return fail(why, QStringLiteral("fed %1 of %2 texts, the window handled %3 in time")
                                 .arg(sent)
                                 .arg(count)
                                 .arg(m_handled - base));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // The store writes on a thread of its own: the texts of this step are in the file when it ends.
    m_window->station().drainStore();
    return true;
}

StoreReport Station::checkOutputs(StoreRule rule) {
    m_window->station().drainStore();
    const StoreReport report = m_check.checkStore(storeFile(), rule);
    m_check.checkLog(logFile());
    return report;
}

QString Station::panel(int number) const {
    return m_window->statusBar().panelText(number);
}

void Station::onHandled() {
    ++m_handled;
    ++m_countedInSession;
    const QString counted = panel(3);
    if (counted != QString::number(m_countedInSession)) {
        m_check.problem(QStringLiteral("event %1 of the session: panel 3 shows \"%2\"")
                            .arg(m_countedInSession)
                            .arg(counted));
    }
}

QList<QMessageBox*> Station::messageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.append(box);
        }
    }
    return boxes;
}

void Station::closeMessageBoxes() {
    for (QMessageBox* box : messageBoxes()) {
        box->close();
    }
    QCoreApplication::processEvents();
}

} // namespace e2e
