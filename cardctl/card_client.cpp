/*
 * Wraps a card protocol session in a self-contained QObject that owns a TCP socket, a one-second
 * timer and the CardSession built on that socket. Every public method forwards unchanged to the
 * session, so results, waits and defaults are the session's. The session's signals are re-emitted
 * by the client. The timer drives the session's tick from construction until destruction.
 */
#include "cardctl/card_client.h"

#include <QTcpSocket>
#include <QTimer>

namespace cardctl {

// Initialisation follows the declaration order (socket, timer, session), so the socket already
// exists when the session receives it. All three objects are children of the client.
CardClient::CardClient(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer(this)),
      m_session(new CardSession(m_socket, this)) {
    setObjectName(QStringLiteral("CardClient"));
    m_socket->setObjectName(QStringLiteral("Socket"));
    m_timer->setObjectName(QStringLiteral("Timer"));
    // Direct connections re-emit each signal within the session's own emit. A DataText handler's
    // replacement of Text is therefore in place when the session reads it back.
    connect(m_session, &CardSession::cardEvent, this, &CardClient::cardEvent, Qt::DirectConnection);
    connect(m_session, &CardSession::protocolViolation, this, &CardClient::protocolViolation,
            Qt::DirectConnection);
    connect(m_session, &CardSession::ledChanged, this, &CardClient::ledChanged, Qt::DirectConnection);
    connect(m_session, &CardSession::ledFlash, this, &CardClient::ledFlash, Qt::DirectConnection);
    m_timer->setInterval(1000);
    // The timer starts here, so the session ticks even before any connect call.
    connect(m_timer, &QTimer::timeout, m_session, &CardSession::tick);
    m_timer->start();
}

// Left to QObject, the children would be deleted in creation order, socket first. Deleting the
// session explicitly reverses that order.
CardClient::~CardClient() {
    // Stopping the timer first means no tick is queued against a session that is about to go.
    m_timer->stop();
    // The session goes before its socket, so no socket event reaches a half-destroyed client.
    delete m_session;
}

qint16 CardClient::CardSearch(const QString& Host, qint32 Port) {
    return m_session->CardSearch(Host, Port);
}

bool CardClient::CardStatus(qint16 Number, cardctl::CardStatus& Status) const {
    return m_session->CardStatus(Number, Status);
}

qint16 CardClient::CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) {
    return m_session->CardConnectByNumber(Host, Port, Number);
}

qint16 CardClient::CardConnectBySerial(const QString& Host, qint32 Port, const QString& Serial) {
    return m_session->CardConnectBySerial(Host, Port, Serial);
}

QString CardClient::CardConnectError(qint16 Error) const {
    return m_session->CardConnectError(Error);
}

void CardClient::CardDisconnect() {
    m_session->CardDisconnect();
}

void CardClient::CardRawReq(const QString& Dat) {
    m_session->CardRawReq(Dat);
}

void CardClient::CardSetReq(const QString& Dat) {
    m_session->CardSetReq(Dat);
}

void CardClient::CardGetReq(const QString& Dat) {
    m_session->CardGetReq(Dat);
}

void CardClient::CardGetStatus() {
    m_session->CardGetStatus();
}

void CardClient::CardGetCodeList() {
    m_session->CardGetCodeList();
}

void CardClient::CardGetCodeInf(const QString& Code) {
    m_session->CardGetCodeInf(Code);
}

void CardClient::CardGetMode() {
    m_session->CardGetMode();
}

void CardClient::CardActivateGUI(const QString& Host, qint32 Port) {
    m_session->CardActivateGUI(Host, Port);
}

void CardClient::CardSetConfiguration(qint16 HeaderLong, TXTTyp TextFmt, EncTyp BinFmt,
                                      qint16 IndicatorPerMin, qint16 FFTPerSec) {
    m_session->CardSetConfiguration(HeaderLong, TextFmt, BinFmt, IndicatorPerMin, FFTPerSec);
}

void CardClient::CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, AGCTyp AGC) {
    m_session->CardSetInput(Source, Gain, Translation, AGC);
}

void CardClient::CardSetALS(ALSTyp ALS) {
    m_session->CardSetALS(ALS);
}

void CardClient::CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                             qint16 Polarity, const QString& Alphabet, bool Auto) {
    m_session->CardSetMode(Modulation, Code, Speed, Shift, Polarity, Alphabet, Auto);
}

void CardClient::CardSetFrequency(qint16 Center, AFCTyp AFC) {
    m_session->CardSetFrequency(Center, AFC);
}

void CardClient::CardSetFilter(qint16 Center, qint16 Bandwidth) {
    m_session->CardSetFilter(Center, Bandwidth);
}

} // namespace cardctl
