// The label content decoders and their dispatcher: summaries byte for byte, the panes and label
// array elements they fill, and the order rules of tagged lines.

#include "acars/label_decoders.h"
#include "acars/reference_lookup.h"
#include "acars_fakes.h"
#include "test_text.h"

#include <QTest>

using acars::DecoderContext;
using acars::ReferenceTables;
using acars::testing::bytes;
using acars::testing::FakeDecodeView;
using acars::testing::text;

namespace {

// A few airports with known names; countries by ID.
ReferenceTables fixtureTables() {
    ReferenceTables tables;
    // Airports name their country by index into countries, so "0" gives France, "1" UK and "2"
    // Germany; the expected strings such as kLFPG depend on this order.
    tables.countries = {"France", "UK", "Germany"};
    tables.airports = {
        {"EDDF", "2", "Frankfurt"},
        {"EGLL", "1", "London Heathrow"},
        {"LFPG", "0", "Paris CdG"},
        {"LFPO", "0", "Paris Orly"},
    };
    // The indexes are built only after both vectors are filled, so the decoders' lookups see every
    // airport listed above.
    acars::BuildLookupIndexes(tables);
    return tables;
}

// A found airport shows as code, blank, name padded to 20 characters, then country: "Paris CdG"
// has 9 characters, so 11 blanks follow it before "France".
const QByteArray kLFPG = "LFPG Paris CdG           France";
const QByteArray kEGLL = "EGLL London Heathrow     UK";
const QByteArray kEDDF = "EDDF Frankfurt           Germany";
// Layout A: the plane is the third field of VER, and SCH carries flight, departure, arrival, day
// and time, in that order.
const QByteArray kVerSch = "VER/077/XX-ABC\r\nSCH/XX1234/LFPG/EGLL/15/1230";
// The summary puts each tag on its own line, then indented labels padded to one width, with the
// time written before the day as "1230Z/15".
const QByteArray kVerSchSummary = "VER\r\n Plane:     XX-ABC\r\n"
                                  " Flight:    XX1234\r\n"
                                  "SCH\r\n At:        1230Z/15\r\n Departure: " +
                                  kLFPG + "\r\n Arrival:   " + kEGLL + "\r\n";

// One dispatch result: the fake records every pane call, and decoded holds the summary text.
struct Run {
    FakeDecodeView panes;
    std::string decoded;
    bool handled = false;
};

} // namespace

class LabelDecodersTest : public QObject {
    Q_OBJECT

private slots:
    void decodesAtis_data();
    void decodesAtis();
    void keepsBlankBeforeCountry_data();
    void keepsBlankBeforeCountry();
    void decodesSquitter_data();
    void decodesSquitter();
    void decodesTaggedLines_data();
    void decodesTaggedLines();
    void fillsScheduleElements_data();
    void fillsScheduleElements();
    void clearsScheduleOfEarlierMessage_data();
    void clearsScheduleOfEarlierMessage();
    void showsWeatherAirports_data();
    void showsWeatherAirports();
    void showsMeteoAirports_data();
    void showsMeteoAirports();
    void putsFreeLineInInfoPane();
    void dispatcherHidesPanesInOrder();
    void dispatcherShowsUndecodedContentRaw_data();
    void dispatcherShowsUndecodedContentRaw();
    void dispatcherRunsDecoderOfEveryTaggedLabel_data();
    void dispatcherRunsDecoderOfEveryTaggedLabel();
    void hiddenMessageTouchesNoPane_data();
    void hiddenMessageTouchesNoPane();
    void recordHoldsFieldsOfEachLine();

private:
    Run dispatch(const QByteArray& label, const QByteArray& data, bool show);

    // Built once per test object and shared by every test that does not need its own airports.
    const ReferenceTables m_tables = fixtureTables();
};

// Seeding decoded with an earlier summary shows that DecodeLabelContent replaces it rather than
// appending: no expected summary carries this line, and raw content leaves decoded empty.
Run LabelDecodersTest::dispatch(const QByteArray& label, const QByteArray& data, bool show) {
    Run run;
    run.decoded = "summary of an earlier message\r\n";
    DecoderContext context{m_tables, run.panes, run.decoded};
    acars::DecodeLabelContent(context, text(label), text(data), show);
    return run;
}

