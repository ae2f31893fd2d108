#pragma once
// The card session driver's status bar, as the service has it: the driver names each step of the
// configuration sequence in panel 2 and the end of a session in panel 4 ("QUIT: Server" or
// "QUIT: Error"). Each step becomes one line of the service's log; the end is kept for the line
// that reports the session's end. The driver's other writes (emptying panels) change nothing.

#include "acars/message_outputs.h"

#include <QString>

namespace service {

class SessionStatusLog final : public acars::StatusBarView {
public:
    void setPanelText(int panel, std::string_view text) override;

    // Panel 4 as the driver last set it; "" before the first end of a session.
    [[nodiscard]] QString endText() const { return m_endText; }

private:
    QString m_endText;
};

} // namespace service
