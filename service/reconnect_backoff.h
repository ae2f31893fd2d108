#pragma once
// The wait before the next attempt to reach the card: it starts at a minimum and doubles with
// every attempt that follows without a good session in between, up to a maximum (1 s, 2 s, 4 s,
// ... 60 s by default), so a server that is down for hours costs one attempt a minute and one
// that is back after a restart is found again within a second or two.

namespace service {

class ReconnectBackoff {
public:
    static constexpr int kDefaultMinMs = 1000;
    static constexpr int kDefaultMaxMs = 60 * 1000;

    // A minimum below 1 ms counts as 1 ms, a maximum below the minimum as the minimum.
    explicit ReconnectBackoff(int minMs = kDefaultMinMs, int maxMs = kDefaultMaxMs);

    // The wait before the coming attempt; the one after it is twice as long, up to the maximum.
    int nextDelayMs();
    // The next wait is the minimum again (after a good session).
    void reset() { m_nextMs = m_minMs; }

    [[nodiscard]] int minMs() const { return m_minMs; }
    [[nodiscard]] int maxMs() const { return m_maxMs; }

private:
    int m_minMs;
    int m_maxMs;
    int m_nextMs;
};

} // namespace service