// The code is taken from index 1 up to the point only when the point is at index 2 or later.
// "/LFPG.TI2" gives LFPG, "/E.LFPG" gives "E", and a point at index 0 or 1, or no point at all,
// keeps the whole content.
void LabelDecodersTest::decodesAtis_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("atis");
    QTest::newRow("slash, code, point") << QByteArray("/LFPG.TI2") << kLFPG;
    QTest::newRow("no point: whole content") << QByteArray("/LFPG") << QByteArray("/LFPG ");
    QTest::newRow("point second: whole content") << QByteArray("L.FPG") << QByteArray("L.FPG ");
    QTest::newRow("point first: whole content") << QByteArray(".LFPG") << QByteArray(".LFPG ");
    QTest::newRow("point third: one character") << QByteArray("/E.LFPG") << QByteArray("E ");
    // A code that is not found is shown with one trailing blank and no name or country.
    QTest::newRow("code not found") << QByteArray("/ZZZZ.TI2") << QByteArray("ZZZZ ");
    // Empty content still yields a line: an empty code followed by its blank.
    QTest::newRow("empty content") << QByteArray() << QByteArray(" ");
}

// Label B9 writes the same text to caption 1 of vATIS and to the summary. It shows its own pane
// fPB9 and not the raw pane fMSG.
void LabelDecodersTest::decodesAtis() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, atis);
    const Run run = dispatch("B9", data, true);
    // The whole decoded string must equal the ATIS block, so the seeded earlier summary must be
    // gone.
    QCOMPARE(bytes(run.decoded), "ATIS\r\n For:       " + atis + "\r\n");
    QCOMPARE(bytes(run.panes.caption("vATIS", 1)), atis);
    QVERIFY(run.panes.paneShown("fPB9"));
    QVERIFY(!run.panes.paneShown("fMSG"));
}

// The names below sit around the 20-character pad, and the country may be empty, so each row
// checks where the single blank before the country comes from.
void LabelDecodersTest::keepsBlankBeforeCountry_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QByteArray>("shown");
    // Names are padded to 20 characters; one that fills them, or is longer, still gets a blank.
    QTest::newRow("9 characters: padded to 20")
        << QByteArray("Frankfurt") << QByteArray("Germany") << QByteArray("Frankfurt           Germany");
    // 19 characters plus one pad blank reach 20, which looks the same as the one-blank rule for
    // longer names.
    QTest::newRow("19 characters: padded to 20") << QByteArray("Frankfurt Hahn Intl") << QByteArray("Germany")
                                                 << QByteArray("Frankfurt Hahn Intl Germany");
    QTest::newRow("20 characters: one blank") << QByteArray("Copenhagen - Kastrup") << QByteArray("Denmark")
                                              << QByteArray("Copenhagen - Kastrup Denmark");
    QTest::newRow("21 characters: one blank") << QByteArray("Stockholm - Arlanda A") << QByteArray("Sweden")
                                              << QByteArray("Stockholm - Arlanda A Sweden");
    // A name longer than 20 characters is not cut.
    QTest::newRow("24 characters kept whole, one blank")
        << QByteArray("Seattle-Boeing Field, WA") << QByteArray("USA")
        << QByteArray("Seattle-Boeing Field, WA USA");
    // With an empty country, a name of 20 characters or more ends the text, with no trailing
    // blank.
    QTest::newRow("20 characters, country not known: nothing after the name")
        << QByteArray("Copenhagen - Kastrup") << QByteArray() << QByteArray("Copenhagen - Kastrup");
    // A short name is still padded to 20 even with no country: "Billund" gets 13 blanks.
    QTest::newRow("short name, country not known: padded as ever")
        << QByteArray("Billund") << QByteArray() << QByteArray("Billund             ");
}

void LabelDecodersTest::keepsBlankBeforeCountry() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, country);
    QFETCH(QByteArray, shown);
    // Own tables, with one airport whose country ID "0" points at the only country given by the
    // row.
    ReferenceTables tables;
    tables.countries = {text(country)};
    tables.airports = {{"EKCH", "0", text(name)}};
    acars::BuildLookupIndexes(tables);
    FakeDecodeView panes;
    std::string decoded;
    DecoderContext context{tables, panes, decoded};
    acars::DecodeLabelContent(context, "B9", "/EKCH.TI2", true);
    // The decoded text starts with the code and a blank, then the name-and-country text of the
    // row.
    QCOMPARE(bytes(panes.caption("vATIS", 1)), "EKCH " + shown);
    QCOMPARE(bytes(decoded), "ATIS\r\n For:       EKCH " + shown + "\r\n");
}

