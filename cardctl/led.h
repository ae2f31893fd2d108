#pragma once
// Led: the control's small round connection indicator.
//
// Steady colours: red closed, orange connected, green session ready, light blue when the server
// quits (held 100 ms, then the colour that came meanwhile). Traffic flashes it orange and back to
// green 40 ms after the first arrival of a burst, by a timer: the flash never blocks the thread or
// runs nested events.

#include "cardctl/card_session.h"

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace cardctl {

class Led : public QWidget {
    Q_OBJECT

public:
    static constexpr int FlashMs = 40;
    static constexpr int QuitHoldMs = 100;
    static constexpr int Diameter = 14;

    explicit Led(QWidget* parent = nullptr);

    static QColor rgb(LedColour colour);
    // The colour shown now.
    [[nodiscard]] QColor colour() const { return m_shown; }

    void setColour(cardctl::LedColour colour);
    void flash();

    [[nodiscard]] QSize sizeHint() const override { return {Diameter, Diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const QColor& colour);

    QColor m_shown;
    QTimer m_flashTimer;
    QTimer m_holdTimer;
    std::optional<LedColour> m_afterHold;
};

} // namespace cardctl
