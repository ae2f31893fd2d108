#include "tools/server_session.h"

#include "tools/server_replies.h"

#include "cardctl/protocol_words.h"

#include <QDomDocument>
#include <QTcpSocket>
#include <array>

namespace cardsim {

namespace {

// Error codes of our MSG_PROTOCOL_ERROR messages (a 32-bit code, then a text).
constexpr qint32 kErrorShortMessage = 1;
constexpr qint32 kErrorUnknownCode = 2;
constexpr qint32 kErrorNotOpen = 3;

// Output that a client does not take off the wire is not queued without limit: beyond this the
// connection is dropped.
constexpr qint64 kMaxQueuedBytes = 64 * 1024 * 1024;

// Description of the server in MSG_SERVER_INFO.
constexpr quint8 kServerMajor = 2;
constexpr quint8 kServerMinor = 1;
constexpr quint8 kProtocolMajor = 1;
constexpr quint8 kProtocolMinor = 2;
constexpr qint32 kBuildId = 417;

struct CodeInfo {
    const char* name;
    const char* description;
    const char* modulation;
    const char* speed;
};

// The decoding codes the simulated card knows, for the code metadata requests.
constexpr std::array<CodeInfo, 4> kCodes{{
    {"acars", "Aircraft communication addressing and reporting system", "msk", "2400"},
    {"ascii", "Asynchronous ASCII", "fsk", "300"},
    {"baudot", "Baudot ITA2 teleprinter", "fsk", "50"},
    {"pocsag", "POCSAG paging", "fsk", "1200"},
}};

QByteArray codeElement(const CodeInfo& code) {
    const QByteArray attributes =
        xmlAttribute("name", code.name) + ' ' + xmlAttribute("description", code.description) + ' ' +
        xmlAttribute("modulation", code.modulation) + ' ' + xmlAttribute("speed", code.speed);
    return cardctl::BuildElement("code", attributes, {}, false);
}

QByteArray latin1(const QString& text) {
    return text.toLatin1();
}

// A frame as it stood on the wire, rebuilt from its header fields and payload.
QByteArray wireFrame(const cardctl::Frame& frame) {
    QByteArray out = cardctl::EncodeInt32(cardctl::FrameMarker);
    out += cardctl::EncodeInt32(frame.header.sequence);
    out += cardctl::EncodeInt32(frame.header.length);
    out += cardctl::EncodeInt32(frame.header.final);
    out += frame.payload;
    return out;
}

} // namespace

ServerSession::ServerSession(int id, QTcpSocket* socket, const ServerOptions& options, CardRack& rack,
                             QObject* parent)
    : QObject(parent), m_id(id), m_socket(socket), m_options(options), m_rack(rack),
      m_nextSequence(options.firstSequence < 0 ? 0 : options.firstSequence) {
    m_socket->setParent(this);
    // Small frames should leave at once, and the byte-by-byte writer relies on it.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerSession::onDisconnected);

    m_cardListTimer.setSingleShot(true);
    connect(&m_cardListTimer, &QTimer::timeout, this, &ServerSession::sendCardList);
    connect(&m_indicatorTimer, &QTimer::timeout, this, &ServerSession::sendIndicators);
    connect(&m_replayTimer, &QTimer::timeout, this, &ServerSession::replayNext);
    m_keepAliveTimer.setSingleShot(true);
    connect(&m_keepAliveTimer, &QTimer::timeout, this,
            [this] { writeBytes(cardctl::BuildFrame(cardctl::SeqKeepAlive, {})); });
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        m_stalled = false;
        if (m_state == State::Open && m_card != 0) {
            applyIndicatorInterval();
            if (!m_replayDone && !m_options.recording.isEmpty())
                m_replayTimer.start();
        }
        drain();
    });
}

ServerSession::~ServerSession() {
    if (m_card != 0)
        m_rack.detach(m_card);
}

