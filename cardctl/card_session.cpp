#include "cardctl/card_session.h"

#include "cardctl/card_requests.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QIODevice>
#include <algorithm>

namespace cardctl {

namespace {

constexpr qint32 DefaultPort = 33234;
const char* const DefaultHost = "127.0.0.1";

} // namespace

struct CardSession::Core {
    explicit Core(CardSession* session)
        : handler(
              state,
              [session = QPointer<CardSession>(session)](CardEvent& event) {
                  if (session && std::holds_alternative<events::ServerInformation>(event)) {
                      emit session->ledChanged(LedColour::Green);
                  }
                  if (session) {
                      emit session->cardEvent(event);
                  }
                  return !session.isNull();
              },
              [session = QPointer<CardSession>(session)](ProtocolViolationKind kind, const QString& detail) {
                  if (session) {
                      session->reportViolation(kind, detail);
                  }
              }) {}
    ControlState state;
    ReplyHandler handler;
};

struct CardSession::Wait {
    QEventLoop* loop;
    std::function<bool()> done;
};

CardSession::CardSession(QIODevice* device, QObject* parent)
    : QObject(parent), m_device(device), m_socket(qobject_cast<QAbstractSocket*>(device)),
      m_core(std::make_shared<Core>(this)), m_state(m_core->state) {
    Q_ASSERT(device != nullptr);
    connect(m_device, &QIODevice::readyRead, this, &CardSession::receiveArrival);
    m_receive.setViolationSink(
        [this](ProtocolViolationKind kind, const QString& detail) { reportViolation(kind, detail); });
    m_reassembly.setViolationSink(
        [this](ProtocolViolationKind kind, const QString& detail) { reportViolation(kind, detail); });
    if (m_socket != nullptr) {
        connect(m_socket, &QAbstractSocket::connected, this, &CardSession::onDeviceConnected);
        connect(m_socket, &QAbstractSocket::disconnected, this, &CardSession::onPeerClosed);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            onDeviceError(SocketErrorBase + qint32(error), m_socket->errorString());
        });
    } else {
        connect(m_device, &QIODevice::readChannelFinished, this, &CardSession::onPeerClosed);
    }
    ResetSession();
}

CardSession::~CardSession() {
    // Waits still running in outer frames end at once; they find the session gone and return.
    for (Wait* wait : m_waits) {
        wait->loop->quit();
    }
}

// --- Waits ------------------------------------------------------------------------------------

bool CardSession::waitUntil(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    const QPointer<CardSession> alive(this);
    QEventLoop loop;
    Wait wait{&loop, done};
    m_waits.push_back(&wait);
    loop.exec();
    if (alive.isNull()) {
        return false;
    }
    m_waits.erase(std::remove(m_waits.begin(), m_waits.end(), &wait), m_waits.end());
    return true;
}

void CardSession::notifyWaits() {
    for (Wait* wait : m_waits) {
        if (wait->done()) {
            wait->loop->quit();
        }
    }
}

// --- Connection -------------------------------------------------------------------------------

void CardSession::ResetSession() {
    m_state.SessionReady = false;
    m_state.LastSequence = 0;
    m_state.ServerInfo.IsOk = false;
    m_state.SelectedCard = -1;
}

void CardSession::closeDevice(bool orderly) {
    m_ignoreDeviceEvents = true;
    if (m_socket != nullptr) {
        // An orderly close lets queued requests (a disconnect request) leave first; a new
        // connection attempt starts from a clean socket.
        if (orderly) {
            // Hand the queued bytes to the system now: a host that quits right after the
            // disconnect request never turns its event loop again to write them.
            m_socket->flush();
            // Take in what the server has already sent: a socket closed with unread bytes is
            // reset instead of closed, and the reset can discard the disconnect request on its
            // way. What arrives here is of no use any more (device events are ignored).
            // Bounded, so that a server that never stops sending cannot hold the close.
            for (int round = 0; round < 16 && m_socket->waitForReadyRead(0); ++round) {
                m_socket->readAll();
            }
            m_socket->readAll();
            m_socket->disconnectFromHost();
        } else {
            m_socket->abort();
        }
    } else {
        m_device->close();
    }
    m_ignoreDeviceEvents = false;
}

