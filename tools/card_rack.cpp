#include "tools/card_rack.h"

#include "cardctl/wire_codec.h"

#include <array>

namespace cardsim {

namespace {

enum class ValueKind { Input, Integer, Number, Word, Text };

struct ParameterRule {
    const char* name;
    const char* initial;
    ValueKind kind;
    std::array<const char*, 3> words; // for ValueKind::Word; unused entries are nullptr
};

// The card's parameters in the order a parameter list reports them. The initial values are
// those of a card that was just switched on: first input, ACARS at 2400 Bd, filter fully open.
constexpr std::array<ParameterRule, 17> kParameters{{
    {"input", "inp1", ValueKind::Input, {}},
    {"inputgain", "50", ValueKind::Integer, {}},
    {"translation", "0", ValueKind::Integer, {}},
    {"agc", "off", ValueKind::Word, {"off", "on", "low-noise"}},
    {"als", "off", ValueKind::Word, {"off", "stop", "start"}},
    {"modulation", "fsk", ValueKind::Text, {}},
    {"code", "acars", ValueKind::Text, {}},
    {"speed", "2400", ValueKind::Number, {}},
    {"shift", "1200", ValueKind::Number, {}},
    {"polarity", "normal", ValueKind::Word, {"normal", "inverse", nullptr}},
    {"alphabet", "ascii", ValueKind::Text, {}},
    {"auto-mode", "off", ValueKind::Word, {"off", "on", nullptr}},
    {"center", "1800", ValueKind::Integer, {}},
    {"bandwidth", "2400", ValueKind::Integer, {}},
    {"afc", "off", ValueKind::Word, {"off", "on", nullptr}},
    {"passband-center", "1800", ValueKind::Integer, {}},
    {"passband-bandwidth", "3600", ValueKind::Integer, {}},
}};

bool valueFits(const ParameterRule& rule, QByteArrayView value) {
    bool ok = false;
    switch (rule.kind) {
    case ValueKind::Input:
        // "inp" followed by the input number 1 to 6.
        return value.size() == 4 && value.startsWith("inp") && value[3] >= '1' && value[3] <= '6';
    case ValueKind::Integer:
        value.toByteArray().toLongLong(&ok);
        return ok;
    case ValueKind::Number:
        // QByteArray's conversion always reads a point as decimal separator.
        value.toByteArray().toDouble(&ok);
        return ok;
    case ValueKind::Word:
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

ParameterValues initialParameters() {
    ParameterValues values;
    for (const ParameterRule& rule : kParameters)
        values.append({QByteArray(rule.name), QByteArray(rule.initial)});
    return values;
}

} // namespace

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
    return s != nullptr && s->card ? &*s->card : nullptr;
}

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
    if (Slot* s = slot(number); s != nullptr && s->connections > 0)
        --s->connections;
}

int CardRack::connections(int number) const {
    const Slot* s = slot(number);
    return s != nullptr ? s->connections : 0;
}

QByteArray CardRack::cardsElement() const {
    QByteArray content;
    for (int number = 1; number <= kCardSlots; ++number) {
        const Slot& s = m_slots[number - 1];
        QByteArray attributes = xmlAttribute("number", QByteArray::number(number));
        if (!s.card) {
            attributes += ' ' + xmlAttribute("status", "no-card");
        } else {
            const SimCard& c = *s.card;
            attributes += ' ' + xmlAttribute("name", c.name);
            attributes += ' ' + xmlAttribute("status", c.status);
            attributes += ' ' + xmlAttribute("device", c.device);
            attributes += ' ' + xmlAttribute("serial-nr", c.serial);
            attributes += ' ' + xmlAttribute("connections", QByteArray::number(s.connections));
            attributes += ' ' + xmlAttribute("remote-access", c.remoteAccess ? "yes" : "no");
        }
        content.append(cardctl::BuildElement("card", attributes, {}, false));
    }
    return cardctl::BuildElement("cards", {}, content, true);
}

std::optional<QByteArray> CardRack::setParameter(int number, QByteArrayView name, QByteArrayView value) {
    Slot* s = slot(number);
    if (s == nullptr)
        return QByteArray("No card connected");
    for (qsizetype i = 0; i < qsizetype(kParameters.size()); ++i) {
        const ParameterRule& rule = kParameters[size_t(i)];
        if (name != QByteArrayView(rule.name))
            continue;
        if (!valueFits(rule, value))
            return "Invalid value \"" + value.toByteArray() + "\" for parameter \"" + name.toByteArray() +
                   "\"";
        s->parameters[i].second = value.toByteArray();
        return std::nullopt;
    }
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
