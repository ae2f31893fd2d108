// The extended decoding stage: each decoder over documented examples and malformed variants of
// them (a malformed content gives no record), the summary and JSON forms, the log block that
// carries the summary, and the conditions under which the stage runs at all.

#include "acars/extended_decoding.h"
#include "acars/label_decoders.h"
#include "acars/reference_lookup.h"
#include "acars_fakes.h"
#include "decoder_table.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <initializer_list>

using acars::DecodedRecord;
using acars::ReferenceTables;
using acars::testing::addColumns;
using acars::testing::bytes;
using acars::testing::fixtureTables;
using acars::testing::kNone;
using acars::testing::lines;
using acars::testing::text;

// Qt Test fixture for the extended decoding stage. QtTest runs each private slot in turn. A slot
// whose name ends in _data fills the rows that its twin slot then runs once per row, so every
// table-driven slot here is just a call to check().
class ExtendedDecodingTest : public QObject {
    Q_OBJECT

private slots:
    // Label H1 position reports, led by one documented body and followed by prefixes, coordinate
    // fixes, short forms and variants that break one rule each.
    void decodesFmcPositionReports_data();
    void decodesFmcPositionReports() { check(); }
    void decodesFmcProgressReports_data();
    void decodesFmcProgressReports() { check(); }
    void decodesFlightPlans_data();
    void decodesFlightPlans() { check(); }
    void decodesOooiReports_data();
    void decodesOooiReports() { check(); }
    void decodesPositionReportsOfOtherLabels_data();
    void decodesPositionReportsOfOtherLabels() { check(); }
    void decodesLabel44_data();
    void decodesLabel44() { check(); }
    void decodesQLabels_data();
    void decodesQLabels() { check(); }
    void decodesAirlineMessages_data();
    void decodesAirlineMessages() { check(); }
    void decodesFrequencyChanges_data();
    void decodesFrequencyChanges() { check(); }
    void decodesMediaAdvisories_data();
    void decodesMediaAdvisories() { check(); }
    // Goes past the summary text to the record's typed members, which the table rows never reach.
    void recordHoldsTypedFields();
    void jsonIsValidUtf8_data();
    void jsonIsValidUtf8();
    void runsOnlyWhenOnAndUndecoded_data();
    void runsOnlyWhenOnAndUndecoded();
    void logBlockCarriesSummaryInDesignFrame();

private:
    // Shared body of every table-driven slot. It hands the current row and this fixture's tables
    // to checkSummaryRow, so every family is judged the same way.
    void check();

    // Built once per test object by fixtureTables and shared read-only by every slot. Airport
    // names in the expected summaries come from these tables. Codes the tables do not hold print
    // as the bare code followed by a blank.
    const ReferenceTables m_tables = fixtureTables();
};

void ExtendedDecodingTest::check() {
    acars::testing::checkSummaryRow(m_tables);
}

