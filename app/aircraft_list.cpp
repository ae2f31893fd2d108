#include "app/aircraft_list.h"

#include "app/card_text.h"
#include "app/plane_window.h"
#include "app/twips.h"
#include "store/database.h"

#include <QKeyEvent>
#include <QListWidget>

namespace app {

namespace {
constexpr int kDeleteKey = 46;

} // namespace

AircraftList::AircraftList(QListWidget* planes, QWidget* mainWindow, const acars::WindowState& state)
    : QObject(planes), m_planes(planes), m_main(mainWindow), m_state(state) {
    connect(m_planes, &QListWidget::itemClicked, this, [this] { Planes_Click(); });
    m_planes->installEventFilter(this);
}

std::size_t AircraftList::entryCount() const {
    return static_cast<std::size_t>(m_planes->count());
}

std::string AircraftList::entryAt(std::size_t index) const {
    const QListWidgetItem* item = m_planes->item(static_cast<int>(index));
    return item != nullptr ? toCardText(item->text()) : std::string();
}

void AircraftList::addEntry(std::string_view address) {
    m_planes->addItem(fromCardText(address));
}

int AircraftList::selectedIndex() const {
    const QListWidgetItem* item = m_planes->currentItem();
    return item != nullptr && item->isSelected() ? m_planes->row(item) : -1;
}

Plane* AircraftList::historyWindow() {
    if (m_plane == nullptr) {
        m_plane = new Plane(m_main);
    }
    return m_plane;
}

void AircraftList::dockHistoryWindow() {
    Plane* plane = historyWindow();
    const QRect main = m_main->frameGeometry();
    const int leftTwips = twipsFromPixels(main.x()) + twipsFromPixels(main.width()) + 2;
    plane->move(pixelsFromTwips(leftTwips), main.y());
}

void AircraftList::Planes_Click() {
    const int i = selectedIndex();
    Plane* plane = historyWindow();
    plane->setDBName(m_state.DBName);
    plane->setDBType(m_state.DBType);
    plane->setAddress(i >= 0 ? toCardText(m_planes->item(i)->text()) : std::string());
    plane->show();
    // Placed once shown, when its frame is known: the outer height equals the main window's
    // (resize() sets the inner height).
    const int frameExtra = plane->frameGeometry().height() - plane->height();
    plane->resize(plane->width(), m_main->frameGeometry().height() - frameExtra);
    dockHistoryWindow();
    plane->raise();
    plane->Form_Activate();
    // The list keeps the keyboard, so the Delete key acts on it.
    m_main->activateWindow();
    m_planes->setFocus();
}

void AircraftList::Planes_KeyDown(int KeyCode, int /*Shift*/) {
    if (KeyCode != kDeleteKey) {
        return;
    }
    const int i = selectedIndex();
    historyWindow()->hide();
    store::DBDelete(m_state.DBType, m_state.DBName,
                    i >= 0 ? toCardText(m_planes->item(i)->text()) : std::string());
    if (i >= 0) {
        delete m_planes->takeItem(i);
        m_planes->setCurrentRow(-1);
    }
}

bool AircraftList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_planes && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        Planes_KeyDown(kDeleteKey, static_cast<int>(static_cast<QKeyEvent*>(event)->modifiers()));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app
