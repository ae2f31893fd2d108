#include "tools/sim_options.h"

#include <QStringList>

namespace cardsim {

QList<SimCard> defaultCards() {
    SimCard first;
    first.number = 1;
    first.serial = "QX100417";
    SimCard second;
    second.number = 2;
    second.status = "busy";
    second.serial = "QX100522";
    second.device = "pci1";
    return {first, second};
}

std::optional<SimCard> parseCardOption(const QString& cardOption, QString* error) {
    const QStringList parts = cardOption.split(QLatin1Char(':'));
    if (parts.size() > 5) {
        if (error)
            *error = QStringLiteral("too many fields in card \"%1\"").arg(cardOption);
        return std::nullopt;
    }
    bool ok = false;
    const int number = parts[0].toInt(&ok);
    if (!ok || number < 1 || number > kCardSlots) {
        if (error)
            *error = QStringLiteral("card number must be 1 to %1 in \"%2\"").arg(kCardSlots).arg(cardOption);
        return std::nullopt;
    }
    SimCard card;
    card.number = number;
    if (parts.size() > 1 && !parts[1].isEmpty())
        card.status = parts[1].toLatin1();
    if (parts.size() > 2)
        card.serial = parts[2].toLatin1();
    if (parts.size() > 3)
        card.name = parts[3].toLatin1();
    if (parts.size() > 4)
        card.device = parts[4].toLatin1();
    return card;
}

} // namespace cardsim