// Positions are counted from 1: "02XS" is the mode, "PAR" the station, "LFPG" the airport looked
// up, then six characters each of latitude and longitude. One character is skipped, and the
// frequency digits follow from position 25.
void LabelDecodersTest::decodesSquitter_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("frequency");
    QTest::addColumn<QByteArray>("summary");

    // 1-4 mode, 5-7 station, 8-11 airport, 12-17 latitude, 18-23 longitude, 24 unused, 25-30 kHz.
    QTest::newRow("30 characters with frequency")
        << QByteArray("02XSPAR"
                      "LFPG"
                      "N49003"
                      "E00255"
                      "2"
                      "136975")
        << "PAR " + kLFPG << QByteArray("136.975Mhz")
        << "Squitter\r\n Mode:      02XS\r\n From:      PAR " + kLFPG +
               "\r\n Lat/Long:  N49003/E00255\r\n Frequency: 136.975Mhz\r\n";
    // 26 characters end before the third frequency digit, so no frequency line is written and the
    // frequency element stays empty.
    QTest::newRow("26 characters without frequency")
        << QByteArray("02XSPAR"
                      "LFPG"
                      "N49003"
                      "E00255"
                      "2"
                      "13")
        << "PAR " + kLFPG << QByteArray()
        << "Squitter\r\n Mode:      02XS\r\n From:      PAR " + kLFPG + "\r\n Lat/Long:  N49003/E00255\r\n";
    // 27 characters give three digits and nothing after the point: "136.Mhz".
    QTest::newRow("27 characters: frequency cut short")
        << QByteArray("02XSPAR"
                      "LFPG"
                      "N49003"
                      "E00255"
                      "2"
                      "136")
        << "PAR " + kLFPG << QByteArray("136.Mhz")
        << "Squitter\r\n Mode:      02XS\r\n From:      PAR " + kLFPG +
               "\r\n Lat/Long:  N49003/E00255\r\n Frequency: 136.Mhz\r\n";
    // An unknown airport shows as station, blank, code, blank, as in the ATIS case.
    QTest::newRow("unknown airport") << QByteArray("02XSPAR"
                                                   "ZZZZ"
                                                   "N49003"
                                                   "E00255")
                                     << QByteArray("PAR ZZZZ ") << QByteArray()
                                     << QByteArray("Squitter\r\n Mode:      02XS\r\n From:      PAR ZZZZ \r\n"
                                                   " Lat/Long:  N49003/E00255\r\n");
    // With only the mode present, From is station and code both empty around their blanks, and
    // Lat/Long is a lone slash.
    QTest::newRow("short content") << QByteArray("02") << QByteArray("  ") << QByteArray()
                                   << QByteArray("Squitter\r\n Mode:      02\r\n From:        \r\n"
                                                 " Lat/Long:  /\r\n");
}

// Captions 1 to 5 of vSQT hold mode, From text, latitude, longitude and frequency. Element 5 and
// its label lSQT are hidden exactly when the frequency is empty.
void LabelDecodersTest::decodesSquitter() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, frequency);
    const Run run = dispatch("SQ", data, true);
    QTEST(bytes(run.decoded), "summary");
    QCOMPARE(bytes(run.panes.caption("vSQT", 1)), data.left(4));
    QCOMPARE(bytes(run.panes.caption("vSQT", 2)), from);
    QCOMPARE(bytes(run.panes.caption("vSQT", 3)), data.mid(11, 6));
    QCOMPARE(bytes(run.panes.caption("vSQT", 4)), data.mid(17, 6));
    QCOMPARE(bytes(run.panes.caption("vSQT", 5)), frequency);
    const char* shown = frequency.isEmpty() ? "hidden" : "shown";
    QCOMPARE(run.panes.visibility("vSQT", 5), std::string(shown));
    QCOMPARE(run.panes.visibility("lSQT", 5), std::string(shown));
    QVERIFY(run.panes.paneShown("fPQS"));
}

