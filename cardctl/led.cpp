#include "cardctl/led.h"

#include <QPainter>

namespace cardctl {

Led::Led(QWidget* parent) : QWidget(parent), m_shown(rgb(LedColour::Red)) {
    setObjectName(QStringLiteral("LED"));
    setFixedSize(Diameter, Diameter);
    m_flashTimer.setSingleShot(true);
    m_flashTimer.setInterval(FlashMs);
    connect(&m_flashTimer, &QTimer::timeout, this, [this] { show(rgb(LedColour::Green)); });
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(QuitHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        if (m_afterHold) {
            show(rgb(*m_afterHold));
            m_afterHold.reset();
        }
    });
}

QColor Led::rgb(LedColour colour) {
    switch (colour) {
    case LedColour::Red:
        return {255, 0, 0};
    case LedColour::Orange:
        return {255, 192, 128};
    case LedColour::Green:
        return {0, 255, 0};
    case LedColour::LightBlue:
        return {128, 128, 255};
    }
    return {255, 0, 0};
}

void Led::setColour(LedColour colour) {
    if (colour == LedColour::LightBlue) {
        m_flashTimer.stop();
        m_afterHold.reset();
        show(rgb(colour));
        m_holdTimer.start();
        return;
    }
    if (m_holdTimer.isActive()) {
        m_afterHold = colour;
        return;
    }
    m_flashTimer.stop();
    show(rgb(colour));
}

void Led::flash() {
    if (m_holdTimer.isActive()) {
        return;
    }
    show(rgb(LedColour::Orange));
    // A burst of arrivals is one flash: green again 40 ms after its first arrival. Restarting the
    // timer on every arrival would cost a timer registration per arrival.
    if (!m_flashTimer.isActive()) {
        m_flashTimer.start();
    }
}

void Led::show(const QColor& colour) {
    if (colour != m_shown) {
        m_shown = colour;
        update();
    }
}

void Led::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_shown.darker(160), 1));
    painter.setBrush(m_shown);
    const qreal side = qMin(width(), height()) - 2;
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace cardctl
