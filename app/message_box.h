#pragma once
// The program's message boxes: an OK button, the program's name as title, and the text. They are
// modal to their window but do not stop the caller, so the card session and the message
// processing go on while a box is open; each box deletes itself when closed.

#include <QString>

class QMessageBox;
class QWidget;

namespace app {

QMessageBox* showMessageBox(QWidget* owner, const QString& text);

} // namespace app
