#pragma once
// The settings window `Config` ("Card Configuration"): the card server's host and port, the card
// type, the card (1 to 8), the IF input (1 to 4) and the IF translation in Hz. Its own Quorin
// control searches the server for cards; each card reported ready becomes selectable.
//
// The window is modal; it is shown without blocking the caller (the card session of the main
// window goes on meanwhile) and reports its end with finished(). OK confirms the chosen values
// into the properties; Cancel sets CardNum to -1, which the main window takes as "nothing changes".

#include "cardctl/quorin_types.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace cardctl {
class Quorin;
} // namespace cardctl

namespace app {

class Config final : public QDialog {
    Q_OBJECT

public:
    explicit Config(QWidget* owner);

    // Properties, read and write. The port travels as text inside the window.
    QString HostNam() const { return m_hostNam; }
    void setHostNam(const QString& pNam) { m_hostNam = pNam; }
    QString HostSvc() const { return m_hostSvc; }
    void setHostSvc(const QString& pSvc) { m_hostSvc = pSvc; }
    std::int16_t CardTyp() const { return m_cardTyp; }
    void setCardTyp(std::int16_t pCard) { m_cardTyp = pCard; }
    std::int16_t CardNum() const { return m_cardNum; }
    void setCardNum(std::int16_t pCard) { m_cardNum = pCard; }
    std::int16_t IFInput() const { return m_ifInput; }
    void setIFInput(std::int16_t pInp) { m_ifInput = pInp; }
    std::int32_t IFTFreq() const { return m_ifTFreq; }
    void setIFTFreq(std::int32_t pFrq) { m_ifTFreq = pFrq; }

    // Window placement relative to its owner: top + 750 twips, left + 200 twips.
    void Form_Activate();
    void OK_Click();
    void Cancel_Click();
    void Search_Click();

    cardctl::Quorin* quorin() const { return m_quorin; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();
    void ClearCardOptions();
    void vCardTyp_Click(int Index);
    void vCardNum_Click(int Index);
    void vIFInp_Click(int Index);
    void vHostSvc_Change();
    void vIFFrq_Change();
    void OnCardStatus(qint16 Number, const cardctl::CardStatus& Status);
    void OnCardError(cardctl::ErrTyp Error, const QString& Desc);
    void OnCardDisconnected(bool Remote, const QString& Cause);
    void selectCardOption(int index);

    QString m_hostNam;
    QString m_hostSvc;
    std::int16_t m_cardTyp = 0;
    std::int16_t m_cardNum = 0;
    std::int16_t m_ifInput = 0;
    std::int32_t m_ifTFreq = 0;
    std::int16_t m_chosenCardType = 0;
    std::int16_t m_chosenCardNumber = 0;
    std::int16_t m_chosenInput = 0;

    QLineEdit* m_vHostNam;
    QLineEdit* m_vHostSvc;
    QRadioButton* m_vCardTyp;
    std::array<QRadioButton*, 8> m_vCardNum{};
    std::array<QRadioButton*, 4> m_vIFInp{};
    QLineEdit* m_vIFFrq;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_search;
    QLabel* m_notify;
    cardctl::Quorin* m_quorin;
};

// The number a text stands for when it is the canonical decimal form of that number (no blanks,
// no leading zeros, no "+", no exponent; "-" only before a non-zero number); nullopt otherwise.
std::optional<qint64> canonicalNumber(const QString& text);

} // namespace app
