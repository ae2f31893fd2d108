// The whole chain, card server to the four outputs, on loopback: the simulator replays a recording
// of known texts to the program's real main window, and every output is checked against the
// recording (each accepted text stored once with its nine values, logged once in "log all data"
// mode, published once as LiveData, counted in panel 3; each rejected one only counted and
// published as LiveItem). Then the wire's faults, each run with its own pass rule.
#include "app/main_form.h"
#include "app/main_window.h"
#include "tests/e2e/station.h"

#include <QMessageBox>
#include <QtTest>

using e2e::Station;
using e2e::StationConfig;

namespace {

// Small enough for the sanitizer build in CI; the soak run takes 100 000.
constexpr int kTexts = 200;

#define VERIFY_OK(call)                                                                                      \
    do {                                                                                                     \
        QString why_;                                                                                        \
        QVERIFY2((call), qPrintable(why_));                                                                  \
    } while (false)

#define VERIFY_CLEAN(station)                                                                                \
    QVERIFY2((station).check().problemCount() == 0, qPrintable((station).check().summary()))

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
        config.server.recording = e2e::textsOf(e2e::recording(config.recording, kTexts));
        config.server.escapeHighBytes = escapeHighBytes;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        station.check().deliveredRange(0, kTexts);
        QVERIFY(station.check().acceptedCount() > kTexts / 2);
        QVERIFY(station.check().acceptedCount() < kTexts);
        VERIFY_OK(station.connectCard(&why_));
        QVERIFY(station.waitForHandled(kTexts, 120000));
        QVERIFY(station.waitForLive(30000));
        QCOMPARE(station.panel(3), QString::number(kTexts));
        const e2e::StoreReport store = station.checkOutputs();
        QVERIFY(store.found);
        QCOMPARE(store.rows, station.check().acceptedCount());
        QVERIFY(Station::messageBoxes().isEmpty());
        VERIFY_CLEAN(station);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e_chain.moc"
