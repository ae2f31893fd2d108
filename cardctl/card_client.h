#pragma once
// CardClient: the card client control without its pixels. QtCore and QtNetwork only, so a program
// without widgets (the station daemon) drives a card with it directly, and the widget Quorin wraps
// one for a window.
//
// It owns what the control owns besides its LED: `Socket` (the QTcpSocket of the one connection),
// `Timer` (the one-second tick: card list time-out after 30 ticks, a keep-alive after every fifth
// idle tick, the connection given up after 90 silent ticks) and the CardSession that speaks the
// protocol over that socket. The LED's colour leaves as signals (ledChanged, ledFlash) for
// whoever draws it.
//
// The methods are the control's (see quorin.h for results and waits); the events leave as
// CardEvent values on cardEvent, protocol violations on protocolViolation. Everything runs on the
// thread that owns the client; signal handlers must not delete it directly (use deleteLater()).

#include "cardctl/card_events.h"
#include "cardctl/card_session.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/quorin_types.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace cardctl {

class CardClient : public QObject {
    Q_OBJECT

public:
    explicit CardClient(QObject* parent = nullptr);
    ~CardClient() override;

    // --- Session ------------------------------------------------------------------------------
    qint16 CardSearch(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234);
    bool CardStatus(qint16 Number, cardctl::CardStatus& Status) const;
    qint16 CardConnectByNumber(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               qint16 Number = 1);
    qint16 CardConnectBySerial(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               const QString& Serial = QString());
    [[nodiscard]] QString CardConnectError(qint16 Error) const;
    void CardDisconnect();

    // --- Requests -----------------------------------------------------------------------------
    void CardRawReq(const QString& Dat);
    void CardSetReq(const QString& Dat);
    void CardGetReq(const QString& Dat);
    void CardGetStatus();
    void CardGetCodeList();
    void CardGetCodeInf(const QString& Code);
    void CardGetMode();
    void CardActivateGUI(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33135);
    void CardSetConfiguration(qint16 HeaderLong = -1, cardctl::TXTTyp TextFmt = cardctl::TXTTyp(-1),
                              cardctl::EncTyp BinFmt = cardctl::EncTyp(-1), qint16 IndicatorPerMin = -1,
                              qint16 FFTPerSec = -1);
    void CardSetInput(qint16 Source = -1, qint16 Gain = -1, qint32 Translation = -1,
                      cardctl::AGCTyp AGC = cardctl::AGCTyp(-1));
    void CardSetALS(cardctl::ALSTyp ALS);
    void CardSetMode(const QString& Modulation = QString(), const QString& Code = QString(),
                     double Speed = -1, double Shift = -1, qint16 Polarity = -1,
                     const QString& Alphabet = QString(), bool Auto = false);
    void CardSetFrequency(qint16 Center = -1, cardctl::AFCTyp AFC = cardctl::AFCTyp(-1));
    void CardSetFilter(qint16 Center = -1, qint16 Bandwidth = -1);

    // --- Children -----------------------------------------------------------------------------
    [[nodiscard]] QTcpSocket* Socket() const { return m_socket; }
    [[nodiscard]] QTimer* Timer() const { return m_timer; }
    [[nodiscard]] CardSession* session() const { return m_session; }

signals:
    // Every card event in the order raised; direct connections only (a DataText handler may
    // replace its Text).
    void cardEvent(cardctl::CardEvent& event);
    void protocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail);
    // The LED's steady colour changed; traffic arrived (flash orange, then green again).
    void ledChanged(cardctl::LedColour colour);
    void ledFlash();

private:
    QTcpSocket* m_socket;
    QTimer* m_timer;
    CardSession* m_session;
};

} // namespace cardctl
