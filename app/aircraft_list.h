#pragma once
// The aircraft list `Planes` of the main window and the history window behind it. Every address
// heard since start-up has one entry (the message logic adds them while a store is in use); a
// click shows that aircraft's messages of the day in the history window `Plane`, docked at the
// main window's right; the Delete key (with or without Shift, Ctrl or Alt) hides the window,
// deletes the aircraft's stored messages and removes its entry.

#include "acars/message_outputs.h"
#include "acars/window_state.h"

#include <QObject>

class QListWidget;
class QWidget;

namespace app {

class Plane;

class AircraftList final : public QObject, public acars::AircraftList {
    Q_OBJECT

public:
    // `planes` is the list box, `mainWindow` the window it sits on, `state` holds DBType and DBName.
    AircraftList(QListWidget* planes, QWidget* mainWindow, const acars::WindowState& state);

    // acars::AircraftList: addresses are the card's 8-bit text.
    std::size_t entryCount() const override;
    std::string entryAt(std::size_t index) const override;
    void addEntry(std::string_view address) override;

    void Planes_Click();
    // Key code 46 is Delete; the shift state is not looked at.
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

    QListWidget* m_planes;
    QWidget* m_main;
    const acars::WindowState& m_state;
    Plane* m_plane = nullptr;
};

} // namespace app
