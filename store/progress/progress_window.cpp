#include "store/progress/progress_window.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace store {

ProgressWindow::ProgressWindow(QWidget* owner) : m_owner(owner) {}

ProgressWindow::~ProgressWindow() {
    setBusyPointer(false);
    close();
}

void ProgressWindow::show() {
    close();
    // A tool window above its owner; no close button of its own, the open sequence removes it.
    auto* info = new QWidget(m_owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    info->setObjectName(QStringLiteral("Info"));
    info->setWindowTitle(QStringLiteral("Zarvex Database"));
    auto* layout = new QVBoxLayout(info);
    m_text = new QLabel(info);
    m_text->setObjectName(QStringLiteral("Text"));
    m_text->setMinimumWidth(240);
    layout->addWidget(m_text);
    m_info = info;
    placeOverOwner();
    info->show();
}

void ProgressWindow::placeOverOwner() {
    // Centred on the owner, where the user looks at start-up; the owner may not be shown yet (the
    // store opens before the main window appears), so its own place and size are taken.
    if (m_owner == nullptr) {
        return;
    }
    const QRect owner = m_owner->isVisible() ? m_owner->frameGeometry() : m_owner->geometry();
    m_info->adjustSize();
    QRect info(QPoint(), m_info->size());
    info.moveCenter(owner.center());
    m_info->move(info.topLeft());
}

void ProgressWindow::setStep(const std::string& text) {
    if (m_text != nullptr) {
        m_text->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void ProgressWindow::processPendingEvents() {
    QCoreApplication::processEvents();
}

void ProgressWindow::setBusyPointer(bool busy) {
    // Override cursors stack; keep exactly one of ours on the stack while busy.
    if (busy == m_busy) {
        return;
    }
    if (busy) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
    m_busy = busy;
}

void ProgressWindow::close() {
    m_text = nullptr;
    delete m_info.data();
    m_info = nullptr;
}

QWidget* ProgressWindow::window() const {
    return m_info.data();
}

} // namespace store