// addColumns sets the label, data and summary columns that QFETCH reads by those names in
// jsonIsValidUtf8.
void ExtendedDecodingTest::decodesFmcPositionReports_data() {
    addColumns();
    // One report body reused by several rows. N43312 is 43 degrees 31.2 minutes, so 43 + 31.2/60 =
    // 43.520 N. W123174 gives 123 + 17.4/60 = 123.290 W, and 370 gives 37000 ft.
    const QByteArray position =
        "POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,092122";
    // Expected lines for the body above. M48 gives -48 C, 02216 splits into 22 deg and 16 kt, and
    // each hhmmss field such as 215754 reads 21:57:54.
    const QByteArray summary =
        lines({"Position report", " Position:  43.520 N 123.290 W", " Altitude:  37000 ft",
               " Over:      EASON at 21:57:54", " Next:      EBINY at 22:06:01", " Then:      ELENN",
               " Temp:      -48 C", " Wind:      22 deg 16 kt", " Time:      21:57:54"});
    QTest::newRow("POS with timestamp and checksum") << QByteArray("H1") << position + "7A40" << summary;
    // A #M1B prefix adds a Sublabel line right after the title. mid(indexOf(" Position")) reuses
    // the rest of the plain summary, so both rows must agree from the Position line on.
    QTest::newRow("#M1B prefix gives the sublabel")
        << QByteArray("H1") << "#M1B" + position + "7A40"
        << lines({"Position report", " Sublabel:  M1"}) + summary.mid(summary.indexOf(" Position"));
    // A leading "- " before the prefix must not hide the sublabel.
    QTest::newRow("- #M1B prefix") << QByteArray("H1") << "- #M1B" + position + "7A40"
                                   << lines({"Position report", " Sublabel:  M1"}) +
                                          summary.mid(summary.indexOf(" Position"));
    // A ground address header ending in a dot is skipped and leaves no line of its own.
    QTest::newRow("ground address header") << QByteArray("H1") << "/HDQDLUA." + position + "7A40" << summary;
    // Fixes written as coordinates stand in for names: N33492W118335 gives 33 + 49.2/60 = 33.820 N
    // and 118 + 33.5/60 = 118.558 W. The six-digit wind 258072 splits into 258 deg and 72 kt.
    QTest::newRow("fixes given as positions, six-digit wind")
        << QByteArray("H1")
        << QByteArray("#M1BPOSN32492W117178,N33492W118335,195835,350,N32463W117143,195907,N32359W117014,M51,"
                      "258072,249/TS195835,1214190BCE")
        << lines({"Position report", " Sublabel:  M1", " Position:  32.820 N 117.297 W",
                  " Altitude:  35000 ft", " Over:      33.820 N 118.558 W at 19:58:35",
                  " Next:      32.772 N 117.238 W at 19:59:07", " Then:      32.598 N 117.023 W",
                  " Temp:      -51 C", " Wind:      258 deg 72 kt", " Time:      19:58:35"});
    // Four-digit times read as hhmm, so 1226 prints 12:26 with no seconds. W002590 gives 2 +
    // 59.0/60 = 2.983 W.
    QTest::newRow("short report, hhmm times")
        << QByteArray("H1") << QByteArray("POSN50378W002590,ELRIP,1226,3503079")
        << lines({"Position report", " Position:  50.630 N 2.983 W", " Altitude:  35000 ft",
                  " Over:      ELRIP at 12:26"});
    // Each bad field drops only its own line. The blank in EAS ON drops the Over fix, 37A the
    // altitude, X48 the temperature and the short 02 the wind. The position and the named fixes
    // EBINY and ELENN stay.
    QTest::newRow("bad fields are left out, position kept")
        << QByteArray("H1")
        << QByteArray("POSN43312W123174,EAS ON,2557,37A,EBINY,,ELENN,X48,02,185/TS2157,09EE9")
        << lines({"Position report", " Position:  43.520 N 123.290 W", " Next:      EBINY",
                  " Then:      ELENN"});
    // A request carries no fields, so its summary is the title alone.
    QTest::newRow("position report request")
        << QByteArray("H1") << QByteArray("REQPOS037B") << lines({"Position report request"});
    // N43612 means 61.2 minutes, past 59, and a bad position fails the whole report rather than
    // leaving it out.
    QTest::newRow("minutes past 59") << QByteArray("H1") << QByteArray("POSN43612W123174,EASON7A40") << kNone;
    // N91000 is 91 degrees of latitude.
    QTest::newRow("latitude past 90")
        << QByteArray("H1") << QByteArray("POSN91000W123174,EASON7A40") << kNone;
    // E181000 is 181 degrees of longitude.
    QTest::newRow("longitude past 180")
        << QByteArray("H1") << QByteArray("POSN43312E181000,EASON7A40") << kNone;
    // W00045 has five digits where the form reads six, so the longitude cannot be taken and no
    // record results.
    QTest::newRow("longitude one digit short (no checksum room)")
        << QByteArray("H1") << QByteArray("POSN51285W00045,EGLL,1342,350,EDDF,1455") << kNone;
    // The latitude must lead with N or S and the longitude with W or E, so the swapped letters
    // fail.
    QTest::newRow("hemisphere letters swapped")
        << QByteArray("H1") << QByteArray("POSW43312N123174,A7A40") << kNone;
    QTest::newRow("bogus text") << QByteArray("H1") << QByteArray("POS Bogus message") << kNone;
    QTest::newRow("no checksum at all") << QByteArray("H1") << QByteArray("POS") << kNone;
    // A terminal message under another prefix than #M1B gives no record at all.
    QTest::newRow("terminal message of another kind") << QByteArray("H1") << QByteArray("#CFB TEST") << kNone;
}

