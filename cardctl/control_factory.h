#pragma once
// Creates the library's controls by class name, as a host that embeds controls by name expects.

#include <QString>

class QWidget;

namespace cardctl {

// The class name of the card control.
inline constexpr const char* QuorinClassName = "Quorinlib.Quorin";

// A new control of that class with the given parent, or nullptr for an unknown class name.
QWidget* createControl(const QString& className, QWidget* parent = nullptr);

} // namespace cardctl
