/*
 * Simulates a rack of card slots: which card sits in each slot, how many connections each has, and
 * each slot's parameter values and configuration items. The constructor gives every slot the
 * initial parameter values and places each given card by its number. slot maps a 1-based number to
 * its slot or null, and the other per-slot methods go through it, so out-of-range numbers are
 * ignored or yield empty results. setParameter checks a name and value against the protocol's
 * parameter table, then stores the value at that parameter's index. cardsElement renders all slots
 * as one XML element.
 */
#include "tools/card_rack.h"

#include "cardctl/protocol_words.h"
#include "cardctl/wire_codec.h"

#include <array>
#include <utility>

namespace cardsim {

namespace {

using cardctl::words::ParameterId;
using cardctl::words::ParameterWord;
using cardctl::words::ValueKind;

// The value of every parameter on a card that was just switched on: first input, ACARS at
// 2400 Bd, filter fully open. Names, kinds and words come from the protocol's table.
constexpr std::array<std::pair<ParameterId, const char*>, cardctl::words::Parameters.size()> kInitialValues{{
    {ParameterId::Input, "inp1"},
    {ParameterId::InputGain, "50"},
    {ParameterId::Translation, "0"},
    {ParameterId::Agc, "off"},
    {ParameterId::Als, "off"},
    {ParameterId::Modulation, "fsk"},
    {ParameterId::Code, "acars"},
    {ParameterId::Speed, "2400"},
    {ParameterId::Shift, "1200"},
    {ParameterId::Polarity, "normal"},
    {ParameterId::Alphabet, "ascii"},
    {ParameterId::AutoMode, "off"},
    {ParameterId::Center, "1800"},
    {ParameterId::Bandwidth, "2400"},
    {ParameterId::Afc, "off"},
    {ParameterId::PassbandCenter, "1800"},
    {ParameterId::PassbandBandwidth, "3600"},
}};

// constexpr so the static_assert can run it at compile time. The array's size is already fixed to
// the table's size, so only the order of ids needs checking.
constexpr bool initialValuesInTableOrder() {
    for (size_t i = 0; i < kInitialValues.size(); ++i) {
        if (kInitialValues[i].first != cardctl::words::Parameters[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(initialValuesInTableOrder(), "one initial value per parameter, in the table's order");

// Checks one value against its parameter's kind; any kind the switch does not return for ends in
// false.
bool valueFits(const ParameterWord& rule, QByteArrayView value) {
    bool ok = false;
    switch (rule.kind) {
    case ValueKind::Input:
        // The input prefix followed by the input number 1 to 6.
        return value.size() == 4 && value.startsWith(cardctl::words::InputPrefix) && value[3] >= '1' &&
               value[3] <= '6';
    case ValueKind::Integer:
        // Only ok decides; the converted number is thrown away. Text such as "12a" or an empty
        // value gives ok false.
        value.toByteArray().toLongLong(&ok);
        return ok;
    case ValueKind::Number:
        // QByteArray's conversion always reads a point as decimal separator.
        value.toByteArray().toDouble(&ok);
        return ok;
    case ValueKind::Word:
        // Null entries in the words list are skipped, and only an exact, case-sensitive match
        // counts.
        for (const char* word : rule.words) {
            if (word != nullptr && value == QByteArrayView(word))
                return true;
        }
        return false;
    case ValueKind::Text:
        return !value.isEmpty();
    }
    return false;
}

// Built in table order, so entry i holds parameter i's name and initial value; setParameter writes
// by that same index.
ParameterValues initialParameters() {
    ParameterValues values;
    for (size_t i = 0; i < kInitialValues.size(); ++i)
        values.append({QByteArray(cardctl::words::Parameters[i].name), QByteArray(kInitialValues[i].second)});
    return values;
}

} // namespace

// Cards numbered outside 1..kCardSlots are skipped, and a later card with the same number replaces
// an earlier one.
CardRack::CardRack(const QList<SimCard>& cards) : m_slots(kCardSlots) {
    for (Slot& s : m_slots)
        s.parameters = initialParameters();
    for (const SimCard& c : cards) {
        if (c.number >= 1 && c.number <= kCardSlots)
            m_slots[c.number - 1].card = c;
    }
}

CardRack::Slot* CardRack::slot(int number) {
    return number >= 1 && number <= kCardSlots ? &m_slots[number - 1] : nullptr;
}

const CardRack::Slot* CardRack::slot(int number) const {
    return number >= 1 && number <= kCardSlots ? &m_slots[number - 1] : nullptr;
}

const SimCard* CardRack::card(int number) const {
    const Slot* s = slot(number);
    // A slot without a card gives null, just as a number outside the rack does.
    return s != nullptr && s->card ? &*s->card : nullptr;
}

// Returns the number of the first slot whose card has this serial, or 0 when none does; 0 is never
// a slot number.
int CardRack::findSerial(QByteArrayView serial) const {
    for (const Slot& s : m_slots) {
        if (s.card && s.card->serial == serial)
            return s.card->number;
    }
    return 0;
}

bool CardRack::isReady(int number) const {
    const SimCard* c = card(number);
    return c != nullptr && c->status == "ready";
}

void CardRack::attach(int number) {
    if (Slot* s = slot(number))
        ++s->connections;
}

void CardRack::detach(int number) {
    // Never goes below zero, so a detach without a matching attach leaves the count at zero.
    if (Slot* s = slot(number); s != nullptr && s->connections > 0)
        --s->connections;
}

int CardRack::connections(int number) const {
    const Slot* s = slot(number);
    return s != nullptr ? s->connections : 0;
}

QByteArray CardRack::cardsElement() const {
    QByteArray content;
    // Every slot gets a card element, an empty one with only its number and the no-card status, so
    // the list always has kCardSlots entries in slot order. The connection count comes from the
    // slot, not from the card.
    for (int number = 1; number <= kCardSlots; ++number) {
        const Slot& s = m_slots[number - 1];
        QByteArray attributes = xmlAttribute(cardctl::words::AttrNumber.latin1(), QByteArray::number(number));
        if (!s.card) {
            attributes += ' ' + xmlAttribute(cardctl::words::AttrStatus.latin1(), cardctl::words::StatusNoCard);
        } else {
            const SimCard& c = *s.card;
            attributes += ' ' + xmlAttribute(cardctl::words::AttrName.latin1(), c.name);
            attributes += ' ' + xmlAttribute(cardctl::words::AttrStatus.latin1(), c.status);
            attributes += ' ' + xmlAttribute(cardctl::words::AttrDevice.latin1(), c.device);
            attributes += ' ' + xmlAttribute(cardctl::words::AttrSerial.latin1(), c.serial);
            attributes += ' ' + xmlAttribute(cardctl::words::AttrConnections.latin1(), QByteArray::number(s.connections));
            attributes += ' ' + xmlAttribute(cardctl::words::AttrRemoteAccess.latin1(), c.remoteAccess ? cardctl::words::Yes : cardctl::words::No);
        }
        content.append(cardctl::BuildElement(cardctl::words::ElemCard.latin1(), attributes, {}, false));
    }
    return cardctl::BuildElement(cardctl::words::ElemCards.latin1(), {}, content, true);
}

std::optional<QByteArray> CardRack::setParameter(int number, QByteArrayView name, QByteArrayView value) {
    Slot* s = slot(number);
    // Only the number is checked here, so a slot without a card still takes parameters.
    if (s == nullptr)
        return QByteArray("No card connected");
    for (qsizetype i = 0; i < qsizetype(cardctl::words::Parameters.size()); ++i) {
        const ParameterWord& rule = cardctl::words::Parameters[size_t(i)];
        if (name != QByteArrayView(rule.name))
            continue;
        if (!valueFits(rule, value))
            return "Invalid value \"" + value.toByteArray() + "\" for parameter \"" + name.toByteArray() +
                   "\"";
        // i is the table index, which matches the index into s->parameters because
        // initialParameters follows the table's order.
        s->parameters[i].second = value.toByteArray();
        return std::nullopt;
    }
    // The first table entry whose name matches decides; a name matching none is reported only
    // after the whole table is searched.
    return "Unknown parameter \"" + name.toByteArray() + "\"";
}

ParameterValues CardRack::parameters(int number) const {
    const Slot* s = slot(number);
    return s != nullptr ? s->parameters : ParameterValues{};
}

void CardRack::setConfiguration(int number, QByteArrayView name, QByteArrayView value) {
    if (Slot* s = slot(number))
        s->configuration.insert(name.toByteArray(), value.toByteArray());
}

QMap<QByteArray, QByteArray> CardRack::configuration(int number) const {
    const Slot* s = slot(number);
    return s != nullptr ? s->configuration : QMap<QByteArray, QByteArray>{};
}

} // namespace cardsim