void ServerSession::start() {
    m_helloSequence = m_nextSequence;
    sendMessage(cardctl::BuildMessage(cardctl::MSG_HELLO, {}));
}

// --- Receiving ---------------------------------------------------------------------------------

void ServerSession::onReadyRead() {
    m_receive.append(m_socket->readAll());
    while (m_state != State::Closed) {
        std::optional<cardctl::Frame> frame = m_receive.ExtractFrame();
        if (!frame)
            break;
        if (frame->isControl()) {
            ReceivedRequest request;
            request.kind = ReceivedRequest::Kind::Control;
            request.sequence = frame->header.sequence;
            request.frames = wireFrame(*frame);
            record(std::move(request));
            continue;
        }
        // The frames of one message are kept for the record only while the message stays within
        // the codec's bound; a longer one is dropped by the reassembly anyway.
        if (m_messageFrames.size() <= cardctl::MaxMessageSize)
            m_messageFrames += wireFrame(*frame);
        std::optional<QByteArray> message = m_reassembly.ReassembleMessage(*frame);
        if (!message) {
            if (m_reassembly.size() == 0)
                m_messageFrames.clear(); // dropped as too long
            continue;
        }
        handleMessage(*message, frame->header.sequence);
        m_messageFrames.clear();
    }
}

void ServerSession::record(ReceivedRequest request) {
    request.session = m_id;
    emit requestReceived(request);
}

void ServerSession::handleMessage(const QByteArray& message, qint32 sequence) {
    ReceivedRequest request;
    request.kind = ReceivedRequest::Kind::Binary;
    request.sequence = sequence;
    request.frames = m_messageFrames;
    const std::optional<qint32> code = cardctl::DecodeInt32(message, 0);
    if (!code) {
        request.body = message;
        record(std::move(request));
        sendProtocolError(kErrorShortMessage, "Message shorter than its code");
        return;
    }
    request.code = *code;
    request.body = message.mid(4);

    if (*code == cardctl::MSG_HELLO_REPLY) {
        record(std::move(request));
        if (m_state == State::AwaitHelloReply) {
            m_state = State::AwaitInfoAck;
            sendServerInfo();
        }
        return;
    }
    if (*code == cardctl::MSG_SERVER_INFO_ACK) {
        record(std::move(request));
        if (m_state == State::AwaitInfoAck) {
            m_state = State::Open;
            if (m_options.cardListDelayMs >= 0)
                m_cardListTimer.start(m_options.cardListDelayMs);
        }
        return;
    }
    if ((*code & cardctl::XmlCodeMask) == cardctl::XmlCodeMask) {
        request.kind = ReceivedRequest::Kind::Xml;
        handleXml(request.body, request);
        return;
    }
    record(std::move(request));
    sendProtocolError(kErrorUnknownCode, "Unknown message code 0x" +
                                             QByteArray::number(quint32(*code), 16).rightJustified(8, '0'));
}

