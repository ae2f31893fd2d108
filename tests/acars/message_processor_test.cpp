// Handling of one decoded text end to end through fakes of the window, status bar, aircraft list,
// log and store: what each output receives, in which cases, and what a rejection leaves alone.

#include "acars/message_processor.h"
#include "acars/reference_lookup.h"
#include "acars_fakes.h"
#include "built_in_tables.h"
#include "test_text.h"

#include <QTest>
#include <chrono>
#include <limits>

using acars::ProcessAcarsText;
using acars::ReferenceTables;
using acars::testing::bytes;
using acars::testing::Harness;
using acars::testing::text;

namespace {

// Drives single decoded texts through ProcessAcarsText, OnCardDataText and the card-text handlers,
// then reads back what each recorder in the Harness received. Every test builds a fresh Harness,
// so no counter, label or log block carries over between tests; only the const m_tables is shared.
// The texts here are reused across tests: kH1 is a full H1 message with MSN, flight and terminal
// content; kQ0 has no MSN, flight or content; kUplinkAck is an uplink acknowledgement. Data-driven
// slots take their rows from the matching _data slot through QFETCH and QTEST.
const std::string kH1 = "M=2 ADDR=.AB-CDE TA=Q ML=H1 B=4 MSN=M01A FID=XX1234\r\n#CFB TEST";
// The exact output text the processor is expected to produce for kH1, compared byte for byte as
// LiveData and as the rewritten event text, so any change to that layout has to be made here as
// well.
const std::string kH1Live = "0ACARS mode: 2  Aircraft reg: .AB-CDE\r\n"
                            "Message label: H1  Block id: 4  Msg. no: M01A\r\n"
                            "Flight id: XX1234\r\n"
                            "Message content:-\r\n"
                            "#CFB TEST";
// Carries no MSN, FID or content, so it checks that header fields are hidden and that the
// some-data log mode leaves the message out.
const std::string kQ0 = "M=2 ADDR=.AB-CDE TA=Q ML=Q0 B=2";
// Label is an underscore followed by byte 0x7F with block A; the store and CurrentLabel show that
// label as "_ ", and the some-data log mode leaves it out.
const std::string kUplinkAck = "M=2 ADDR=.AB-CDE TA=Q ML=_\x7f B=A";

// A text with label and registration of choice and no content.
std::string messageText(const std::string& label, const std::string& address) {
    // For example, messageText("_X", ".AB-CDE") gives "M=2 ADDR=.AB-CDE TA=Q ML=_X B=4", which has
    // no MSN, FID or content.
    return "M=2 ADDR=" + address + " TA=Q ML=" + label + " B=4";
}

} // namespace

// Q_OBJECT is needed so that moc can list the private slots that QTest runs as test functions;
// each slot named X_data supplies the rows for slot X.
class MessageProcessorTest : public QObject {
    Q_OBJECT

private slots:
    void handlesAcceptedEvent();
    void handlesRejectedEvent();
    void countsEmptyTextWithoutShowingIt();
    void countsPastThirtyTwoBits();
    void rejectsWithEmptyResult_data();
    void rejectsWithEmptyResult();
    void returnsByOutputKind_data();
    void returnsByOutputKind();
    void fillsHeaderFields();
    void namesTerminalCode_data();
    void namesTerminalCode();
    void sharedTextIsHandledAsItsCopyWithoutCopying_data();
    void sharedTextIsHandledAsItsCopyWithoutCopying();
    void storesAndKeepsAircraft();
    void storesNothingWithoutStore();
    void appliesFilters_data();
    void appliesFilters();
    void logsByMode_data();
    void logsByMode();
    void logsDecodedSummaryOfHiddenMessage();
    void writesCardModeAndIndicator();
    void readsSystemClockInUtc();

private:
    // Built once for each test object and passed by reference into every Harness; being const, no
    // test can change the tables another test sees.
    const ReferenceTables m_tables = acars::testing::builtInTables(true);
};

