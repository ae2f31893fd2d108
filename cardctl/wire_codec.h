#pragma once
// Wire codec of the card server connection: QtCore only, no socket, no window.
//
// Everything on the connection travels in frames: a 16-byte header followed by a payload.
//
//   offset 0  Marker    always 0x27832734, on the wire 34 27 83 27
//   offset 4  Sequence  signed 32-bit; -1 and -3 keep-alive, -2 the server quits, else a data frame
//   offset 8  Length    signed 32-bit; payload bytes after the header
//   offset 12 Final     signed 32-bit; 1 in every frame we send
//
// All integers on the wire are little-endian two's complement. Every byte is one 8-bit character
// (Latin-1), so texts are held as QByteArray here and never pass through a text codec.
//
// A message is the payload of one data frame, or the joined payloads of several when it is 32768
// bytes or more: pieces of 32768 bytes or more flagged not final, ended by a shorter piece (or by
// a long piece flagged final). Its first four bytes are the message code, the rest its body.
//
// The card server simulator in tools/ builds its side of the protocol with the same functions.

#include "cardctl/protocol_violation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace cardctl {

// Frame header.
inline constexpr qint32 FrameMarker = 0x27832734;
inline constexpr qsizetype FrameHeaderSize = 16;
inline constexpr qint32 SeqKeepAlive = -1;     // keep-alive sent by the server; ignored on receipt
inline constexpr qint32 SeqQuit = -2;          // the server quits the connection
inline constexpr qint32 SeqIdleKeepAlive = -3; // keep-alive we send after five idle ticks
inline constexpr qint32 FinalFlag = 1;

// A message of PieceThreshold bytes or more travels as several pieces.
inline constexpr qint32 PieceThreshold = 32768;
// Our bound on one frame's payload and on one reassembled message. A header claiming more is
// corrupt; the bound keeps a broken or hostile server from making our memory grow without limit.
inline constexpr qint32 MaxFrameLength = 16 * 1024 * 1024;
inline constexpr qsizetype MaxMessageSize = qsizetype{16} * 1024 * 1024;

// Message codes: the first four bytes of every message, little-endian.
inline constexpr qint32 MSG_HELLO = 0x00100000;           // server opens the session
inline constexpr qint32 MSG_HELLO_REPLY = 0x00200000;     // our answer to MSG_HELLO
inline constexpr qint32 MSG_SERVER_INFO = 0x00100001;     // server description; requests may follow
inline constexpr qint32 MSG_SERVER_INFO_ACK = 0x00200002; // our answer to MSG_SERVER_INFO
inline constexpr qint32 MSG_PROTOCOL_ERROR = 0x00100003;  // the server rejects something
inline constexpr qint32 MSG_XML = 0x03000000;             // an XML document follows the code
// On receipt any code with both bits 24 and 25 set (and none of the exact codes above) is XML.
inline constexpr qint32 XmlCodeMask = 0x03000000;

// --- Integers ---------------------------------------------------------------------------------

// Least significant byte first, for every value of the type.
QByteArray EncodeInt32(qint32 value);
QByteArray EncodeInt16(qint16 value);
// Read 4 (2) bytes little-endian at offset; nothing when they are not all there.
std::optional<qint32> DecodeInt32(QByteArrayView bytes, qsizetype offset = 0);
std::optional<quint16> DecodeInt16(QByteArrayView bytes, qsizetype offset = 0);

// --- Frames and messages ----------------------------------------------------------------------

// Header fields FrameMarker, sequence, payload length, Final (1 unless the frame is one piece of
// a longer message and more pieces follow: 0), then the payload. The control only sends final
// frames; the simulator also cuts long messages into pieces.
QByteArray BuildFrame(qint32 sequence, QByteArrayView payload, bool final = true);
// Sequence number of our next request: the last received data frame's + 1, wrapping to 0.
qint32 NextSequence(qint32 lastSequence);
// A message: the code (little-endian) followed by the body.
QByteArray BuildMessage(qint32 code, QByteArrayView body);
// A text field of the binary messages: 32-bit byte count, then the bytes.
QByteArray EncodeTextField(QByteArrayView text);
// The 32-byte MSG_HELLO_REPLY payload and the 4-byte MSG_SERVER_INFO_ACK payload.
QByteArray BuildHelloReply();
QByteArray BuildServerInfoAck();

struct FrameHeader {
    qint32 sequence = 0;
    qint32 length = 0;
    qint32 final = 0;
};

struct Frame {
    FrameHeader header;
    QByteArray payload; // empty for control frames
    bool isControl() const {
        return header.sequence == SeqKeepAlive || header.sequence == SeqQuit ||
               header.sequence == SeqIdleKeepAlive;
    }
};

