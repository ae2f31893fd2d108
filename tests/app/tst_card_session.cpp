// The main window's card session against the simulator: connecting, the configuration sequence
// as the server receives it, decoded traffic reaching the fields, panes, status bar, aircraft
// list, log file, store and published items, the filters and log modes, and every end of a session.
#include "acars/acars_message.h"
#include "app/planes_list.h"
#include "app/config_dialog.h"
#include "station/dbus_publisher.h"
#include "station/station.h"
#include "app/form_style.h"
#include "app_fixture.h"
#include "station/output_health.h"
#include "station/station.h"
#include "cardctl/quorin.h"
#include "store/database.h"
#include "tools/acars_recording.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

using testenv::acarsText;
using testenv::AppFixture;

namespace {

// A request of the control: the envelope around one command body.
QByteArray envelope(const QByteArray& body) {
    // The request envelope, with CRLF line ends. The expected requests below are compared byte for
    // byte, so every space and line end here must match what the session sends.
    return "<Message version=\"1.0\">\r\n<Command>\r\n" + body + "</Command>\r\n</Message>\r\n";
}

// Builds a Set request holding one ParameterList. For example, {{"center","1800"}} gives a single
// <Parameter name="center" value="1800"/> line ending in CRLF, followed by an empty CRLF line
// before the closing list tag.
QByteArray setParameters(std::initializer_list<std::pair<const char*, const char*>> parameters) {
    QByteArray list;
    for (const auto& [name, value] : parameters) {
        list += QByteArray("<Parameter name=\"") + name + "\" value=\"" + value + "\"/>\r\n";
    }
    return envelope("<Set>\r\n<ParameterList>\r\n" + list + "\r\n</ParameterList>\r\n\r\n</Set>\r\n");
}

// An accepted message with a flight id and a content line. The tests use it to check the fields,
// panes, log, store and published items.
const QByteArray kFaultReport = acarsText("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=F37B FID=QV0417",
                                          "#CFBFLR/FR2406160812 34115006PITOT PROBE 2 HEATER");
// A link test with label Q0 and no text. It is logged in the "log all" mode and left out in the
// "log some" mode.
const QByteArray kLinkTest = acarsText("M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2 MSN=M01A FID=ZX1234");
// A squitter with a blank address. The tests expect the registration shown as "......" and the
// frequency digits 136975 shown as "136.975Mhz".
const QByteArray kSquitter = acarsText("M=2 ADDR=        TA=0 ML=SQ B=0", "02XAORYLFPO14843N00223EV136975");
// Three CRLF-separated lines (VER, SCH and ETA), which fill the version, schedule and ETA panes.
const QByteArray kSchedule =
    acarsText("M=2 ADDR=.HB-JZQ TA=A ML=23 B=2 MSN=M05A FID=YJ2201",
              "VER/077/HB-JZQ\r\nSCH/YJ2201/LSZH/LFMN/16/1320\r\nETA/YJ2201/LFMN/04R/16/1435");
// This header has no B= field and the test expects the text to be rejected. It is still counted
// and published as received, but it is not decoded.
const QByteArray kNoBlock = acarsText("M=2 ADDR=.D-AZVQ TA=A ML=5Z MSN=M07A FID=ZX1234", "71");

// Every logged message carries one such separator line, so counting them gives the number of
// message blocks in the log file.
int blockCount(const QString& log) {
    return int(log.count(QStringLiteral("Z =================================\r\n")));
}

} // namespace

class TestCardSession : public QObject {
    Q_OBJECT

private slots:
    // Closes any box a failing test left open, so the next test starts with none.
    void cleanup() { testenv::closeMessageBoxes(); }

