// libFuzzer target: the card control's receive path and XML handling.
//
// First input byte: bit 7 set feeds the rest straight to the reply handler, as one XML document
// (read once with the plain-document tokenizer and once with QXmlStreamReader alone, which must
// give the same events) and as one whole message (kept by the caller and given up to the
// handler, which must give the same events); otherwise the rest is the server's byte stream to a connected
// session, cut into arrivals of (byte & 0x7F) bytes (0: one arrival), followed by a request and
// the ticks of a keep-alive. Build and run: see README.md in this folder.

#include "cardctl/card_session.h"
#include "cardctl/reply_handler.h"
#include "tests/cardctl/cardctl_test_support.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdint>

using namespace cardctl;
using namespace cardctl::test;

namespace {

// What a reply handler for card 1 raises while `feed` hands it input: the event log, then every
// text and raw text as characters.
template <typename Feed> QStringList handledEvents(Feed feed) {
    ControlState state;
    state.SelectedCard = 1;
    RecordingEvents events;
    ReplyHandler handler(state, events.sink(), events.violationSink());
    feed(handler);
    QStringList log = events.log;
    for (const QByteArray& text : events.texts) {
        log.append(QString::fromLatin1(text));
    }
    for (const QByteArray& raw : events.raws) {
        log.append(QString::fromLatin1(raw));
    }
    return log;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    if ((mode & 0x80) != 0) {
        // The document read with the plain tokenizer and with QXmlStreamReader alone: the same
        // events with the same values, or the fuzzer stops.
        const auto plainRead = [&rest](bool plain) {
            return handledEvents([&](ReplyHandler& handler) {
                handler.setPlainDocumentShortcut(plain);
                handler.LoadXmlMessage(rest);
            });
        };
        if (plainRead(true) != plainRead(false)) {
            __builtin_trap();
        }
        // The same bytes as one whole message, kept by the caller and given up to the handler (whose
        // largest text then keeps the message's buffer).
        const QStringList kept = handledEvents([&rest](ReplyHandler& handler) { (void)handler.HandleMessage(rest, 1); });
        const QStringList givenUp = handledEvents([&rest](ReplyHandler& handler) {
            QByteArray own(rest.constData(), rest.size());
            (void)handler.HandleMessage(std::move(own), 1);
        });
        if (kept != givenUp) {
            __builtin_trap();
        }
        return 0;
    }

    FakeServerDevice device;
    device.onOpen = [](FakeServerDevice& d) {
        QTimer::singleShot(0, &d, [&d] {
            d.pushFrame(1, BuildMessage(MSG_HELLO, {}));
            d.pushFrame(2, serverInfoMessage());
            d.pushFrame(3, xmlMessage(cardsXml(cardXml(1, "ready"))));
        });
    };
    CardSession session(&device);
    if (session.CardConnectByNumber() != 0) {
        __builtin_trap(); // the canned greeting always connects
    }
    const qsizetype chunk = (mode & 0x7F) == 0 ? rest.size() : qsizetype(mode & 0x7F);
    for (qsizetype at = 0; at < rest.size() && session.isConnected(); at += chunk) {
        device.push(rest.mid(at, chunk));
    }
    session.CardGetStatus();
    for (int i = 0; i < KeepAliveIdleTicks + 1; ++i) {
        session.tick();
    }
    session.CardDisconnect();
    return 0;
}