void MessageProcessorTest::handlesAcceptedEvent() {
    Harness h(m_tables);
    std::string eventText = kH1;
    acars::OnCardDataText(h.context, eventText);

    QCOMPARE(h.state.MessageCount, std::uint64_t{1});
    QCOMPARE(bytes(h.statusBar.panels[3]), QByteArray("1"));
    QCOMPARE(bytes(h.view.texts.at("LiveItem")), bytes(kH1));
    QCOMPARE(bytes(h.view.texts.at("LiveData")), bytes(kH1Live));
    QCOMPARE(bytes(eventText), bytes(kH1Live));
    QCOMPARE(bytes(h.statusBar.panels[2]), QByteArray("25/12 13:45:10"));
    QCOMPARE(bytes(h.state.CurrentLabel), QByteArray("H1"));
    QCOMPARE(bytes(h.state.LogBlock),
             QByteArray("= 25/12/2024 13:45:10Z =================================\r\n"
                        "Mode: 2 Label:H1 MSN:M01A Aircraft:.AB-CDE Flight:XX1234\r\n"
                        "Message to/from terminal - Central Fault Display\r\n"
                        "........................................................\r\n"
                        "#CFB TEST"));
    // A single clock read serves both the short time on status panel 2 and the full time in the
    // log block header, so the two cannot disagree.
    QCOMPARE(h.clock.reads, 1);
    QCOMPARE(h.statusBar.badPanels, 0);
}

// The seven-underscore address is rejected. Storing and full logging are switched on, and every
// output is pre-filled, so that the checks below can show that a rejection touches none of them.
void MessageProcessorTest::handlesRejectedEvent() {
    Harness h(m_tables);
    h.state.DBType = 1;
    h.state.LogOn = h.state.LogAll = true;
    h.state.LogBlock = acars::HeadedText{"earlier block", {}};
    h.state.DecodedText = "earlier summary\r\n";
    h.state.CurrentLabel = "B9";
    h.view.texts["LiveData"] = "earlier output";
    h.statusBar.panels[2] = "24/12 10:00:00";

    std::string eventText = "M=2 ADDR=_______ TA=Q ML=H1 B=4\r\nx";
    acars::OnCardDataText(h.context, eventText);

    // A rejected event clears the caller's string instead of replacing it with output text.
    QCOMPARE(eventText, std::string());
    // The counter and LiveItem are updated before rejection, so every event counts and shows its
    // raw text even when nothing else changes.
    QCOMPARE(h.state.MessageCount, std::uint64_t{1});
    QCOMPARE(bytes(h.statusBar.panels[3]), QByteArray("1"));
    QCOMPARE(bytes(h.view.texts.at("LiveItem")), QByteArray("M=2 ADDR=_______ TA=Q ML=H1 B=4\r\nx"));
    QCOMPARE(bytes(h.view.texts.at("LiveData")), QByteArray("earlier output"));
    QCOMPARE(bytes(h.statusBar.panels[2]), QByteArray("24/12 10:00:00"));
    QCOMPARE(bytes(h.state.LogBlock), QByteArray("earlier block"));
    QCOMPARE(bytes(h.state.DecodedText), QByteArray("earlier summary\r\n"));
    QCOMPARE(bytes(h.state.CurrentLabel), QByteArray("B9"));
    QVERIFY(h.store.rows.empty());
    QVERIFY(h.planes.entries.empty());
    QVERIFY(h.log.records.empty());
    QVERIFY(h.panes.calls.empty());
    QVERIFY(h.view.captions.empty());
}

// An empty text is still counted, so two calls give "2" on panel 3, but it never creates a
// LiveItem or LiveData entry.
void MessageProcessorTest::countsEmptyTextWithoutShowingIt() {
    Harness h(m_tables);
    std::string eventText;
    acars::OnCardDataText(h.context, eventText);
    acars::OnCardDataText(h.context, eventText);
    QCOMPARE(bytes(h.statusBar.panels[3]), QByteArray("2"));
    QCOMPARE(h.view.texts.count("LiveItem"), std::size_t{0});
    QCOMPARE(h.view.texts.count("LiveData"), std::size_t{0});
}

