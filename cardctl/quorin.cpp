#include "cardctl/quorin.h"

#include "cardctl/card_session.h"
#include "cardctl/led.h"

#include <QHBoxLayout>
#include <QTcpSocket>
#include <QTimer>

namespace cardctl {

Quorin::Quorin(QWidget* parent)
    : QWidget(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer(this)), m_led(new Led(this)),
      m_session(new CardSession(m_socket, this)) {
    setObjectName(QStringLiteral("Quorin"));
    m_socket->setObjectName(QStringLiteral("Socket"));
    m_timer->setObjectName(QStringLiteral("Timer"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_led);

    CardSession* s = m_session;
    connect(s, &CardSession::OnServerInformation, this, &Quorin::OnServerInformation);
    connect(s, &CardSession::OnCardStatus, this, &Quorin::OnCardStatus);
    connect(s, &CardSession::OnCardConnected, this, &Quorin::OnCardConnected);
    connect(s, &CardSession::OnCardDisconnected, this, &Quorin::OnCardDisconnected);
    connect(s, &CardSession::OnCardError, this, &Quorin::OnCardError);
    connect(s, &CardSession::OnCardIndicator, this, &Quorin::OnCardIndicator);
    connect(s, &CardSession::OnCardGetMode, this, &Quorin::OnCardGetMode);
    connect(s, &CardSession::OnCardGetInput, this, &Quorin::OnCardGetInput);
    connect(s, &CardSession::OnCardGetFrequency, this, &Quorin::OnCardGetFrequency);
    connect(s, &CardSession::OnCardGetFilter, this, &Quorin::OnCardGetFilter);
    connect(s, &CardSession::OnCardDataText, this, &Quorin::OnCardDataText);
    connect(s, &CardSession::OnCardDataBinary, this, &Quorin::OnCardDataBinary);
    connect(s, &CardSession::OnCardCodeList, this, &Quorin::OnCardCodeList);
    connect(s, &CardSession::OnCardCodeInfo, this, &Quorin::OnCardCodeInfo);
    connect(s, &CardSession::xmlLoadFailed, this, &Quorin::xmlLoadFailed);
    connect(s, &CardSession::ledChanged, m_led, &Led::setColour);
    connect(s, &CardSession::ledFlash, m_led, &Led::flash);

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, s, &CardSession::tick);
    m_timer->start();
}

Quorin::~Quorin() {
    m_timer->stop();
    // The session goes before its socket, so no socket event reaches a half-destroyed control.
    delete m_session;
}

QSize Quorin::sizeHint() const {
    return m_led->sizeHint() + QSize(2, 2);
}

qint16 Quorin::CardSearch(const QString& Host, qint32 Port) {
    return m_session->CardSearch(Host, Port);
}

bool Quorin::CardStatus(qint16 Number, cardctl::CardStatus& Status) const {
    return m_session->CardStatus(Number, Status);
}

qint16 Quorin::CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) {
    return m_session->CardConnectByNumber(Host, Port, Number);
}

qint16 Quorin::CardConnectBySerial(const QString& Host, qint32 Port, const QString& Serial) {
    return m_session->CardConnectBySerial(Host, Port, Serial);
}

QString Quorin::CardConnectError(qint16 Error) const {
    return m_session->CardConnectError(Error);
}

void Quorin::CardDisconnect() {
    m_session->CardDisconnect();
}

void Quorin::CardRawReq(const QString& Dat) {
    m_session->CardRawReq(Dat);
}

void Quorin::CardSetReq(const QString& Dat) {
    m_session->CardSetReq(Dat);
}

void Quorin::CardGetReq(const QString& Dat) {
    m_session->CardGetReq(Dat);
}

void Quorin::CardGetStatus() {
    m_session->CardGetStatus();
}

void Quorin::CardGetCodeList() {
    m_session->CardGetCodeList();
}

void Quorin::CardGetCodeInf(const QString& Code) {
    m_session->CardGetCodeInf(Code);
}

void Quorin::CardGetMode() {
    m_session->CardGetMode();
}

void Quorin::CardActivateGUI(const QString& Host, qint32 Port) {
    m_session->CardActivateGUI(Host, Port);
}

void Quorin::CardSetConfiguration(qint16 HeaderLong, TXTTyp TextFmt, EncTyp BinFmt, qint16 IndicatorPerMin,
                                  qint16 FFTPerSec) {
    m_session->CardSetConfiguration(HeaderLong, TextFmt, BinFmt, IndicatorPerMin, FFTPerSec);
}

void Quorin::CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, AGCTyp AGC) {
    m_session->CardSetInput(Source, Gain, Translation, AGC);
}

void Quorin::CardSetALS(ALSTyp ALS) {
    m_session->CardSetALS(ALS);
}

void Quorin::CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                         qint16 Polarity, const QString& Alphabet, bool Auto) {
    m_session->CardSetMode(Modulation, Code, Speed, Shift, Polarity, Alphabet, Auto);
}

void Quorin::CardSetFrequency(qint16 Center, AFCTyp AFC) {
    m_session->CardSetFrequency(Center, AFC);
}

void Quorin::CardSetFilter(qint16 Center, qint16 Bandwidth) {
    m_session->CardSetFilter(Center, Bandwidth);
}

} // namespace cardctl
