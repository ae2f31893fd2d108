/*
 * Turns per-message reports from each output into spells of failure, keeping one State per Output
 * in an array indexed by the enum's value. start() marks the output failing, keeps `where`, zeroes
 * the spell's count and emits spellStarted; end() clears the flag and hands the spell's count to
 * spellEnded. The public calls only start a spell when none is open and only end one that is, so
 * repeated failures emit nothing more. Totals run on across spells.
 */
#include "station/output_health.h"

namespace station {

QString outputName(Output output) {
    switch (output) {
    case Output::Store:
        return QStringLiteral("store");
    case Output::Log:
        return QStringLiteral("log");
    case Output::Feed:
        return QStringLiteral("feed");
    case Output::DBus:
        return QStringLiteral("D-Bus");
    case Output::Mqtt:
        return QStringLiteral("mqtt");
    case Output::Archive:
        return QStringLiteral("archive");
    case Output::Webhook:
        return QStringLiteral("webhook");
    case Output::Web:
        return QStringLiteral("web");
    case Output::AlertMqtt:
        return QStringLiteral("alert mqtt");
    case Output::Notification:
        return QStringLiteral("notifications");
    }
    // Reached only for a value outside the named enumerators, such as one cast from an
    // out-of-range integer.
    return QStringLiteral("output");
}

OutputHealth::OutputHealth(QObject* parent) : QObject(parent) {}

void OutputHealth::delivered(Output output) {
    ++at(output).deliveredTotal;
    if (at(output).failing) {
        end(output, true);
    }
}

void OutputHealth::failed(Output output, const QString& where, const QString& reason) {
    State& state = at(output);
    if (!state.failing) {
        // start() zeroes missedInSpell, so the counting below must follow it: the first failed
        // message leaves the spell at 1, not 0.
        start(output, where, reason, false);
    }
    ++state.missedInSpell;
    ++state.missedTotal;
}

void OutputHealth::down(Output output, const QString& where, const QString& reason) {
    if (!at(output).failing) {
        start(output, where, reason, true);
    }
}

void OutputHealth::missed(Output output) {
    State& state = at(output);
    if (state.failing) {
        // Without an open spell only the total grows, so a missed() after endSpell() adds to no
        // spell.
        ++state.missedInSpell;
    }
    ++state.missedTotal;
}

void OutputHealth::endSpell(Output output) {
    if (at(output).failing) {
        end(output, false);
    }
}

void OutputHealth::endAllSpells() {
    // Every index from 0 to kOutputCount - 1 is a valid Output, since the enum's ten values run
    // from 0 with no gaps.
    for (std::size_t i = 0; i < kOutputCount; ++i) {
        endSpell(static_cast<Output>(i));
    }
}

void OutputHealth::spellReported(Output output, const QString& where, const QString& reason) {
    if (!at(output).failing) {
        start(output, where, reason, false);
    }
}

void OutputHealth::spellEndReported(Output output, quint64 missed, bool recovered) {
    State& state = at(output);
    // A reported end with no open spell is dropped, its count included, so it never reaches the
    // totals.
    if (!state.failing) {
        return;
    }
    state.missedInSpell += missed;
    state.missedTotal += missed;
    end(output, recovered);
}

void OutputHealth::start(Output output, const QString& where, const QString& reason, bool atOpen) {
    State& state = at(output);
    state.failing = true;
    state.where = where;
    state.missedInSpell = 0;
    emit spellStarted(output, where, reason, atOpen);
}

void OutputHealth::end(Output output, bool recovered) {
    State& state = at(output);
    state.failing = false;
    // Read before zeroing so that the signal carries the spell's count.
    const quint64 missed = state.missedInSpell;
    state.missedInSpell = 0;
    emit spellEnded(output, state.where, missed, recovered);
}

} // namespace station
