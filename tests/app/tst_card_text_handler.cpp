// The handling of one decoded text that the window and zarvexd share: one reading of the clock per
// text, the store stamped with it, the feed given accepted messages only, the text written back.
#include "acars/null_outputs.h"
#include "station/card_text_handler.h"
#include "feed/feed_publisher.h"
#include "store/reference/reference_data.h"

#include <QtTest>

namespace {

// Each reading is one second later than the one before.
class SteppingClock final : public acars::Clock {
public:
    // Each reading increments reads and uses it as the seconds. The first reading of a test is
    // therefore at 08:12:01, which is why the stamp is expected to contain 081201.
    acars::ReceptionTime nowUtc() override {
        ++reads;
        return acars::ReceptionTime{2026, 12, 16, 8, 12, reads, 0};
    }
    int reads = 0;
};

class RecordingStore final : public acars::MessageStore {
public:
    // Records only the date and hour given to each insert, one stamp per stored message.
    void DBInsert(std::int32_t, const std::string&, const std::string& Date, const std::string& Hour,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const acars::SharedText&) override {
        stamps << QString::fromStdString(Date + " " + Hour);
    }
    QStringList stamps;
};

} // namespace

class TestCardTextHandler : public QObject {
    Q_OBJECT

private slots:
    // Fills the shared reference tables once, before any handler reads them.
    void initTestCase() { store::FillReferenceTables(store::referenceTables()); }

    void handle_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        // A header-only link test is accepted, while plain text without a header is rejected.
        QTest::newRow("link test") << QByteArray("M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2 MSN=M01A FID=ZX1234")
                                   << true;
        QTest::newRow("no header") << QByteArray("not a message") << false;
    }
    void handle() {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        acars::WindowState state;
        state.DBType = 1;
        state.DBName = "Zarvex.db";
        acars::NullMessageView view;
        acars::NullDecodeView panes;
        acars::NullStatusBarView statusBar;
        acars::NullAircraftList planes;
        acars::NullLogWriter log;
        RecordingStore messages;
        SteppingClock clock;
        feed::FeedPublisher feed;
        station::CardTextHandler handler(
            {store::referenceTables(), state, view, panes, statusBar, planes, log, messages, clock}, &feed);

        const acars::SharedText card(text.toStdString());
        const acars::MessageRecord record = handler.handle(QStringLiteral("1"), false, card);
        QCOMPARE(record.accepted(), accepted);
        // The clock is read exactly once per text, whether the text is accepted or rejected.
        QCOMPARE(clock.reads, 1);
        QCOMPARE(record.liveText.empty(), !accepted);
        // The feed gets one line for an accepted text and none for a rejected one.
        QCOMPARE(feed.linesPublished(), quint64(accepted ? 1 : 0));
        if (accepted) {
            QCOMPARE(messages.stamps.size(), 1);
            QVERIFY2(messages.stamps.at(0).contains(QStringLiteral("081201")),
                     qPrintable(messages.stamps.at(0)));
        }

        // Without a feed the rest is the same.
        handler.setFeed(nullptr);
        // With no feed, the handler still reads the clock once and gives the same verdict, and the
        // old feed's count stays unchanged.
        QCOMPARE(handler.handle(QStringLiteral("1"), false, card).accepted(), accepted);
        QCOMPARE(clock.reads, 2);
        QCOMPARE(feed.linesPublished(), quint64(accepted ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(TestCardTextHandler)
#include "tst_card_text_handler.moc"
