#pragma once
// zarvexd run as a process for the tests. Its settings are written into an end-to-end sandbox and
// passed with --config-dir (XDG_CONFIG_HOME points elsewhere, so only the option can find them);
// its working folder is the sandbox's, so "Zarvex.db" and "Zarvex.txt" are the run's own; its
// service log (standard error) is kept for the test to wait on and read. Without a session bus
// unless asked: the program's D-Bus tests own the bus name while they run.

#include "tests/e2e/station.h"
#include "tests/store/store_rows.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QVariantMap>
#include <csignal>
#include <sqlite3.h>

namespace servicetest {

constexpr int kWaitMs = 30000;

// Waits of a tenth of a second doubling to 0.4 s, and a configuration sequence of well under a
// second, so a run takes seconds.
inline QStringList fastTiming() {
    return {QStringLiteral("--reconnect-min-ms"),
            QStringLiteral("100"),
            QStringLiteral("--reconnect-max-ms"),
            QStringLiteral("400"),
            QStringLiteral("--sequence-pause-ms"),
            QStringLiteral("10"),
            QStringLiteral("--als-ms"),
            QStringLiteral("50")};
}

// A station for card `card` of the card server at 127.0.0.1:port, storing in SQLite, plus `extra`.
inline void writeSettings(const e2e::Sandbox& sandbox, quint16 port, int card = 1,
                          const QVariantMap& extra = {}) {
    QSettings settings(sandbox.settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("HostPort"), int(port));
    settings.setValue(QStringLiteral("CardNumber"), card);
    settings.setValue(QStringLiteral("Database"), 1);
    // No web server unless a test asks for one: stations started side by side would race for its
    // one default port.
    settings.setValue(QStringLiteral("WebListen"), QString());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    settings.sync();
}

// Blocks in the message log: each starts with its stamp line "= dd/mm/yyyy hh:mm:ssZ ===...".
inline int logBlocks(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    static const QRegularExpression stampLine(
        QStringLiteral("^= \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\dZ ={33}\\r$"),
        QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(file.readAll()).count(stampLine));
}

using storetest::storeRows;

class Zarvexd {
public:
    enum class Bus { None, Session };

    explicit Zarvexd(const e2e::Sandbox& sandbox) : m_sandbox(sandbox) {
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += m_process.readAllStandardError(); });
    }
    ~Zarvexd() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    Zarvexd(const Zarvexd&) = delete;
    Zarvexd& operator=(const Zarvexd&) = delete;

    // Variables set for the process on top of the test's own.
    void setEnvironment(const QString& name, const QString& value) { m_extra.insert(name, value); }
    // Standard error goes to this file (the test reads it there) rather than to a pipe.
    void setStandardErrorFile(const QString& fileName) {
        m_errorFile = fileName;
        m_process.setStandardErrorFile(fileName);
    }

    bool start(QStringList arguments = fastTiming(), Bus bus = Bus::None) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("JOURNAL_STREAM"));
        environment.remove(QStringLiteral("NOTIFY_SOCKET"));
        environment.remove(QStringLiteral("WATCHDOG_USEC"));
        environment.remove(QStringLiteral("WATCHDOG_PID"));
        for (auto it = m_extra.cbegin(); it != m_extra.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_sandbox.workDir() + QStringLiteral("/no-config"));
        if (bus == Bus::None) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/zarvexd-test-bus"));
        }
        // No X11 to start a bus on.
        environment.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_sandbox.workDir());
        arguments << QStringLiteral("--config-dir") << m_sandbox.configDir();
        m_process.start(QStringLiteral(ZARVEXD_PROGRAM), arguments);
        return m_process.waitForStarted(kWaitMs);
    }

    // Until the service log holds `text` (or the process has ended without it).
    bool waitForLog(const QString& text, int timeoutMs = kWaitMs) {
        e2e::Station::waitUntil(
            [&] { return log().contains(text) || m_process.state() == QProcess::NotRunning; }, timeoutMs);
        m_log += m_process.readAllStandardError();
        return log().contains(text);
    }
    // Until the log holds `text` `times` times.
    bool waitForCount(const QString& text, int times, int timeoutMs = kWaitMs) {
        return e2e::Station::waitUntil([&] { return count(text) >= times; }, timeoutMs);
    }
    bool waitForExit(int timeoutMs = kWaitMs) {
        const bool ended =
            e2e::Station::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
        m_log += m_process.readAllStandardError();
        return ended;
    }
    // Waits for the end of the process; true when it ended by itself with `exitCode`.
    bool exitsWith(int exitCode, int timeoutMs = kWaitMs) {
        return waitForExit(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == exitCode;
    }
    // Sends the signal and waits: true when the process then ended by itself with code 0.
    bool stopWith(int signalNumber) {
        ::kill(pid_t(m_process.processId()), signalNumber);
        return exitsWith(0);
    }

    QString log() const {
        if (!m_errorFile.isEmpty()) {
            QFile file(m_errorFile);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
        return QString::fromUtf8(m_log);
    }
    qint64 pid() const { return m_process.processId(); }
    int count(const QString& text) const { return int(log().count(text)); }
    // The service's own account of its stop ("stopped in N ms"), or -1.
    int stoppedInMs() const {
        static const QRegularExpression stopped(QStringLiteral("stopped in (\\d+) ms"));
        const QRegularExpressionMatch match = stopped.match(log());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    QProcess& process() { return m_process; }

private:
    const e2e::Sandbox& m_sandbox;
    QProcess m_process;
    QByteArray m_log;
    QMap<QString, QString> m_extra;
    QString m_errorFile;
};

} // namespace servicetest