// Each row calls DecodeTaggedLines directly. "handled" is its return value, and an unhandled row
// leaves the summary empty.
void LabelDecodersTest::decodesTaggedLines_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QByteArray>("summary");

    // The ETA summary gives only the time, the day and the runway; its flight and airport fields
    // are not written.
    QTest::newRow("layout A with ETA")
        << QByteArray("2A") << kVerSch + "\r\nETA/XX1234/EGLL/27R/15/1330" << true
        << kVerSchSummary + "ETA\r\n At:        1330Z/15\r\n Runway   : 27R\r\n";
    // Layout B: VER has four fields with the plane last, and SCH has no flight. The fields move
    // down by one, and no Flight line is written.
    QTest::newRow("layout B without flight")
        << QByteArray("23") << QByteArray("VER/2/XX/F-GKXA\r\nSCH/LFPG/EGLL/15/1230") << true
        << "VER\r\n Plane:     F-GKXA\r\nSCH\r\n At:        1230Z/15\r\n Departure: " + kLFPG +
               "\r\n Arrival:   " + kEGLL + "\r\n";
    // REL reads departure, arrival, day and time, like SCH without a flight.
    QTest::newRow("REL") << QByteArray("26") << kVerSch + "\r\nREL/LFPO/EDDF/16/0815" << true
                         << kVerSchSummary +
                                "REL\r\n At:        0815Z/16\r\n Departure: LFPO Paris Orly          "
                                "France\r\n Arrival:   " +
                                kEDDF + "\r\n";
    // MTR has two airports, then day and time.
    QTest::newRow("MTR with two airports")
        << QByteArray("30") << kVerSch + "\r\nMTR/LFPG/EGLL/15/1200" << true
        << kVerSchSummary + "MTR\r\n At:        1200Z/15\r\n Airport 1: " + kLFPG +
               "\r\n Airport 2: " + kEGLL + "\r\n";
    // A blank second airport writes no Airport 2 line.
    QTest::newRow("MTR with a blank second airport")
        << QByteArray("30") << kVerSch + "\r\nMTR/LFPG/  /15/1200" << true
        << kVerSchSummary + "MTR\r\n At:        1200Z/15\r\n Airport 1: " + kLFPG + "\r\n";
    // WXR gives a mode, then one to three airports.
    QTest::newRow("WXR with one airport")
        << QByteArray("5U") << kVerSch + "\r\nWXR/M1/LFPG" << true
        << kVerSchSummary + "WXR\r\n Mode:      M1\r\n Airport 1: " + kLFPG + "\r\n";
    QTest::newRow("WXR with two airports")
        << QByteArray("5U") << kVerSch + "\r\nWXR/M1/LFPG/EGLL" << true
        << kVerSchSummary + "WXR\r\n Mode:      M1\r\n Airport 1: " + kLFPG + "\r\n Airport 2: " + kEGLL +
               "\r\n";
    // An empty field after the second airport adds no third line.
    QTest::newRow("WXR with two airports and an empty third field")
        << QByteArray("5U") << kVerSch + "\r\nWXR/M1/LFPG/EGLL/" << true
        << kVerSchSummary + "WXR\r\n Mode:      M1\r\n Airport 1: " + kLFPG + "\r\n Airport 2: " + kEGLL +
               "\r\n";
    QTest::newRow("WXR with three airports")
        << QByteArray("5U") << kVerSch + "\r\nWXR/M1/LFPG/EGLL/EDDF" << true
        << kVerSchSummary + "WXR\r\n Mode:      M1\r\n Airport 1: " + kLFPG + "\r\n Airport 2: " + kEGLL +
               "\r\n Airport 3: " + kEDDF + "\r\n";
    // Label 80 drops the empty field before each tag, so these lines decode like layout A.
    QTest::newRow("label 80 reads lines as if the leading empty field were not there")
        << QByteArray("80")
        << QByteArray("/VER/077/XX-ABC\r\n/SCH/XX1234/LFPG/EGLL/15/1230\r\n/ETA/XX1234/EGLL/27R/15/1330")
        << true << kVerSchSummary + "ETA\r\n At:        1330Z/15\r\n Runway   : 27R\r\n";
    // With label 80 a two-field VER line takes its last field, "077", as the plane. Without label
    // 80 the same short line gives an empty plane, as in the last row.
    QTest::newRow("label 80 short line keeps its last field")
        << QByteArray("80") << QByteArray("/VER/077") << true << QByteArray("VER\r\n Plane:     077\r\n");
    QTest::newRow("label 80 without leading slash is read as is")
        << QByteArray("80") << QByteArray("VER/077/XX-ABC") << true
        << QByteArray("VER\r\n Plane:     XX-ABC\r\n");
    // Only label 80 drops the leading slash. Label 23 sees an empty field 0, finds no tag and
    // stops unhandled.
    QTest::newRow("other labels do not shift")
        << QByteArray("23") << QByteArray("/VER/077/XX-ABC") << false << QByteArray();
    // The tag is matched at the end of field 0, so text such as "01 " before VER does not stop
    // decoding.
    QTest::newRow("tag is the end of field 0") << QByteArray("41") << QByteArray("01 VER/077/XX-ABC") << true
                                               << QByteArray("VER\r\n Plane:     XX-ABC\r\n");
    QTest::newRow("content without slash")
        << QByteArray("23") << QByteArray("FREE TEXT ONLY") << false << QByteArray();
    // Decoding needs VER first: a leading SCH stops at once, and the VER after it is never read.
    QTest::newRow("SCH before VER stops at once") << QByteArray("23")
                                                  << QByteArray("SCH/XX1234/LFPG/EGLL/15/1230\r\n"
                                                                "VER/077/XX-ABC")
                                                  << false << QByteArray();
    // Only one of ETA, REL, MTR and WXR is taken. The REL after ETA ends decoding, and the message
    // stays handled.
    QTest::newRow("REL after ETA stops")
        << QByteArray("2T") << kVerSch + "\r\nETA/XX1234/EGLL/27R/15/1330\r\nREL/LFPO/EDDF/16/0815" << true
        << kVerSchSummary + "ETA\r\n At:        1330Z/15\r\n Runway   : 27R\r\n";
    // A line with a slash but no known tag counts as a free line. Any tagged line after it is
    // ignored, so SCH is dropped here.
    QTest::newRow("tagged line after a free line stops")
        << QByteArray("31") << QByteArray("VER/077/XX-ABC\r\nFREE/LINE\r\nSCH/XX1234/LFPG/EGLL/15/1230")
        << true << QByteArray("VER\r\n Plane:     XX-ABC\r\n");
    // Lines without a slash, empty ones included, are skipped without ending decoding, unlike
    // FREE/LINE above, so the SCH after NOTE is still read.
    QTest::newRow("lines without slash and empty lines are skipped")
        << QByteArray("42") << QByteArray("VER/077/XX-ABC\r\n\r\nNOTE\r\nSCH/XX1234/LFPG/EGLL/15/1230")
        << true << kVerSchSummary;
    // Missing fields read as empty. The Plane, At and Arrival lines are still written, with empty
    // values.
    QTest::newRow("absent fields give empty values")
        << QByteArray("43") << QByteArray("VER/077\r\nSCH/XX1234/LFPG") << true
        << "VER\r\n Plane:     \r\n Flight:    XX1234\r\nSCH\r\n At:        \r\n Departure: " + kLFPG +
               "\r\n Arrival:   \r\n";
}