qint32 CardSession::OpenConnection(const QString& host, qint32 port) {
    m_connectOutcome = ConnectOutcome::Pending;
    m_lastErrorNumber = 0;
    m_lastErrorText.clear();
    m_enumerationTicks = 0;
    m_idleTicks = 0;
    m_silentTicks = 0;
    m_sentThisTick = false;
    m_receivedThisTick = false;
    ResetSession();
    // A new connection starts clean: no bytes or message pieces of the previous one, and no card
    // marked connected, so the next confirmation raises OnCardConnected again.
    m_receive.clear();
    m_reassembly.clear();
    for (cardctl::CardStatus& slot : m_state.CardSlots) {
        slot.IsConnected = false;
    }
    m_connected = false;
    closeDevice(false);

    if (m_socket != nullptr) {
        if (port < 0 || port > 65535) {
            onDeviceError(SocketErrorBase + qint32(QAbstractSocket::UnsupportedSocketOperationError),
                          QStringLiteral("Invalid port number"));
        } else {
            m_socket->connectToHost(host, quint16(port));
        }
    } else if (m_device->open(QIODevice::ReadWrite)) {
        onDeviceConnected();
    } else {
        onDeviceError(SocketErrorBase + qint32(QAbstractSocket::UnknownSocketError), m_device->errorString());
    }
    if (!waitUntil([this] { return m_connectOutcome != ConnectOutcome::Pending; })) {
        return ErrConnect;
    }
    return m_lastErrorNumber;
}

void CardSession::CloseConnection() {
    if (m_connected) {
        m_connected = false;
        closeDevice(true);
        m_state.ServerInfo.IsOk = false;
    }
    m_state.SessionReady = false;
    m_state.LastSequence = 0;
    m_receive.clear();
    emit ledChanged(LedColour::Red);
}

void CardSession::onDeviceConnected() {
    if (m_ignoreDeviceEvents) {
        return;
    }
    m_connectOutcome = ConnectOutcome::Connected;
    m_connected = true;
    emit ledChanged(LedColour::Orange);
    notifyWaits();
}

void CardSession::onPeerClosed() {
    if (m_ignoreDeviceEvents) {
        return;
    }
    m_connectOutcome = ConnectOutcome::ClosedByServer;
    if (m_connected) {
        // A card session cut by the server is reported, so the host never shows a dead session
        // as connected.
        const bool cardRequested = m_state.SelectedCard >= 1;
        CloseConnection();
        if (cardRequested) {
            raiseEvent(events::CardDisconnected{true, QStringLiteral("Server closed the connection")});
        }
    }
    notifyWaits();
}

void CardSession::onDeviceError(qint32 number, const QString& text) {
    if (m_ignoreDeviceEvents) {
        return;
    }
    // Only recorded: a dead connection is reported by the silence watchdog or the close event.
    m_connectOutcome = ConnectOutcome::Failed;
    m_lastErrorNumber = number;
    m_lastErrorText = text;
    notifyWaits();
}

bool CardSession::awaitCardList() {
    return waitUntil([this] { return m_state.EnumerationDone || !m_connected; });
}

// --- Operations -------------------------------------------------------------------------------

qint16 CardSession::CardSearch(const QString& Host, qint32 Port) {
    m_state.EnumerationDone = false;
    m_state.CardListValid = false;
    const QString host = Host.isEmpty() ? QString::fromLatin1(DefaultHost) : Host;
    const qint32 port = Port < 0 ? DefaultPort : Port;
    const QPointer<CardSession> alive(this);
    if (OpenConnection(host, port) == 0) {
        if (!awaitCardList()) {
            return ErrConnect;
        }
        if (!m_state.EnumerationDone) {
            // The server closed the connection before its card list came.
            m_lastErrorNumber = ErrConnect;
            m_lastErrorText = CardConnectError(ErrConnect);
        }
    }
    if (alive.isNull()) {
        return ErrConnect;
    }
    const auto result = qint16(m_lastErrorNumber);
    CloseConnection();
    return result;
}

bool CardSession::CardStatus(qint16 Number, cardctl::CardStatus& Status) const {
    if (!m_state.CardListValid || Number < 1 || Number > 7) {
        return false;
    }
    Status = m_state.CardSlots[size_t(Number - 1)];
    return true;
}

