#pragma once
// One client connection of the simulated card server.
//
// The session opens unasked with MSG_HELLO, sends MSG_SERVER_INFO once the client's
// MSG_HELLO_REPLY is in, and the card list once MSG_SERVER_INFO_ACK is in (after the configured
// delay). From then on it answers XML requests: Connect and Disconnect, Get of the card status,
// the parameter list and the code metadata, Set of parameters and the configuration, Activate;
// anything else gets an error element. While a card is connected it sends indicators every
// period and replays the recording at the configured rate, from its start for each connection.
//
// Everything it sends goes through one output path (pieces of 32768 bytes for long messages,
// optional keep-alives in between, optional byte-by-byte writes, held back while stalled), so
// the misbehaviour switches act on every frame alike.

#include "cardctl/wire_codec.h"
#include "tools/card_rack.h"
#include "tools/sim_options.h"

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace cardsim {

// What the server received: one control frame, or one complete message.
struct ReceivedRequest {
    enum class Kind { Control, Binary, Xml };
    int session = 0; // connection number, 1 for the server's first connection
    Kind kind = Kind::Control;
    qint32 sequence = 0;        // of the (last) frame
    qint32 code = 0;            // message code; 0 for a control frame
    QByteArray body;            // bytes after the code: the XML text of an XML request
    QByteArray frames;          // the frame or frames exactly as received, headers included
    QList<QByteArray> elements; // XML: names of the elements inside <Command>, in order
};

class ServerSession : public QObject {
    Q_OBJECT
public:
    // Takes over the socket. options and rack belong to the server and outlive the session.
    ServerSession(int id, QTcpSocket* socket, const ServerOptions& options, CardRack& rack,
                  QObject* parent = nullptr);
    ~ServerSession() override;

    int id() const { return m_id; }
    int connectedCard() const { return m_card; }

    // Sends MSG_HELLO.
    void start();
    // A quit frame (sequence -2), then the connection is closed once everything is written.
    void sendQuit();
    // The first half of a frame, then the connection is closed without another byte.
    void closeAbruptly();
    // Sends nothing and answers nothing for ms milliseconds; what comes due meanwhile waits.
    void stall(int ms);
    // A document that does not parse.
    void sendMalformedXml();
    // A message (code and body) through the output path, in pieces when it is long.
    void sendMessage(const QByteArray& message);
    // Bytes as they are, through the output path but outside any frame.
    void sendRawBytes(const QByteArray& bytes);
    // A decoded text as a data element.
    void sendDataText(const QByteArray& text);
    // Closes at once; finished() follows.
    void abort();

signals:
    void requestReceived(const cardsim::ReceivedRequest& request);
    void replayFinished(int session);
    void finished(int session);

private:
    enum class State { AwaitHelloReply, AwaitInfoAck, Open, Closing, Closed };
    enum class CloseMode { None, Graceful, Abort };

    void onReadyRead();
    void onDisconnected();
    void handleMessage(const QByteArray& message, qint32 sequence);
    void handleXml(const QByteArray& text, ReceivedRequest& request);
    QByteArray handleElement(const QDomElement& element);
    QByteArray handleConnect(const QDomElement& element);
    QByteArray handleGet(const QDomElement& element);
    QByteArray handleSet(const QDomElement& element);
    void disconnectCard();
    void record(ReceivedRequest request);

    void sendServerInfo();
    void sendCardList();
    void sendIndicators();
    void sendProtocolError(qint32 error, QByteArrayView text);
    void sendXml(const QByteArray& elements);
    void sendDocument(QByteArray document, bool malformed);
    void replayNext();
    void applyIndicatorInterval();
    void afterDataText();

    QByteArray dataFrame(QByteArrayView payload, bool final);
    void writeDataFrame(QByteArrayView payload, bool final);
    void writeBytes(const QByteArray& bytes);
    void drain();
    void closeWhenWritten(CloseMode mode);
    void finishClose();

    const int m_id;
    QTcpSocket* m_socket;
    const ServerOptions& m_options;
    CardRack& m_rack;
    State m_state = State::AwaitHelloReply;

    cardctl::ReceiveBuffer m_receive;
    cardctl::ReassemblyBuffer m_reassembly;
    QByteArray m_messageFrames; // frames of the message being reassembled, as received

    qint32 m_nextSequence;
    qint32 m_helloSequence = 0;
    bool m_nextKeepAliveIsIdle = false; // interleaved keep-alives alternate -1 and -3

    int m_card = 0; // connected card, 0 for none
    qsizetype m_replayIndex = 0;
    int m_textsSent = 0;
    bool m_replayDone = false;
    quint32 m_levelState = 17;

    QByteArray m_pending;         // bytes waiting for the byte-by-byte writer or the end of a stall
    qsizetype m_pendingStart = 0; // bytes before it are written
    bool m_stalled = false;
    bool m_drainQueued = false; // a call of drain() is posted for the next pass
    CloseMode m_closeMode = CloseMode::None;

    QTimer m_cardListTimer;
    QTimer m_indicatorTimer;
    QTimer m_replayTimer;
    QTimer m_keepAliveTimer;
    QTimer m_stallTimer;
};

} // namespace cardsim

Q_DECLARE_METATYPE(cardsim::ReceivedRequest)