    void configurationSequenceSendsTheRequestsInOrder() {
        AppFixture f;
        // The settings point at the simulator's port with card 1. IF-Input 3 is expected to come
        // out as "inp3" in the input request.
        testenv::seedSettings(f.server.serverPort(), 1);
        station::Registry::WriteSetting(testenv::kApp, QStringLiteral("IF-Input"), std::int32_t{3});
        app::main& w = f.start();
        QVERIFY(w.CardConfigured());
        QVERIFY(w.form().Connect->isEnabled());
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));

        // Slows the sequence down so that the polls below can see each step's text in panel 2.
        w.session().setSequenceTiming(300, 600);
        QSignalSpy steps(&w.session(), &station::SessionDriver::stepStarted);
        QSignalSpy configured(&w.session(), &station::SessionDriver::configured);
        w.form().Connect->click();
        QVERIFY(w.SessionActive());
        // Both buttons wait for the card; the sequence reports its steps in panel 2.
        QVERIFY(!w.form().Connect->isEnabled());
        QVERIFY(!w.form().Config->isEnabled());
        // The step texts must appear in this order. The settings button stays disabled through
        // every step.
        for (const char* step : {"Setting config.", "Setting Mode", "Setting Input", "Starting ALS"}) {
            QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QString::fromLatin1(step), 5000);
            QVERIFY(!w.form().Config->isEnabled());
        }
        // The button turns to Disconnect only when the sequence is over; by then panel 2 has been
        // cleared.
        QTRY_COMPARE_WITH_TIMEOUT(w.form().Connect->text(), QStringLiteral("&Disconnect"), 5000);
        QCOMPARE(f.panel(2), QString());
        QVERIFY(w.CardConnected());
        QVERIFY(w.form().Connect->isEnabled());
        QVERIFY(!w.form().Config->isEnabled());
        // The same steps are raised for hosts without a status bar, and the end once.
        QCOMPARE(configured.count(), 1);
        QStringList stepTexts;
        for (const QList<QVariant>& step : steps) {
            stepTexts << step.at(0).toString();
        }
        QCOMPARE(stepTexts, QStringList({QStringLiteral("Setting config."), QStringLiteral("Setting Mode"),
                                         QStringLiteral("Setting Input"), QStringLiteral("Starting ALS")}));

        // Seven requests in this order: connect, configuration, code, input, center, als start and
        // als stop.
        const QList<QByteArray> expected = {
            envelope("<Connect>\r\n<Card number=\"1\"/>\r\n</Connect>\r\n"),
            envelope("<Set>\r\n<Configuration text-data-format=\"translated\" "
                     "information-indicators-interval-per-minute=\"5\" />\r\n</Set>\r\n"),
            setParameters({{"code", "acars"}, {"speed", "2400"}, {"shift", "1200"}}),
            setParameters({{"input", "inp3"}, {"translation", "21398200"}, {"inputgain", "70"}}),
            setParameters({{"center", "1800"}}),
            setParameters({{"als", "start"}}),
            setParameters({{"als", "stop"}}),
        };
        // The button turns as the last request leaves; the server may read it a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.xmlRequests().size(), expected.size(), 5000);
        // Byte-for-byte and in order. An extra request, a missing one or a swapped pair all fail
        // here.
        QCOMPARE(f.server.xmlRequests(), expected);
    }

    void disconnectInTheMiddleStopsTheSequenceQuietly() {
        AppFixture f;
        app::main& w = f.startWithCard();
        w.session().setSequenceTiming(400, 400);
        QSignalSpy configured(&w.session(), &station::SessionDriver::configured);
        QSignalSpy ended(&w.session(), &station::SessionDriver::sessionEnded);
        w.form().Connect->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Setting Mode"), 5000);
        // The server quits while the second step is showing.
        f.server.sendQuit();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(4), QStringLiteral("QUIT: Server"), 5000);
        QVERIFY(!w.session().sequenceRunning());
        QCOMPARE(ended.count(), 1);
        // The session ends exactly once, and the test expects true as the argument for a server
        // quit.
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        // Any step still pending would have fired within this second at the 400 ms timing, so an
        // empty configured count together with no input-gain or ALS request shows that the
        // sequence stopped.
        QTest::qWait(1000);
        QCOMPARE(configured.count(), 0);
        for (const QByteArray& request : f.server.xmlRequests()) {
            QVERIFY2(!request.contains("inputgain") && !request.contains("als"), request.constData());
        }
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));
        QVERIFY(w.form().Connect->isEnabled());
        QVERIFY(w.form().Config->isEnabled());
    }

    void windowStaysLiveDuringTheSequence() {
        AppFixture f;
        app::main& w = f.startWithCard();
        // The long second timing keeps the sequence running while traffic is sent.
        w.session().setSequenceTiming(600, 10100);
        w.form().Connect->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.panel(2), QStringLiteral("Setting config."), 5000);
        // Traffic is handled between the steps.
        f.server.sendDataText(kLinkTest);
        QTRY_COMPARE_WITH_TIMEOUT(w.form().vREG->text(), QStringLiteral(".D-AZVQ"), 2000);
        QVERIFY(w.session().sequenceRunning());
    }

    void decodedTextFillsEveryOutput() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // Once connected, panel 4 is expected to end in a space and to be all upper case.
        QTRY_VERIFY(f.panel(4).endsWith(QLatin1Char(' ')));
        QCOMPARE(f.panel(4), f.panel(4).toUpper());
        // Turns the data log on, so that the log file checks below have lines to read.
        w.LogData_Click();

        f.server.sendDataText(kFaultReport);
        QTRY_COMPARE(w.form().vREG->text(), QStringLiteral(".G-ZRVB"));
        app::MainForm& form = w.form();
        QCOMPARE(form.vMde->text(), QStringLiteral("2"));
        QCOMPARE(form.vFId->text(), QStringLiteral("QV0417"));
        QCOMPARE(form.vMsn->text(), QStringLiteral("F37B"));
        QVERIFY(form.vFId->isVisible() && form.lFId->isVisible());
        // The label H1 is shown as its description, not as the code.
        QCOMPARE(form.vLbl->text(), QStringLiteral("Message to/from terminal - Central Fault Display"));
        QVERIFY(form.fMSG->isVisible());
        QCOMPARE(form.fMSG->toPlainText(),
                 QStringLiteral("#CFBFLR/FR2406160812 34115006PITOT PROBE 2 HEATER"));
        // Panel 3 counts the texts received so far. Panel 2 shows the reception time in the form
        // dd/dd hh:mm:ss.
        QCOMPARE(f.panel(3), QStringLiteral("1"));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(f.panel(2))
                     .hasMatch(),
                 qPrintable(f.panel(2)));
        // The live item pane shows the raw text through displayText, and the publisher keeps the
        // same raw text as Latin-1.
        QTRY_COMPARE(form.LiveItem->toPlainText(), app::displayText(kFaultReport.toStdString()));
        QCOMPARE(w.publisher().liveItem(), QString::fromLatin1(kFaultReport));
        // The decoded form: a leading 0, then one CRLF line per header group, then the message
        // content.
        const QString live = QStringLiteral("0ACARS mode: 2  Aircraft reg: .G-ZRVB\r\n"
                                            "Message label: H1  Block id: 4  Msg. no: F37B\r\n"
                                            "Flight id: QV0417\r\n"
                                            "Message content:-\r\n"
                                            "#CFBFLR/FR2406160812 34115006PITOT PROBE 2 HEATER");
        QCOMPARE(w.publisher().liveData(), live);
        QTRY_COMPARE(form.LiveData->toPlainText(), app::displayText(live.toStdString()));
        QCOMPARE(form.Planes->count(), 1);
        QCOMPARE(form.Planes->item(0)->text(), QStringLiteral(".G-ZRVB"));
        // Read from outside the station: first wait for the store's own thread.
        w.station().drainStore();
        // The stored row holds the content followed by "--" and CRLF, which is what the search
        // looks for.
        QVERIFY(store::DBHistory(1, "Zarvex.db", ".G-ZRVB").find("PITOT PROBE 2 HEATER--\r\n") !=
                std::string::npos);
        const QString log = testenv::readFile(QStringLiteral("Zarvex.txt"));
        QVERIFY2(log.endsWith(QStringLiteral("#CFBFLR/FR2406160812 34115006PITOT PROBE 2 HEATER\r\n")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Mode: 2 Label:H1 MSN:F37B Aircraft:.G-ZRVB Flight:QV0417\r\n")));

        // A squitter swaps the message pane for the squitter pane, blanks the registration and
        // hides the flight id.
        f.server.sendDataText(kSquitter);
        QTRY_VERIFY(form.fPQS->isVisible());
        QVERIFY(!form.fMSG->isVisible());
        QCOMPARE(form.element(acars::PaneArray::vSQT, 1)->text(), QStringLiteral("02XA"));
        QCOMPARE(form.element(acars::PaneArray::vSQT, 5)->text(), QStringLiteral("136.975Mhz"));
        QVERIFY(form.element(acars::PaneArray::vSQT, 5)->isVisible());
        QCOMPARE(form.vREG->text(), QStringLiteral("......"));
        QVERIFY(!form.vFId->isVisible());

        // The schedule text shows the ETA and PXX panes and hides the squitter pane. The ETA
        // line's 1435 on day 16 becomes "1435Z/16".
        f.server.sendDataText(kSchedule);
        QTRY_VERIFY(form.fETA->isVisible());
        QVERIFY(form.fPXX->isVisible());
        QVERIFY(!form.fPQS->isVisible());
        QCOMPARE(form.element(acars::PaneArray::vVER, 1)->text(), QStringLiteral("HB-JZQ"));
        QCOMPARE(form.element(acars::PaneArray::vSCH, 0)->text(), QStringLiteral("YJ2201"));
        QCOMPARE(form.element(acars::PaneArray::vETA, 1)->text(), QStringLiteral("1435Z/16"));
        QCOMPARE(form.element(acars::PaneArray::vETA, 2)->text(), QStringLiteral("04R"));
        QCOMPARE(f.panel(3), QStringLiteral("3"));
        // Each of the three texts so far adds a list entry, the squitter's included.
        QCOMPARE(form.Planes->count(), 3);
    }

    // A host may hand the window a text over bytes it does not own (an array over another's
    // buffer): what the station keeps of it (the published items, the store's queued row) stays as
    // it came when that buffer changes.
    void textOverBorrowedBytesIsKeptAsItCame() {
        AppFixture f;
        app::main& w = f.startWithCard();
        std::string buffer = kFaultReport.toStdString();
        const QByteArray raw = kFaultReport;
        // fromRawData wraps the buffer without copying it. Overwriting the buffer with 'x' after
        // the emit shows whether the station made its own copy of what it keeps.
        QByteArray text = QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
        // Emitting the control's signal directly hands the window the borrowed text without going
        // through the server.
        emit w.quorin().OnCardDataText(QStringLiteral("1"), false, raw, QStringLiteral("acars"), text);
        std::fill(buffer.begin(), buffer.end(), 'x');
        QCOMPARE(w.publisher().liveItem(), QString::fromLatin1(kFaultReport));
        QVERIFY(w.publisher().liveData().endsWith(QStringLiteral("34115006PITOT PROBE 2 HEATER")));
        w.station().drainStore();
        QVERIFY(store::DBHistory(1, "Zarvex.db", ".G-ZRVB").find("PITOT PROBE 2 HEATER--\r\n") !=
                std::string::npos);
    }

    void rejectedTextCountsAndShowsOnlyAsReceived() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        f.server.sendDataText(kLinkTest);
        QTRY_COMPARE(f.panel(3), QStringLiteral("1"));
        const QString liveData = w.publisher().liveData();
        // The rejected text is counted and published as the live item. The decoded data and the
        // aircraft list keep the earlier message, while the current label becomes 5Z.
        f.server.sendDataText(kNoBlock);
        QTRY_COMPARE(f.panel(3), QStringLiteral("2"));
        QCOMPARE(w.publisher().liveItem(), QString::fromLatin1(kNoBlock));
        QCOMPARE(w.publisher().liveData(), liveData);
        QCOMPARE(w.state().CurrentLabel, std::string("5Z"));
        QCOMPARE(w.form().Planes->count(), 1);
    }

    void sampleRecordingReplaysThroughTheWindow() {
        QString error;
        const auto recording = cardsim::AcarsRecording::load(QFINDTESTDATA("../data/sample.acars"), &error);
        QVERIFY2(recording && !recording->isEmpty(), qPrintable(error));
        cardsim::ServerOptions options = AppFixture::defaultOptions();
        options.recording = *recording;
        // Forty texts a second keeps the replay of the whole recording within the 20 s wait.
        options.messagesPerSecond = 40;
        AppFixture f(options);
        app::main& w = f.startWithCard();
        QSignalSpy finished(&f.server, &cardsim::CardServer::replayFinished);
        w.LogData_Click();
        f.connectCard();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // Panel 3 counts every text replayed, rejected ones included.
        QTRY_COMPARE(f.panel(3), QString::number(recording->size()));
        int accepted = 0;
        // Counts the accepted texts with the parser itself. The log should hold one block for each
        // of them. The range check makes sure the recording has both accepted and rejected texts.
        for (const QByteArray& text : *recording) {
            accepted += acars::ParseAcarsText(text.toStdString(), {}).accepted() ? 1 : 0;
        }
        QVERIFY(accepted > 0 && accepted < recording->size());
        QCOMPARE(blockCount(testenv::readFile(QStringLiteral("Zarvex.txt"))), accepted);
    }

    void filtersHoldBackTheDisplayOnly() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        w.LogData_Click();
        app::MainForm& form = w.form();
        f.server.sendDataText(kLinkTest);
        QTRY_COMPARE(form.vREG->text(), QStringLiteral(".D-AZVQ"));
        const QString shownLabel = form.vLbl->text();

        // A double-click on the label field sets the label filter to the label shown (Q0) and
        // paints the field yellow.
        QTest::mouseDClick(form.vLbl, Qt::LeftButton);
        QCOMPARE(w.state().labelFilter, std::string("Q0"));
        QCOMPARE(form.vLbl->palette().color(form.vLbl->backgroundRole()), QColor(255, 255, 0));

        // A message held back by the filter is still counted, published, listed, logged and
        // stored. Only the fields keep the earlier message.
        f.server.sendDataText(kFaultReport);
        QTRY_COMPARE(f.panel(3), QStringLiteral("2"));
        QCOMPARE(form.vREG->text(), QStringLiteral(".D-AZVQ"));
        QCOMPARE(form.vLbl->text(), shownLabel);
        QVERIFY(w.publisher().liveData().contains(QStringLiteral(".G-ZRVB")));
        QCOMPARE(form.Planes->count(), 2);
        QCOMPARE(blockCount(testenv::readFile(QStringLiteral("Zarvex.txt"))), 2);
        w.station().drainStore();
        QVERIFY(!store::DBHistory(1, "Zarvex.db", ".G-ZRVB").empty());

        // A second double-click clears the filter and gives the field back the button face colour.
        QTest::mouseDClick(form.vLbl, Qt::LeftButton);
        QVERIFY(w.state().labelFilter.empty());
        QCOMPARE(form.vLbl->palette().color(form.vLbl->backgroundRole()), app::buttonFace());

        // Aircraft filter on the registration shown.
        QTest::mouseDClick(form.vREG, Qt::LeftButton);
        QCOMPARE(w.state().aircraftFilter, std::string(".D-AZVQ"));
        // The schedule is from another aircraft, so the fields keep .D-AZVQ and the PXX pane stays
        // hidden.
        f.server.sendDataText(kSchedule);
        QTRY_COMPARE(f.panel(3), QStringLiteral("3"));
        QCOMPARE(form.vREG->text(), QStringLiteral(".D-AZVQ"));
        QVERIFY(!form.fPXX->isVisible());
        // A text from the filtered aircraft passes and is shown, flight id included.
        f.server.sendDataText(kLinkTest);
        QTRY_COMPARE(f.panel(3), QStringLiteral("4"));
        QVERIFY(form.vFId->isVisible());
        QTest::mouseDClick(form.vREG, Qt::LeftButton);
        QVERIFY(w.state().aircraftFilter.empty());
    }

    void doubleClickOnAnEmptyFieldSetsNoFilter() {
        AppFixture f;
        app::main& w = f.startWithCard();
        // Nothing has been shown yet, so both fields are empty and neither double-click sets a
        // filter.
        QTest::mouseDClick(w.form().vLbl, Qt::LeftButton);
        QTest::mouseDClick(w.form().vREG, Qt::LeftButton);
        QVERIFY(w.state().labelFilter.empty());
        QVERIFY(w.state().aircraftFilter.empty());
    }

    // An output that starts failing while messages arrive is shown in one box per spell, naming
    // the output's file and the reason; the station's health channel counts what it missed.
    void failingOutputShowsOneBoxPerSpell_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("boxText");
        // Each row names which output to break and a piece of text that the box must contain.
        QTest::newRow("log on a full disk") << QStringLiteral("log") << QStringLiteral("No space left on device");
        QTest::newRow("store replaced by a folder") << QStringLiteral("store") << QStringLiteral("Zarvex.db");
    }
    void failingOutputShowsOneBoxPerSpell() {
        QFETCH(QString, fault);
        QFETCH(QString, boxText);
        if (fault == QStringLiteral("log") && !QFileInfo::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full");
        }
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // The text has been handled once panel 3's count changes.
        auto sendAndWait = [&](const QByteArray& text) {
            const QString before = f.panel(3);
            f.server.sendDataText(text);
            QTRY_VERIFY(f.panel(3) != before);
        };
        const station::Output output = fault == QStringLiteral("log") ? station::Output::Log : station::Output::Store;
        if (output == station::Output::Log) {
            // Every write to /dev/full fails with "No space left on device".
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), QStringLiteral("Zarvex.txt")));
            QTest::mouseClick(w.form().LogData, Qt::LeftButton);
            QVERIFY(w.state().LogOn);
        } else {
            // One message goes in while the store still works, so the store file exists before it
            // is replaced.
            sendAndWait(kFaultReport);
            // The store writes on a thread of its own: this first message is in before the fault.
            w.station().drainStore();
            // A folder where the database file was makes every later store write fail.
            QVERIFY(QFile::remove(QStringLiteral("Zarvex.db")));
            QVERIFY(QDir().mkdir(QStringLiteral("Zarvex.db")));
        }
        QVERIFY(testenv::messageBoxes().isEmpty());
        // Three texts during the fault: the test expects one box for all of them and a missed
        // count of 3.
        sendAndWait(kFaultReport);
        sendAndWait(kLinkTest);
        sendAndWait(kSquitter);
        // The store's outcomes come from its writer thread: every one of the three is in once the
        // writer is drained, whatever the load on the machine.
        w.station().drainStore();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        QVERIFY2(testenv::messageBoxes().first()->text().contains(boxText),
                 qPrintable(testenv::messageBoxes().first()->text()));
        QVERIFY(w.station().health().failing(output));
        QCOMPARE(w.station().health().missedInSpell(output), quint64(3));
        testenv::closeMessageBoxes();
    }

    void logModesCycleAndLeaveOutLinkTestsInSomeData() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        QCheckBox* box = w.form().LogData;
        QCOMPARE(box->text(), QStringLiteral("&No data log"));
        auto sendAndWait = [&](const QByteArray& text) {
            const QString before = f.panel(3);
            f.server.sendDataText(text);
            QTRY_VERIFY(f.panel(3) != before);
        };
        // While logging is off, this first fault report is not logged.
        sendAndWait(kFaultReport);

        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->text(), QStringLiteral("&Log all data"));
        QCOMPARE(box->checkState(), Qt::Checked);
        QVERIFY(w.state().LogOn && w.state().LogAll);
        sendAndWait(kLinkTest);
        sendAndWait(kFaultReport);

        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->text(), QStringLiteral("&Log some data"));
        QCOMPARE(box->checkState(), Qt::PartiallyChecked);
        QVERIFY(w.state().LogOn && !w.state().LogAll);
        sendAndWait(kLinkTest);
        // In the "some data" mode, this text and the link test before it are both left out of the
        // log, while the squitter that follows is kept.
        sendAndWait(acarsText("M=2 ADDR=.D-AZVQ TA=2 ML=_\x7F B=A"));
        sendAndWait(kSquitter);

        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->text(), QStringLiteral("No data &log"));
        QCOMPARE(box->checkState(), Qt::Unchecked);
        QVERIFY(!w.state().LogOn && !w.state().LogAll);
        sendAndWait(kFaultReport);

        const QString log = testenv::readFile(QStringLiteral("Zarvex.txt"));
        // Three blocks: the link test and the fault report from the "all" mode, and the squitter
        // from the "some" mode. The final fault report was sent with logging off.
        QCOMPARE(blockCount(log), 3);
        QCOMPARE(log.count(QStringLiteral("Label:Q0")), 1);
        QCOMPARE(log.count(QStringLiteral("Label:H1")), 1);
        QCOMPARE(log.count(QStringLiteral("Label:SQ")), 1);
        QVERIFY(!log.contains(QStringLiteral("Label:_ ")));
    }

    void serverQuitEndsTheSession() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        f.server.sendQuit();
        QTRY_COMPARE(f.panel(4), QStringLiteral("QUIT: Server"));
        // The server's quit drops the card but leaves SessionActive true, and both buttons are
        // usable again.
        QVERIFY(!w.CardConnected());
        QVERIFY(w.SessionActive());
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));
        QVERIFY(w.form().Connect->isEnabled());
        QVERIFY(w.form().Config->isEnabled());
    }

    void lostConnectionEndsTheSessionWithError() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // The control reports a lost connection after 90 silent seconds; its report is what counts here.
        emit w.quorin().OnCardDisconnected(false, QStringLiteral("Network connexion lost"));
        // A lost connection reported with false ends the session as an error, not as a server
        // quit.
        QCOMPARE(f.panel(4), QStringLiteral("QUIT: Error"));
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));
    }

    void clickWhileConnectedDisconnects() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // A click while connected ends the session at once with panel 4 empty. The Disconnect
        // request reaches the server a little later.
        w.form().Connect->click();
        QVERIFY(!w.SessionActive());
        QVERIFY(!w.CardConnected());
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));
        QCOMPARE(f.panel(4), QString());
        QTRY_VERIFY(f.server.xmlRequests().last().contains("<Disconnect/>"));
    }

    void cardEightIsConfirmedButCannotConnect() {
        AppFixture f;
        testenv::seedSettings(f.server.serverPort(), 8);
        app::main& w = f.start();
        // Card 8 counts as not configured: the settings window opens with card 8 chosen.
        QVERIFY(!w.CardConfigured());
        QVERIFY(!w.form().Connect->isEnabled());
        app::Config& dialog = w.configWindow();
        QTRY_VERIFY(dialog.isVisible());
        // The buttons are numbered from 0, so card 8 is vCardNum_7.
        auto* card8 = dialog.findChild<QRadioButton*>(QStringLiteral("vCardNum_7"));
        QVERIFY(card8->isChecked() && card8->isEnabled());
        card8->click();
        dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(w.CardConfigured());
        QVERIFY(w.form().Connect->isEnabled());

        // Card 8 can be chosen but not connected: the test expects one box with error -1, no
        // session and an empty counter panel.
        w.form().Connect->click();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        QCOMPARE(testenv::messageBoxes().first()->text(), QStringLiteral("Err:-1 - Connect Error"));
        QCOMPARE(testenv::messageBoxes().first()->windowTitle(), QStringLiteral("Zarvex"));
        QVERIFY(!w.SessionActive());
        QCOMPARE(w.form().Connect->text(), QStringLiteral("&Connect"));
        QVERIFY(w.form().Connect->isEnabled());
        QCOMPARE(f.panel(3), QString());
    }

    // Settings chosen while the settings file cannot take them (a folder in its place) apply, and
    // one box says they were not saved.
    void cardSettingsThatCannotBeSavedAreSaidSo() {
        AppFixture f;
        testenv::seedSettings(f.server.serverPort(), 8);
        app::main& w = f.start();
        app::Config& dialog = w.configWindow();
        QTRY_VERIFY(dialog.isVisible());
        const QString file = f.box.settingsFile();
        // A folder in place of the settings file makes the save fail, while the choice itself
        // still applies.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        dialog.findChild<QRadioButton*>(QStringLiteral("vCardNum_7"))->click();
        dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        QVERIFY(w.CardConfigured());
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        const QString text = testenv::messageBoxes().first()->text();
        QVERIFY2(text.startsWith(QStringLiteral("The card settings could not be saved to %1: it is a folder.").arg(file)),
                 qPrintable(text));
        testenv::closeMessageBoxes();
    }

    void unreachableServerShowsTheSocketError() {
        AppFixture f;
        testenv::seedSettings(f.server.serverPort(), 1);
        // With nothing listening, the connect attempt fails at the socket.
        f.server.stop();
        QTRY_VERIFY(!f.server.isListening());
        app::main& w = f.start();
        w.form().Connect->click();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        const QString text = testenv::messageBoxes().first()->text();
        // The box carries the socket error offset by SocketErrorBase. The length check requires a
        // reason after the prefix.
        QVERIFY2(text.startsWith(QStringLiteral("Err:%1 - ").arg(cardctl::SocketErrorBase)),
                 qPrintable(text));
        QVERIFY(text.size() > QStringLiteral("Err:12000 - ").size());
        QVERIFY(w.form().Connect->isEnabled());
    }

    void unparsableDocumentIsShownWithoutStoppingTheTraffic() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // A malformed document gives one box. Later traffic is still decoded and raises no further
        // box.
        f.server.sendMalformedXml();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        QVERIFY(testenv::messageBoxes().first()->text().startsWith(QStringLiteral("Error Loading: ")));
        f.server.sendDataText(kFaultReport);
        QTRY_COMPARE(w.form().vREG->text(), QStringLiteral(".G-ZRVB"));
        QCOMPARE(testenv::messageBoxes().size(), 1);
    }

    void quittingWhileConnectedDisconnectsTheCard() {
        AppFixture f;
        app::main& w = f.startWithCard();
        f.connectCard();
        // Cancel hides the window and the card is sent a Disconnect.
        w.form().Cancel->click();
        QVERIFY(!w.isVisible());
        QTRY_VERIFY(f.server.xmlRequests().last().contains("<Disconnect/>"));
    }

    void panelOneClickShowsAcarsOnlyWhenConnected() {
        AppFixture f;
        app::main& w = f.startWithCard();
        QLabel* panel1 = w.statusBar().panel(1);
        // Before connecting, a click on panel 1 shows "Mode"; once connected, the same click shows
        // "ACARS".
        QTest::mouseClick(panel1, Qt::LeftButton);
        QCOMPARE(f.panel(1), QStringLiteral("Mode"));
        f.connectCard();
        QTest::mouseClick(panel1, Qt::LeftButton);
        QCOMPARE(f.panel(1), QStringLiteral("ACARS"));
    }
};

// QTEST_MAIN builds a full application, which the window and its message boxes need.
QTEST_MAIN(TestCardSession)
#include "tst_card_session.moc"