// Bytes received and not yet cut into frames. Keeps an unfinished frame across arrivals (TCP keeps
// no message boundaries), skips bytes up to the next marker, and treats a header whose Length is
// negative or above MaxFrameLength as corrupt: that marker is skipped and cutting resynchronises
// on the next one. Holds at most one bounded frame plus the bytes of the last arrival.
class ReceiveBuffer {
public:
    void append(QByteArrayView bytes);
    // As append, with all the device has to read now, read straight into the buffer (no arrival
    // buffer of its own); the number of bytes read.
    qint64 readFrom(QIODevice& device);
    // The next complete frame (control or data), or nothing when more bytes are needed.
    std::optional<Frame> ExtractFrame();
    // Header of the unfinished data frame at the front, once its 16 bytes are in.
    std::optional<FrameHeader> pendingHeader() const;
    void clear();
    qsizetype size() const { return m_bytes.size() - m_start; }
    bool isEmpty() const { return size() == 0; }
    // Counters for diagnostics and tests.
    quint64 skippedBytes() const { return m_skippedBytes; }
    quint64 corruptHeaders() const { return m_corruptHeaders; }
    // Told of skipped bytes and corrupt headers as they are met.
    void setViolationSink(ViolationSink sink) { m_violations = std::move(sink); }

private:
    void skip(qsizetype count);
    void report(ProtocolViolationKind kind, const QString& detail) const;

    bool seekMarker();
    void compact();
    // The payload of the complete data frame at m_start, taken with the buffer it lies in.
    QByteArray takeFrontPayload(qsizetype length);
    // A payload at least this big, and at least half the buffer, is taken with the buffer.
    static constexpr qsizetype BigFramePayload = 256 * 1024;

    QByteArray m_bytes;
    qsizetype m_start = 0; // bytes before m_start are consumed
    quint64 m_skippedBytes = 0;
    quint64 m_corruptHeaders = 0;
    bool m_inCorruptHeader = false; // skipping the rest of a header already reported
    // The data frame at the front whose payload is still coming, and the bytes it needs in all:
    // arrivals that leave it short are not looked at again.
    struct Unfinished {
        FrameHeader header;
        qsizetype needs = 0;
    };
    std::optional<Unfinished> m_unfinished;
    ViolationSink m_violations;
};

// Joins the payloads of one message. A piece shorter than PieceThreshold, or one flagged final,
// ends the message. A message growing beyond MaxMessageSize is dropped whole, up to and including
// its last piece.
class ReassemblyBuffer {
public:
    // The complete message when this frame ends one, else nothing.
    std::optional<QByteArray> ReassembleMessage(const Frame& frame);
    void clear();
    qsizetype size() const { return m_bytes.size(); }
    quint64 droppedMessages() const { return m_droppedMessages; }
    // Told of every message dropped for its size.
    void setViolationSink(ViolationSink sink) { m_violations = std::move(sink); }

private:
    QByteArray m_bytes;
    bool m_discarding = false;
    quint64 m_droppedMessages = 0;
    ViolationSink m_violations;
};

// --- Texts ------------------------------------------------------------------------------------

// Replace "~cr;" by CR and "~lf;" by LF; then, with hexEscapes, every "~#x" + one or two hex
// digits + ";" by the byte of that code (each distinct escape replaced everywhere at once, then the
// search starts again from the beginning, so an escape formed by a replacement is decoded too).
// An escape that does not decode is left as it stands. Linear in the text's length.
QByteArray UnescapeText(QByteArray text, bool hexEscapes);
// The server's side: CR as "~cr;", LF as "~lf;", and as "~#x" + two hex digits + ";" every other
// control byte, DEL, "~" (so a literal "~cr;" survives) and the XML specials "<", ">", "&".
// A literal "~#x" + hex digits + ";" in the text cannot be carried: the receiver's unescaping
// decodes it whatever is done to it here.
QByteArray EscapeText(QByteArrayView text);

// One element: "<name attrs>\r\ncontent\r\n</name>\r\n" with content, "<name attrs/>\r\n" without.
// The attribute text is put in as given, after one blank when it is not empty.
QByteArray BuildElement(QByteArrayView name, QByteArrayView attributes, QByteArrayView content,
                        bool withContent);
// The request envelope: "<Message version=\"1.0\">", "<Command>" and the two end tags, each with
// CR LF; the body goes in between exactly as given (it normally ends with its own CR LF).
QByteArray WrapEnvelope(QByteArrayView body);
// BuildFrame(sequence, MSG_XML code + text): one XML request frame.
QByteArray BuildXmlFrame(qint32 sequence, QByteArrayView xmlText);

} // namespace cardctl
