#pragma once
// A clock that gives one reading every time. The host of the message core reads the reception
// time once per decoded text, hands this clock to the core and the same time to the feed, so the
// feed's timestamp equals the time the message was stored and logged with.

#include "acars/message_outputs.h"

namespace feed {

class FixedClock final : public acars::Clock {
public:
    explicit FixedClock(const acars::ReceptionTime& time) : m_time(time) {}
    acars::ReceptionTime nowUtc() override { return m_time; }

private:
    acars::ReceptionTime m_time;
};

} // namespace feed