// The counter is 64-bit. From INT32_MAX the next value shown is 2147483648, and from UINT32_MAX it
// is 4294967296. A 32-bit signed counter would go negative here, and an unsigned one would wrap to
// 0.
void MessageProcessorTest::countsPastThirtyTwoBits() {
    Harness h(m_tables);
    std::string eventText;
    h.state.MessageCount = std::numeric_limits<std::int32_t>::max();
    acars::OnCardDataText(h.context, eventText);
    QCOMPARE(bytes(h.statusBar.panels[3]), QByteArray("2147483648"));
    h.state.MessageCount = std::numeric_limits<std::uint32_t>::max();
    acars::OnCardDataText(h.context, eventText);
    QCOMPARE(bytes(h.statusBar.panels[3]), QByteArray("4294967296"));
}

// In each row, one required header key is missing or the address is bad; currentLabel is what
// CurrentLabel must hold afterwards. In the rows without B=, the label has already replaced "old"
// when rejection happens, so ML= is read before the block is checked. A 0x7F in the label is kept
// as a blank.
void MessageProcessorTest::rejectsWithEmptyResult_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("currentLabel");
    QTest::newRow("no M=") << QByteArray("ADDR=.AB-CDE TA=Q ML=H1 B=4") << QByteArray("old");
    QTest::newRow("no ADDR=") << QByteArray("M=2 TA=Q ML=H1 B=4") << QByteArray("old");
    QTest::newRow("seven underscores") << QByteArray("M=2 ADDR=_______ TA=Q ML=H1 B=4") << QByteArray("old");
    QTest::newRow("invalid address") << QByteArray("M=2 ADDR=.ab-cde TA=Q ML=H1 B=4") << QByteArray("old");
    QTest::newRow("no TA=") << QByteArray("M=2 ADDR=.AB-CDE ML=H1 B=4") << QByteArray("old");
    QTest::newRow("no ML=") << QByteArray("M=2 ADDR=.AB-CDE TA=Q B=4") << QByteArray("old");
    QTest::newRow("no B=: label kept") << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=H1") << QByteArray("H1");
    QTest::newRow("no B=: DEL label kept as underscore blank")
        << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=_\x7f") << QByteArray("_ ");
}

void MessageProcessorTest::rejectsWithEmptyResult() {
    QFETCH(QByteArray, input);
    // Each of the output kinds 0, 1 and 2 must give an empty result on rejection. Storing and full
    // logging are on, so the empty store and log really show that the message was rejected.
    for (const std::int16_t kind : {std::int16_t{0}, std::int16_t{1}, std::int16_t{2}}) {
        Harness h(m_tables);
        h.state.CurrentLabel = "old";
        h.state.DBType = 1;
        h.state.LogOn = h.state.LogAll = true;
        QCOMPARE(bytes(ProcessAcarsText(h.context, text(input), kind)), QByteArray());
        QTEST(bytes(h.state.CurrentLabel), "currentLabel");
        QVERIFY(h.store.rows.empty());
        QVERIFY(h.log.records.empty());
        // An empty time panel shows that the reception time is written only after the text has
        // been accepted.
        QCOMPARE(bytes(h.statusBar.panels[2]), QByteArray());
    }
}

// Kind 0 returns the input and kind 1 returns the formatted output. Any other value, including 2
// and -1, returns an empty string.
void MessageProcessorTest::returnsByOutputKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("0: the input text") << 0 << bytes(kH1);
    QTest::newRow("1: the output text") << 1 << bytes(kH1Live);
    QTest::newRow("2: empty") << 2 << QByteArray();
    QTest::newRow("-1: empty") << -1 << QByteArray();
}