// Progress and performance reports. Destinations the tables hold get their name and country, as
// EGLL does in the second row.
void ExtendedDecodingTest::decodesFmcProgressReports_data() {
    addColumns();
    // The comma list after /DT gives destination, runway, fuel and ETA in that order (EGPF, 23O,
    // 67, 214405). The runway 23O is kept as written.
    QTest::newRow("PRG flight and destination")
        << QByteArray("H1") << QByteArray("PRG/FNEXS67TP/DTEGPF,23O,67,214405,298262")
        << lines({"Progress report", " Flight:    EXS67TP", " Arrival:   EGPF ", " ETA:       21:44:05",
                  " Runway:    23O", " Fuel:      67"});
    // The /TS time 182545 prints 18:25:45; its date part 201126 gives no line.
    QTest::newRow("PRG timestamp, destination named")
        << QByteArray("H1") << QByteArray("PRG/TS182545,201126/DTEGLL,27R,120,190945,117243E9")
        << lines({"Progress report", " Time:      18:25:45", " Arrival:   EGLL London Heathrow     UK",
                  " ETA:       19:09:45", " Runway:    27R", " Fuel:      120"});
    // PER makes a performance report. Elements it does not know, such as XX12, give no line.
    QTest::newRow("PER with flight number") << QByteArray("H1") << QByteArray("PER/FNBAW123/XX12,343B0D")
                                            << lines({"Performance report", " Flight:    BAW123"});
    // Against the first row, this text loses the ETA and gains the Partial line. The destination,
    // runway and fuel are kept.
    QTest::newRow("failed checksum: the last field is left out, the record partial")
        << QByteArray("H1") << QByteArray("PRG/DTEGPF,23O,67,2144058262")
        << lines({"Progress report", " Arrival:   EGPF ", " Runway:    23O", " Fuel:      67",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out"});
    // A PRG with none of the elements the decoder knows gives no record, not an empty progress
    // report.
    QTest::newRow("PRG without a known element")
        << QByteArray("H1") << QByteArray("PRG/XX12345ABCD") << kNone;
    // EG1F has a digit where a four-letter code is needed, and with the destination bad nothing
    // else is reported.
    QTest::newRow("destination not an ICAO code")
        << QByteArray("H1") << QByteArray("PRG/DTEG1F,23O8262") << kNone;
}

// H1 flight plans. Route elements joined by ".." or "." print as one blank-separated list, and
// procedures go to their own lines.
void ExtendedDecodingTest::decodesFlightPlans_data() {
    addColumns();
    // RI gives Status inactive, and the runway in parentheses after the company route goes to
    // Route rwy. Fixes from the F: segments after the STAR and the approach join the route, so
    // VECTOR, DISCO, RIVET and TACKE follow FEWWW.
    QTest::newRow("inactive route with procedures")
        << QByteArray("H1")
        << QByteArray(
               "FPN/RI:DA:KEWR:AA:KDFW:CR:EWRDFW01(17L)..SAAME.J6.HVQ.Q68.LITTR..MEEOW..FEWWW:A:SEEVR4.FEWWW:"
               "F:VECTOR..DISCO..RIVET:AP:ILS 17L.RIVET:F:TACKEC8B5")
        << lines({"Flight plan", " Departure: KEWR Newark              USA",
                  " Arrival:   KDFW Dallas Fort Worth   USA", " Status:    inactive",
                  " Company:   EWRDFW01", " STAR:      SEEVR4.FEWWW", " Approach:  ILS 17L.RIVET",
                  " Route:     SAAME J6 HVQ Q68 LITTR MEEOW FEWWW VECTOR DISCO RIVET TACKE",
                  " Route rwy: 17L"});
    // RP gives Status planned. In 27L(26O) the first runway is Takeoff and the one in parentheses
    // is Runway. Route coordinates print in degrees, N40010W080490 as 40 + 1.0/60 = 40.017 N and
    // 80 + 49.0/60 = 80.817 W.
    QTest::newRow("planned route with runways and fixes with positions")
        << QByteArray("H1")
        << QByteArray(
               "FPN/FNAAL1956/RP:DA:KPHL:AA:KPHX:CR:PHLPHX61:R:27L(26O):D:PHL3:A:EAGUL6.ZUN:AP:ILS26..AIR,"
               "N40010W080490.J110.BOWRR..VLA,N39056W089097FD9F")
        << lines({"Flight plan", " Flight:    AAL1956", " Departure: KPHL ", " Arrival:   KPHX ",
                  " Takeoff:   27L", " Runway:    26O", " Status:    planned", " Company:   PHLPHX61",
                  " SID:       PHL3", " STAR:      EAGUL6.ZUN", " Approach:  ILS26",
                  " Route:     AIR 40.017 N 80.817 W J110 BOWRR VLA 39.093 N 89.162 W"});
    // A CR LF inside a coordinate is joined before it is read: S33451E and 120525 give 33 +
    // 45.1/60 = 33.752 S and 120 + 52.5/60 = 120.875 E.
    QTest::newRow("wrapped lines and #M1B prefix")
        << QByteArray("H1")
        << QByteArray("#M1BFPN/SN2125/FNQFA780/"
                      "RI:DA:YPPH:CR:PERMEL001:AA:YMML..MEMUP,S33451E\r\n120525.Y53.WENDY0560")
        << lines({"Flight plan", " Sublabel:  M1", " Flight:    QFA780", " Departure: YPPH ",
                  " Arrival:   YMML ", " Status:    inactive", " Company:   PERMEL001",
                  " Route:     MEMUP 33.752 S 120.875 E Y53 WENDY"});
    // An RP element holding only a company route, with no airports or fixes, yields no record.
    QTest::newRow("route element without airports or route")
        << QByteArray("H1") << QByteArray("FPN/RP:CR:ABC1234ABCD") << kNone;
    QTest::newRow("no route element") << QByteArray("H1") << QByteArray("FPN/FNAAL1956ABCD") << kNone;
    // The bad departure KP1L is dropped, yet the record stands because the route remains.
    QTest::newRow("bad airport codes are left out, route kept")
        << QByteArray("H1") << QByteArray("FPN/RP:DA:KP1L:F:ALPHA..BRAVO1467")
        << lines({"Flight plan", " Status:    planned", " Route:     ALPHA BRAVO"});
}

// Out, off, on and in reports of labels 11 to 14, in a long form with a flight and day header and
// in a compact form.
void ExtendedDecodingTest::decodesOooiReports_data() {
    addColumns();
    // In the long form the flight sits right-aligned in a fixed field and is trimmed. The event
    // time 0151 on the second line gives the Out line.
    QTest::newRow("11 out, flight right-aligned")
        << QByteArray("11") << QByteArray("OUT01    ETH309/22220151HKJKHAAB\r\n0151 16510600")
        << lines({"Out of gate report", " Flight:    ETH309", " Day:       22", " Time:      01:51",
                  " Departure: HKJK ", " Arrival:   HAAB ", " Out:       01:51"});
    // In 21220021 the Day line takes the second pair, 22, not the first, 21, and the time is
    // 00:21.
    QTest::newRow("13 on across midnight")
        << QByteArray("13") << QByteArray("ONN01   WJA2251/21220021MMPRCYYC\r\n00210167")
        << lines({"Landing report", " Flight:    WJA2251", " Day:       22", " Time:      00:21",
                  " Departure: MMPR ", " Arrival:   CYYC ", " On:        00:21"});
    // A left-aligned flight with trailing blanks is trimmed too. The In time 10:17 comes from the
    // second line and differs from the header time 10:19.
    QTest::newRow("14 in, flight left-aligned")
        << QByteArray("14") << QByteArray("INN01UAE179    /21211019OMDBEPWA\r\n1017 1761011")
        << lines({"In gate report", " Flight:    UAE179", " Day:       21", " Time:      10:19",
                  " Departure: OMDB ", " Arrival:   EPWA ", " In:        10:17"});
    // In the compact off form, 0247 after OFF01 is the off time and 0859 after the airport pair is
    // the ETA. The text after it gives no lines.
    QTest::newRow("12 compact off with estimated arrival")
        << QByteArray("12") << QByteArray("OFF010247DIA02KEWREGLL0859BAB7080926130450READY")
        << lines({"Takeoff report", " Departure: KEWR Newark              USA",
                  " Arrival:   EGLL London Heathrow     UK", " Off:       02:47", " ETA:       08:59"});
    QTest::newRow("11 compact out") << QByteArray("11") << QByteArray("OUT0105400525LSZHEGLL")
                                    << lines({"Out of gate report", " Departure: LSZH ",
                                              " Arrival:   EGLL London Heathrow     UK",
                                              " Out:       05:40"});
    QTest::newRow("13 compact on") << QByteArray("13") << QByteArray("ONN011317EGJB")
                                   << lines({"Landing report", " Arrival:   EGJB ", " On:        13:17"});
    QTest::newRow("14 compact in with fuel")
        << QByteArray("14") << QByteArray("INN010817EGLL.FOB6920")
        << lines({"In gate report", " Arrival:   EGLL London Heathrow     UK", " In:        08:17",
                  " Fuel:      6920"});
    // Four dashes in place of the station give no Arrival line, but the record stays.
    QTest::newRow("14 compact in without station")
        << QByteArray("14") << QByteArray("INN011053----") << lines({"In gate report", " In:        10:53"});
    // 9999 cannot be a time, so only the ETA is left out.
    QTest::newRow("12 off, no estimate past 23:59")
        << QByteArray("12") << QByteArray("OFF010247DIA02KEWREGLL9999")
        << lines({"Takeoff report", " Departure: KEWR Newark              USA",
                  " Arrival:   EGLL London Heathrow     UK", " Off:       02:47"});
    // The event time 1260 has minute 60, which in the long form fails the whole record.
    QTest::newRow("event time out of range")
        << QByteArray("11") << QByteArray("OUT01    ETH309/22220151HKJKHAAB\r\n1260 16510600") << kNone;
    // 32 in the day pair fails the record.
    QTest::newRow("day 32") << QByteArray("11") << QByteArray("OUT01    ETH309/22320151HKJKHAAB\r\n0151")
                            << kNone;
    QTest::newRow("airport with a digit")
        << QByteArray("11") << QByteArray("OUT01    ETH309/22220151HK1KHAAB\r\n0151") << kNone;
    // 2517 has hour 25.
    QTest::newRow("compact time out of range") << QByteArray("13") << QByteArray("ONN012517EGJB") << kNone;
    QTest::newRow("other text of label 12") << QByteArray("12") << QByteArray("FREE TEXT") << kNone;
    QTest::newRow("cut short") << QByteArray("11") << QByteArray("OUT01") << kNone;
}

// Position reports of labels 10, 15, 16, 21 and 22, each in its own layout.
void ExtendedDecodingTest::decodesPositionReportsOfOtherLabels_data() {
    addColumns();
    // Label 10 gives degrees in hundredths: N 3885 is 38.85 N and W 7841 is 78.41 W. The field
    // 22290 becomes the altitude in feet.
    QTest::newRow("10 position in hundredths of degrees")
        << QByteArray("10")
        << QByteArray("POS082150, N 3885,W 7841,---,308,26922,  51,22290, 529,  19,-225,6")
        << lines({"Position report", " Position:  38.850 N 78.410 W", " Altitude:  22290 ft",
                  " Time:      08:21:50"});
    // Fixed columns where a blank stands for a leading zero: W 73354 reads as 73 + 35.4/60 =
    // 73.590 W, and N39413 as 39 + 41.3/60 = 39.688 N. 349 gives 34900 ft.
    QTest::newRow("15 fixed columns, blank for a leading zero")
        << QByteArray("15") << QByteArray("(2N39413W 73354--- 66349-43(Z")
        << lines({"Position report", " Position:  39.688 N 73.590 W", " Altitude:  34900 ft",
                  " Temp:      -43 C"});
    // In the FST form the digits are decimal degrees, not degrees and minutes: 373488 gives 37.349
    // and 0756927 gives 75.693. The airports follow FST01.
    QTest::newRow("15 FST with airports")
        << QByteArray("15")
        << QByteArray("FST01EGKKKMCON373488W0756927380 156 495 M53C 4427422721045313002518521710")
        << lines({"Position report", " Position:  37.349 N 75.693 W", " Departure: EGKK ",
                  " Arrival:   KMCO "});
    // Label 16 gives decimal degrees as written, with the altitude in feet straight after.
    QTest::newRow("16 decimal degrees and altitude")
        << QByteArray("16") << QByteArray("N 44.203,W 86.546,31965,6, 290")
        << lines({"Position report", " Position:  44.203 N 86.546 W", " Altitude:  31965 ft"});
    QTest::newRow("16 position only") << QByteArray("16") << QByteArray("N 28.177/W 96.055")
                                      << lines({"Position report", " Position:  28.177 N 96.055 W"});
    QTest::newRow("21 position, times, destination")
        << QByteArray("21") << QByteArray("POSN 39.841W 75.790, 220,184218,17222,22051,  34,- 4,204748,KTPA")
        << lines({"Position report", " Position:  39.841 N 75.790 W", " Altitude:  17222 ft",
                  " Temp:      -4 C", " Time:      18:42:18", " Arrival:   KTPA ", " ETA:       20:47:48"});
    // Names longer than the column print whole and are followed by one blank: the 24-character
    // name for KBFI is not cut. Shorter names such as Newark are padded to 20.
    QTest::newRow("21 destination with a name of more than 20 characters")
        << QByteArray("21") << QByteArray("POSN 39.841W 75.790, 220,184218,17222,22051,  34,- 4,204748,KBFI")
        << lines({"Position report", " Position:  39.841 N 75.790 W", " Altitude:  17222 ft",
                  " Temp:      -4 C", " Time:      18:42:18", " Arrival:   KBFI Seattle-Boeing Field, WA USA",
                  " ETA:       20:47:48"});
    // N38568 W077261 gives 38 + 56.8/60 = 38.947 N and 77 + 26.1/60 = 77.435 W. In 251152 the day
    // is 25 and the time 11:52, and the **** field adds nothing.
    QTest::newRow("22 off with position and estimate")
        << QByteArray("22") << QByteArray("OFF02XA0000/N38568 W077261251152KIADEPRZ1152****1958")
        << lines({"Takeoff report", " Flight:    XA0000", " Position:  38.947 N 77.435 W", " Day:       25",
                  " Time:      11:52", " Departure: KIAD ", " Arrival:   EPRZ ", " Off:       11:52",
                  " ETA:       19:58"});
    // The off time 171207 keeps its seconds as 17:12:07, while the header time 1712 prints as
    // 17:12.
    QTest::newRow("22 off with seconds")
        << QByteArray("22") << QByteArray("OFF01YX3661/25251712KIADKPWM171207  92")
        << lines({"Takeoff report", " Flight:    YX3661", " Day:       25", " Time:      17:12",
                  " Departure: KIAD ", " Arrival:   KPWM ", " Off:       17:12:07"});
    // In the list form after a CR LF come departure, arrival and then the off time 1237. The
    // trailing 18.4 gives no line.
    QTest::newRow("22 off as a list")
        << QByteArray("22") << QByteArray("OFF02\r\nKBWI,KIND,1237,18.4")
        << lines({"Takeoff report", " Departure: KBWI ", " Arrival:   KIND ", " Off:       12:37"});
    // N 9185 is 91.85 degrees.
    QTest::newRow("10 latitude past 90")
        << QByteArray("10") << QByteArray("POS082150, N 9185,W 7841") << kNone;
    // N39613 has 61.3 minutes.
    QTest::newRow("15 minutes past 59")
        << QByteArray("15") << QByteArray("(2N39613W 73354--- 66349-43(Z") << kNone;
    QTest::newRow("15 bogus") << QByteArray("15") << QByteArray("(2 Bogus message") << kNone;
    QTest::newRow("16 bogus") << QByteArray("16") << QByteArray("N Bogus message") << kNone;
    QTest::newRow("16 longitude past 180") << QByteArray("16") << QByteArray("N 44.203,W 186.546") << kNone;
    QTest::newRow("21 bogus") << QByteArray("21") << QByteArray("POS Bogus message") << kNone;
    // 1277 has minute 77, and a bad time fails the list form.
    QTest::newRow("22 list with a bad time")
        << QByteArray("22") << QByteArray("OFF02\r\nKBWI,KIND,1277,18.4") << kNone;
    QTest::newRow("22 position with a bad hemisphere")
        << QByteArray("22") << QByteArray("OFF02XA0000/X38568 W077261251152KIADEPRZ1152****1958") << kNone;
}

// Label 44 comma lists. The first word picks the title (POS, OFF, ON, or ETA after a 00 prefix),
// and the fields after the airports are read as times and fuel by their place.
void ExtendedDecodingTest::decodesLabel44_data() {
    addColumns();
    // N38338W121179 gives 38 + 33.8/60 = 38.563 N and 121 + 17.9/60 = 121.298 W. GRD in the
    // altitude slot gives no Altitude line, and the fuel 005.1 prints as written.
    QTest::newRow("position report on the ground")
        << QByteArray("44") << QByteArray("POS02,N38338W121179,GRD,KMHR,KPDX,0807,0003,0112,005.1")
        << lines({"Position report", " Position:  38.563 N 121.298 W", " Time:      00:03",
                  " Departure: KMHR ", " Arrival:   KPDX ", " ETA:       01:12", " Fuel:      005.1"});
    // A blank between latitude and longitude is allowed. 51 + 11.2/60 = 51.187 N, 0 + 51.6/60 =
    // 0.860 E, and 390 gives 39000 ft.
    QTest::newRow("position report in flight, blank inside the position")
        << QByteArray("44") << QByteArray("POS02,N51112 E000516,390,EGCC,LYBE,0608,1851,2053,00091")
        << lines({"Position report", " Position:  51.187 N 0.860 E", " Altitude:  39000 ft",
                  " Time:      18:51", " Departure: EGCC ", " Arrival:   LYBE ", " ETA:       20:53",
                  " Fuel:      00091"});
    QTest::newRow("takeoff") << QByteArray("44")
                             << QByteArray("OFF02,N38334W121176,KMHR,KPDX,0807,0014,0123,004.9")
                             << lines({"Takeoff report", " Position:  38.557 N 121.293 W",
                                       " Departure: KMHR ", " Arrival:   KPDX ", " Off:       00:14",
                                       " ETA:       01:23", " Fuel:      004.9"});
    QTest::newRow("landing") << QByteArray("44") << QByteArray("ON02,N38333W121178,KRNO,KMHR,0806,2350,005.2")
                             << lines({"Landing report", " Position:  38.555 N 121.297 W",
                                       " Departure: KRNO ", " Arrival:   KMHR ", " On:        23:50",
                                       " Fuel:      005.2"});
    QTest::newRow("estimate") << QByteArray("44")
                              << QByteArray("00ETA02,N38338W121179,KMHR,KPDX,0806,2355,005.1")
                              << lines({"Arrival estimate", " Position:  38.563 N 121.298 W",
                                        " Departure: KMHR ", " Arrival:   KPDX ", " ETA:       23:55",
                                        " Fuel:      005.1"});
    // A list that ends early just lacks the lines of its missing fields.
    QTest::newRow("fuel absent when the list ends early")
        << QByteArray("44") << QByteArray("ON02,N38333W121178,KRNO,KMHR,0806")
        << lines({"Landing report", " Position:  38.555 N 121.297 W", " Departure: KRNO ",
                  " Arrival:   KMHR "});
    // W1211 is too short for a longitude, and a bad position fails the label 44 record.
    QTest::newRow("bad position") << QByteArray("44") << QByteArray("POS02,N38338W1211,GRD,KMHR,KPDX")
                                  << kNone;
    // A position with no airports gives no record.
    QTest::newRow("airports missing") << QByteArray("44") << QByteArray("IN02,N38338W121179") << kNone;
}

// Q labels set the report kind by the label alone: QR a landing, QA and QE out of gate. Stations
// and the time are fixed four-character fields.
void ExtendedDecodingTest::decodesQLabels_data() {
    addColumns();
    QTest::newRow("QR on") << QByteArray("QR") << QByteArray("LIMCEPMO1009")
                           << lines({"Landing report", " Departure: LIMC ", " Arrival:   EPMO ",
                                     " On:        10:09"});
    QTest::newRow("QA out") << QByteArray("QA") << QByteArray("EGLL0712")
                            << lines({"Out of gate report", " Departure: EGLL London Heathrow     UK",
                                      " Out:       07:12"});
    QTest::newRow("QE out with destination")
        << QByteArray("QE") << QByteArray("KEWR0712KDFW")
        << lines({"Out of gate report", " Departure: KEWR Newark              USA",
                  " Arrival:   KDFW Dallas Fort Worth   USA", " Out:       07:12"});
    // 1069 has minute 69.
    QTest::newRow("QR time out of range") << QByteArray("QR") << QByteArray("LIMCEPMO1069") << kNone;
    QTest::newRow("QR cut short") << QByteArray("QR") << QByteArray("LIMCEPMO10") << kNone;
    QTest::newRow("QR station not a code") << QByteArray("QR") << QByteArray("LI1CEPMO1009") << kNone;
    // Q0 is not among the decoded Q labels, so the text QA reads gives no record here.
    QTest::newRow("Q0 link test") << QByteArray("Q0") << QByteArray("EGLL0712") << kNone;
}

// Label 5Z airline messages led by /type. The type prints on a Type line and decides which fields
// are looked for.
void ExtendedDecodingTest::decodesAirlineMessages_data() {
    addColumns();
    // The six letters after B3 split into two three-letter codes, ATL and IAD. 14 is the day and
    // R1C gives runway 1C.
    QTest::newRow("5Z B3 with IATA pair and runway")
        << QByteArray("5Z") << QByteArray("/B3 ATLIAD 14 R1C G1273")
        << lines({"Departure clearance request", " Type:      B3", " Day:       14", " Departure: ATL ",
                  " Arrival:   IAD ", " Runway:    1C"});
    // Four-letter codes separated by a blank are read too, with the hhmmss time 152532 and the
    // runway from R4R.
    QTest::newRow("5Z B3 request with ICAO codes")
        << QByteArray("5Z")
        << QByteArray("/B3 TO DATA REQ    / KIAH KBOS 14 152532 R4R /---- BOPT/OFF C0.000/1 LNO")
        << lines({"Departure clearance request", " Type:      B3", " Day:       14", " Time:      15:25:32",
                  " Departure: KIAH ", " Arrival:   KBOS ", " Runway:    4R"});
    // EON 1336 gives the ETA 13:36.
    QTest::newRow("5Z ET with estimate")
        << QByteArray("5Z") << QByteArray("/ET EXP TIME       / KEWR KBNA 20 122559/EON 1336 AUTO")
        << lines({"Expected time", " Type:      ET", " Day:       20", " Time:      12:25:59",
                  " Departure: KEWR Newark              USA", " Arrival:   KBNA ", " ETA:       13:36"});
    QTest::newRow("5Z C3") << QByteArray("5Z") << QByteArray("/C3 IADDFW")
                           << lines(
                                  {"Off message", " Type:      C3", " Departure: IAD ", " Arrival:   DFW "});
    // TXT takes everything after the CR LF as the text.
    QTest::newRow("5Z text") << QByteArray("5Z") << QByteArray("/TXT\r\nDID U GET THE TIMES")
                             << lines({"Text message", " Type:      TXT", " Text:      DID U GET THE TIMES"});
    QTest::newRow("5Z bogus") << QByteArray("5Z") << QByteArray("/ Bogus message") << kNone;
    // A slash-led free text whose first word is no known type gives no record.
    QTest::newRow("5Z free text with slashes")
        << QByteArray("5Z") << QByteArray("/DOORS CLOSED 1305Z/PUSHBACK 1311Z") << kNone;
    // GATERE could split into two airports, but AB is not a type that carries them.
    QTest::newRow("5Z six letters in a type not known to carry airports")
        << QByteArray("5Z") << QByteArray("/AB GATERE 14") << kNone;
    QTest::newRow("5Z pair with digits") << QByteArray("5Z") << QByteArray("/C3 IAD1FW") << kNone;
    // TXT with nothing after the line break gives no record.
    QTest::newRow("5Z empty text") << QByteArray("5Z") << QByteArray("/TXT\r\n") << kNone;
}

// Frequency changes under label ":;" take exactly six digits: 131550 kHz prints as 131.550 MHz,
// three decimals kept.
void ExtendedDecodingTest::decodesFrequencyChanges_data() {
    addColumns();
    QTest::newRow("131.550") << QByteArray(":;") << QByteArray("131550")
                             << lines({"Frequency change", " Frequency: 131.550 MHz"});
    QTest::newRow("129.125") << QByteArray(":;") << QByteArray("129125")
                             << lines({"Frequency change", " Frequency: 129.125 MHz"});
    // 999.999 MHz is outside the band the decoder accepts.
    QTest::newRow("outside the air band") << QByteArray(":;") << QByteArray("999999") << kNone;
    QTest::newRow("five digits") << QByteArray(":;") << QByteArray("13155") << kNone;
    QTest::newRow("not digits") << QByteArray(":;") << QByteArray("13155A") << kNone;
}

// SA media advisories: a version digit, a state letter, the current link letter, an hhmmss time,
// then available link letters and an optional /text.
void ExtendedDecodingTest::decodesMediaAdvisories_data() {
    addColumns();
    // V stands for VHF ACARS and E for established.
    QTest::newRow("established, one link")
        << QByteArray("SA") << QByteArray("0EV123456V")
        << lines({"Media advisory", " Time:      12:34:56", " Link:      VHF ACARS established",
                  " Available: VHF ACARS"});
    // L gives lost. The available letters VS2 expand in order to VHF ACARS, SATCOM and VDL mode 2,
    // and the text after the slash gets its own line.
    QTest::newRow("lost, several links, text")
        << QByteArray("SA") << QByteArray("0LV000102VS2/hello")
        << lines({"Media advisory", " Time:      00:01:02", " Link:      VHF ACARS lost",
                  " Available: VHF ACARS, SATCOM, VDL mode 2", " Text:      hello"});
    // One unknown link letter fails the whole advisory.
    QTest::newRow("unknown link code") << QByteArray("SA") << QByteArray("0EV123456VQ") << kNone;
    QTest::newRow("unknown state") << QByteArray("SA") << QByteArray("0XV123456V") << kNone;
    // Only version 0 is read in these rows, so 1 gives no record.
    QTest::newRow("version 1") << QByteArray("SA") << QByteArray("1EV123456V") << kNone;
    // 126456 has minute 64.
    QTest::newRow("bad time") << QByteArray("SA") << QByteArray("0EV126456V") << kNone;
}

// Checks typed members directly. Coordinates are signed decimal degrees, positive north and
// negative west.
void ExtendedDecodingTest::recordHoldsTypedFields() {
    const auto record = acars::DecodeExtended(
        m_tables, "H1",
        "POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,0921227A40");
    QVERIFY(record.has_value());
    QVERIFY(record->kind == acars::DecodedKind::PositionReport);
    // Degrees plus minutes over 60, compared within 1e-9 rather than by exact float equality.
    QVERIFY(qAbs(record->position->latitude - (43 + 31.2 / 60)) < 1e-9);
    // Adding works because the west longitude is stored negative, -123.29 + 123.29 being near
    // zero.
    QVERIFY(qAbs(record->position->longitude + (123 + 17.4 / 60)) < 1e-9);
    QCOMPARE(*record->altitudeFeet, 37000);
    QCOMPARE(*record->temperatureCelsius, -48);
    // nextFix holds the fix name and its own time, here EBINY at 22:06:01.
    QCOMPARE(record->nextFix->name, std::string("EBINY"));
    QCOMPARE(record->nextFix->time->hour, 22);

    const auto plan =
        acars::DecodeExtended(m_tables, "H1", "FPN/RP:DA:KEWR:AA:KDFW:F:AIR,N40010W080490.J110.BOWRR558E");
    QVERIFY(plan.has_value());
    // Names as the tables hold them: a fixed width is the business of whoever shows them.
    QCOMPARE(plan->origin->name, std::string("Newark"));
    QCOMPARE(plan->origin->country, std::string("USA"));
    // The route holds two elements: AIR with its coordinates, and a second whose airway is J110.
    QCOMPARE(plan->route.size(), std::size_t{2});
    QCOMPARE(plan->route[1].airway, std::string("J110"));
    // N40010 gives 40 + 1.0/60, kept as the fix's position.
    QVERIFY(qAbs(plan->route[0].position->latitude - (40 + 1.0 / 60)) < 1e-9);
}

// The third column holds the expected JSON type instead of a summary.
void ExtendedDecodingTest::jsonIsValidUtf8_data() {
    addColumns();
    QTest::newRow("position report") << QByteArray("H1")
                                     << QByteArray(
                                            "POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,"
                                            "185/TS215754,0921227A40")
                                     << QByteArray("position_report");
    // Non-ASCII bytes, quotes, a backslash and the control byte 0x01. The formatter must escape or
    // encode each one, or the parser rejects the output.
    QTest::newRow("Latin-1, quotes, backslash and control characters in a text")
        << QByteArray("5Z") << QByteArray("/TXT\r\nCAF\xc9 \"OK\" \\ \x01 \xff")
        << QByteArray("airline_message");
    QTest::newRow("media advisory lists")
        << QByteArray("SA") << QByteArray("0LV000102VS2/hello") << QByteArray("media_advisory");
    QTest::newRow("flight plan route")
        << QByteArray("H1") << QByteArray("FPN/RP:DA:KEWR:AA:KDFW:F:AIR,N40010W080490.J110.BOWRR558E")
        << QByteArray("flight_plan");
}

// Parses the JSON output with QJsonDocument and checks its type, and for two rows a decoded value.
void ExtendedDecodingTest::jsonIsValidUtf8() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, summary); // the type here
    const auto record = acars::DecodeExtended(m_tables, text(label), text(data));
    QVERIFY(record.has_value());
    const QByteArray json = bytes(acars::FormatDecodedJson(*record));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // fromJson reports an error, such as IllegalUTF8String, on malformed text, so NoError shows
    // the output is valid UTF-8 JSON.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    QCOMPARE(document.object().value("type").toString().toUtf8(), summary);
    // The text must read back as each input byte taken as one Latin-1 character.
    if (label == "5Z") {
        QCOMPARE(document.object().value("text").toString(),
                 QString::fromLatin1("CAF\xc9 \"OK\" \\ \x01 \xff"));
    }
    if (label == "H1" && summary == "position_report") {
        const QJsonObject position = document.object().value("position").toObject();
        // QCOMPARE on doubles compares fuzzily, so 43 + 31.2/60 matches 43.52 without exact
        // rounding.
        QCOMPARE(position.value("latitude").toDouble(), 43.52);
        QCOMPARE(position.value("longitude").toDouble(), -123.29);
    }
}

