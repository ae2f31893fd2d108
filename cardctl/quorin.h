#pragma once
// Quorin: the card client control of libQuorinlib.so.
//
// A small widget that speaks the card server's protocol over one TCP connection: it searches the
// server for cards, connects to one card, sends the requests that configure it and raises one
// signal per card list entry, signal indicator, parameter report, decoded text or error. It knows
// nothing of ACARS. Its children are `Socket` (a QTcpSocket), `Timer` (one tick a second: card list
// time-out after 30 ticks, a keep-alive after every fifth idle tick, the connection given up after
// 90 silent ticks) and `LED` (red closed, orange connected or receiving, green session ready, light
// blue for a moment when the server quits).
//
// Everything runs on the thread that owns the control. Failures are return codes and signals,
// never exceptions:
//   0      success
//   -1     the control refused or failed the card connection ("Connect Error")
//   10999  no card list within 30 ticks ("Card enumeration time-out")
//   other  a socket error: SocketErrorBase + QAbstractSocket::SocketError, so 12000 is "connection
//          refused", 12001 "remote host closed", 12002 "host not found", 12005 "timed out",
//          11999 an unknown socket error; CardConnectError gives the socket's own description.
//
// The waits of CardSearch, CardConnectByNumber and CardConnectBySerial run a local event loop (the
// caller's window stays live, and signals of the control may reach the host from inside the call);
// they end on the card list, on the time-out, or when the server closes the connection (-1).
//
// Texts: every character on the wire is one byte. Texts of the card server reach the host as
// QString holding Latin-1 characters; the decoded text and raw text of OnCardDataText come as
// QByteArray with the server's bytes unchanged. Text arguments of the request methods are sent as
// Latin-1 bytes.
//
// The host creates the control directly or by its class name "Quorinlib.Quorin" through
// cardctl::createControl (control_factory.h).
//
// Behind the widget is a CardClient (libQuorinSession.so, no widgets), which owns the socket, the
// timer and the session; the widget draws the LED and turns the client's CardEvent values into
// the fourteen signals below by one dispatch. Programs without a window use a CardClient directly.

#include "cardctl/card_events.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/quorin_types.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QTcpSocket;
class QTimer;

namespace cardctl {

class CardClient;
class CardSession;
class Led;

class Quorin : public QWidget {
    Q_OBJECT

public:
    explicit Quorin(QWidget* parent = nullptr);
    ~Quorin() override;

    // --- Session ------------------------------------------------------------------------------
    // Connects, collects the card list (OnServerInformation, one OnCardStatus per card) and
    // disconnects again. An empty Host means "127.0.0.1", a negative Port 33234.
    qint16 CardSearch(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234);
    // Copies the slot of card Number (1 to 7) after a card list came; false otherwise.
    bool CardStatus(qint16 Number, cardctl::CardStatus& Status) const;
    // Connects, waits for the card list and asks for card Number (below 1 means 1; above 7 gives
    // -1). 0 means the request went out; OnCardConnected follows on the card's first indicator.
    qint16 CardConnectByNumber(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               qint16 Number = 1);
    // As CardConnectByNumber, for the card of the list whose serial number is Serial.
    qint16 CardConnectBySerial(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33234,
                               const QString& Serial = QString());
    // "" for 0, "Connect Error" for -1, otherwise the text of the last failure.
    [[nodiscard]] QString CardConnectError(qint16 Error) const;
    // Asks the server to release the card (when one was requested) and closes the connection.
    void CardDisconnect();

    // --- Requests (sent only while the session is ready; no answer is awaited) ---------------
    void CardRawReq(const QString& Dat);
    void CardSetReq(const QString& Dat);
    void CardGetReq(const QString& Dat);
    void CardGetStatus();
    void CardGetCodeList();
    void CardGetCodeInf(const QString& Code);
    void CardGetMode();
    void CardActivateGUI(const QString& Host = QStringLiteral("127.0.0.1"), qint32 Port = 33135);
    // -1 (and the enumerations' -1) leave a setting out; a call with every setting left out sends
    // nothing.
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
    // Socket and Timer are children of the client, found by name from the control as before.
    [[nodiscard]] QTcpSocket* Socket() const;
    [[nodiscard]] QTimer* Timer() const;
    [[nodiscard]] Led* LED() const { return m_led; }
    // The client behind the control: the same session, its events as values.
    [[nodiscard]] CardClient* client() const { return m_client; }
    // The protocol session behind the control (state for diagnostics and tests).
    [[nodiscard]] CardSession* session() const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The fourteen events, in the order of the control's event interface. All are emitted
    // synchronously; connect them directly (the default on the control's own thread).
    void OnServerInformation(const cardctl::ServerInformation& Information);
    void OnCardStatus(qint16 Number, const cardctl::CardStatus& Status);
    void OnCardConnected();
    void OnCardDisconnected(bool Remote, const QString& Cause);
    void OnCardError(cardctl::ErrTyp Error, const QString& Desc);
    void OnCardIndicator(const cardctl::IndicatorInfo& Data);
    void OnCardGetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                       bool Polarity, const QString& Alphabet);
    void OnCardGetInput(qint16 Source, qint16 Gain, qint32 Translation, cardctl::AGCTyp AGC,
                        cardctl::ALSTyp ALS);
    void OnCardGetFrequency(qint16 Center, cardctl::AFCTyp AFC);
    void OnCardGetFilter(qint16 Center, qint16 Bandwidth);
    // Raw and Text are the card's 8-bit bytes, escapes already decoded. Text is passed by
    // reference: a handler may replace it (a direct connection is required; a queued connection
    // cannot carry a reference).
    void OnCardDataText(const QString& Channel, bool Error, const QByteArray& Raw, const QString& Code,
                        QByteArray& Text);
    void OnCardDataBinary(cardctl::EncTyp Encoding, qint16 BitCount, const QString& Bin);
    void OnCardCodeList(const QString& XMLData);
    void OnCardCodeInfo(const QString& XMLData);

    // An XML document from the server did not parse: "Error Loading: " + number + " " + reason +
    // " line " + line. The message is dropped and the session goes on; the host decides how to
    // show the text. The number is the XML parser's error class: 1 unexpected element, 2 other
    // document error, 3 not well-formed, 4 premature end of document.
    void xmlLoadFailed(const QString& Text);

    // Something the server sent that the protocol does not allow, with a short detail (at most
    // MaxViolationDetail characters). The control has dropped what it could not use and goes on;
    // the events above say what the protocol fixes (xmlLoadFailed, OnCardError).
    void protocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail);

private:
    // One event value into its signal.
    void dispatch(cardctl::CardEvent& event);

    CardClient* m_client;
    Led* m_led;
};

} // namespace cardctl