void MessageProcessorTest::returnsByOutputKind() {
    QFETCH(int, kind);
    Harness h(m_tables);
    h.state.LogOn = true;
    QTEST(bytes(ProcessAcarsText(h.context, kH1, static_cast<std::int16_t>(kind))), "expected");
    // The message is processed whatever the kind.
    QCOMPARE(h.log.records.size(), std::size_t{1});
}

// The first message carries FID and MSN, so their captions are filled and both label/value pairs
// are visible. The following kQ0 has neither, so vFId must be emptied and all four hidden, rather
// than left showing the previous message's values.
void MessageProcessorTest::fillsHeaderFields() {
    Harness h(m_tables);
    ProcessAcarsText(h.context, kH1, 1);
    QCOMPARE(bytes(h.view.captions.at("vMde")), QByteArray("2"));
    QCOMPARE(bytes(h.view.captions.at("vREG")), QByteArray(".AB-CDE"));
    QCOMPARE(bytes(h.view.captions.at("vFId")), QByteArray("XX1234"));
    QCOMPARE(bytes(h.view.captions.at("vMsn")), QByteArray("M01A"));
    QCOMPARE(bytes(h.view.captions.at("vLbl")),
             QByteArray("Message to/from terminal - Central Fault Display"));
    for (const char* field : {"lFId", "vFId", "lMsn", "vMsn"}) {
        QVERIFY2(h.view.visible.at(field), field);
    }

    ProcessAcarsText(h.context, kQ0, 1);
    QCOMPARE(bytes(h.view.captions.at("vFId")), QByteArray());
    QCOMPARE(bytes(h.view.captions.at("vLbl")), QByteArray("ACARS Link Test"));
    for (const char* field : {"lFId", "vFId", "lMsn", "vMsn"}) {
        QVERIFY2(!h.view.visible.at(field), field);
    }
}

// For label H1, content that starts with '#' names a terminal code. A known code gives its name.
// An unknown one shows at most the two characters after '#', so "#XYZ" becomes "#XY (not in list)"
// while "#C" stays "#C". A bare '#', or content not starting with '#', gives the plain label text.
// Other labels ignore '#', and a label missing from the tables gives "ZZ (not in list)".
void MessageProcessorTest::namesTerminalCode_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("labelText");
    QTest::newRow("known code") << QByteArray("H1") << QByteArray("#CFB TEST")
                                << QByteArray("Message to/from terminal - Central Fault Display");
    QTest::newRow("unknown code") << QByteArray("H1") << QByteArray("#XYZ")
                                  << QByteArray("Message to/from terminal - #XY (not in list)");
    QTest::newRow("one character after #")
        << QByteArray("H1") << QByteArray("#C") << QByteArray("Message to/from terminal - #C (not in list)");
    QTest::newRow("only #") << QByteArray("H1") << QByteArray("#") << QByteArray("Message to/from terminal");
    QTest::newRow("no # first") << QByteArray("H1") << QByteArray("CFB #CF")
                                << QByteArray("Message to/from terminal");
    QTest::newRow("other label") << QByteArray("H2") << QByteArray("#CFB")
                                 << QByteArray("Meteorological report");
    QTest::newRow("label not in list")
        << QByteArray("ZZ") << QByteArray("x") << QByteArray("ZZ (not in list)");
}

void MessageProcessorTest::namesTerminalCode() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    Harness h(m_tables);
    // For example, label H1 with data "#C" builds "M=2 ADDR=.AB-CDE TA=Q ML=H1 B=4\r\n#C".
    ProcessAcarsText(h.context, "M=2 ADDR=.AB-CDE TA=Q ML=" + text(label) + " B=4\r\n" + text(data), 1);
    QTEST(bytes(h.view.captions.at("vLbl")), "labelText");
}

