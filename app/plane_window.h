#pragma once
// The history window `Plane`: one aircraft's stored messages of the current UTC day, read from the
// store each time the window becomes active. The main window owns one instance, shows it beside
// itself on a click in the aircraft list and hides it when the aircraft is deleted.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QPlainTextEdit;

namespace app {

class Plane final : public QWidget {
    Q_OBJECT

public:
    explicit Plane(QWidget* owner);

    // Write-only properties (pAddr, pDBnm, pDBtp): the aircraft address as received (8-bit text),
    // the store's full file name and the store kind.
    void setAddress(const std::string& pAddr) { m_address = pAddr; }
    void setDBName(const std::string& pDBnm) { m_dbName = pDBnm; }
    void setDBType(std::int32_t pDBtp) { m_dbType = pDBtp; }
    // Called before each read: waits for the rows the station has not yet written.
    void setStoreBarrier(std::function<void()> barrier) { m_storeBarrier = std::move(barrier); }

    // Caption "Plane information for " + address, the day's history into Info, caret at the end.
    void Form_Activate();

    QPlainTextEdit* Info() const { return m_info; }

    // The station's setting "ExtendedDecoding": the second decoding stage's summaries in the text.
    void setExtendedDecoding(bool on) { m_extendedDecoding = on; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QPlainTextEdit* m_info;
    bool m_extendedDecoding = true;
    std::string m_address;
    std::string m_dbName;
    std::int32_t m_dbType = 0;
    std::function<void()> m_storeBarrier;
};

} // namespace app
