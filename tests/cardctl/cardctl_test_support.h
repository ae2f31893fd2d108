/*
 * Test helpers for the card control. Two recorders turn events into lines of text: RecordingEvents
 * takes them from an event sink, and SignalLog takes them from the Qt signals of a session or
 * widget. Both use the same line formats, so tests can compare logs from either source. Builder
 * functions assemble server messages and XML bodies with the wire codec. FakeServerDevice stands
 * in for the connection: tests push server frames into it, and it keeps every byte the session
 * writes so tests can cut those bytes back into frames.
 */
#pragma once
// Test support for the card control: an event recorder, builders of server messages, and a fake
// card server device that the session treats as its connection.

#include "cardctl/card_events.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/quorin_types.h"
#include "cardctl/reply_handler.h"
#include "cardctl/wire_codec.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <variant>

namespace cardctl::test {

inline QString describeServerInformation(const ServerInformation& i) {
    // The last arg call fills %8 through %11 in one pass, so a date, time or release that itself
    // contains a %n sequence cannot be substituted again.
    return QStringLiteral("OnServerInformation %1 %2 %3.%4 %5.%6 %7 [%8] [%9] [%10] [%11]")
        .arg(i.IsOk)
        .arg(i.ConnectionInfo)
        .arg(i.ServerMajorVersion)
        .arg(i.ServerMinorVersion)
        .arg(i.ProtocolMajorVersion)
        .arg(i.ProtocolMinorVersion)
        .arg(i.ServerBuildId)
        .arg(i.BuildDate, i.BuildTime, i.SoftwareRelease, i.CardType);
}

inline QString describeCardStatus(qint16 number, const CardStatus& s) {
    // Each bracketed field is a string, so an empty value still shows as [] and keeps the line's
    // shape.
    return QStringLiteral("OnCardStatus %1 ok=%2 conn=%3 n=%4 [%5] [%6] [%7] access=%8 ready=%9 [%10] c=%11")
        .arg(number)
        .arg(s.IsOk)
        .arg(s.IsConnected)
        .arg(s.Number)
        .arg(s.Name, s.Device, s.Serial)
        .arg(s.Access)
        .arg(s.Ready)
        .arg(s.Status)
        .arg(s.Connections);
}

// One event as one line of text.
inline QString describeEvent(const CardEvent& event) {
    // Each alternative yields a line whose text starts with its signal's name, matching the lines
    // SignalLog::connectSignals writes. CodeList and CodeInfo carry only their names here; their
    // XML goes to RecordingEvents::xmlData instead.
    return std::visit(
        Overloaded{
            [](const events::ServerInformation& e) { return describeServerInformation(e.Information); },
            [](const events::CardStatus& e) { return describeCardStatus(e.Number, e.Status); },
            [](const events::CardConnected&) { return QStringLiteral("OnCardConnected"); },
            [](const events::CardDisconnected& e) {
                return QStringLiteral("OnCardDisconnected %1 [%2]").arg(e.Remote).arg(e.Cause);
            },
            [](const events::CardError& e) {
                return QStringLiteral("OnCardError %1 [%2]").arg(int(e.Error)).arg(e.Desc);
            },
            [](const events::CardIndicator& e) {
                return QStringLiteral("OnCardIndicator [%1] %2 [%3]")
                    .arg(e.Data.Status)
                    .arg(e.Data.Level)
                    .arg(e.Data.Bargraph);
            },
            [](const events::CardGetMode& e) {
                return QStringLiteral("OnCardGetMode [%1] [%2] %3 %4 %5 [%6]")
                    .arg(e.Modulation, e.Code)
                    .arg(e.Speed)
                    .arg(e.Shift)
                    .arg(e.Polarity)
                    .arg(e.Alphabet);
            },
            [](const events::CardGetInput& e) {
                return QStringLiteral("OnCardGetInput %1 %2 %3 %4 %5")
                    .arg(e.Source)
                    .arg(e.Gain)
                    .arg(e.Translation)
                    .arg(int(e.AGC))
                    .arg(int(e.ALS));
            },
            [](const events::CardGetFrequency& e) {
                return QStringLiteral("OnCardGetFrequency %1 %2").arg(e.Center).arg(int(e.AFC));
            },
            [](const events::CardGetFilter& e) {
                return QStringLiteral("OnCardGetFilter %1 %2").arg(e.Center).arg(e.Bandwidth);
            },
            [](const events::DataText& e) {
                return QStringLiteral("OnCardDataText [%1] %2 [%3]").arg(e.Channel).arg(e.Error).arg(e.Code);
            },
            [](const events::DataBinary& e) {
                return QStringLiteral("OnCardDataBinary %1 %2 [%3]")
                    .arg(int(e.Encoding))
                    .arg(e.BitCount)
                    .arg(e.Bin);
            },
            [](const events::CodeList&) { return QStringLiteral("OnCardCodeList"); },
            [](const events::CodeInfo&) { return QStringLiteral("OnCardCodeInfo"); },
            [](const events::XmlLoadFailed& e) { return QStringLiteral("xmlLoadFailed ") + e.Text; },
        },
        event);
}

// Every event as one line of text, in the order raised; protocol violations apart.
class RecordingEvents {
public:
    // One line per recorded event, in arrival order; the lists below collect only the fields these
    // lines leave out.
    QStringList log;
    QList<QByteArray> texts; // Text of each DataText
    QList<QByteArray> raws;  // Raw of each DataText
    QStringList xmlData;     // XMLData of the code events
    QList<ProtocolViolationKind> violations;
    QStringList violationDetails;
    // Called after the CardConnected line is logged, so a test can react to the connection, for
    // example by pushing more frames.
    std::function<void()> onConnected;

