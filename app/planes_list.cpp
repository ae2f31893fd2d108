#include "app/planes_list.h"

#include "app/plane_window.h"
#include "app/twips.h"
#include "station/aircraft_roster.h"
#include "station/card_text.h"
#include "store/database.h"

#include <QKeyEvent>
#include <QListWidget>
#include <utility>

namespace app {

namespace {
constexpr int kDeleteKey = 46;

} // namespace

PlanesList::PlanesList(QListWidget* planes, QWidget* mainWindow, const acars::WindowState& state,
                       station::AircraftRoster& roster)
    : QObject(planes), m_planes(planes), m_main(mainWindow), m_state(state), m_roster(roster) {
    connect(m_planes, &QListWidget::itemClicked, this, [this] { Planes_Click(); });
    m_planes->installEventFilter(this);
    m_roster.setEntryAdded(
        [this](const std::string& address) { m_planes->addItem(station::fromCardText(address)); });
}

std::string PlanesList::addressAt(int index) const {
    const QListWidgetItem* item = index >= 0 ? m_planes->item(index) : nullptr;
    return item != nullptr ? station::toCardText(item->text()) : std::string();
}

int PlanesList::selectedIndex() const {
    const QListWidgetItem* item = m_planes->currentItem();
    return item != nullptr && item->isSelected() ? m_planes->row(item) : -1;
}

void PlanesList::setStoreBarrier(std::function<void()> barrier) {
    m_storeBarrier = std::move(barrier);
    if (m_plane != nullptr) {
        m_plane->setStoreBarrier(m_storeBarrier);
    }
}

Plane* PlanesList::historyWindow() {
    if (m_plane == nullptr) {
        m_plane = new Plane(m_main);
        m_plane->setStoreBarrier(m_storeBarrier);
    }
    return m_plane;
}

void PlanesList::dockHistoryWindow() {
    Plane* plane = historyWindow();
    const QRect main = m_main->frameGeometry();
    const int leftTwips = twipsFromPixels(main.x()) + twipsFromPixels(main.width()) + 2;
    plane->move(pixelsFromTwips(leftTwips), main.y());
}

void PlanesList::Planes_Click() {
    const int i = selectedIndex();
    Plane* plane = historyWindow();
    plane->setDBName(m_state.DBName);
    plane->setDBType(m_state.DBType);
    plane->setExtendedDecoding(m_state.ExtendedDecoding);
    plane->setAddress(addressAt(i));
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

void PlanesList::Planes_KeyDown(int KeyCode, int /*Shift*/) {
    if (KeyCode != kDeleteKey) {
        return;
    }
    // With no entry selected the key names no aircraft. Deleting the rows of the empty address
    // would take every message stored without one (every squitter) without a word.
    const int i = selectedIndex();
    if (i < 0) {
        return;
    }
    historyWindow()->hide();
    const std::string address = addressAt(i);
    if (m_storeBarrier) {
        m_storeBarrier();
    }
    store::DBDelete(m_state.DBType, m_state.DBName, address);
    m_roster.removeEntry(address);
    delete m_planes->takeItem(i);
    m_planes->setCurrentRow(-1);
}

bool PlanesList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_planes && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        Planes_KeyDown(kDeleteKey, static_cast<int>(static_cast<QKeyEvent*>(event)->modifiers()));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app
