#pragma once
// OutputHealth: the one road out for every output of the station that can fail: the store (open
// and insert), the message log (open, write, flush, a record written in part), the JSON feed's
// socket, the feed's MQTT broker, the D-Bus name, the archive, the alert outputs (webhook, MQTT
// topic, desktop notifications) and the web server (its port, and with it the live stream). Each
// output reports what became of each message it was
// given; the channel turns that into spells:
//
//   a spell starts with the first message an output could not take (or with an output that could
//   not be opened at all), naming the output, its file or endpoint and the reason;
//   it ends with the next message the output takes again, or when the station shuts down, with
//   the number of messages that output missed in between.
//
// Nothing in between is said again, so a failing output costs one start and one end whatever the
// traffic. The front ends choose how to tell: the window shows a box when a spell starts, zarvexd
// writes one line at each end of a spell.

#include <QObject>
#include <QString>
#include <array>

namespace station {

enum class Output { Store, Log, Feed, DBus, Mqtt, Archive, Webhook, AlertMqtt, Notification, Web };
inline constexpr std::size_t kOutputCount = 10;

// "store", "log", "feed", "D-Bus", "mqtt", "archive", "webhook", "alert mqtt", "notifications", "web"
QString outputName(Output output);

class OutputHealth final : public QObject {
    Q_OBJECT

public:
    explicit OutputHealth(QObject* parent = nullptr);

    // The output took one message. Ends the output's spell, if one is open.
    void delivered(Output output);
    // The output could not take one message: starts a spell (when none is open) and counts the
    // message as missed.
    void failed(Output output, const QString& where, const QString& reason);
    // The output could not be opened and is off: starts a spell without a message missed. Every
    // message it does not take from now on is counted with missed().
    void down(Output output, const QString& where, const QString& reason);
    // One message the output did not take because it is down.
    void missed(Output output);
    // Ends the output's open spell, if any (an output that was switched off, or the end of the
    // run).
    void endSpell(Output output);
    // Ends every open spell: the end of the run, so that each spell gets its count.
    void endAllSpells();

    // An output that queues and counts by itself (the feed's MQTT client, which keeps lines while
    // the broker is away and counts the ones its bounded queue drops) says when its spell starts
    // and when it ends, with the messages it missed in between.
    void spellReported(Output output, const QString& where, const QString& reason);
    void spellEndReported(Output output, quint64 missed, bool recovered);

    [[nodiscard]] bool failing(Output output) const { return at(output).failing; }
    // Messages missed in the spell now open (0 when none is).
    [[nodiscard]] quint64 missedInSpell(Output output) const { return at(output).missedInSpell; }
    // Messages missed since the station started.
    [[nodiscard]] quint64 missedTotal(Output output) const { return at(output).missedTotal; }
    // Messages taken since the station started (as told with delivered()).
    [[nodiscard]] quint64 deliveredTotal(Output output) const { return at(output).deliveredTotal; }

signals:
    // `atOpen`: the output could not be opened (down()); otherwise a message failed.
    void spellStarted(station::Output output, const QString& where, const QString& reason, bool atOpen);
    // `recovered`: the output took a message again; otherwise the spell was closed (endSpell).
    void spellEnded(station::Output output, const QString& where, quint64 missed, bool recovered);

private:
    struct State {
        bool failing = false;
        QString where;
        quint64 missedInSpell = 0;
        quint64 missedTotal = 0;
        quint64 deliveredTotal = 0;
    };
    State& at(Output output) { return m_states[static_cast<std::size_t>(output)]; }
    const State& at(Output output) const { return m_states[static_cast<std::size_t>(output)]; }
    void start(Output output, const QString& where, const QString& reason, bool atOpen);
    void end(Output output, bool recovered);

    std::array<State, kOutputCount> m_states{};
};

} // namespace station