// Whether the design's own decoders handled the message, the stage's setting, and whether a record
// is expected.
void ExtendedDecodingTest::runsOnlyWhenOnAndUndecoded_data() {
    QTest::addColumn<bool>("designHandled");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("decoded");
    // Only the setting on with the message not handled by the design gives a record.
    QTest::newRow("on, undecoded: runs") << false << true << true;
    QTest::newRow("off: the design's outputs only") << false << false << false;
    // Even with the setting on, a message the design handled is left alone.
    QTest::newRow("design handled it") << true << true << false;
}

void ExtendedDecodingTest::runsOnlyWhenOnAndUndecoded() {
    QFETCH(bool, designHandled);
    QFETCH(bool, setting);
    // A QR text that does decode to a landing report, so a missing record can come only from the
    // gating.
    acars::AcarsMessage message;
    message.Label = "QR";
    message.Data = "LIMCEPMO1009";
    // QTEST compares the value with the row's decoded column.
    QTEST(acars::DecodeAfterDesign(m_tables, message, designHandled, setting).has_value(), "decoded");
}

// When the design's summary is empty, FormatLogBlock uses the record's summary in its place. A
// non-empty design summary, or no record, leaves the design's block.
void ExtendedDecodingTest::logBlockCarriesSummaryInDesignFrame() {
    acars::AcarsMessage message{};
    message.Mode = "2";
    message.Label = std::string(":;");
    message.Registration = ".AB-CDE";
    message.LabelText = "Frequency change";
    message.Stamp = "25/12/2024 13:45:10";
    message.Data = "131550";
    const auto record = acars::DecodeExtended(m_tables, message);
    QVERIFY(record.has_value());
    const std::string summary = acars::FormatDecodedSummary(*record);

    // In place of the design's summary: the same frame as FormatLogBlock gives DecodedText.
    QCOMPARE(bytes(acars::FormatLogBlock(message, "", record)),
             bytes(acars::FormatLogBlock(message, summary)));
    // The record's summary starts on its own line after a CR LF, title first.
    QVERIFY(bytes(acars::FormatLogBlock(message, "", record))
                .contains("\r\nFrequency change\r\n Frequency: 131.550"));
    // The design's own summary wins; without a record the block is the design's.
    QCOMPARE(bytes(acars::FormatLogBlock(message, "ATIS\r\n", record)),
             bytes(acars::FormatLogBlock(message, "ATIS\r\n")));
    // Without a record, the empty design summary is kept as it is.
    QCOMPARE(bytes(acars::FormatLogBlock(message, "", std::nullopt)),
             bytes(acars::FormatLogBlock(message, "")));
}

// Builds main with a QCoreApplication and no GUI, and runs every slot of the fixture.
QTEST_GUILESS_MAIN(ExtendedDecodingTest)
#include "extended_decoding_test.moc"