qint16 CardSession::connectCard(const QString& Host, qint32 Port, const std::function<bool()>& sendConnect) {
    m_state.EnumerationDone = false; // CardListValid stays: a search's list is kept
    const QPointer<CardSession> alive(this);
    const qint32 opened = OpenConnection(Host.isEmpty() ? QString::fromLatin1(DefaultHost) : Host,
                                         Port < 0 ? DefaultPort : Port);
    if (alive.isNull()) {
        return ErrConnect;
    }
    if (opened != 0) {
        return qint16(opened);
    }
    if (!awaitCardList()) {
        return ErrConnect;
    }
    // No card list in time, or the server closed the connection during the wait.
    if (m_lastErrorNumber == ErrEnumerationTimeout || !m_connected || !sendConnect()) {
        CloseConnection();
        return ErrConnect;
    }
    return 0; // the card is confirmed later, by its first indicator
}

qint16 CardSession::CardConnectByNumber(const QString& Host, qint32 Port, qint16 Number) {
    return connectCard(Host, Port,
                       [this, Number] { return SendConnectByNumber(Number < 1 ? qint16(1) : Number); });
}

qint16 CardSession::CardConnectBySerial(const QString& Host, qint32 Port, const QString& Serial) {
    // Eight hyphens cannot match a slot that never received a serial number.
    const QString serial = Serial.isEmpty() ? QStringLiteral("--------") : Serial;
    return connectCard(Host, Port, [this, &serial] { return SendConnectBySerial(serial); });
}

QString CardSession::CardConnectError(qint16 Error) const {
    if (Error == 0) {
        return {};
    }
    if (Error == ErrConnect) {
        return QStringLiteral("Connect Error");
    }
    return m_lastErrorText;
}

void CardSession::CardDisconnect() {
    SendDisconnect();
    CloseConnection();
}

bool CardSession::SendConnectByNumber(qint16 number) {
    if (number > 7) {
        return false;
    }
    m_state.SelectedCard = number;
    sendRequest(connectByNumberBody(number));
    return true;
}

bool CardSession::SendConnectBySerial(const QString& serial) {
    m_state.SelectedCard = -1;
    for (int i = 0; i < CardSlotCount; ++i) {
        if (m_state.CardSlots[size_t(i)].Serial == serial) {
            m_state.SelectedCard = qint16(i + 1);
            sendRequest(connectBySerialBody(serial));
            return true;
        }
    }
    return false;
}

void CardSession::SendDisconnect() {
    const qint16 selected = m_state.SelectedCard;
    if (selected < 1 || selected > ListedCardCount) {
        return;
    }
    sendRequest(disconnectBody());
    cardctl::CardStatus& slot = m_state.CardSlots[size_t(selected - 1)];
    slot.IsOk = false;
    slot.IsConnected = false;
    m_state.SelectedCard = -1;
}

// --- Send path --------------------------------------------------------------------------------

void CardSession::SendBytes(const QByteArray& bytes) {
    if (!m_connected || bytes.isEmpty()) {
        return;
    }
    if (m_device->write(bytes) >= 0) {
        m_sentThisTick = true;
    }
}

void CardSession::SendKeepAlive() {
    SendBytes(BuildFrame(SeqIdleKeepAlive, {}));
}

void CardSession::sendRequest(const QByteArray& body) {
    // Requests wait for the server's description; sequence numbers follow the last data frame.
    if (!m_state.SessionReady) {
        return;
    }
    SendBytes(BuildXmlFrame(NextSequence(m_state.LastSequence), WrapEnvelope(body)));
}

void CardSession::sendSettings(const QByteArray& body) {
    if (!body.isEmpty()) {
        sendRequest(body);
    }
}

void CardSession::CardRawReq(const QString& Dat) {
    sendRequest(rawReqBody(Dat));
}

void CardSession::CardSetReq(const QString& Dat) {
    sendRequest(setReqBody(Dat.toLatin1()));
}

void CardSession::CardGetReq(const QString& Dat) {
    sendRequest(getReqBody(Dat));
}

void CardSession::CardGetStatus() {
    sendRequest(getStatusBody());
}

void CardSession::CardGetCodeList() {
    sendRequest(getCodeListBody());
}

void CardSession::CardGetCodeInf(const QString& Code) {
    sendRequest(getCodeInfBody(Code));
}

void CardSession::CardGetMode() {
    sendRequest(getModeBody());
}

void CardSession::CardActivateGUI(const QString& Host, qint32 Port) {
    sendRequest(activateGuiBody(Host, Port));
}

void CardSession::CardSetConfiguration(qint16 HeaderLong, TXTTyp TextFmt, EncTyp BinFmt,
                                       qint16 IndicatorPerMin, qint16 FFTPerSec) {
    sendSettings(setConfigurationBody(HeaderLong, TextFmt, BinFmt, IndicatorPerMin, FFTPerSec));
}