void ServerSession::handleXml(const QByteArray& text, ReceivedRequest& request) {
    // Card text is 8-bit: every byte is one Latin-1 character, whatever the declaration says.
    QDomDocument document;
    QString reason;
    int line = 0;
    int column = 0;
    const bool parsed = document.setContent(QString::fromLatin1(text), false, &reason, &line, &column);
    const QDomElement command = document.documentElement().firstChildElement(QStringLiteral("Command"));
    if (parsed) {
        for (QDomElement e = command.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            request.elements.append(latin1(e.tagName()));
    }
    record(std::move(request));

    if (m_state != State::Open) {
        sendProtocolError(kErrorNotOpen, "Request before the session is open");
        return;
    }
    if (!parsed) {
        sendXml(errorElement("Malformed request: " + latin1(reason) + " line " + QByteArray::number(line)));
        return;
    }
    if (document.documentElement().tagName() != QLatin1String("Message") || command.isNull()) {
        sendXml(errorElement("Request without Message and Command elements"));
        return;
    }
    QByteArray replies;
    bool any = false;
    for (QDomElement e = command.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        replies += handleElement(e);
        any = true;
    }
    if (!any)
        replies = errorElement("Empty command");
    if (!replies.isEmpty())
        sendXml(replies);
}

QByteArray ServerSession::handleElement(const QDomElement& element) {
    const QString name = element.tagName();
    if (name == QLatin1String(cardctl::words::Connect))
        return handleConnect(element);
    if (name == QLatin1String(cardctl::words::Disconnect)) {
        disconnectCard();
        return {};
    }
    if (name == QLatin1String(cardctl::words::Get))
        return handleGet(element);
    if (name == QLatin1String(cardctl::words::Set))
        return handleSet(element);
    if (name == QLatin1String(cardctl::words::Activate)) {
        // There is no graphical front end to start; a known item is accepted and nothing else.
        if (element.attribute(QStringLiteral("item")) == QLatin1String(cardctl::words::ItemGuiApplication))
            return {};
        return errorElement("Unknown item \"" + latin1(element.attribute(QStringLiteral("item"))) +
                            "\" to activate");
    }
    return errorElement("Unknown request \"" + latin1(name) + "\"");
}

QByteArray ServerSession::handleConnect(const QDomElement& element) {
    const QDomElement cardElement = element.firstChildElement(QStringLiteral("Card"));
    if (cardElement.isNull())
        return errorElement("Connect without a Card element");
    int number = 0;
    if (cardElement.hasAttribute(QStringLiteral("number"))) {
        bool ok = false;
        number = cardElement.attribute(QStringLiteral("number")).toInt(&ok);
        if (!ok || m_rack.card(number) == nullptr)
            return errorElement("No card number " + latin1(cardElement.attribute(QStringLiteral("number"))));
    } else if (cardElement.hasAttribute(QStringLiteral("serial-nr"))) {
        const QByteArray serial = latin1(cardElement.attribute(QStringLiteral("serial-nr")));
        number = m_rack.findSerial(serial);
        if (number == 0)
            return errorElement("No card with serial-nr \"" + serial + "\"");
    } else {
        return errorElement("Card element without number or serial-nr");
    }
    if (!m_rack.isReady(number))
        return errorElement("Card " + QByteArray::number(number) + " is " + m_rack.card(number)->status);

    disconnectCard();
    m_card = number;
    m_rack.attach(number);
    m_replayIndex = 0;
    m_replayDone = m_options.recording.isEmpty();
    sendIndicators();
    if (!m_stalled) {
        applyIndicatorInterval();
        if (!m_replayDone && m_options.messagesPerSecond > 0) {
            m_replayTimer.start(qBound(1, qRound(1000.0 / m_options.messagesPerSecond), 24 * 3600 * 1000));
        }
    }
    return {};
}

void ServerSession::disconnectCard() {
    if (m_card == 0)
        return;
    m_rack.detach(m_card);
    m_card = 0;
    m_indicatorTimer.stop();
    m_replayTimer.stop();
}

QByteArray ServerSession::handleGet(const QDomElement& element) {
    const QString item = element.attribute(QStringLiteral("item"));
    if (item == QLatin1String(cardctl::words::ItemCardStatus))
        return m_rack.cardsElement();
    if (item == QLatin1String(cardctl::words::ItemParameterList)) {
        if (m_card == 0)
            return errorElement("No card connected");
        return parameterListElement(m_rack.parameters(m_card));
    }
    if (item == QLatin1String(cardctl::words::ItemMetadata)) {
        const QString information = element.attribute(QStringLiteral("information"));
        if (information == QLatin1String(cardctl::words::InfoCodeList)) {
            QByteArray content;
            for (const CodeInfo& code : kCodes)
                content += codeElement(code);
            return metadataElement(cardctl::words::InfoCodeList, {}, content);
        }
        if (information == QLatin1String(cardctl::words::InfoCode)) {
            const QByteArray wanted = latin1(element.attribute(QStringLiteral("additional-information")));
            for (const CodeInfo& code : kCodes) {
                if (wanted == code.name)
                    return metadataElement(cardctl::words::InfoCode, xmlAttribute("code", wanted), codeElement(code));
            }
            return errorElement("Unknown code \"" + wanted + "\"");
        }
        return errorElement("Unknown metadata \"" + latin1(information) + "\"");
    }
    return errorElement("Unknown item \"" + latin1(item) + "\"");
}

QByteArray ServerSession::handleSet(const QDomElement& element) {
    QByteArray errors;
    bool any = false;
    for (QDomElement setting = element.firstChildElement(); !setting.isNull();
         setting = setting.nextSiblingElement()) {
        any = true;
        if (m_card == 0) {
            errors += errorElement("No card connected");
            continue;
        }
        if (setting.tagName() == QLatin1String(cardctl::words::ParameterList)) {
            for (QDomElement p = setting.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
                if (p.tagName() != QLatin1String(cardctl::words::Parameter)) {
                    errors +=
                        errorElement("Unknown element \"" + latin1(p.tagName()) + "\" in ParameterList");
                    continue;
                }
                const std::optional<QByteArray> refusal =
                    m_rack.setParameter(m_card, latin1(p.attribute(QStringLiteral("name"))),
                                        latin1(p.attribute(QStringLiteral("value"))));
                if (refusal)
                    errors += errorElement(*refusal);
            }
        } else if (setting.tagName() == QLatin1String(cardctl::words::Configuration)) {
            const QDomNamedNodeMap attributes = setting.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                const QDomAttr a = attributes.item(i).toAttr();
                m_rack.setConfiguration(m_card, latin1(a.name()), latin1(a.value()));
            }
            if (!m_stalled)
                applyIndicatorInterval();
        } else {
            errors += errorElement("Unknown setting \"" + latin1(setting.tagName()) + "\"");
        }
    }
    if (!any)
        errors += errorElement("Set without a setting");
    return errors;
}

