#include "app/card_control.h"

#include "cardctl/control_factory.h"
#include "cardctl/quorin.h"

#include <stdexcept>

namespace app {

cardctl::Quorin* createCardControl(QWidget* parent) {
    QWidget* control = cardctl::createControl(QString::fromLatin1(cardctl::QuorinClassName), parent);
    auto* quorin = qobject_cast<cardctl::Quorin*>(control);
    if (quorin == nullptr) {
        delete control;
        throw std::runtime_error("libQuorinlib.so does not offer the control Quorinlib.Quorin");
    }
    quorin->setObjectName(QStringLiteral("Quorin"));
    return quorin;
}

} // namespace app
