#include "cardctl/quorin.h"

#include "cardctl/card_client.h"
#include "cardctl/led.h"

#include <QHBoxLayout>
#include <QTcpSocket>
#include <QTimer>
#include <variant>

namespace cardctl {

Quorin::Quorin(QWidget* parent) : QWidget(parent), m_client(new CardClient(this)), m_led(new Led(this)) {
    setObjectName(QStringLiteral("Quorin"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_led);

    connect(m_client, &CardClient::cardEvent, this, &Quorin::dispatch, Qt::DirectConnection);
    connect(m_client, &CardClient::protocolViolation, this, &Quorin::protocolViolation, Qt::DirectConnection);
    connect(m_client, &CardClient::ledChanged, m_led, &Led::setColour);
    connect(m_client, &CardClient::ledFlash, m_led, &Led::flash);
}

Quorin::~Quorin() {
    // The client (and its session) goes before the LED it feeds.
    delete m_client;
}

QTcpSocket* Quorin::Socket() const {
    return m_client->Socket();
}

QTimer* Quorin::Timer() const {
    return m_client->Timer();
}

CardSession* Quorin::session() const {
    return m_client->session();
}

void Quorin::dispatch(CardEvent& event) {
    std::visit(
        Overloaded{
            [this](const events::ServerInformation& e) { emit OnServerInformation(e.Information); },
            [this](const events::CardStatus& e) { emit OnCardStatus(e.Number, e.Status); },
            [this](const events::CardConnected&) { emit OnCardConnected(); },
            [this](const events::CardDisconnected& e) { emit OnCardDisconnected(e.Remote, e.Cause); },
            [this](const events::CardError& e) { emit OnCardError(e.Error, e.Desc); },
            [this](const events::CardIndicator& e) { emit OnCardIndicator(e.Data); },
            [this](const events::CardGetMode& e) {
                emit OnCardGetMode(e.Modulation, e.Code, e.Speed, e.Shift, e.Polarity, e.Alphabet);
            },
            [this](const events::CardGetInput& e) {
                emit OnCardGetInput(e.Source, e.Gain, e.Translation, e.AGC, e.ALS);
            },
            [this](const events::CardGetFrequency& e) { emit OnCardGetFrequency(e.Center, e.AFC); },
            [this](const events::CardGetFilter& e) { emit OnCardGetFilter(e.Center, e.Bandwidth); },
            [this](events::DataText& e) { emit OnCardDataText(e.Channel, e.Error, e.Raw, e.Code, e.Text); },
            [this](const events::DataBinary& e) { emit OnCardDataBinary(e.Encoding, e.BitCount, e.Bin); },
            [this](const events::CodeList& e) { emit OnCardCodeList(e.XMLData); },
            [this](const events::CodeInfo& e) { emit OnCardCodeInfo(e.XMLData); },
            [this](const events::XmlLoadFailed& e) { emit xmlLoadFailed(e.Text); },
        },
        event);
}

QSize Quorin::sizeHint() const {
    return m_led->sizeHint() + QSize(2, 2);
}

qint16 Quorin::CardSearch(const QString& Host, qint32 Port) {
    return m_client->CardSearch(Host, Port);
}

bool Quorin::CardStatus(qint16 Number, cardctl::CardStatus& Status) const {
    return m_client->CardStatus(Number, Status);
}

qint16 Quorin::CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) {
    return m_client->CardConnectByNumber(Host, Port, Number);
}

qint16 Quorin::CardConnectBySerial(const QString& Host, qint32 Port, const QString& Serial) {
    return m_client->CardConnectBySerial(Host, Port, Serial);
}

QString Quorin::CardConnectError(qint16 Error) const {
    return m_client->CardConnectError(Error);
}

void Quorin::CardDisconnect() {
    m_client->CardDisconnect();
}

void Quorin::CardRawReq(const QString& Dat) {
    m_client->CardRawReq(Dat);
}

void Quorin::CardSetReq(const QString& Dat) {
    m_client->CardSetReq(Dat);
}

void Quorin::CardGetReq(const QString& Dat) {
    m_client->CardGetReq(Dat);
}

void Quorin::CardGetStatus() {
    m_client->CardGetStatus();
}

void Quorin::CardGetCodeList() {
    m_client->CardGetCodeList();
}

void Quorin::CardGetCodeInf(const QString& Code) {
    m_client->CardGetCodeInf(Code);
}

void Quorin::CardGetMode() {
    m_client->CardGetMode();
}

void Quorin::CardActivateGUI(const QString& Host, qint32 Port) {
    m_client->CardActivateGUI(Host, Port);
}

void Quorin::CardSetConfiguration(qint16 HeaderLong, TXTTyp TextFmt, EncTyp BinFmt, qint16 IndicatorPerMin,
                                  qint16 FFTPerSec) {
    m_client->CardSetConfiguration(HeaderLong, TextFmt, BinFmt, IndicatorPerMin, FFTPerSec);
}

void Quorin::CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, AGCTyp AGC) {
    m_client->CardSetInput(Source, Gain, Translation, AGC);
}

void Quorin::CardSetALS(ALSTyp ALS) {
    m_client->CardSetALS(ALS);
}

void Quorin::CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                         qint16 Polarity, const QString& Alphabet, bool Auto) {
    m_client->CardSetMode(Modulation, Code, Speed, Shift, Polarity, Alphabet, Auto);
}

void Quorin::CardSetFrequency(qint16 Center, AFCTyp AFC) {
    m_client->CardSetFrequency(Center, AFC);
}

void Quorin::CardSetFilter(qint16 Center, qint16 Bandwidth) {
    m_client->CardSetFilter(Center, Bandwidth);
}

} // namespace cardctl