void ServerSession::onDisconnected() {
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    disconnectCard();
    for (QTimer* t : {&m_cardListTimer, &m_indicatorTimer, &m_replayTimer, &m_keepAliveTimer, &m_stallTimer})
        t->stop();
    m_pending.clear();
    m_pendingStart = 0;
    emit finished(m_id);
}

// --- What the server sends ---------------------------------------------------------------------

void ServerSession::sendServerInfo() {
    QByteArray body = cardctl::EncodeInt32(m_id); // ConnectionInfo
    body += char(kServerMajor);
    body += char(kServerMinor);
    body += char(kProtocolMajor);
    body += char(kProtocolMinor);
    body += cardctl::EncodeInt32(kBuildId);
    body += cardctl::EncodeTextField("2024-06-16");
    body += cardctl::EncodeTextField("12:00:00");
    body += cardctl::EncodeTextField("cardsim 2.1");
    body += cardctl::EncodeTextField("PCI decoder card");
    sendMessage(cardctl::BuildMessage(cardctl::MSG_SERVER_INFO, body));
}

void ServerSession::sendCardList() {
    sendXml(m_rack.cardsElement());
}

void ServerSession::sendIndicators() {
    // A slowly wandering signal level, so that indicators differ from one to the next.
    m_levelState = m_levelState * 1103515245U + 12345U;
    const bool traffic = !m_replayDone;
    const int level = traffic ? 55 + int((m_levelState >> 16) % 30) : 3 + int((m_levelState >> 16) % 8);
    QByteArray bargraph(level / 5, '|');
    bargraph += QByteArray(20 - bargraph.size(), '.');
    sendXml(indicatorsElement(traffic ? "locked" : "no-signal", level, bargraph));
}