void LabelDecodersTest::decodesTaggedLines() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    FakeDecodeView panes;
    std::string decoded;
    DecoderContext context{m_tables, panes, decoded};
    const bool handled = acars::DecodeTaggedLines(context, text(label), text(data), true);
    QTEST(handled, "handled");
    QTEST(bytes(decoded), "summary");
}

// Layout B has no flight, so caption 0 of vSCH is empty and the element and its label lSCH are
// hidden.
void LabelDecodersTest::fillsScheduleElements_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("flight");
    QTest::addColumn<QByteArray>("flightVisibility");
    QTest::addColumn<QByteArray>("plane");
    QTest::newRow("layout A") << kVerSch << QByteArray("XX1234") << QByteArray("shown")
                              << QByteArray("XX-ABC");
    QTest::newRow("layout B") << QByteArray("VER/2/XX/F-GKXA\r\nSCH/LFPG/EGLL/15/1230") << QByteArray()
                              << QByteArray("hidden") << QByteArray("F-GKXA");
}

void LabelDecodersTest::fillsScheduleElements() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, flightVisibility);
    // Label 44 goes through the dispatcher, which fills the vVER and vSCH elements, shows fPXX and
    // leaves fMSG hidden.
    const Run run = dispatch("44", data, true);
    QTEST(bytes(run.panes.caption("vVER", 1)), "plane");
    QTEST(bytes(run.panes.caption("vSCH", 0)), "flight");
    QCOMPARE(bytes(run.panes.caption("vSCH", 1)), QByteArray("1230Z/15"));
    QCOMPARE(bytes(run.panes.caption("vSCH", 2)), kLFPG);
    QCOMPARE(bytes(run.panes.caption("vSCH", 3)), kEGLL);
    QCOMPARE(bytes(run.panes.visibility("vSCH", 0)), flightVisibility);
    QCOMPARE(bytes(run.panes.visibility("lSCH", 0)), flightVisibility);
    QVERIFY(run.panes.paneShown("fPXX"));
    QVERIFY(!run.panes.paneShown("fMSG"));
}

