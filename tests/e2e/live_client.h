#pragma once
// A desktop program following Zarvex's published items over the D-Bus session bus, as any other
// client would: on a connection of its own, it listens to the signal Changed(s item, s value) of
// "Zarvex.ACARS" at /Zarvex/ACARS and advises both items. Every change is handed to onChanged.
//
// The program runs in the same thread, so every call to it is asynchronous: a blocking call would
// wait for an answer that only this thread's event loop can give.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

namespace e2e {

class LiveClient : public QObject {
    Q_OBJECT

public:
    explicit LiveClient(QObject* parent = nullptr);
    ~LiveClient() override;

    // Connects to the session bus and subscribes; the two Advise calls are sent without waiting.
    // False with the reason when there is no session bus.
    bool attach(QString* why);
    // Both Advise calls have been answered (may be asked from another thread).
    bool advised() const { return m_answers.load() >= 2; }

    std::function<void(const QString& item, const QString& value)> onChanged;

private slots:
    void Changed(const QString& item, const QString& value);

private:
    void advise(const QString& item);

    QString m_name;
    QDBusConnection m_bus;
    std::atomic<int> m_answers = 0;
};

} // namespace e2e
