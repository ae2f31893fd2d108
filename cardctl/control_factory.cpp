#include "cardctl/control_factory.h"

#include "cardctl/quorin.h"

namespace cardctl {

QWidget* createControl(const QString& className, QWidget* parent) {
    if (className == QLatin1String(QuorinClassName)) {
        return new Quorin(parent);
    }
    return nullptr;
}

} // namespace cardctl
