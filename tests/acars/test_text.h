#pragma once
// Card text in the tests: std::string in the core, QByteArray in QTest tables and comparisons
// (so a failure prints the bytes). Both hold bytes, one per character, unchanged.

#include "acars/shared_text.h"

#include <QByteArray>
#include <string>

namespace acars::testing {

inline QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

inline QByteArray bytes(const SharedText& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

inline QByteArray bytes(const HeadedText& text) {
    return bytes(text.joined());
}

inline std::string text(const QByteArray& value) {
    return value.toStdString();
}

} // namespace acars::testing