// Each row is decoded after a first message that filled every schedule element. Any schedule value
// the second message does not give must read empty and its flight element must be hidden.
void LabelDecodersTest::clearsScheduleOfEarlierMessage_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("flight");
    QTest::addColumn<QByteArray>("at");
    QTest::addColumn<QByteArray>("departure");
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QByteArray>("flightVisibility");
    QTest::newRow("VER line only") << QByteArray("VER/077/XX-DEF") << QByteArray() << QByteArray()
                                   << QByteArray() << QByteArray() << QByteArray("hidden");
    QTest::newRow("free line between VER and SCH")
        << QByteArray("VER/077/XX-DEF\r\nFREE/LINE\r\nSCH/YY0042/EDDF/LFPO/16/0900") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("hidden");
    // ETA alone does not fill the schedule elements, so the earlier SCH values are cleared.
    QTest::newRow("ETA without SCH") << QByteArray("VER/077/XX-DEF\r\nETA/YY0042/EGLL/27R/16/0900")
                                     << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                     << QByteArray("hidden");
    // A layout B SCH fills time and airports but clears the flight left over from the first
    // message.
    QTest::newRow("SCH of layout B: no flight")
        << QByteArray("VER/2/XX/XX-DEF\r\nSCH/EDDF/LFPO/16/0900") << QByteArray() << QByteArray("0900Z/16")
        << kEDDF << QByteArray("LFPO Paris Orly          France") << QByteArray("hidden");
    QTest::newRow("SCH with its own values")
        << QByteArray("VER/077/XX-DEF\r\nSCH/YY0042/EDDF/LFPO/16/0900") << QByteArray("YY0042")
        << QByteArray("0900Z/16") << kEDDF << QByteArray("LFPO Paris Orly          France")
        << QByteArray("shown");
}

void LabelDecodersTest::clearsScheduleOfEarlierMessage() {
    // Two shown messages in the same panes: the second one's plane must not stand beside the
    // first one's flight and airports.
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, flightVisibility);
    FakeDecodeView panes;
    std::string decoded;
    DecoderContext context{m_tables, panes, decoded};
    // The first message must have set the flight, so an empty flight after the second message
    // shows clearing and not a never-written caption.
    acars::DecodeLabelContent(context, "23", text(kVerSch), true);
    QCOMPARE(bytes(panes.caption("vSCH", 0)), QByteArray("XX1234"));
    acars::DecodeLabelContent(context, "23", text(data), true);
    QVERIFY(panes.paneShown("fPXX"));
    QCOMPARE(bytes(panes.caption("vVER", 1)), QByteArray("XX-DEF"));
    QTEST(bytes(panes.caption("vSCH", 0)), "flight");
    QTEST(bytes(panes.caption("vSCH", 1)), "at");
    QTEST(bytes(panes.caption("vSCH", 2)), "departure");
    QTEST(bytes(panes.caption("vSCH", 3)), "arrival");
    QCOMPARE(bytes(panes.visibility("vSCH", 0)), flightVisibility);
    QCOMPARE(bytes(panes.visibility("lSCH", 0)), flightVisibility);
}

// Element 3 of vWXR is the second airport and element 4 the third. Each is shown only when that
// airport is given, and its label lWXR follows.
void LabelDecodersTest::showsWeatherAirports_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("third");
    QTest::addColumn<QByteArray>("fourth");
    QTest::newRow("one airport") << QByteArray("WXR/M1/LFPG") << QByteArray("hidden") << QByteArray("hidden");
    QTest::newRow("two airports") << QByteArray("WXR/M1/LFPG/EGLL") << QByteArray("shown")
                                  << QByteArray("hidden");
    QTest::newRow("two airports, empty third field")
        << QByteArray("WXR/M1/LFPG/EGLL/") << QByteArray("shown") << QByteArray("hidden");
    QTest::newRow("three airports") << QByteArray("WXR/M1/LFPG/EGLL/EDDF") << QByteArray("shown")
                                    << QByteArray("shown");
}

