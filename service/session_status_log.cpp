#include "service/session_status_log.h"

#include "app/card_text.h"
#include "service/service_log.h"

namespace service {

void SessionStatusLog::setPanelText(int panel, std::string_view text) {
    if (panel == 2 && !text.empty()) {
        logInfo(QStringLiteral("configuring: ") + app::fromCardText(text));
    } else if (panel == 4) {
        m_endText = app::fromCardText(text);
    }
}

} // namespace service