void CardSession::CardSetInput(qint16 Source, qint16 Gain, qint32 Translation, AGCTyp AGC) {
    sendSettings(setInputBody(Source, Gain, Translation, AGC));
}

void CardSession::CardSetALS(ALSTyp ALS) {
    sendSettings(setAlsBody(ALS));
}

void CardSession::CardSetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                              qint16 Polarity, const QString& Alphabet, bool Auto) {
    sendSettings(setModeBody(Modulation, Code, Speed, Shift, Polarity, Alphabet, Auto));
}

void CardSession::CardSetFrequency(qint16 Center, AFCTyp AFC) {
    sendSettings(setFrequencyBody(Center, AFC));
}

void CardSession::CardSetFilter(qint16 Center, qint16 Bandwidth) {
    sendSettings(setFilterBody(Center, Bandwidth));
}

// --- Receive path -----------------------------------------------------------------------------

void CardSession::receiveArrival() {
    if (m_ignoreDeviceEvents) {
        return;
    }
    m_receivedThisTick = true;
    m_silentTicks = 0;
    if (!m_connected) {
        m_device->readAll(); // bytes of a connection we no longer hold
        return;
    }
    m_receive.readFrom(*m_device);
    emit ledFlash();
    const QPointer<CardSession> alive(this);
    const std::shared_ptr<Core> core = m_core; // outlives this session if a handler destroys it
    while (m_connected) {
        std::optional<Frame> frame = m_receive.ExtractFrame();
        if (!frame) {
            // An unfinished data frame stays for the next arrival; its header already names the
            // sequence number our requests follow.
            const auto pending = m_receive.pendingHeader();
            if (pending && pending->sequence != SeqKeepAlive && pending->sequence != SeqQuit &&
                pending->sequence != SeqIdleKeepAlive) {
                m_state.LastSequence = pending->sequence;
            }
            break;
        }
        handleFrame(std::move(*frame));
        if (alive.isNull()) {
            return;
        }
    }
    notifyWaits();
}

void CardSession::handleFrame(Frame frame) {
    switch (frame.header.sequence) {
    case SeqKeepAlive:
    case SeqIdleKeepAlive:
        return;
    case SeqQuit:
        emit ledChanged(LedColour::LightBlue);
        CloseConnection();
        raiseEvent(events::CardDisconnected{true, QStringLiteral("Server quit")});
        return;
    default:
        break;
    }
    m_state.LastSequence = frame.header.sequence;
    std::optional<QByteArray> message = m_reassembly.ReassembleMessage(frame);
    if (!message) {
        return;
    }
    // The message is the handler's alone from here: it lets the bytes go before the host handles
    // what they held.
    frame.payload = QByteArray();
    const QPointer<CardSession> alive(this);
    const QByteArray reply = m_core->handler.HandleMessage(std::move(*message), frame.header.sequence);
    // Events of the message reach the host before its reply leaves.
    if (!alive.isNull()) {
        SendBytes(reply);
    }
}

void CardSession::reportViolation(ProtocolViolationKind kind, const QString& detail) {
    emit protocolViolation(kind, shortDetail(detail));
}

void CardSession::raiseEvent(CardEvent event) {
    emit cardEvent(event);
}

// --- Timer ------------------------------------------------------------------------------------

void CardSession::tick() {
    if (m_connected && !m_state.EnumerationDone) {
        // Waiting for the card list: nothing else runs.
        if (++m_enumerationTicks >= EnumerationTimeoutTicks) {
            m_state.EnumerationDone = true;
            m_lastErrorText = QStringLiteral("Card enumeration time-out");
            m_lastErrorNumber = ErrEnumerationTimeout;
        }
        notifyWaits();
        return;
    }
    if (m_connected && !m_sentThisTick) {
        // Counted over ticks without sending, consecutive or not.
        if (++m_idleTicks >= KeepAliveIdleTicks) {
            SendKeepAlive();
            m_idleTicks = 0;
        }
    }
    m_sentThisTick = false;
    if (m_connected && !m_receivedThisTick) {
        if (++m_silentTicks >= LossSilentTicks) {
            CloseConnection();
            raiseEvent(events::CardDisconnected{false, QStringLiteral("Network connexion lost")});
        }
    }
    m_receivedThisTick = false;
    notifyWaits();
}

} // namespace cardctl