// The rows cover trimming of surrounding blanks, bytes above 127, a text with no content, the
// uplink acknowledgement and a rejected text, so borrowing is checked on every path.
void MessageProcessorTest::sharedTextIsHandledAsItsCopyWithoutCopying_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("content") << bytes(kH1);
    QTest::newRow("content with blanks around it")
        << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=H1 B=4\r\n  #CFB TEST \r\n");
    QTest::newRow("bytes above 127") << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=5Z B=4\r\n/B\xE9\xFF\x80 X");
    QTest::newRow("no content") << bytes(kQ0);
    QTest::newRow("uplink acknowledgement") << bytes(kUplinkAck);
    QTest::newRow("rejected") << QByteArray("M=2 ADDR=_______ TA=Q ML=H1 B=4\r\nx");
}

// A host hands its own buffer over: every output gets what a copy of the text would have given,
// and the message's content, log block and output text hold that buffer rather than copies.
void MessageProcessorTest::sharedTextIsHandledAsItsCopyWithoutCopying() {
    QFETCH(QByteArray, text);
    Harness copied(m_tables);
    Harness shared(m_tables);
    for (Harness* h : {&copied, &shared}) {
        h->state.DBType = 1;
        h->state.LogOn = h->state.LogAll = true;
    }
    // Both harnesses start from the same bytes. The copied one gets a view of this local string,
    // and the shared one gets a shared_ptr buffer that is borrowed over its whole length.
    const std::string card = text.toStdString();
    acars::HandleCardText(copied.context, std::string_view(card));
    const auto buffer = std::make_shared<const std::string>(card);
    const acars::MessageRecord record =
        acars::HandleSharedCardText(shared.context, acars::SharedText::borrowed(buffer, *buffer));

    QVERIFY(copied.view.texts == shared.view.texts);
    QVERIFY(copied.log.records == shared.log.records);
    QCOMPARE(copied.store.rows.size(), shared.store.rows.size());
    for (std::size_t i = 0; i < copied.store.rows.size(); ++i) {
        QVERIFY(copied.store.rows[i].texts == shared.store.rows[i].texts);
    }
    QCOMPARE(bytes(copied.state.LogBlock), bytes(shared.state.LogBlock));
    // A view is inside the buffer when its whole range lies within it. Empty views pass, because
    // their data pointer need not point into anything.
    const auto inBuffer = [&buffer](std::string_view part) {
        return part.empty() || (part.data() >= buffer->data() &&
                                part.data() + part.size() <= buffer->data() + buffer->size());
    };
    QVERIFY(inBuffer(record.message.Data));
    QVERIFY(inBuffer(record.logBlock.content));
    QVERIFY(inBuffer(record.liveText.content));
    QVERIFY(inBuffer(shared.state.LogBlock.content));
}

// Storing is on (DBType 1). The aircraft list gains 9V-SKA once, although two messages carry it,
// and F-GKXA, already listed, is not added again. Yet all three accepted messages produce a row.
void MessageProcessorTest::storesAndKeepsAircraft() {
    Harness h(m_tables);
    h.state.DBType = 1;
    h.state.DBName = "Zarvex.db";
    h.planes.entries = {"F-GKXA"};
    ProcessAcarsText(h.context, "M=2 ADDR=9V-SKA TA=Q ML=_\x7f B=A MSN=M01A FID=SQ0321\r\n text \xe9 ", 1);
    ProcessAcarsText(h.context, "M=2 ADDR=9V-SKA TA=Q ML=Q0 B=2", 1);
    ProcessAcarsText(h.context, "M=2 ADDR=F-GKXA TA=Q ML=Q0 B=2", 1);

    QVERIFY(h.planes.entries == std::vector<std::string>({"F-GKXA", "9V-SKA"}));
    QCOMPARE(h.store.rows.size(), std::size_t{3});
    const auto& row = h.store.rows.front();
    QCOMPARE(row.DBType, 1);
    QCOMPARE(bytes(row.DBName), QByteArray("Zarvex.db"));
    // The row holds the date and time from the harness clock (time with milliseconds), followed by
    // mode, address, flight, label with 0x7F turned into a blank, block, MSN, and content with its
    // surrounding blanks trimmed.
    const std::vector<std::string> expected{"241225", "134510.007", "2",    "9V-SKA",   "SQ0321",
                                            "_ ",     "A",          "M01A", "text \xe9"};
    QVERIFY(row.texts == expected);
}

