#include "service/reconnect_backoff.h"

#include <algorithm>

namespace service {

ReconnectBackoff::ReconnectBackoff(int minMs, int maxMs)
    : m_minMs(std::max(minMs, 1)), m_maxMs(std::max(maxMs, m_minMs)), m_nextMs(m_minMs) {}

int ReconnectBackoff::nextDelayMs() {
    const int delay = m_nextMs;
    // Compared before doubling, so a maximum near INT_MAX cannot overflow.
    m_nextMs = m_nextMs > m_maxMs / 2 ? m_maxMs : m_nextMs * 2;
    return delay;
}

} // namespace service
