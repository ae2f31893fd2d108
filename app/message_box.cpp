#include "app/message_box.h"

#include <QMessageBox>

namespace app {

QMessageBox* showMessageBox(QWidget* owner, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Zarvex"), text, QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return box;
}

} // namespace app