// With DBType 0, nothing is stored and the aircraft list is neither changed nor even read.
void MessageProcessorTest::storesNothingWithoutStore() {
    Harness h(m_tables);
    h.state.DBType = 0;
    ProcessAcarsText(h.context, kH1, 1);
    QVERIFY(h.store.rows.empty());
    QVERIFY(h.planes.entries.empty());
    QCOMPARE(h.planes.reads, 0);
}

// The label filter is compared exactly and is case-sensitive. The aircraft filter matches
// ".9V-SKA" but not "9V-SKA" for the address 9V-SKA, so it is compared against the address with a
// leading '.' added. When both filters are set, both must match.
void MessageProcessorTest::appliesFilters_data() {
    QTest::addColumn<QByteArray>("labelFilter");
    QTest::addColumn<QByteArray>("aircraftFilter");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no filter") << QByteArray() << QByteArray() << true;
    QTest::newRow("label filter matches") << QByteArray("B9") << QByteArray() << true;
    QTest::newRow("label filter differs") << QByteArray("H1") << QByteArray() << false;
    QTest::newRow("aircraft filter matches registration") << QByteArray() << QByteArray(".9V-SKA") << true;
    QTest::newRow("aircraft filter on unpadded address") << QByteArray() << QByteArray("9V-SKA") << false;
    QTest::newRow("aircraft filter differs") << QByteArray() << QByteArray(".F-GKXA") << false;
    QTest::newRow("both match") << QByteArray("B9") << QByteArray(".9V-SKA") << true;
    QTest::newRow("label matches, aircraft differs") << QByteArray("B9") << QByteArray(".F-GKXA") << false;
    QTest::newRow("label filter case-sensitive") << QByteArray("b9") << QByteArray() << false;
}

void MessageProcessorTest::appliesFilters() {
    QFETCH(QByteArray, labelFilter);
    QFETCH(QByteArray, aircraftFilter);
    QFETCH(bool, shown);
    Harness h(m_tables);
    h.state.labelFilter = text(labelFilter);
    h.state.aircraftFilter = text(aircraftFilter);
    h.state.DBType = 1;
    h.state.LogOn = h.state.LogAll = true;
    std::string eventText = "M=2 ADDR=9V-SKA TA=Q ML=B9 B=4\r\n/LFPG.TI2";
    acars::OnCardDataText(h.context, eventText);

    // A message passing the filters fills the header captions and shows pane fPB9. A message
    // filtered out makes no pane calls at all.
    QCOMPARE(h.view.captions.count("vREG") == 1, shown);
    QCOMPARE(h.panes.paneShown("fPB9"), shown);
    QCOMPARE(h.panes.calls.empty(), !shown);
    // Everything else takes every accepted message.
    QCOMPARE(h.store.rows.size(), std::size_t{1});
    QCOMPARE(h.log.records.size(), std::size_t{1});
    QVERIFY(!h.view.texts.at("LiveData").empty());
    QCOMPARE(bytes(h.statusBar.panels[2]), QByteArray("25/12 13:45:10"));
    QCOMPARE(bytes(h.state.CurrentLabel), QByteArray("B9"));
}

// With LogOn off, nothing is logged, and with LogAll on, everything is. In the some-data mode, Q0
// and the uplink acknowledgement are left out, but label "_X" is still logged, so a leading
// underscore alone does not exclude a message.
void MessageProcessorTest::logsByMode_data() {
    QTest::addColumn<bool>("logOn");
    QTest::addColumn<bool>("logAll");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("logged");
    const QByteArray h1 = bytes(kH1);
    const QByteArray q0 = bytes(kQ0);
    const QByteArray ack = bytes(kUplinkAck);
    QTest::newRow("no log: H1") << false << false << h1 << false;
    QTest::newRow("no log: Q0") << false << false << q0 << false;
    QTest::newRow("all data: H1") << true << true << h1 << true;
    QTest::newRow("all data: Q0") << true << true << q0 << true;
    QTest::newRow("all data: uplink ack") << true << true << ack << true;
    QTest::newRow("some data: H1") << true << false << h1 << true;
    QTest::newRow("some data: Q0 left out") << true << false << q0 << false;
    QTest::newRow("some data: uplink ack left out") << true << false << ack << false;
    QTest::newRow("some data: underscore with other second character")
        << true << false << bytes(messageText("_X", ".AB-CDE")) << true;
}

