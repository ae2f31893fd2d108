#pragma once
// The card's text is 8-bit, one byte per character (Latin-1), held in std::string by the message
// logic and the store. These two functions are the program's one crossing point to and from Qt's
// text, byte for byte in both directions.

#include <QString>
#include <string>
#include <string_view>

namespace station {

inline QString fromCardText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters beyond Latin-1 (typed by the user) become "?".
inline std::string toCardText(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace station
