#pragma once
// The simulated server's cards and what each connection has set on them: one parameter set and
// one configuration per card, shared by every connection to that card, and the number of
// connections per card (the card list's "connections").

#include "tools/server_replies.h"
#include "tools/sim_options.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <optional>

namespace cardsim {

class CardRack {
public:
    explicit CardRack(const QList<SimCard>& cards);

    // The card in slot number (1 to 8), or nullptr for an empty slot.
    const SimCard* card(int number) const;
    // Number of the first card whose serial is exactly serial, or 0.
    int findSerial(QByteArrayView serial) const;

    // "ready" cards may be connected; the count goes into the card list.
    bool isReady(int number) const;
    void attach(int number);
    void detach(int number);
    int connections(int number) const;

    // The <cards> element: one <card> per slot 1 to 8, empty slots as "no-card".
    QByteArray cardsElement() const;

    // Applies one parameter of a Set request. A name the card does not know, or a value outside
    // its words or not a number where one is due, is refused with the text of the error element.
    std::optional<QByteArray> setParameter(int number, QByteArrayView name, QByteArrayView value);
    // Every parameter of the card in a fixed order, with the values last set (defaults else).
    ParameterValues parameters(int number) const;

    // Attributes of the last Configuration request per attribute name.
    void setConfiguration(int number, QByteArrayView name, QByteArrayView value);
    QMap<QByteArray, QByteArray> configuration(int number) const;

private:
    struct Slot {
        std::optional<SimCard> card;
        int connections = 0;
        ParameterValues parameters;
        QMap<QByteArray, QByteArray> configuration;
    };
    Slot* slot(int number);
    const Slot* slot(int number) const;

    QList<Slot> m_slots; // index 0 is card 1
};

} // namespace cardsim