void MessageProcessorTest::logsByMode() {
    QFETCH(bool, logOn);
    QFETCH(bool, logAll);
    QFETCH(QByteArray, input);
    QFETCH(bool, logged);
    Harness h(m_tables);
    h.state.LogOn = logOn;
    h.state.LogAll = logAll;
    ProcessAcarsText(h.context, text(input), 1);
    QCOMPARE(h.log.records.size(), logged ? std::size_t{1} : std::size_t{0});
    if (logged) {
        // The record written to the log must equal the block kept in state.LogBlock.
        QCOMPARE(bytes(h.log.records.front()), bytes(h.state.LogBlock));
    }
}

// The aircraft filter hides this message from the panes, yet the log still gets the full decoded
// summary: the label text, the ATIS heading, and the airport name and country found in the tables.
void MessageProcessorTest::logsDecodedSummaryOfHiddenMessage() {
    Harness h(m_tables);
    h.state.LogOn = true;
    h.state.aircraftFilter = ".F-GKXA";
    ProcessAcarsText(h.context, "M=2 ADDR=.AB-CDE TA=Q ML=B9 B=4 MSN=M02A\r\n/EDDF.TI2", 1);
    QVERIFY(h.panes.calls.empty());
    QCOMPARE(bytes(h.log.records.at(0)),
             QByteArray("= 25/12/2024 13:45:10Z =================================\r\n"
                        "Mode: 2 Label:B9 MSN:M02A Aircraft:.AB-CDE\r\n"
                        "Request ATIS information\r\n"
                        "........................................................\r\n"
                        "ATIS\r\n"
                        " For:       EDDF Frankfurt           Germany\r\n"
                        "--------------------------------------------------------\r\n"
                        "/EDDF.TI2"));
}

// The mode goes into panel 1 in upper case. The indicator goes into panel 4 in upper case with one
// blank appended, and a byte above 127 passes unchanged. An empty indicator leaves just the blank.
void MessageProcessorTest::writesCardModeAndIndicator() {
    acars::testing::FakeStatusBar bar;
    acars::OnCardGetMode(bar, "acars");
    acars::OnCardIndicator(bar, "Sync \xe9");
    QCOMPARE(bytes(bar.panels[1]), QByteArray("ACARS"));
    QCOMPARE(bytes(bar.panels[4]), QByteArray("SYNC \xe9 "));
    acars::OnCardIndicator(bar, "");
    QCOMPARE(bytes(bar.panels[4]), QByteArray(" "));
}

// The fields of nowUtc are rebuilt into a system_clock time point; system_clock measures UTC, so
// falling between two floored reads taken around the call shows the fields are UTC to the
// millisecond.
void MessageProcessorTest::readsSystemClockInUtc() {
    using namespace std::chrono;
    const auto before = floor<milliseconds>(system_clock::now());
    const acars::ReceptionTime time = acars::SystemClock().nowUtc();
    const auto after = floor<milliseconds>(system_clock::now());
    const sys_days day{year{time.year} / month{static_cast<unsigned>(time.month)} /
                       std::chrono::day{static_cast<unsigned>(time.day)}};
    const auto read =
        day + hours{time.hour} + minutes{time.minute} + seconds{time.second} + milliseconds{time.millisecond};
    QVERIFY(read >= before && read <= after);
    QVERIFY(time.millisecond >= 0 && time.millisecond <= 999);
}

// QTEST_GUILESS_MAIN provides main without a GUI application; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(MessageProcessorTest)
#include "message_processor_test.moc"
