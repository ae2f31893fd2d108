#pragma once
// Fonts and colours the windows share. The design's Windows fonts are asked for first; where Linux
// has none of that name, the next family of each list (DejaVu, shipped with the program's
// dependencies) stands in, with the same pitch.

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

class QWidget;

namespace app {

// Captions and header fields ("MS Sans Serif").
QFont captionFont();
// Value fields of the decode panes ("Courier New", fixed pitch).
QFont valueFont();
// The message text panes ("Terminal", fixed pitch).
QFont terminalFont();
// The system's button-face colour.
QColor buttonFace();

// Paints a widget's own background in `colour`.
void setBackground(QWidget* widget, const QColor& colour);

// Paints a widget's own background in the colour it has now, so that a colour given later to the
// window around it (blue while a D-Bus client holds a link) stays behind it.
void keepBackground(QWidget* widget);

// The card's 8-bit text for display: one byte, one Latin-1 character; CR LF line ends become the
// widget's line breaks.
QString displayText(std::string_view text);

} // namespace app