void ServerSession::applyIndicatorInterval() {
    if (m_card == 0)
        return;
    int interval = m_options.indicatorIntervalMs;
    bool ok = false;
    const int perMinute =
        m_rack.configuration(m_card).value("information-indicators-interval-per-minute").toInt(&ok);
    if (ok && perMinute > 0)
        interval = 60000 / qMin(perMinute, 6000); // 6001 stands for "more than 6000"
    if (interval > 0)
        m_indicatorTimer.start(interval);
    else
        m_indicatorTimer.stop();
}

void ServerSession::sendProtocolError(qint32 error, QByteArrayView text) {
    sendMessage(
        cardctl::BuildMessage(cardctl::MSG_PROTOCOL_ERROR, cardctl::EncodeInt32(error) + text.toByteArray()));
}

void ServerSession::sendXml(const QByteArray& elements) {
    sendDocument(replyDocument(elements), false);
}

void ServerSession::sendDocument(QByteArray document, bool malformed) {
    // The padding counts the 4 code bytes, so that the whole message has the asked size.
    if (m_options.misbehaviour.bigMessageBytes > 0)
        document = paddedDocument(document, m_options.misbehaviour.bigMessageBytes - 4);
    if (malformed)
        document = malformedDocument(document);
    sendMessage(cardctl::BuildMessage(cardctl::MSG_XML, document));
}

void ServerSession::replayNext() {
    const QList<QByteArray>& recording = m_options.recording;
    if (m_replayIndex >= recording.size()) {
        if (m_options.loop && !recording.isEmpty()) {
            m_replayIndex = 0;
        } else {
            m_replayTimer.stop();
            m_replayDone = true;
            emit replayFinished(m_id);
            return;
        }
    }
    sendDataText(recording[m_replayIndex++]);
}

void ServerSession::sendDataText(const QByteArray& text) {
    if (m_state == State::Closing || m_state == State::Closed)
        return;
    ++m_textsSent;
    const Misbehaviour& faults = m_options.misbehaviour;
    QByteArray alphabet = "ascii";
    for (const auto& [name, value] : m_rack.parameters(m_card)) {
        if (name == "alphabet")
            alphabet = value;
    }
    sendDocument(replyDocument(dataTextElement(text, "1", alphabet, m_options.escapeHighBytes)),
                 faults.malformedEvery > 0 && m_textsSent % faults.malformedEvery == 0);
    afterDataText();
}

void ServerSession::afterDataText() {
    const Misbehaviour& faults = m_options.misbehaviour;
    if (faults.stallAfter > 0 && m_textsSent == faults.stallAfter)
        stall(faults.stallMs);
    if (faults.closeAfter > 0 && m_textsSent == faults.closeAfter)
        closeAbruptly();
    else if (faults.quitAfter > 0 && m_textsSent == faults.quitAfter)
        sendQuit();
}

void ServerSession::sendMalformedXml() {
    sendDocument(replyDocument(m_rack.cardsElement()), true);
}

void ServerSession::sendQuit() {
    writeBytes(cardctl::BuildFrame(cardctl::SeqQuit, {}));
    closeWhenWritten(CloseMode::Graceful);
}

void ServerSession::closeAbruptly() {
    const QByteArray frame = dataFrame(
        cardctl::BuildMessage(cardctl::MSG_XML, replyDocument(indicatorsElement("locked", 50, "||||||||||"))),
        true);
    writeBytes(frame.first(frame.size() / 2));
    closeWhenWritten(CloseMode::Abort);
}

void ServerSession::stall(int ms) {
    if (ms <= 0 || m_state == State::Closed)
        return;
    m_stalled = true;
    m_indicatorTimer.stop();
    m_replayTimer.stop();
    m_keepAliveTimer.stop();
    m_stallTimer.start(ms);
}

void ServerSession::abort() {
    m_socket->abort();
    onDisconnected();
}

// --- Output path -------------------------------------------------------------------------------

