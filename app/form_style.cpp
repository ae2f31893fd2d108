#include "app/form_style.h"

#include "station/card_text.h"

#include <QPalette>
#include <QWidget>
#include <string_view>

namespace app {

namespace {
QFont fontOf(const QStringList& families, int pointSize, bool fixedPitch) {
    QFont font;
    font.setFamilies(families);
    font.setPointSize(pointSize);
    if (fixedPitch) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    return font;
}
} // namespace

QFont captionFont() {
    return fontOf(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")}, 8,
        false);
}

QFont valueFont() {
    return fontOf(
        {QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")}, 9,
        true);
}

QFont terminalFont() {
    return fontOf(
        {QStringLiteral("Terminal"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")}, 9,
        true);
}

QColor buttonFace() {
    return QPalette().color(QPalette::Button);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void keepBackground(QWidget* widget) {
    setBackground(widget, widget->palette().color(widget->backgroundRole()));
}

QString displayText(std::string_view text) {
    QString shown = station::fromCardText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace app