void LabelDecodersTest::showsWeatherAirports() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, third);
    QFETCH(QByteArray, fourth);
    // The WXR line follows kVerSch, because a tagged line is only read after VER.
    const Run run = dispatch("46", kVerSch + "\r\n" + line, true);
    QCOMPARE(bytes(run.panes.caption("vWXR", 1)), QByteArray("M1"));
    QCOMPARE(bytes(run.panes.caption("vWXR", 2)), kLFPG);
    QCOMPARE(bytes(run.panes.visibility("vWXR", 3)), third);
    QCOMPARE(bytes(run.panes.visibility("lWXR", 3)), third);
    QCOMPARE(bytes(run.panes.visibility("vWXR", 4)), fourth);
    QCOMPARE(bytes(run.panes.visibility("lWXR", 4)), fourth);
    QVERIFY(run.panes.paneShown("fWXR"));
    QVERIFY(run.panes.paneShown("fPXX"));
}

// A second MTR airport that is blank or absent hides element 3 and its label.
void LabelDecodersTest::showsMeteoAirports_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("two airports") << QByteArray("MTR/LFPG/EGLL/15/1200") << QByteArray("shown");
    QTest::newRow("blank second airport") << QByteArray("MTR/LFPG/ /15/1200") << QByteArray("hidden");
    QTest::newRow("absent second airport") << QByteArray("MTR/LFPG") << QByteArray("hidden");
}

void LabelDecodersTest::showsMeteoAirports() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, second);
    // Caption 2 of vMTR holds the first airport, and caption 3 is the one whose visibility is
    // checked.
    const Run run = dispatch("47", kVerSch + "\r\n" + line, true);
    QCOMPARE(bytes(run.panes.caption("vMTR", 2)), kLFPG);
    QCOMPARE(bytes(run.panes.visibility("vMTR", 3)), second);
    QCOMPARE(bytes(run.panes.visibility("lMTR", 3)), second);
    QVERIFY(run.panes.paneShown("fMTR"));
}

// With two free lines, fINF shows the last one. Its bytes, the non-ASCII one included, reach the
// pane unchanged. The SCH after the free lines is dropped, as the order rules require.
void LabelDecodersTest::putsFreeLineInInfoPane() {
    const Run run = dispatch(
        "4H", "VER/077/XX-ABC\r\nFIRST/FREE\r\nSECOND/FREE \xe9\r\nSCH/XX1234/LFPG/EGLL/15/1230", true);
    QCOMPARE(bytes(run.panes.texts.at("fINF")), QByteArray("SECOND/FREE \xe9"));
    QVERIFY(run.panes.paneShown("fINF"));
    QVERIFY(!run.panes.paneShown("fMSG"));

    // A free line before anything was decoded does not reach fINF; the content is shown raw.
    const Run raw = dispatch("4G", "FIRST/FREE\r\nVER/077/XX-ABC", true);
    QCOMPARE(raw.panes.texts.count("fINF"), std::size_t{0});
    QVERIFY(raw.panes.paneShown("fMSG"));
}

// The first nine recorded calls must be these hides, in this order, before the B9 decoder writes
// or shows anything.
void LabelDecodersTest::dispatcherHidesPanesInOrder() {
    const Run run = dispatch("B9", "/LFPG.TI2", true);
    const std::vector<std::string> hides(run.panes.calls.begin(), run.panes.calls.begin() + 9);
    const std::vector<std::string> expected{"hide fPXX", "hide fETA", "hide fREL", "hide fMTR", "hide fWXR",
                                            "hide fINF", "hide fPQS", "hide fPB9", "hide fMSG"};
    QVERIFY(hides == expected);
}

// "raw" means fMSG is shown with the content unchanged and the summary is left empty.
void LabelDecodersTest::dispatcherShowsUndecodedContentRaw_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("raw");
    QTest::newRow("label without decoder") << QByteArray("H1") << QByteArray("#CFB TEST \xff") << true;
    // Empty content from a label without a decoder shows no raw pane.
    QTest::newRow("label without decoder, no content") << QByteArray("H1") << QByteArray() << false;
    // Label matching is case-sensitive, so "b9" is not treated as ATIS.
    QTest::newRow("labels compared exactly") << QByteArray("b9") << QByteArray("/LFPG.TI2") << true;
    QTest::newRow("tagged label not recognised") << QByteArray("23") << QByteArray("NO TAGS HERE") << true;
    QTest::newRow("SCH before VER") << QByteArray("23") << QByteArray("SCH/XX1234/LFPG/EGLL/15/1230") << true;
    QTest::newRow("decoded content") << QByteArray("23") << kVerSch << false;
}

void LabelDecodersTest::dispatcherShowsUndecodedContentRaw() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    QFETCH(bool, raw);
    const Run run = dispatch(label, data, true);
    QCOMPARE(run.panes.paneShown("fMSG"), raw);
    // Raw content replaces the summary with nothing, not with the seeded earlier text.
    if (raw) {
        QCOMPARE(bytes(run.panes.texts.at("fMSG")), data);
        QCOMPARE(bytes(run.decoded), QByteArray());
    }
}