void ServerSession::sendMessage(const QByteArray& message) {
    using cardctl::PieceThreshold;
    if (message.size() < PieceThreshold) {
        writeDataFrame(message, true);
        return;
    }
    // Pieces of 32768 bytes flagged not final, ended by a shorter piece (empty when the message
    // is a multiple of 32768 bytes long, unless its last full piece is to carry Final 1).
    qsizetype pos = 0;
    for (;;) {
        const qsizetype rest = message.size() - pos;
        if (rest < PieceThreshold) {
            writeDataFrame(QByteArrayView(message).sliced(pos), true);
            return;
        }
        const bool last = rest == PieceThreshold && m_options.misbehaviour.longFinalPiece;
        writeDataFrame(QByteArrayView(message).sliced(pos, PieceThreshold), last);
        pos += PieceThreshold;
        if (last)
            return;
    }
}

void ServerSession::sendRawBytes(const QByteArray& bytes) {
    writeBytes(bytes);
}

QByteArray ServerSession::dataFrame(QByteArrayView payload, bool final) {
    QByteArray frame = cardctl::BuildFrame(m_nextSequence, payload, final);
    m_nextSequence = cardctl::NextSequence(m_nextSequence);
    return frame;
}

void ServerSession::writeDataFrame(QByteArrayView payload, bool final) {
    if (m_options.misbehaviour.interleaveKeepAlives) {
        writeBytes(cardctl::BuildFrame(
            m_nextKeepAliveIsIdle ? cardctl::SeqIdleKeepAlive : cardctl::SeqKeepAlive, {}));
        m_nextKeepAliveIsIdle = !m_nextKeepAliveIsIdle;
    }
    writeBytes(dataFrame(payload, final));
}

void ServerSession::writeBytes(const QByteArray& bytes) {
    if (m_state == State::Closed || m_closeMode != CloseMode::None)
        return;
    if (m_pending.size() - m_pendingStart + m_socket->bytesToWrite() + bytes.size() > kMaxQueuedBytes) {
        abort();
        return;
    }
    if (m_pendingStart > 0 && m_pendingStart >= m_pending.size() / 2) {
        m_pending.remove(0, m_pendingStart);
        m_pendingStart = 0;
    }
    m_pending += bytes;
    drain();
}

void ServerSession::drain() {
    if (m_state == State::Closed || m_stalled)
        return;
    if (m_pendingStart < m_pending.size()) {
        if (m_options.misbehaviour.splitBytes) {
            // One byte per turn of the event loop, each written and pushed out on its own.
            m_socket->write(m_pending.constData() + m_pendingStart, 1);
            m_socket->flush();
            if (++m_pendingStart < m_pending.size()) {
                // A posted call runs in the next pass of the event loop, after the other side has
                // had its turn to read; unlike a zero timer it is not held back by due timers.
                if (!m_drainQueued) {
                    m_drainQueued = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_drainQueued = false;
                            drain();
                        },
                        Qt::QueuedConnection);
                }
                return;
            }
        } else {
            m_socket->write(m_pending.constData() + m_pendingStart, m_pending.size() - m_pendingStart);
        }
        m_pending.clear();
        m_pendingStart = 0;
        if (m_options.keepAliveIntervalMs > 0 && m_closeMode == CloseMode::None)
            m_keepAliveTimer.start(m_options.keepAliveIntervalMs);
    }
    if (m_closeMode != CloseMode::None)
        finishClose();
}

void ServerSession::closeWhenWritten(CloseMode mode) {
    if (m_state == State::Closed || m_closeMode != CloseMode::None)
        return;
    m_closeMode = mode;
    m_state = State::Closing;
    disconnectCard();
    m_cardListTimer.stop();
    m_keepAliveTimer.stop();
    drain();
}

void ServerSession::finishClose() {
    if (m_closeMode == CloseMode::Abort) {
        m_socket->flush();
        abort();
    } else {
        m_socket->disconnectFromHost(); // writes what is buffered first
    }
}

} // namespace cardsim
