#pragma once
// The program's windows host the card control the way the library offers it: created by its
// class name "Quorinlib.Quorin" from libQuorinlib.so.

class QWidget;

namespace cardctl {
class Quorin;
}

namespace app {

// A new control with the given parent. Throws std::runtime_error when the library does not offer
// the class (a broken installation: the program cannot start without it).
cardctl::Quorin* createCardControl(QWidget* parent);

} // namespace app
