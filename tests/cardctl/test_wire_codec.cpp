// Wire codec: integers, frames, frame cutting across arrivals, reassembly, escapes, envelope.

#include "cardctl/wire_codec.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>
#include <iterator>

using namespace cardctl;

namespace {

// Turns hex text into the raw bytes it spells, two digits per byte, so wire layouts can be written
// as they appear on the wire.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Builds a bare 16-byte header from four encoded int32 fields in wire order: marker, sequence,
// length, final flag. It adds no payload, so a test can claim a length that the following bytes do
// not back. For example, header(4, -5) gives a header whose length field is corrupt. The final
// flag defaults to 1.
QByteArray header(qint32 sequence, qint32 length, qint32 final = 1) {
    return EncodeInt32(FrameMarker) + EncodeInt32(sequence) + EncodeInt32(length) + EncodeInt32(final);
}

// Calls ExtractFrame until it yields nothing and collects the complete frames in arrival order.
// Bytes of an unfinished frame stay in the buffer for the next append.
QList<Frame> drain(ReceiveBuffer& buffer) {
    QList<Frame> frames;
    while (auto frame = buffer.ExtractFrame()) {
        frames.append(*frame);
    }
    return frames;
}

} // namespace

class TestWireCodec : public QObject {
    Q_OBJECT

private slots:
    // Values go on the wire low byte first, in two's complement. 32768 is 0x00008000, so its bytes
    // are 00 80 00 00. -3 is 0xFFFFFFFD, so its bytes are fd ff ff ff. The marker row fixes the
    // marker's byte order on the wire.
    void encodeInt32_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("zero") << 0 << bytes("00000000");
        QTest::newRow("32768 low byte first") << 32768 << bytes("00800000");
        QTest::newRow("-3 two's complement") << -3 << bytes("fdffffff");
        QTest::newRow("marker") << FrameMarker << bytes("34278327");
        QTest::newRow("int32 max") << std::numeric_limits<qint32>::max() << bytes("ffffff7f");
        QTest::newRow("int32 min") << std::numeric_limits<qint32>::min() << bytes("00000080");
    }
    // Each row is checked in both directions: encoding must give the bytes and decoding must give
    // back the value.
    void encodeInt32() {
        QFETCH(qint32, value);
        QFETCH(QByteArray, wire);
        QCOMPARE(EncodeInt32(value), wire);
        QCOMPARE(DecodeInt32(wire), value);
    }

    // EncodeInt16(-1) gives ffff, but DecodeInt16 reads the two bytes as unsigned and returns
    // 65535. A negative 16-bit value therefore does not round-trip.
    void int16RoundTrip() {
        QCOMPARE(EncodeInt16(1), bytes("0100"));
        QCOMPARE(EncodeInt16(-1), bytes("ffff"));
        QCOMPARE(DecodeInt16(bytes("ffff")), quint16(65535)); // read unsigned
    }

    // The optional second argument is a byte offset. Decoding fails when fewer than 2 or 4 bytes
    // remain from there, or when the offset is negative. Five bytes at offset 2 leave only 3
    // bytes. The last case reads 01 02 03 04 from offset 1, which is 0x04030201.
    void decodeRefusesShortInput() {
        QVERIFY(!DecodeInt32(bytes("010203")).has_value());
        QVERIFY(!DecodeInt32(bytes("0102030405"), 2).has_value());
        QVERIFY(!DecodeInt32(bytes("01020304"), -1).has_value());
        QVERIFY(!DecodeInt16(bytes("01"), 0).has_value());
        QCOMPARE(DecodeInt32(bytes("0001020304"), 1), 0x04030201);
    }

    // Sequences step by one, and the largest int32 wraps to 0 rather than to a negative value. A
    // negative input simply steps up, so -7 becomes -6.
    void nextSequenceWraps() {
        QCOMPARE(NextSequence(41), 42);
        QCOMPARE(NextSequence(std::numeric_limits<qint32>::max()), 0);
        QCOMPARE(NextSequence(-7), -6);
    }

    // The card status request after a data frame of sequence 41: one frame of 107 bytes.
    void cardStatusRequestFrame() {
        // The envelope wraps the command in Message and Command lines, each ending in CRLF, for 87
        // bytes in all.
        const QByteArray text = WrapEnvelope("<Get item=\"card status\"/>\r\n");
        QCOMPARE(text.size(), 87);
        QCOMPARE(text, QByteArray("<Message version=\"1.0\">\r\n<Command>\r\n<Get item=\"card status\"/>\r\n"
                                  "</Command>\r\n</Message>\r\n"));
        const QByteArray frame = BuildXmlFrame(NextSequence(41), text);
        QCOMPARE(frame.size(), 107);
        // The first 20 bytes are the marker, then sequence 0x2a = 42, then length 0x5b = 91, then
        // final 1. The length 91 is 87 bytes of text plus the four bytes that follow the 16-byte
        // header. 16 + 4 + 87 gives the frame size of 107.
        QCOMPARE(frame.left(20), bytes("342783272a0000005b0000000100000000000003"));
        QCOMPARE(frame.mid(20), text);
    }

    void helloReplyLayout() {
        // The expected bytes are grouped in 4- and 2-byte runs, so any change to the width or
        // order of a field fails here.
        QCOMPARE(BuildHelloReply(), bytes("00002000"
                                          "00000000"
                                          "00000000"
                                          "0102"
                                          "ffffffff"
                                          "0001"
                                          "01000000"
                                          "00000000"
                                          "0000"
                                          "0100"));
        QCOMPARE(BuildServerInfoAck(), bytes("02002000"));
    }

    // With content, the element is an opening tag, CRLF, the content, CRLF, a closing tag and
    // CRLF. Without content it is a self-closing tag and CRLF. Content that already ends in CRLF
    // is not trimmed, which leaves an empty line.
    void buildElement_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("withContent");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("content ends with the name alone")
            << QByteArray("Activate") << QByteArray("item=\"GUI-Application\"") << QByteArray("<Server/>")
            << true << QByteArray("<Activate item=\"GUI-Application\">\r\n<Server/>\r\n</Activate>\r\n");
        QTest::newRow("no content, no attributes")
            << QByteArray("Get") << QByteArray() << QByteArray() << false << QByteArray("<Get/>\r\n");
        QTest::newRow("content with its own line end leaves an empty line")
            << QByteArray("Set") << QByteArray() << QByteArray("<A/>\r\n") << true
            << QByteArray("<Set>\r\n<A/>\r\n\r\n</Set>\r\n");
    }
    void buildElement() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, attributes);
        QFETCH(QByteArray, content);
        QFETCH(bool, withContent);
        QFETCH(QByteArray, expected);
        QCOMPARE(BuildElement(name, attributes, content, withContent), expected);
    }

    // --- Frame cutting ---------------------------------------------------------------------

    void threeFramesInOneArrival() {
        // One arrival holding several frames must yield each frame in order and leave nothing
        // behind.
        ReceiveBuffer buffer;
        buffer.append(BuildFrame(1, "a") + BuildFrame(2, "bb") + BuildFrame(3, "ccc"));
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].payload, QByteArray("a"));
        QCOMPARE(frames[1].payload, QByteArray("bb"));
        QCOMPARE(frames[2].header.sequence, 3);
        QVERIFY(buffer.isEmpty());
    }

    void bytesBeforeMarkerAreSkipped() {
        ReceiveBuffer buffer;
        // "garbage" is 7 bytes before the first marker. They are dropped and counted in
        // skippedBytes.
        buffer.append("garbage" + BuildFrame(5, "x"));
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].payload, QByteArray("x"));
        QCOMPARE(buffer.skippedBytes(), quint64(7));
    }

    // TCP keeps no boundaries: a frame is kept, whatever the cut points, until it is complete.
    void frameSplitAtEveryByte() {
        // The middle frame is a keep-alive with no payload, so the cuts also fall inside a bare
        // header. Every cut from 1 to size-1 splits the stream into two arrivals, and each split
        // must yield the same three frames.
        const QByteArray stream =
            BuildFrame(1, "first") + BuildFrame(SeqKeepAlive, {}) + BuildFrame(2, "second");
        for (int cut = 1; cut < stream.size(); ++cut) {
            ReceiveBuffer buffer;
            buffer.append(stream.left(cut));
            auto frames = drain(buffer);
            buffer.append(stream.mid(cut));
            frames += drain(buffer);
            QCOMPARE(frames.size(), 3);
            QCOMPARE(frames[0].payload, QByteArray("first"));
            QCOMPARE(frames[1].header.sequence, SeqKeepAlive);
            QCOMPARE(frames[2].payload, QByteArray("second"));
        }
        ReceiveBuffer byByte;
        QList<Frame> frames;
        // Feeding one byte at a time passes through every partial state, including a marker split
        // over up to four arrivals.
        for (char c : stream) {
            byByte.append(QByteArrayView(&c, 1));
            frames += drain(byByte);
        }
        QCOMPARE(frames.size(), 3);
    }

    // What a device holds is read whole into the buffer, big or small, behind bytes still pending.
    void readFromTakesAllTheDeviceHolds_data() {
        QTest::addColumn<int>("payload");
        QTest::newRow("smaller than one read") << 10;
        QTest::newRow("many reads") << 100000;
    }
    // The first 7 bytes are appended directly, leaving a partial frame pending before the device's
    // bytes. readFrom returns how many bytes it took from the device. A second call on the drained
    // device takes 0 bytes.
    void readFromTakesAllTheDeviceHolds() {
        QFETCH(int, payload);
        const QByteArray first = BuildFrame(1, QByteArray(payload, 'p'));
        const QByteArray stream = first + BuildFrame(2, "next");
        ReceiveBuffer buffer;
        buffer.append(stream.left(7));
        QBuffer device;
        device.setData(stream.mid(7));
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(buffer.readFrom(device), stream.size() - 7);
        QCOMPARE(buffer.readFrom(device), 0);
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].payload, QByteArray(payload, 'p'));
        QCOMPARE(frames[1].payload, QByteArray("next"));
        QVERIFY(buffer.isEmpty());
    }

    // A big frame, read arrival by arrival as a socket gives it, comes out whole and in a buffer
    // of about its size (not one grown by doubling), and the frame behind it is kept.
    void bigFrameIsReadIntoABufferOfItsSize_data() {
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("arrival");
        QTest::newRow("in one arrival") << 3000000 << 4000000;
        QTest::newRow("in arrivals of 64 KiB") << 3000000 << 65536;
        QTest::newRow("in arrivals of odd sizes") << 1000003 << 12345;
        QTest::newRow("just above the size taken with its buffer") << 300000 << 4096;
    }
    // The first and last payload bytes are set to 'A' and 'Z', so a copy that is shifted or cut
    // short fails the comparison even though all the middle bytes match.
    void bigFrameIsReadIntoABufferOfItsSize() {
        QFETCH(int, payload);
        QFETCH(int, arrival);
        QByteArray text(payload, 'p');
        text[0] = 'A';
        text[payload - 1] = 'Z';
        const QByteArray stream = BuildFrame(1, "before") + BuildFrame(2, text) + BuildFrame(3, "after");
        ReceiveBuffer buffer;
        QList<Frame> frames;
        // Each arrival gets a fresh QBuffer, as if a socket delivered one chunk per read. mid()
        // clamps the last chunk to the bytes that remain.
        for (qsizetype at = 0; at < stream.size(); at += arrival) {
            QBuffer device;
            device.setData(stream.mid(at, arrival));
            QVERIFY(device.open(QIODevice::ReadOnly));
            buffer.readFrom(device);
            frames += drain(buffer);
        }
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].payload, QByteArray("before"));
        QCOMPARE(frames[1].payload, text);
        // The capacity may exceed the payload by at most an eighth. For 3,000,000 bytes the bound
        // is 3,375,000.
        QVERIFY2(frames[1].payload.capacity() <= payload + payload / 8,
                 qPrintable(QString::number(frames[1].payload.capacity())));
        QCOMPARE(frames[2].payload, QByteArray("after"));
        QVERIFY(buffer.isEmpty());
    }

    void pendingHeaderNamesTheUnfinishedFrame() {
        ReceiveBuffer buffer;
        // 18 bytes are the full 16-byte header plus 2 payload bytes. No frame comes out yet, but
        // the parsed header is already reported, with sequence 77.
        buffer.append(BuildFrame(77, "payload").left(18));
        QVERIFY(!buffer.ExtractFrame());
        QVERIFY(buffer.pendingHeader().has_value());
        QCOMPARE(buffer.pendingHeader()->sequence, 77);
    }

    void keepAliveConsumesExactlyItsHeader() {
        ReceiveBuffer buffer;
        // A control frame claiming a payload still takes only its 16 bytes.
        buffer.append(header(SeqIdleKeepAlive, 0) + BuildFrame(9, "data"));
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].header.sequence, SeqIdleKeepAlive);
        QCOMPARE(frames[1].payload, QByteArray("data"));
    }

    // The rows are a negative length, one past MaxFrameLength, and the largest value the field can
    // hold.
    void corruptLengthResynchronises_data() {
        QTest::addColumn<qint32>("length");
        QTest::newRow("negative length") << -5;
        QTest::newRow("length above the bound") << MaxFrameLength + 1;
        QTest::newRow("int32 max length") << std::numeric_limits<qint32>::max();
    }
    void corruptLengthResynchronises() {
        QFETCH(qint32, length);
        ReceiveBuffer buffer;
        // The header with sequence 4 is rejected and counted once. Reading then picks up at the
        // next marker, and the frame with sequence 5 comes out whole.
        buffer.append(header(4, length) + BuildFrame(5, "after"));
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].header.sequence, 5);
        QCOMPARE(frames[0].payload, QByteArray("after"));
        QCOMPARE(buffer.corruptHeaders(), quint64(1));
    }

    // A length exactly at MaxFrameLength is valid, so the buffer waits for the payload instead of
    // counting a corrupt header. The bound is inclusive.
    void lengthAtTheBoundIsAccepted() {
        ReceiveBuffer buffer;
        buffer.append(header(4, MaxFrameLength));
        QVERIFY(!buffer.ExtractFrame());
        QCOMPARE(buffer.corruptHeaders(), quint64(0));
    }

    void noiseWithoutMarkerStaysBounded() {
        ReceiveBuffer buffer;
        const QByteArray noise(100000, 'z');
        // 50 arrivals of 100,000 bytes without a marker. The buffer keeps fewer than 4 bytes, at
        // most the start of a marker split across arrivals.
        for (int i = 0; i < 50; ++i) {
            buffer.append(noise);
            QVERIFY(!buffer.ExtractFrame());
            QVERIFY(buffer.size() < 4);
        }
        // A marker split over two arrivals is still found.
        const QByteArray frame = BuildFrame(3, "ok");
        // The first arrival carries only two bytes of the marker. They must be kept, not dropped
        // as noise.
        buffer.append(frame.left(2));
        QVERIFY(!buffer.ExtractFrame());
        buffer.append(frame.mid(2));
        const auto frames = drain(buffer);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].payload, QByteArray("ok"));
    }

    // --- Reassembly -------------------------------------------------------------------------

    void piecesJoinInOrder() {
        // The header values in each piece are sequence, length and final flag. The two 32768-byte
        // pieces with final 0 keep the message open. The 100-byte piece closes it, and the buffer
        // is then empty.
        ReassemblyBuffer reassembly;
        const QByteArray a(32768, 'a');
        const QByteArray b(32768, 'b');
        const QByteArray c(100, 'c');
        QVERIFY(!reassembly.ReassembleMessage({{1, 32768, 0}, a}));
        QVERIFY(!reassembly.ReassembleMessage({{2, 32768, 0}, b}));
        const auto message = reassembly.ReassembleMessage({{3, 100, 0}, c});
        QVERIFY(message.has_value());
        QCOMPARE(*message, a + b + c);
        QCOMPARE(reassembly.size(), 0);
    }

    // A message of megabytes in pieces of 32 KiB is held in a buffer of about its size once whole.
    void bigMessageInPiecesIsHeldTight() {
        // 300 pieces of PieceThreshold bytes followed by a 3-byte tail. endsWith("pend") checks
        // that the last 'p' of the final full piece sits right before "end", so the order at the
        // join is kept.
        ReassemblyBuffer reassembly;
        const QByteArray piece(PieceThreshold, 'p');
        const int pieces = 300; // 9.8 MB: doubling would leave 16 MiB
        for (int i = 0; i < pieces; ++i) {
            QVERIFY(!reassembly.ReassembleMessage({{i, PieceThreshold, 0}, piece}));
        }
        const auto message = reassembly.ReassembleMessage({{pieces, 3, 0}, "end"});
        QVERIFY(message.has_value());
        QCOMPARE(message->size(), qsizetype(pieces) * PieceThreshold + 3);
        QVERIFY(message->endsWith("pend"));
        // The same one-eighth slack as for frames: the whole message must not sit in a buffer much
        // larger than its size.
        QVERIFY2(message->capacity() <= message->size() + message->size() / 8,
                 qPrintable(QString::number(message->capacity())));
    }

    void longFinalPieceEndsItsMessage() {
        ReassemblyBuffer reassembly;
        const QByteArray a(32768, 'a');
        const QByteArray b(40000, 'b');
        QVERIFY(!reassembly.ReassembleMessage({{1, 32768, 0}, a}));
        // With final 1, the 40000-byte piece closes the message opened by the 32768-byte piece,
        // giving 72768 bytes.
        const auto message = reassembly.ReassembleMessage({{2, 40000, 1}, b});
        QVERIFY(message.has_value());
        QCOMPARE(message->size(), a.size() + b.size());
        // A lone long frame flagged final is a message of its own.
        const auto single = reassembly.ReassembleMessage({{3, 40000, 1}, b});
        QVERIFY(single.has_value());
        QCOMPARE(*single, b);
    }

    void oversizedMessageIsDroppedWhole() {
        // 4 MiB pieces are fed until the buffer reports a dropped message. The held size must
        // never pass MaxMessageSize, and the count of 10 stops the loop if no drop ever comes.
        ReassemblyBuffer reassembly;
        const QByteArray piece(4 * 1024 * 1024, 'p');
        int pieces = 0;
        while (reassembly.droppedMessages() == 0) {
            QVERIFY(!reassembly.ReassembleMessage({{1, qint32(piece.size()), 0}, piece}));
            QVERIFY(reassembly.size() <= MaxMessageSize);
            QVERIFY(++pieces < 10);
        }
        // Pieces that still belong to the dropped message give nothing.
        QVERIFY(!reassembly.ReassembleMessage({{2, qint32(piece.size()), 0}, piece}));
        QVERIFY(!reassembly.ReassembleMessage({{3, 5, 0}, "tail1"})); // ends the dropped message
        // After the short tail piece has closed the dropped message, a new short piece is a
        // complete message of its own.
        const auto next = reassembly.ReassembleMessage({{4, 4, 0}, "next"});
        QVERIFY(next.has_value());
        QCOMPARE(*next, QByteArray("next"));
    }

    // --- Escapes ----------------------------------------------------------------------------

    void unescape_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("cr and lf") << QByteArray("a~cr;~lf;b") << false << QByteArray("a\r\nb");
        QTest::newRow("every occurrence of 42 at once")
            << QByteArray("~#x42;x~#x42;") << true << QByteArray("BxB");
        QTest::newRow("single digit is a tab") << QByteArray("a~#x9;b") << true << QByteArray("a\tb");
        QTest::newRow("hex digits in either case") << QByteArray("~#x4a;~#x4A;") << true << QByteArray("JJ");
        QTest::newRow("hex off leaves hex escapes")
            << QByteArray("~#x42;~cr;") << false << QByteArray("~#x42;\r");
        QTest::newRow("lf made by a hex escape stays")
            << QByteArray("~#x7E;lf;") << true << QByteArray("~lf;");
        QTest::newRow("three digits left as they stand")
            << QByteArray("~#x414;") << true << QByteArray("~#x414;");
        QTest::newRow("non-hex left, later escape decoded")
            << QByteArray("~#xZZ;~#x41;") << true << QByteArray("~#xZZ;A");
        QTest::newRow("no semicolon") << QByteArray("~#x41") << true << QByteArray("~#x41");
        QTest::newRow("8-bit code") << QByteArray("~#xE9;") << true << QByteArray("\xE9");
        QTest::newRow("escape built by a replacement is decoded")
            << QByteArray("~#x7E;#x41;") << true << QByteArray("A");
    }
    void unescape() {
        QFETCH(QByteArray, text);
        QFETCH(bool, hex);
        QFETCH(QByteArray, expected);
        QCOMPARE(UnescapeText(text, hex), expected);
    }

    void unescapeOfEndlessChainEnds() {
        // Every replacement forms the next escape; the unescaping still ends.
        QByteArray text = "~#x7E;";
        for (int i = 0; i < 5000; ++i) {
            text += "#x7E;";
        }
        const QByteArray result = UnescapeText(text, true);
        QVERIFY(result.size() < text.size());
    }

    // The rule as the protocol states it: find the first "~#x" from the start, let the escape run
    // to the first ";" after it, replace every occurrence of a decodable escape at once and search
    // again from the start; an escape that does not decode is passed over. Quadratic, so only for
    // short texts.
    static QByteArray unescapeByTheRule(QByteArray text) {
        // The digit is lowercased and looked up in the table, so 'A' to 'F' and 'a' to 'f' both
        // count. Any other character gives -1.
        auto hex = [](char c) {
            const int v = QByteArray("0123456789abcdef").indexOf(char(QChar::toLower(uint(quint8(c)))));
            return v;
        };
        // CR and LF escapes are replaced once, before any hex decoding. A "~lf;" that a hex escape
        // forms later is therefore left as text.
        text.replace("~cr;", "\r").replace("~lf;", "\n");
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = text.indexOf("~#x", from);
            // The semicolon is searched for after "~#x", so "~#x;" has zero digits and does not
            // decode.
            const qsizetype semi = at < 0 ? -1 : text.indexOf(';', at + 3);
            if (semi < 0) {
                return text;
            }
            // The escape decodes only with one or two hex digits. Three digits, zero digits or a
            // non-hex digit leave value at -1.
            const qsizetype digits = semi - at - 3;
            int value = -1;
            if (digits == 1) {
                value = hex(text[at + 3]);
            } else if (digits == 2 && hex(text[at + 3]) >= 0 && hex(text[at + 4]) >= 0) {
                value = hex(text[at + 3]) * 16 + hex(text[at + 4]);
            }
            if (value < 0) {
                // An escape that does not decode is passed over by moving the search one byte past
                // its '~'. Its text stays in place.
                from = at + 1;
                continue;
            }
            // QByteArray::replace with a byte-array pattern replaces every occurrence, so all
            // copies of the same escape decode at once. The search then restarts at 0 because a
            // replacement may have formed a new escape earlier in the text.
            text.replace(text.mid(at, semi - at + 1), QByteArray(1, char(value)));
            from = 0;
        }
    }

    // Random texts made of the escapes' own characters, so that escapes form, chain, nest and
    // break in every way.
    void unescapeFollowsTheRule() {
        // The fixed seed makes every run build the same 20000 texts, so a failure can be replayed.
        // The pieces include fragments of escapes and whole escapes that decode to '~', ';', '#'
        // and 'x', the characters escapes are made of.
        QRandomGenerator random(4711);
        static const QByteArrayView pieces[] = {"~", "#", "x", ";", "4", "1", "7", "E", "e", "3", "B", "Z", "~#x",
                                                "~#x7E;", "~#x3B;", "~#x23;", "~#x78;", "~cr;", "~lf;", "a"};
        for (int round = 0; round < 20000; ++round) {
            QByteArray text;
            // Each text has 1 to 23 pieces.
            const int count = int(random.bounded(1, 24));
            for (int k = 0; k < count; ++k) {
                text += pieces[random.bounded(int(std::size(pieces)))];
            }
            const QByteArray expected = unescapeByTheRule(text);
            const QByteArray actual = UnescapeText(text, true);
            if (actual != expected) {
                QFAIL(qPrintable("text " + QString::fromLatin1(text) + " gives " + QString::fromLatin1(actual) +
                                 ", the rule gives " + QString::fromLatin1(expected)));
            }
        }
    }

    // All 256 byte values, followed by the literal words "~cr;~lf;".
    void escapeRoundTripsEveryByte() {
        QByteArray all;
        for (int i = 0; i < 256; ++i) {
            all.append(char(i));
        }
        // The literal escape words must themselves be escaped. Otherwise unescaping would turn
        // them into CR and LF.
        all += "~cr;~lf;"; // literal escape words survive as text
        const QByteArray escaped = EscapeText(all);
        // The escaped text may hold no control byte, no DEL, and none of '<', '&' or '>'.
        for (char c : escaped) {
            const auto u = quint8(c);
            QVERIFY2(u >= 0x20 && u != 0x7F && c != '<' && c != '&' && c != '>',
                     "unsafe byte left in the text");
        }
        // Unescaping with hex decoding on must give back every byte exactly.
        QCOMPARE(UnescapeText(escaped, true), all);
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestWireCodec)
#include "test_wire_codec.moc"
