#pragma once
// Card text in the tests: std::string in the core, QByteArray in QTest tables and comparisons
// (so a failure prints the bytes). Both hold bytes, one per character, unchanged.

#include <QByteArray>
#include <string>

namespace acars::testing {

inline QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

inline std::string text(const QByteArray& value) {
    return value.toStdString();
}

} // namespace acars::testing
