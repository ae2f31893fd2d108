#pragma once
// Settings of the card-server simulator: where it listens, which cards it offers, what it
// replays and how fast, and the switches that make it misbehave on purpose so that the client
// control can be tested against a broken or hostile server.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace cardsim {

// The server's card slots are numbered 1 to 8; a slot without a card is listed as "no-card".
inline constexpr int kCardSlots = 8;
// The card server's usual TCP port.
inline constexpr quint16 kDefaultPort = 33234;

// One card of the simulated server, as its card list describes it. Texts are 8-bit.
struct SimCard {
    int number = 1;              // slot 1 to 8
    QByteArray status = "ready"; // "ready" can be connected; anything else refuses
    QByteArray serial;           // "serial-nr"
    QByteArray name = "PCI decoder card";
    QByteArray device = "pci0";
    bool remoteAccess = true; // "remote-access" yes/no
};

// Deliberate faults. Counts refer to the decoded texts sent on one connection (1 = the first);
// a negative count or 0 leaves the switch off.
struct Misbehaviour {
    // Write every byte on its own (TCP_NODELAY, one write per pass of the event loop), so frames
    // arrive split at every byte boundary. In-process tests must wait in a running event loop
    // (QSignalSpy::wait, QEventLoop): QTest::qWait and qWaitFor sleep 10 ms per pass.
    bool splitBytes = false;
    // Pad every XML message (code included) to this many bytes with an XML comment before the
    // root's end tag, so that it travels in pieces of 32768 bytes.
    int bigMessageBytes = 0;
    // A message whose length is a multiple of 32768 normally ends with an empty piece; with this
    // switch its last full piece carries Final 1 instead.
    bool longFinalPiece = false;
    // A keep-alive frame (sequences -1 and -3 in turn) before every data frame.
    bool interleaveKeepAlives = false;
    // Every n-th decoded text goes out as XML that does not parse.
    int malformedEvery = 0;
    // After the n-th decoded text, send nothing and answer nothing for stallMs.
    int stallAfter = 0;
    int stallMs = 0;
    // After the n-th decoded text, send the first half of the next frame and close the
    // connection abruptly.
    int closeAfter = 0;
    // After the n-th decoded text, send a quit frame and close the connection.
    int quitAfter = 0;
};

struct ServerOptions {
    // Loopback only unless asked otherwise: the server has no access control of its own.
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = kDefaultPort; // 0 picks a free port
    QList<SimCard> cards;        // empty: no card at all (every slot "no-card")
    QList<QByteArray> recording; // decoded texts to replay once a card is connected
    double messagesPerSecond = 1.0;
    bool loop = false; // replay the recording again from its start after the last text
    // Period of the signal indicators while a card is connected; a client's Configuration
    // request ("information-indicators-interval-per-minute") replaces it for its card.
    int indicatorIntervalMs = 5000;
    // A keep-alive frame after this long without sending anything (0: never). Keeps a quiet
    // connection from looking lost to a client that drops it after 90 silent seconds.
    int keepAliveIntervalMs = 30000;
    // Delay between the handshake and the card list; negative: the list never comes.
    int cardListDelayMs = 0;
    // Sequence number of the first data frame of each connection.
    qint32 firstSequence = 1;
    // Also write the bytes above 127 of a decoded text as "~#x..;" escapes (the translated text
    // only; the raw text keeps them as bytes).
    bool escapeHighBytes = false;
    // Connections beyond this many are accepted and closed at once.
    int maxSessions = 16;
    Misbehaviour misbehaviour;
};

// The cards a server offers when none are given: card 1 ready, card 2 busy.
QList<SimCard> defaultCards();

// Parses a card given on the command line: "NUMBER[:STATUS[:SERIAL[:NAME[:DEVICE]]]]", for
// example "1:ready:QX100417". Text is taken as Latin-1.
std::optional<SimCard> parseCardOption(const QString& cardOption, QString* error = nullptr);

} // namespace cardsim
