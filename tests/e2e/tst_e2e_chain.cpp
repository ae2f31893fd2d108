// The whole chain, card server to the four outputs, on loopback: the simulator replays a recording
// of known texts to the program's real main window, and every output is checked against the
// recording (each accepted text stored once with its nine values, logged once in "log all data"
// mode, published once as LiveData, counted in panel 3; each rejected one only counted and
// published as LiveItem). Then the wire's faults, each run with its own pass rule.
#include "app/main_form.h"
#include "app/main_window.h"
#include "app/form_style.h"
#include "app/plane_window.h"
#include "app/planes_list.h"
#include "cardctl/card_session.h"
#include "cardctl/quorin.h"
#include "cardctl/wire_codec.h"
#include "tests/e2e/e2e_verify.h"
#include "tests/e2e/station.h"
#include "store/database.h"
#include "tools/server_replies.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>

using e2e::Station;
using e2e::StationConfig;

namespace {

// Small enough for the sanitizer build in CI; the soak run takes 100 000.
constexpr int kTexts = 200;

// The simulator replays texts 0 .. texts-1 of the recording once the card is connected.
void recordTexts(StationConfig& config, int texts) {
    config.server.recording = e2e::textsOf(e2e::recording(config.recording, texts));
}

// Session ended as the window shows it: the reason in panel 4, Connect offered again.
#define VERIFY_SESSION_ENDED(station, reason)                                                                \
    do {                                                                                                     \
        QTRY_COMPARE((station).panel(4), QStringLiteral(reason));                                            \
        QVERIFY(!(station).window().CardConnected());                                                        \
        QCOMPARE((station).window().form().Connect->text(), QStringLiteral("&Connect"));                     \
        QVERIFY((station).window().form().Connect->isEnabled());                                             \
    } while (false)

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Station::closeMessageBoxes(); }

    void recordingReachesEveryOutput_data() {
        QTest::addColumn<bool>("escapeHighBytes");
        QTest::newRow("bytes above 127 as they are") << false;
        QTest::newRow("bytes above 127 escaped") << true;
    }

    void recordingReachesEveryOutput() {
        QFETCH(bool, escapeHighBytes);
        StationConfig config;
        recordTexts(config, kTexts);
        config.server.escapeHighBytes = escapeHighBytes;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        VERIFY_OK(station.replay(kTexts, 120000, &why_));
        QVERIFY(station.check().acceptedCount() > kTexts / 2);
        QVERIFY(station.check().acceptedCount() < kTexts);
        QCOMPARE(station.panel(3), QString::number(kTexts));
        const e2e::StoreReport store = station.checkOutputs();
        QVERIFY(store.found);
        QCOMPARE(store.rows, station.check().acceptedCount());
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }

    void historyAndDeleteSeeEveryEarlierMessage_data() {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("a click shows every message received before it") << false;
        QTest::newRow("Delete removes every message received before it") << true;
    }

    // The store writes on a thread of its own and may still be behind when the user acts: the
    // history and the delete act on every message received before the click or the key.
    void historyAndDeleteSeeEveryEarlierMessage() {
        QFETCH(bool, deleteIt);
        StationConfig config;
        recordTexts(config, kTexts);
        Station station(config);
        VERIFY_OK(station.start(&why_));
        VERIFY_OK(station.replay(kTexts, 120000, &why_));

        // The aircraft of the last accepted text with a plain address: the most likely to have
        // rows not yet written.
        std::string address;
        QList<int> itsTexts;
        for (int i = kTexts - 1; i >= 0 && address.empty(); --i) {
            const e2e::RecordedText text = e2e::recordedText(config.recording, i);
            if (text.accepted && !text.address.empty() &&
                std::all_of(text.address.begin(), text.address.end(),
                            [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; })) {
                address = text.address;
            }
        }
        QVERIFY(!address.empty());
        int withText = 0;
        for (int i = 0; i < kTexts; ++i) {
            const e2e::RecordedText text = e2e::recordedText(config.recording, i);
            if (text.accepted && text.address == address) {
                itsTexts << i;
                withText += text.data.empty() ? 0 : 1;
            }
        }
        QListWidget* planes = station.window().form().Planes;
        const QList<QListWidgetItem*> entries =
            planes->findItems(QString::fromStdString(address), Qt::MatchExactly);
        QCOMPARE(entries.size(), 1);
        planes->setCurrentItem(entries.first());
        entries.first()->setSelected(true);

        app::PlanesList& list = station.window().aircraftList();
        const std::string file = QFile::encodeName(station.storeFile()).toStdString();
        if (!deleteIt) {
            list.Planes_Click();
            const QString shown = list.existingHistoryWindow()->Info()->toPlainText();
            const e2e::StoreReport store = station.checkOutputs();
            QCOMPARE(store.missing, 0);
            const std::string history = store::DBHistory(1, file, address);
            QCOMPARE(shown, app::displayText(history));
            int blocks = 0;
            for (std::size_t at = history.find("--\r\n"); at != std::string::npos;
                 at = history.find("--\r\n", at + 1)) {
                ++blocks;
            }
            QVERIFY2(blocks >= withText, qPrintable(QStringLiteral("%1 of %2").arg(blocks).arg(withText)));
        } else {
            QTest::keyClick(planes, Qt::Key_Delete);
            const e2e::StoreReport store = station.checkOutputs(e2e::StoreRule::InOrderSubset);
            QCOMPARE(store.missingTexts, itsTexts);
            QCOMPARE(store::DBHistory(1, file, address), std::string());
        }
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }

    // Every byte written on its own: frame headers and payloads arrive cut at every offset.
    void framesSplitAtEveryByte() {
        constexpr int texts = 40;
        StationConfig config;
        recordTexts(config, texts);
        config.server.misbehaviour.splitBytes = true;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        VERIFY_OK(station.replay(texts, 300000, &why_));
        // Far more arrivals than there are frames: no frame came whole.
        QVERIFY2(station.arrivals() > quint64(texts) * 100, qPrintable(QString::number(station.arrivals())));
        station.checkOutputs();
        VERIFY_CLEAN(station);
    }

    // Texts handed to the server in bursts: many frames reach the control in one arrival.
    void framesMergedInOneArrival() {
        StationConfig config;
        Station station(config);
        VERIFY_OK(station.startConnected(&why_));
        const quint64 arrivalsBefore = station.arrivals();
        VERIFY_OK(station.feed(0, kTexts, 50, 120000, &why_));
        QVERIFY(station.waitForLive(30000));
        const quint64 arrivals = station.arrivals() - arrivalsBefore;
        QVERIFY2(arrivals < quint64(kTexts) / 4, qPrintable(QString::number(arrivals)));
        station.checkOutputs();
        VERIFY_CLEAN(station);
    }

    void longMessagesInPiecesWithKeepAlives_data() {
        QTest::addColumn<int>("messageBytes");
        QTest::addColumn<bool>("longFinalPiece");
        QTest::addColumn<int>("longTextEvery");
        QTest::newRow("32768 bytes: one full piece and an empty final one") << 32768 << false << 0;
        QTest::newRow("32768 bytes: one full piece flagged final") << 32768 << true << 0;
        QTest::newRow("65536 bytes: two full pieces flagged final") << 65536 << true << 0;
        QTest::newRow("100000 bytes: three full pieces and a short one") << 100000 << false << 0;
        QTest::newRow("texts of 40000 characters") << 0 << false << 3;
    }

    // Messages of 32768 bytes and more travel in pieces, a keep-alive before every frame.
    void longMessagesInPiecesWithKeepAlives() {
        QFETCH(int, messageBytes);
        QFETCH(bool, longFinalPiece);
        QFETCH(int, longTextEvery);
        constexpr int texts = 30;
        StationConfig config;
        config.recording.longTextEvery = longTextEvery;
        recordTexts(config, texts);
        config.server.misbehaviour.bigMessageBytes = messageBytes;
        config.server.misbehaviour.longFinalPiece = longFinalPiece;
        config.server.misbehaviour.interleaveKeepAlives = true;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        VERIFY_OK(station.replay(texts, 120000, &why_));
        station.checkOutputs();
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }

    // Every tenth document does not parse: its text is lost (the server never delivered a readable
    // one), a message box says so, and the traffic behind it goes on.
    void malformedXmlAmongGoodMessages() {
        constexpr int every = 10;
        StationConfig config;
        recordTexts(config, kTexts);
        config.server.misbehaviour.malformedEvery = every;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        for (int i = 0; i < kTexts; ++i) {
            if ((i + 1) % every != 0) {
                station.check().delivered(i);
            }
        }
        VERIFY_OK(station.connectCard(&why_));
        const int delivered = station.check().deliveredCount();
        QVERIFY(station.waitForHandled(delivered, 120000));
        QVERIFY(station.waitForLive(30000));
        QTRY_COMPARE(Station::messageBoxes().size(), kTexts / every);
        for (QMessageBox* box : Station::messageBoxes()) {
            QVERIFY2(box->text().startsWith(QStringLiteral("Error Loading: ")), qPrintable(box->text()));
        }
        QCOMPARE(station.panel(3), QString::number(delivered));
        station.checkOutputs();
        VERIFY_CLEAN(station);
    }

    void abruptCloseThenNewSession_data() {
        QTest::addColumn<bool>("firstPieceBefore");
        QTest::newRow("half a frame") << false;
        QTest::newRow("first piece of a long message, then half a frame") << true;
    }

    // The server closes in the middle of a frame (and of a long message): nothing of the old
    // session glues onto the new one, the window shows the session ended, and Connect works again.
    void abruptCloseThenNewSession() {
        QFETCH(bool, firstPieceBefore);
        constexpr int before = 25;
        StationConfig config;
        Station station(config);
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, before, 10, 60000, &why_));
        if (firstPieceBefore) {
            const QByteArray text(40000, 'Q');
            const QByteArray message = cardctl::BuildMessage(
                cardctl::MSG_XML, cardsim::replyDocument(cardsim::dataTextElement(
                                      "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2\r\n" + text, "1", "ascii", false)));
            QByteArray piece =
                cardctl::BuildFrame(1000, QByteArrayView(message).first(cardctl::PieceThreshold));
            piece.replace(12, 4, cardctl::EncodeInt32(0)); // Final 0: more pieces follow
            station.server().sendRawBytes(piece);
            QVERIFY(Station::waitUntil(
                [&] { return station.window().quorin().session()->reassemblyBuffer().size() > 0; }, 10000));
        }
        station.server().closeAbruptly();
        VERIFY_SESSION_ENDED(station, "QUIT: Server");

        VERIFY_OK(station.connectCard(&why_));
        QCOMPARE(station.window().quorin().session()->reassemblyBuffer().size(), 0);
        VERIFY_OK(station.feed(0, kTexts, 10, 120000, &why_));
        QVERIFY(station.waitForLive(30000));
        QCOMPARE(station.panel(3), QString::number(kTexts));
        station.checkOutputs();
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }

    // Line noise can put a NUL byte into a text. The store and the log keep it; D-Bus strings
    // cannot carry U+0000, but the published items must still keep every other character of the
    // text, one for one (the NUL itself may come as any one character).
    void nulByteInATextReachesEveryOutput() {
        StationConfig config;
        config.recording.nulEvery = 2;
        Station station(config);
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, 40, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        const quint64 liveProblems = station.check().problemCount();
        const QString liveReport = station.check().summary();
        station.checkOutputs();
        QVERIFY2(station.check().problemCount() == liveProblems, qPrintable(station.check().summary()));
        QVERIFY2(liveProblems == 0, qPrintable(liveReport));
    }

    // The server stalls beyond the control's 90-second watchdog. The control's seconds are played
    // by calling its session's tick() instead of waiting for them: the 90th silent second ends the
    // session with "QUIT: Error", not the 89th, and a new session runs cleanly.
    void stallBeyondTheWatchdogThenReconnect() {
        constexpr int before = 20;
        StationConfig config;
        Station station(config);
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, before, 10, 60000, &why_));
        station.server().stall(95000);
        QTimer* seconds = station.window().quorin().Timer();
        seconds->stop();
        cardctl::CardSession& session = *station.window().quorin().session();
        // The real timer may already have counted a silent second before it was stopped; play
        // the seconds up to the last one before the watchdog, whatever the count is now.
        QCoreApplication::processEvents();
        while (session.silentTicks() < cardctl::LossSilentTicks - 1) {
            session.tick();
        }
        QCoreApplication::processEvents();
        QCOMPARE(session.silentTicks(), cardctl::LossSilentTicks - 1);
        QVERIFY(station.window().CardConnected());
        QCOMPARE(station.panel(4).startsWith(QStringLiteral("QUIT")), false);
        session.tick();
        VERIFY_SESSION_ENDED(station, "QUIT: Error");
        seconds->start();

        VERIFY_OK(station.connectCard(&why_));
        VERIFY_OK(station.feed(before, kTexts - before, 10, 120000, &why_));
        QVERIFY(station.waitForLive(30000));
        QCOMPARE(station.panel(3), QString::number(kTexts - before));
        station.checkOutputs();
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e_chain.moc"