    // The event is described and logged first, so callbacks and side lists always see the log
    // already updated.
    void record(CardEvent& event) {
        log << describeEvent(event);
        if (const auto* text = std::get_if<events::DataText>(&event)) {
            raws << text->Raw;
            texts << text->Text;
        } else if (const auto* list = std::get_if<events::CodeList>(&event)) {
            xmlData << list->XMLData;
        } else if (const auto* info = std::get_if<events::CodeInfo>(&event)) {
            xmlData << info->XMLData;
        } else if (std::holds_alternative<events::CardConnected>(event) && onConnected) {
            onConnected();
        }
    }
    // The sink captures this, so the recorder must outlive every holder of the sink. It always
    // returns true for every event.
    EventSink sink() {
        return [this](CardEvent& event) {
            record(event);
            return true;
        };
    }
    // Kind and detail go into two parallel lists, so index i of each belongs to the same
    // violation.
    ViolationSink violationSink() {
        return [this](ProtocolViolationKind kind, const QString& detail) {
            violations << kind;
            violationDetails << detail;
        };
    }
};

// The signals of a session or of the widget (both carry the same events) as lines of text.
template <typename Source> class SignalLog : public QObject {
public:
    QStringList log;
    // Filled only when Source has a ledChanged signal; the enum is stored as its int value.
    QList<int> led; // LedColour values, sessions only
    QList<QByteArray> texts;

    QList<ProtocolViolationKind> violations;

    // The requires expressions pick the connections at compile time. Sources with cardEvent are
    // logged from the variant, and the others through their per-event signals. The violation
    // detail text is dropped; only the kind is kept.
    explicit SignalLog(Source& s) {
        connect(&s, &Source::protocolViolation, this,
                [this](ProtocolViolationKind kind, const QString&) { violations << kind; });
        if constexpr (requires { &Source::ledChanged; }) {
            connect(&s, &Source::ledChanged, this, [this](auto c) { led << int(c); });
        }
        if constexpr (requires { &Source::cardEvent; }) {
            // A session or client: the event values themselves.
            connect(
                &s, &Source::cardEvent, this,
                [this](CardEvent& event) {
                    // A DataText logs only its channel, as connectSignals does, so logs from both
                    // kinds of source agree. DataBinary, CodeList and CodeInfo are left out of the
                    // log entirely.
                    if (auto* text = std::get_if<events::DataText>(&event)) {
                        log << QStringLiteral("OnCardDataText [%1]").arg(text->Channel);
                        texts << text->Text;
                    } else if (!std::holds_alternative<events::DataBinary>(event) &&
                               !std::holds_alternative<events::CodeList>(event) &&
                               !std::holds_alternative<events::CodeInfo>(event)) {
                        log << describeEvent(event);
                    }
                },
                Qt::DirectConnection);
        } else {
            connectSignals(s);
        }
    }

    // One slot per signal, each formatting its arguments exactly as describeEvent does for the
    // matching event.
    void connectSignals(Source& s) {
        connect(&s, &Source::OnServerInformation, this,
                [this](const ServerInformation& i) { log << describeServerInformation(i); });
        connect(&s, &Source::OnCardStatus, this,
                [this](qint16 n, const CardStatus& c) { log << describeCardStatus(n, c); });
        connect(&s, &Source::OnCardConnected, this, [this] { log << "OnCardConnected"; });
        connect(&s, &Source::OnCardDisconnected, this, [this](bool remote, const QString& cause) {
            log << QStringLiteral("OnCardDisconnected %1 [%2]").arg(remote).arg(cause);
        });
        connect(&s, &Source::OnCardError, this, [this](ErrTyp e, const QString& d) {
            log << QStringLiteral("OnCardError %1 [%2]").arg(int(e)).arg(d);
        });
        connect(&s, &Source::OnCardIndicator, this, [this](const IndicatorInfo& i) {
            log << QStringLiteral("OnCardIndicator [%1] %2 [%3]").arg(i.Status).arg(i.Level).arg(i.Bargraph);
        });
        connect(&s, &Source::OnCardGetMode, this,
                [this](const QString& m, const QString& c, double speed, double shift, bool pol,
                       const QString& a) {
                    log << QStringLiteral("OnCardGetMode [%1] [%2] %3 %4 %5 [%6]")
                               .arg(m, c)
                               .arg(speed)
                               .arg(shift)
                               .arg(pol)
                               .arg(a);
                });
        connect(&s, &Source::OnCardGetInput, this,
                [this](qint16 src, qint16 gain, qint32 tr, AGCTyp agc, ALSTyp als) {
                    log << QStringLiteral("OnCardGetInput %1 %2 %3 %4 %5")
                               .arg(src)
                               .arg(gain)
                               .arg(tr)
                               .arg(int(agc))
                               .arg(int(als));
                });
        connect(&s, &Source::OnCardGetFrequency, this, [this](qint16 center, AFCTyp afc) {
            log << QStringLiteral("OnCardGetFrequency %1 %2").arg(center).arg(int(afc));
        });
        connect(&s, &Source::OnCardGetFilter, this, [this](qint16 center, qint16 bandwidth) {
            log << QStringLiteral("OnCardGetFilter %1 %2").arg(center).arg(bandwidth);
        });
        connect(&s, &Source::OnCardDataText, this,
                [this](const QString& channel, bool, const QByteArray&, const QString&, QByteArray& text) {
                    log << QStringLiteral("OnCardDataText [%1]").arg(channel);
                    texts << text;
                });
        connect(&s, &Source::xmlLoadFailed, this, [this](const QString& t) { log << "xmlLoadFailed " + t; });
    }
    // Counts lines by prefix. For example, count("OnCardStatus") counts every card status line
    // whatever its number.
    int count(const QString& prefix) const {
        return int(
            std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }
    QStringList matching(const QString& prefix) const {
        QStringList out;
        for (const QString& l : log) {
            if (l.startsWith(prefix)) {
                out << l;
            }
        }
        return out;
    }
};

// --- Server messages --------------------------------------------------------------------------

struct ServerInfoFields {
    // Defaults give a complete, plausible greeting, so a test overrides only the field it checks.
    qint32 connectionInfo = 7;
    quint8 versions[4] = {2, 1, 1, 0};
    qint32 buildId = 1234;
    QByteArray date = "2024-03-01";
    QByteArray time = "12:00:00";
    QByteArray release = "2.1";
    QByteArray cardType = "PCI decoder";
};

// Body layout: connection info as int32, the four version bytes one char each in array order, the
// build id as int32, then the four text fields in order.
inline QByteArray serverInfoMessage(const ServerInfoFields& f = {}) {
    QByteArray body = EncodeInt32(f.connectionInfo);
    for (quint8 v : f.versions) {
        body.append(char(v));
    }
    body += EncodeInt32(f.buildId) + EncodeTextField(f.date) + EncodeTextField(f.time) +
            EncodeTextField(f.release) + EncodeTextField(f.cardType);
    return BuildMessage(MSG_SERVER_INFO, body);
}

inline QByteArray xmlMessage(const QByteArray& text) {
    return BuildMessage(MSG_XML, text);
}

// Wraps card elements in the Message/Information/Cards envelope, with CRLF line ends.
inline QByteArray cardsXml(const QByteArray& cards) {
    return "<?xml version=\"1.0\"?>\r\n<Message>\r\n<Information>\r\n<Cards>\r\n" + cards +
           "</Cards>\r\n</Information>\r\n</Message>\r\n";
}

// %1 appears three times, so the number fills the number, the name and the device. The serial and
// the status fill %2 and %3 in one arg call.
inline QByteArray cardXml(int number, const char* status, const char* serial = "SN0001") {
    return QStringLiteral("<Card number=\"%1\" name=\"Card %1\" device=\"pci%1\" serial-nr=\"%2\" "
                          "status=\"%3\" connections=\"0\" remote-access=\"yes\"/>\r\n")
        .arg(number)
        .arg(QLatin1String(serial), QLatin1String(status))
        .toLatin1();
}

// A one-line indicators message with no line breaks, unlike cardsXml.
inline QByteArray indicatorsXml(const char* status = "sync", int level = 40, const char* bargraph = "####") {
    return QStringLiteral("<Message><Information><Indicators status=\"%1\" level=\"%2\" bargraph=\"%3\"/>"
                          "</Information></Message>")
        .arg(QLatin1String(status))
        .arg(level)
        .arg(QLatin1String(bargraph))
        .toLatin1();
}

// Channel defaults to "1" and raw to "RAW". The error indication is fixed at "no" and the alphabet
// at "acars".
inline QByteArray dataTextXml(const QByteArray& translated, const QByteArray& raw = "RAW",
                              const char* channel = "1") {
    return "<Message><Data><Text channel=\"" + QByteArray(channel) +
           "\" error-indication=\"no\"><Translated alphabet=\"acars\">" + translated + "</Translated><Raw>" +
           raw + "</Raw></Text></Data></Message>";
}

// --- Fake server device -----------------------------------------------------------------------

// The session's connection in tests: bytes pushed by the test arrive as the server's, bytes the
// session writes are kept. Opening stands for the TCP connection coming up; serverClose() for the
// server closing it.
class FakeServerDevice : public QIODevice {
public:
    QByteArray written;
    // Counts only successful opens, so a test can check reconnect attempts.
    int opens = 0;
    // When set, open fails before anything is counted or cleared.
    bool failOpen = false;
    std::function<void(FakeServerDevice&)> onOpen; // the server's greeting, run when opened

    bool isSequential() const override { return true; }
    // With the device opened Unbuffered, the base class normally holds nothing, so the count is
    // mostly m_inbound.
    qint64 bytesAvailable() const override { return m_inbound.size() + QIODevice::bytesAvailable(); }

    // Inbound bytes are cleared before onOpen runs. Leftovers from an earlier connection are
    // dropped, while the greeting that onOpen pushes survives. Unbuffered makes every read reach
    // readData directly.
    bool open(OpenMode mode) override {
        if (failOpen) {
            // Sets the error text that callers read back from errorString after the failed open.
            setErrorString(QStringLiteral("Connection refused"));
            return false;
        }
        ++opens;
        m_inbound.clear();
        const bool ok = QIODevice::open(mode | QIODevice::Unbuffered);
        if (ok && onOpen) {
            onOpen(*this);
        }
        return ok;
    }

    // readyRead is emitted after appending, so a slot that reads in response sees the new bytes.
    void push(const QByteArray& bytes) {
        m_inbound += bytes;
        emit readyRead();
    }
    // BuildFrame wraps the message with the given sequence number, so the bytes arrive as one
    // whole frame.
    void pushFrame(qint32 sequence, const QByteArray& message) { push(BuildFrame(sequence, message)); }
    // Signals end of input without closing the device, the way the server dropping the link looks
    // to a reader.
    void serverClose() { emit readChannelFinished(); }

    // Frames written by the session, cut with the codec.
    QList<Frame> writtenFrames() const {
        // Reparses everything written on each call. A trailing partial frame stays in the buffer
        // and is not returned.
        ReceiveBuffer buffer;
        buffer.append(written);
        QList<Frame> frames;
        while (auto frame = buffer.ExtractFrame()) {
            frames.append(*frame);
        }
        return frames;
    }
    // The XML text of each request frame written.
    QList<QByteArray> writtenRequests() const {
        QList<QByteArray> requests;
        for (const Frame& frame : writtenFrames()) {
            // The first four payload bytes are the message type; only XML messages count, and
            // their text starts after those bytes.
            if (DecodeInt32(frame.payload) == MSG_XML) {
                requests.append(frame.payload.mid(4));
            }
        }
        return requests;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Hands out at most what is pending. With nothing pushed, this returns 0 and does not
        // block.
        const qint64 n = qMin<qint64>(maxSize, m_inbound.size());
        memcpy(data, m_inbound.constData(), size_t(n));
        m_inbound.remove(0, n);
        return n;
    }
    // Accepts every byte at once, so the session never sees a partial write.
    qint64 writeData(const char* data, qint64 size) override {
        written.append(data, size);
        return size;
    }

private:
    QByteArray m_inbound;
};

} // namespace cardctl::test
