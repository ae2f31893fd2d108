#include "cardctl/wire_codec.h"

#include <QString>
#include <array>
#include <cstring>
#include <limits>

namespace cardctl {

namespace {

constexpr std::array<char, 4> kMarkerBytes{'\x34', '\x27', '\x83', '\x27'};
constexpr QByteArrayView kMarker(kMarkerBytes.data(), 4);
constexpr QByteArrayView kCrLf("\r\n");

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

quint32 readLe32(const char* p) {
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}

void appendLe32(QByteArray& out, qint32 value) {
    const auto u = quint32(value);
    out.append(char(u & 0xFF));
    out.append(char((u >> 8) & 0xFF));
    out.append(char((u >> 16) & 0xFF));
    out.append(char((u >> 24) & 0xFF));
}

} // namespace

QByteArray EncodeInt32(qint32 value) {
    QByteArray out;
    out.reserve(4);
    appendLe32(out, value);
    return out;
}

QByteArray EncodeInt16(qint16 value) {
    const auto u = quint16(value);
    QByteArray out;
    out.append(char(u & 0xFF));
    out.append(char((u >> 8) & 0xFF));
    return out;
}

std::optional<qint32> DecodeInt32(QByteArrayView bytes, qsizetype offset) {
    if (offset < 0 || offset > bytes.size() - 4) {
        return std::nullopt;
    }
    // Two's complement: the unsigned value minus 2^32 above 2147483647.
    return qint32(readLe32(bytes.data() + offset));
}

std::optional<quint16> DecodeInt16(QByteArrayView bytes, qsizetype offset) {
    if (offset < 0 || offset > bytes.size() - 2) {
        return std::nullopt;
    }
    const char* p = bytes.data() + offset;
    return quint16(quint16(quint8(p[0])) | (quint16(quint8(p[1])) << 8));
}

QByteArray BuildFrame(qint32 sequence, QByteArrayView payload, bool final) {
    QByteArray out;
    out.reserve(FrameHeaderSize + payload.size());
    appendLe32(out, FrameMarker);
    appendLe32(out, sequence);
    appendLe32(out, qint32(payload.size()));
    appendLe32(out, final ? FinalFlag : 0);
    out.append(payload);
    return out;
}

qint32 NextSequence(qint32 lastSequence) {
    return lastSequence == std::numeric_limits<qint32>::max() ? 0 : lastSequence + 1;
}

QByteArray BuildMessage(qint32 code, QByteArrayView body) {
    QByteArray out;
    out.reserve(4 + body.size());
    appendLe32(out, code);
    out.append(body);
    return out;
}

QByteArray EncodeTextField(QByteArrayView text) {
    QByteArray out;
    out.reserve(4 + text.size());
    appendLe32(out, qint32(text.size()));
    out.append(text);
    return out;
}

QByteArray BuildHelloReply() {
    QByteArray out;
    out.reserve(32);
    appendLe32(out, MSG_HELLO_REPLY); // 0: code
    appendLe32(out, 0);               // 4: length of the first (empty) text field
    appendLe32(out, 0);               // 8: length of the second (empty) text field
    out.append(char(1));              // 12
    out.append(char(2));              // 13
    appendLe32(out, -1);              // 14
    out.append(char(0));              // 18
    out.append(char(1));              // 19
    appendLe32(out, 1);               // 20
    appendLe32(out, 0);               // 24
    out.append(EncodeInt16(0));       // 28
    out.append(EncodeInt16(1));       // 30
    return out;
}

QByteArray BuildServerInfoAck() {
    return EncodeInt32(MSG_SERVER_INFO_ACK);
}

// --- ReceiveBuffer ----------------------------------------------------------------------------

namespace {

// The frame marker at the start of the bytes; checked on every arrival, so without a call.
bool startsWithMarker(QByteArrayView bytes) {
    return bytes.size() >= kMarker.size() && std::memcmp(bytes.data(), kMarker.data(), size_t(kMarker.size())) == 0;
}

} // namespace

void ReceiveBuffer::append(QByteArrayView bytes) {
    compact();
    m_bytes.append(bytes);
}

qint64 ReceiveBuffer::readFrom(QIODevice& device) {
    compact();
    // Until the device has nothing more, like QIODevice::readAll.
    constexpr qint64 MinRead = 4096;
    qint64 total = 0;
    for (;;) {
        const qint64 want = qMax(device.bytesAvailable(), MinRead);
        const qsizetype had = m_bytes.size();
        // A frame still coming is read into one buffer of its size (and of what this arrival
        // brings beyond it, and the last read that finds the device empty), not into one grown
        // by doubling: up to twice a frame of megabytes.
        if (m_unfinished && had < m_start + m_unfinished->needs + MinRead &&
            had + want > m_bytes.capacity()) {
            m_bytes.reserve(qMax(m_start + m_unfinished->needs, had + qsizetype(want)) + MinRead);
        }
        m_bytes.resize(had + qsizetype(want));
        const qint64 got = device.read(m_bytes.data() + had, want);
        m_bytes.resize(had + qsizetype(qMax<qint64>(got, 0)));
        if (got <= 0) {
            break;
        }
        total += got;
        if (got < want) {
            break; // the device gave all it had
        }
    }
    if (m_bytes.isEmpty()) {
        m_bytes = QByteArray(); // nothing came: no buffer kept
    }
    return total;
}

void ReceiveBuffer::clear() {
    m_bytes.clear();
    m_start = 0;
    m_inCorruptHeader = false;
    m_unfinished.reset();
}

void ReceiveBuffer::compact() {
    // Consumed bytes are dropped lazily so that cutting many small frames out of one arrival does
    // not move the rest of the arrival each time.
    if (m_start == 0) {
        return;
    }
    if (m_start == m_bytes.size()) {
        m_bytes.clear();
    } else {
        m_bytes.remove(0, m_start);
    }
    m_start = 0;
}

void ReceiveBuffer::report(ProtocolViolationKind kind, const QString& detail) const {
    if (m_violations) {
        m_violations(kind, detail);
    }
}

void ReceiveBuffer::skip(qsizetype count) {
    if (count <= 0) {
        return;
    }
    m_skippedBytes += quint64(count);
    m_start += count;
    // The rest of a corrupt header was reported with it.
    if (!m_inCorruptHeader) {
        report(ProtocolViolationKind::StrayBytes,
               QStringLiteral("%1 bytes outside any frame skipped").arg(count));
    }
}

bool ReceiveBuffer::seekMarker() {
    const QByteArrayView rest(m_bytes.constData() + m_start, m_bytes.size() - m_start);
    if (startsWithMarker(rest)) {
        m_inCorruptHeader = false;
        return true; // the usual place: a frame starts where the last one ended
    }
    const qsizetype at = rest.indexOf(kMarker);
    if (at < 0) {
        // No marker: keep only a tail that could be the start of one split over two arrivals.
        const qsizetype keep = qMin<qsizetype>(rest.size(), kMarker.size() - 1);
        skip(rest.size() - keep);
        return false;
    }
    skip(at);
    m_inCorruptHeader = false;
    return true;
}

std::optional<FrameHeader> ReceiveBuffer::pendingHeader() const {
    if (m_unfinished) {
        return m_unfinished->header;
    }
    const QByteArrayView rest(m_bytes.constData() + m_start, m_bytes.size() - m_start);
    if (rest.size() < FrameHeaderSize || !startsWithMarker(rest)) {
        return std::nullopt;
    }
    return FrameHeader{*DecodeInt32(rest, 4), *DecodeInt32(rest, 8), *DecodeInt32(rest, 12)};
}

std::optional<Frame> ReceiveBuffer::ExtractFrame() {
    if (m_unfinished) {
        if (size() < m_unfinished->needs) {
            return std::nullopt;
        }
        m_unfinished.reset();
    }
    for (;;) {
        if (!seekMarker()) {
            return std::nullopt;
        }
        const QByteArrayView rest(m_bytes.constData() + m_start, m_bytes.size() - m_start);
        if (rest.size() < FrameHeaderSize) {
            return std::nullopt;
        }
        FrameHeader header{*DecodeInt32(rest, 4), *DecodeInt32(rest, 8), *DecodeInt32(rest, 12)};
        Frame frame;
        if (header.sequence == SeqKeepAlive || header.sequence == SeqQuit ||
            header.sequence == SeqIdleKeepAlive) {
            // Control frames carry no payload: exactly their 16 bytes are consumed.
            m_start += FrameHeaderSize;
            frame.header = header;
            return frame;
        }
        if (header.length < 0 || header.length > MaxFrameLength) {
            // Corrupt header: skip this marker and look for the next one.
            ++m_corruptHeaders;
            m_start += kMarker.size();
            m_skippedBytes += quint64(kMarker.size());
            m_inCorruptHeader = true;
            report(header.length < 0 ? ProtocolViolationKind::BadHeader
                                     : ProtocolViolationKind::OversizeLength,
                   QStringLiteral("data frame %1 claims %2 payload bytes")
                       .arg(header.sequence)
                       .arg(header.length));
            continue;
        }
        if (rest.size() < FrameHeaderSize + header.length) {
            m_unfinished = Unfinished{header, FrameHeaderSize + header.length};
            return std::nullopt; // unfinished frame: kept for the next arrival
        }
        frame.header = header;
        if (header.length >= BigFramePayload && 2 * header.length >= m_bytes.size()) {
            frame.payload = takeFrontPayload(header.length);
            return frame;
        }
        frame.payload = rest.sliced(FrameHeaderSize, header.length).toByteArray();
        m_start += FrameHeaderSize + header.length;
        if (m_start == m_bytes.size()) {
            m_bytes.clear();
            m_start = 0;
        }
        return frame;
    }
}

QByteArray ReceiveBuffer::takeFrontPayload(qsizetype length) {
    // The buffer becomes the payload: the bytes after the frame (the start of the next, at most
    // one arrival) are copied out instead, so a frame of megabytes is never held twice.
    const qsizetype end = m_start + FrameHeaderSize + length;
    QByteArray payload = std::move(m_bytes);
    m_bytes = end < payload.size() ? payload.sliced(end) : QByteArray();
    m_start = 0;
    char* const bytes = payload.data();
    std::memmove(bytes, bytes + (end - length), size_t(length));
    payload.truncate(length);
    if (payload.capacity() - length > length / 8) {
        payload.squeeze();
    }
    return payload;
}

// --- ReassemblyBuffer -------------------------------------------------------------------------

std::optional<QByteArray> ReassemblyBuffer::ReassembleMessage(const Frame& frame) {
    const bool ends = frame.header.length < PieceThreshold || frame.header.final == FinalFlag;
    if (m_discarding) {
        if (ends) {
            m_discarding = false;
        }
        return std::nullopt;
    }
    if (m_bytes.size() + frame.payload.size() > MaxMessageSize) {
        if (m_violations) {
            m_violations(ProtocolViolationKind::OversizeMessage,
                         QStringLiteral("message of more than %1 bytes dropped").arg(MaxMessageSize));
        }
        m_bytes.clear();
        m_bytes.squeeze();
        ++m_droppedMessages;
        m_discarding = !ends;
        return std::nullopt;
    }
    if (ends && m_bytes.isEmpty()) {
        return frame.payload; // the common case: a message in one frame, no copy
    }
    m_bytes.append(frame.payload);
    if (!ends) {
        return std::nullopt;
    }
    QByteArray message = std::move(m_bytes);
    m_bytes = QByteArray();
    // Appending piece by piece grows the buffer by doubling: up to twice the message, held as
    // long as the message is. The total is known only at its last piece.
    if (message.capacity() - message.size() > message.size() / 8) {
        message.squeeze();
    }
    return message;
}

void ReassemblyBuffer::clear() {
    m_bytes = QByteArray();
    m_discarding = false;
}

// --- Texts ------------------------------------------------------------------------------------

QByteArray UnescapeText(QByteArray text, bool hexEscapes) {
    if (!text.contains('~')) {
        return text;
    }
    // Both passes write through a plain pointer into the text's own buffer (copied first only when
    // another array shares it): the output is never longer than the input and the write position
    // never passes the read position, so a text of megabytes is decoded without a second one.
    const qsizetype n = text.size();
    QByteArray out = std::move(text);
    char* const begin = out.data();
    char* o = begin;

    // "~cr;" then "~lf;": neither replacement can form or break the other word, so one pass
    // does both.
    {
        const char* in = begin;
        const char* const end = in + n;
        while (in < end) {
            const auto* tilde = static_cast<const char*>(std::memchr(in, '~', size_t(end - in)));
            const char* stop = tilde == nullptr ? end : tilde;
            if (o != in) {
                std::memmove(o, in, size_t(stop - in));
            }
            o += stop - in;
            in = stop;
            if (in == end) {
                break;
            }
            if (end - in >= 4 && in[3] == ';' &&
                ((in[1] == 'c' && in[2] == 'r') || (in[1] == 'l' && in[2] == 'f'))) {
                *o++ = in[1] == 'c' ? '\r' : '\n';
                in += 4;
            } else {
                *o++ = *in++;
            }
        }
    }
    if (!hexEscapes) {
        out.truncate(o - begin);
        return out;
    }
    // One pass, left to right, in place: the read position never falls behind the write position.
    // An escape ends at its ";", so each time a ";" has been written the output's tail is checked:
    // "~#x" with one or two hexadecimal digits before it is replaced by its byte at once. A decoded
    // byte can itself finish an escape that began before it ("~#x7E;#x41;" gives "~#x41;", then
    // "A"), so the check repeats on the new tail. This gives what replacing each escape
    // everywhere and searching again from the start gives, in time linear in the text: every
    // replacement shortens the output.
    const char* in = begin;
    const char* const end = o;
    o = begin;
    while (in < end) {
        const auto* semi = static_cast<const char*>(std::memchr(in, ';', size_t(end - in)));
        const char* stop = semi == nullptr ? end : semi + 1;
        if (o != in) {
            std::memmove(o, in, size_t(stop - in));
        }
        o += stop - in;
        in = stop;
        if (semi == nullptr) {
            break;
        }
        for (;;) {
            const qsizetype size = o - begin;
            int value = -1;
            qsizetype length = 0;
            if (size >= 5 && o[-5] == '~' && o[-4] == '#' && o[-3] == 'x' && hexDigit(o[-2]) >= 0) {
                value = hexDigit(o[-2]);
                length = 5;
            } else if (size >= 6 && o[-6] == '~' && o[-5] == '#' && o[-4] == 'x' && hexDigit(o[-3]) >= 0 &&
                       hexDigit(o[-2]) >= 0) {
                value = hexDigit(o[-3]) * 16 + hexDigit(o[-2]);
                length = 6;
            }
            if (length == 0) {
                break;
            }
            o -= length;
            *o++ = char(value);
            if (value != ';') {
                break; // only a ";" can end another escape
            }
        }
    }
    out.truncate(o - begin);
    return out;
}

QByteArray EscapeText(QByteArrayView text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        const auto u = quint8(c);
        if (c == '\r') {
            out.append("~cr;");
        } else if (c == '\n') {
            out.append("~lf;");
        } else if (u < 0x20 || u == 0x7F || c == '~' || c == '<' || c == '>' || c == '&') {
            out.append("~#x");
            out.append(kHex[u >> 4]);
            out.append(kHex[u & 0xF]);
            out.append(';');
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray BuildElement(QByteArrayView name, QByteArrayView attributes, QByteArrayView content,
                        bool withContent) {
    QByteArray out;
    out.reserve(2 * name.size() + attributes.size() + content.size() + 12);
    out.append('<');
    out.append(name);
    if (!attributes.isEmpty()) {
        out.append(' ');
        out.append(attributes);
    }
    if (!withContent) {
        out.append("/>");
        out.append(kCrLf);
        return out;
    }
    out.append('>');
    out.append(kCrLf);
    out.append(content);
    out.append(kCrLf);
    out.append("</");
    out.append(name);
    out.append('>');
    out.append(kCrLf);
    return out;
}

QByteArray WrapEnvelope(QByteArrayView body) {
    QByteArray out;
    out.reserve(body.size() + 64);
    out.append("<Message version=\"1.0\">\r\n");
    out.append("<Command>\r\n");
    out.append(body); // the body brings its own line end
    out.append("</Command>\r\n");
    out.append("</Message>\r\n");
    return out;
}

QByteArray BuildXmlFrame(qint32 sequence, QByteArrayView xmlText) {
    return BuildFrame(sequence, BuildMessage(MSG_XML, xmlText));
}

} // namespace cardctl
