#pragma once
// The progress window `Info` that the store's open sequence shows at start-up: caption
// "Zarvex Database" and one label `Text` with the running step. It is shown without waiting (the
// open goes on at once); show() makes a new window and close() removes it, so each open has its
// own. The busy pointer is Qt's application-wide override cursor.

#include "store/open_context.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace store {

class ProgressWindow final : public OpenProgress {
public:
    // owner: the window Info stays above and is centred on (the main window), or none.
    explicit ProgressWindow(QWidget* owner = nullptr);
    ~ProgressWindow() override;
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void show() override;
    void setStep(const std::string& text) override;
    void processPendingEvents() override;
    void setBusyPointer(bool busy) override;
    void close() override;

    // The window while it is shown, else null.
    [[nodiscard]] QWidget* window() const;

private:
    void placeOverOwner();

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_info;
    QLabel* m_text = nullptr;
    bool m_busy = false;
};

} // namespace store
