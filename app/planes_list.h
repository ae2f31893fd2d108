#pragma once
// The aircraft list `Planes` of the main window and the history window behind it. The station
// keeps the aircraft heard (station::AircraftRoster); this list box shows them, one entry per
// address, added as the station adds them. A click shows that aircraft's messages of the day in
// the history window `Plane`, docked at the main window's right; the Delete key (with or without
// Shift, Ctrl or Alt) hides the window, deletes the selected aircraft's stored messages and removes
// its entry here and in the station. With nothing selected the key does nothing.

#include "acars/window_state.h"

#include <QObject>
#include <functional>
#include <string>

class QListWidget;
class QWidget;

namespace station {
class AircraftRoster;
}

namespace app {

class Plane;

class PlanesList final : public QObject {
    Q_OBJECT

public:
    // `planes` is the list box, `mainWindow` the window it sits on, `state` holds DBType and DBName,
    // `roster` the station's aircraft, which the list box mirrors from now on.
    PlanesList(QListWidget* planes, QWidget* mainWindow, const acars::WindowState& state,
               station::AircraftRoster& roster);

    // Called before the store is read or deleted from: the station's store writes its rows on a
    // thread of its own, and the history and the delete must see every message received before.
    void setStoreBarrier(std::function<void()> barrier);

    void Planes_Click();
    // Key code 46 is Delete; the shift state is not looked at. Acts on the selected entry only.
    void Planes_KeyDown(int KeyCode, int Shift);

    // The history window, created on first use.
    Plane* historyWindow();
    // Null until first used.
    Plane* existingHistoryWindow() const { return m_plane; }

    // Moves the history window to the main window's right side: same top, left = main left +
    // main width + 2 twips.
    void dockHistoryWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedIndex() const;
    std::string addressAt(int index) const;

    QListWidget* m_planes;
    QWidget* m_main;
    const acars::WindowState& m_state;
    station::AircraftRoster& m_roster;
    Plane* m_plane = nullptr;
    std::function<void()> m_storeBarrier;
};

} // namespace app
