#include "app/plane_window.h"

#include "station/card_text.h"
#include "app/form_style.h"
#include "station/history.h"
#include "store/database.h"
#include "store/reference/reference_data.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

Plane::Plane(QWidget* owner) : QWidget(owner, Qt::Window), m_info(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Plane"));
    setWindowTitle(QStringLiteral("Messages for"));
    m_info->setObjectName(QStringLiteral("Info"));
    m_info->setReadOnly(true);
    // Read-only, but the caret stays, so the text can be walked and copied.
    m_info->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_info->setFont(terminalFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_info);
    resize(420, 360);
}

void Plane::Form_Activate() {
    setWindowTitle(QStringLiteral("Plane information for ") + station::fromCardText(m_address));
    if (m_storeBarrier) {
        m_storeBarrier();
    }
    m_info->setPlainText(displayText(
        station::historyText(store::referenceTables(), m_dbType, m_dbName, m_address, m_extendedDecoding)));
    // The newest messages are last: put the caret after the last character so they are in view.
    m_info->moveCursor(QTextCursor::End);
    m_info->ensureCursorVisible();
}

void Plane::changeEvent(QEvent* event) {
    // Activated by the user: refresh, so messages stored meanwhile appear.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    }
    QWidget::changeEvent(event);
}

} // namespace app