// Every label here runs the tagged-line decoder through the dispatcher; adding a label to that
// decoder needs a row here.
void LabelDecodersTest::dispatcherRunsDecoderOfEveryTaggedLabel_data() {
    QTest::addColumn<QByteArray>("label");
    for (const char* label :
         {"23", "26", "2A", "2T", "30", "31", "41", "42", "43", "44", "46", "47", "4H", "4G", "5U", "80"}) {
        QTest::newRow(label) << QByteArray(label);
    }
}

// Each label must give exactly the layout A summary, with the raw pane left hidden.
void LabelDecodersTest::dispatcherRunsDecoderOfEveryTaggedLabel() {
    QFETCH(QByteArray, label);
    const Run run = dispatch(label, kVerSch, true);
    QCOMPARE(bytes(run.decoded), kVerSchSummary);
    QVERIFY(!run.panes.paneShown("fMSG"));
}

// With show set to false, each kind of content still builds its summary. Raw content builds none.
void LabelDecodersTest::hiddenMessageTouchesNoPane_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("summary");
    QTest::newRow("ATIS") << QByteArray("B9") << QByteArray("/LFPG.TI2")
                          << "ATIS\r\n For:       " + kLFPG + "\r\n";
    QTest::newRow("squitter") << QByteArray("SQ") << QByteArray("02XSPARLFPGN49003E002552")
                              << "Squitter\r\n Mode:      02XS\r\n From:      PAR " + kLFPG +
                                     "\r\n Lat/Long:  N49003/E00255\r\n";
    QTest::newRow("tagged lines with free line")
        << QByteArray("23") << kVerSch + "\r\nFREE/LINE" << kVerSchSummary;
    QTest::newRow("raw content") << QByteArray("H1") << QByteArray("#CFB TEST") << QByteArray();
}

void LabelDecodersTest::hiddenMessageTouchesNoPane() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    const Run run = dispatch(label, data, false);
    // The fake records every pane call, so an empty list means a hidden message makes no call at
    // all, not even the hides.
    QVERIFY(run.panes.calls.empty());
    QTEST(bytes(run.decoded), "summary");
}

// extractTaggedLines builds the record that the summary and panes are made from, without a
// DecoderContext.
void LabelDecodersTest::recordHoldsFieldsOfEachLine() {
    using Third = acars::TaggedLinesRecord::Third;
    const std::string data = text(kVerSch + "\r\nMTR/LFPO/ZZZZ/16/0815\r\nFREE/ONE\r\nFREE/TWO");
    const acars::TaggedLinesRecord r = acars::extractTaggedLines(m_tables, "30", data);
    QVERIFY(r.handled);
    QCOMPARE(r.plane, std::string_view("XX-ABC"));
    QCOMPARE(r.flight, std::string_view("XX1234"));
    QCOMPARE(r.scheduleAt.time, std::string_view("1230"));
    QCOMPARE(r.scheduleAt.day, std::string_view("15"));
    // The departure is looked up, so its name comes from the fixture tables.
    QCOMPARE(r.departure.airport->name, std::string_view("Paris CdG"));
    // third records which of ETA, REL, MTR and WXR was decoded.
    QVERIFY(r.third == Third::MTR);
    QCOMPARE(r.airports[1].code, std::string_view("ZZZZ"));
    // The code is kept even when it is not found; it has no airport entry yet still counts as
    // shown.
    QVERIFY(!r.airports[1].airport.has_value());
    QVERIFY(r.airports[1].shown());
    // MTR names two airports, so slot 2 is marked absent.
    QVERIFY(!r.airports[2].present);
    // The last free line is kept, as in the fINF pane.
    QCOMPARE(r.infoLine, std::string_view("FREE/TWO"));

    // The same record gives the summary that the dispatcher writes.
    std::string summary;
    // The record, wrapped in a LabelRecord, must give the same text as a hidden dispatch of the
    // same content.
    acars::appendLabelSummary(summary, acars::LabelRecord{r});
    const Run run = dispatch("30", bytes(data), false);
    QCOMPARE(bytes(summary), bytes(run.decoded));
}

// Runs the tests without a GUI application. The moc include below provides the Q_OBJECT code for a
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(LabelDecodersTest)
#include "label_decoders_test.moc"
