#pragma once
// CardSession: one session with the card server over any QIODevice.
//
// With a QAbstractSocket the session opens and closes the TCP connection itself; with any other
// device (a fake server in tests, the fuzzer's feed) opening the device stands for the connection
// coming up and its readChannelFinished signal for the server closing it. The session owns the
// receive path (frame cutting, reassembly, reply parsing), the send path (request envelopes,
// sequence numbers, keep-alives), the card list wait, the connect and disconnect operations and
// the one-second tick logic. Something outside calls tick() once a second: the control's Timer,
// or a test that plays the seconds.
//
// Tick rules: while the card list is awaited only the wait is counted (30 ticks give "Card
// enumeration time-out", 10999); afterwards a keep-alive frame (sequence -3) leaves after every
// fifth tick in which nothing was sent, and 90 ticks in a row without received bytes close the
// connection with CardDisconnected(false, "Network connexion lost").
//
// Every event leaves as one CardEvent value on the cardEvent signal; what the server sends against
// the protocol leaves on protocolViolation.
//
// Waits (card list, TCP connection) run a local QEventLoop: no CPU is spent while waiting, events
// of the host and of the session go on, and a wait ends when what it waits for happens, when the
// server closes the connection, or when the session is destroyed. Signal handlers must not delete
// the session or its control directly (use deleteLater()).

#include "cardctl/card_events.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/quorin_types.h"
#include "cardctl/reply_handler.h"
#include "cardctl/wire_codec.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAbstractSocket;
class QEventLoop;
class QIODevice;

namespace cardctl {

enum class LedColour { Red, Orange, Green, LightBlue };

// How the last connection attempt ended.
enum class ConnectOutcome { Pending = 0, Connected = 1, ClosedByServer = 2, Failed = 3 };

inline constexpr qint16 ErrConnect = -1;
inline constexpr qint16 ErrEnumerationTimeout = 10999;
inline constexpr int EnumerationTimeoutTicks = 30;
inline constexpr int KeepAliveIdleTicks = 5;
inline constexpr int LossSilentTicks = 90;

class CardSession : public QObject {
    Q_OBJECT

public:
    // The device is not owned. Socket error numbers are SocketErrorBase + QAbstractSocket::SocketError.
    explicit CardSession(QIODevice* device, QObject* parent = nullptr);
    ~CardSession() override;

    // Operations of the control; see quorin.h.
    qint16 CardSearch(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234);
    bool CardStatus(qint16 Number, cardctl::CardStatus& Status) const;
    qint16 CardConnectByNumber(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               qint16 Number = 1);
    qint16 CardConnectBySerial(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               const QString& Serial = QString());
    [[nodiscard]] QString CardConnectError(qint16 Error) const;
    void CardDisconnect();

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

    // One second has passed.
    void tick();
    // Bytes are waiting on the device (connected to its readyRead).
    void receiveArrival();

    // State, for the control and for tests.
    [[nodiscard]] const ControlState& state() const { return m_state; }
    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] ConnectOutcome connectOutcome() const { return m_connectOutcome; }
    [[nodiscard]] qint32 lastErrorNumber() const { return m_lastErrorNumber; }
    [[nodiscard]] const QString& lastErrorText() const { return m_lastErrorText; }
    [[nodiscard]] int idleTicks() const { return m_idleTicks; }
    [[nodiscard]] int silentTicks() const { return m_silentTicks; }
    [[nodiscard]] int enumerationTicks() const { return m_enumerationTicks; }
    [[nodiscard]] const ReceiveBuffer& receiveBuffer() const { return m_receive; }
    [[nodiscard]] const ReassemblyBuffer& reassemblyBuffer() const { return m_reassembly; }
    [[nodiscard]] QIODevice* device() const { return m_device; }

signals:
    // Every card event, in the order raised, on one direct connection (a queued connection cannot
    // carry the reference). A handler of a DataText may replace its Text.
    void cardEvent(cardctl::CardEvent& event);
    // Something the server sent that the protocol does not allow; the detail is short (at most
    // MaxViolationDetail characters). The session has already dropped what it could not use.
    void protocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail);

    // The LED's steady colour changed.
    void ledChanged(cardctl::LedColour colour);
    // Traffic arrived: the LED flashes orange, then shows green again.
    void ledFlash();

private:
    struct Wait;

    void ResetSession();
    qint32 OpenConnection(const QString& host, qint32 port);
    void CloseConnection();
    bool awaitCardList(); // false when the session was destroyed during the wait
    // Opens, awaits the card list and sends the connect request; the result of the operation.
    qint16 connectCard(const QString& Host, qint32 Port, const std::function<bool()>& sendConnect);
    bool SendConnectByNumber(qint16 number);
    bool SendConnectBySerial(const QString& serial);
    void SendDisconnect();
    void SendKeepAlive();
    void SendBytes(const QByteArray& bytes);
    void sendRequest(const QByteArray& body);
    void sendSettings(const QByteArray& body); // nothing when every setting was left out
    void handleFrame(Frame frame);
    // The one road of every protocol violation: the detail cut short and signalled.
    void reportViolation(ProtocolViolationKind kind, const QString& detail);
    void raiseEvent(CardEvent event);

    void onDeviceConnected();
    void onPeerClosed();
    void onDeviceError(qint32 number, const QString& text);
    void closeDevice(bool orderly);

    // Runs a local event loop until done() holds; false when the session died meanwhile.
    bool waitUntil(const std::function<bool()>& done);
    void notifyWaits();

    QIODevice* m_device;
    QAbstractSocket* m_socket; // m_device when it is a socket
    // State and reply handling live apart from the session and are shared
    // with the receive path while it runs: a host that destroys the control from inside an event
    // leaves them valid until the message being read is given up.
    struct Core;
    std::shared_ptr<Core> m_core;
    ControlState& m_state;
    ReceiveBuffer m_receive;
    ReassemblyBuffer m_reassembly;

    bool m_connected = false;
    ConnectOutcome m_connectOutcome = ConnectOutcome::Pending;
    qint32 m_lastErrorNumber = 0;
    QString m_lastErrorText;
    bool m_sentThisTick = false;
    bool m_receivedThisTick = false;
    int m_idleTicks = 0;
    int m_silentTicks = 0;
    int m_enumerationTicks = 0;
    bool m_ignoreDeviceEvents = false; // while we close the device ourselves
    std::vector<Wait*> m_waits;
};

} // namespace cardctl
