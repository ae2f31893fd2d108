// The airline-defined forms of the labels other than "H1", one table per family: the public
// texts of the field with their expected summaries, then malformed variants (no record, or a
// partial one that says why). The downlink's message number and flight ahead of a text, and FMC
// texts under other labels, have rows of their own.

#include "acars/extended_decoding.h"
#include "built_in_tables.h"
#include "decoder_table.h"

#include <QTest>

using acars::ReferenceTables;
using acars::testing::addColumns;
using acars::testing::kNone;
using acars::testing::lines;

// QTest runs each xxx_data slot to build a table of rows, then runs the slot of the same name once
// per row. Every test slot here calls check, so all eleven families share one comparison. Each row
// streams three values: the label, the text as received, and the expected summary lines, or kNone
// when the text must give no record. Q_OBJECT is needed so moc makes the private slots visible to
// QTest.
class LabelFamiliesTest : public QObject {
    Q_OBJECT

private slots:
    // Label 2P: forms FM3, FM4 and FM5. Covers both ways of writing the hemisphere, both time
    // widths, the form number left out, the downlink prefix, and rows with a bad range or cut
    // text.
    void label2pReports_data();
    // Like every test slot here, this holds no logic of its own; a failing row is reported under
    // its newRow name.
    void label2pReports() { check(); }
    // Label 4A carries several unrelated forms under one label: flight status, FMC position, state
    // change, dispatch, door event and label 4N's checksummed status. The decoder must tell them
    // apart by their text alone.
    void label4aReports_data();
    void label4aReports() { check(); }
    // Labels 4N and 83 share one table, because both carry the airport-pair position form.
    void label4n83Reports_data();
    void label4n83Reports() { check(); }
    // Label 4T: the slash-separated AGFSR report and the ETA form.
    void label4tReports_data();
    void label4tReports() { check(); }
    // Label 80: the POSRPT, OPNORM and INRANG headers and the short POS form. Label 80's FMC
    // in-range texts are in the last table.
    void label80Reports_data();
    void label80Reports() { check(); }
    // Label 1L: the 070 and 660 forms, the three-line element form, and the form that starts with
    // signed degrees.
    void label1lReports_data();
    void label1lReports() { check(); }
    // Arrival estimates under labels 1M, 30 and 8E, and arrival information under label 44.
    void arrivalEstimates_data();
    void arrivalEstimates() { check(); }
    // Slash-separated positions under labels 24 and 58.
    void slashPositions_data();
    void slashPositions() { check(); }
    // Label 16: the POSA1 form and the "(2" form.
    void label16FmcForms_data();
    void label16FmcForms() { check(); }
    // Route wind reports under label H2 and location reports under label HX.
    void windAndLocationReports_data();
    void windAndLocationReports() { check(); }
    // FMC texts under labels 1J, 4J, 80 and 5Z, including rows whose checksum does not match.
    void fmcTextsOfOtherLabels_data();
    void fmcTextsOfOtherLabels() { check(); }

private:
    // Shared body of every test slot. It is called once per data row, so it must not assume which
    // label or family it is checking.
    void check();

    // The station's own tables: the rows show airport names as the window and the feed get them.
    const ReferenceTables m_tables = acars::testing::builtInTables(true);
};

// Only m_tables is passed. The label, text and expected lines come from QTest's current data row,
// so the airport names in the expected lines depend on builtInTables(true).
void LabelFamiliesTest::check() {
    acars::testing::checkSummaryRow(m_tables);
}

// Worked example for FM3 "1217,1312,+ 43.77,- 70.18, 39981": the first field is the time 12:17 and
// the second the ETA 13:12. A "+" sign gives N and a "-" gives W. 39981 is the altitude in feet.
// The fields after the altitude do not appear in the summary.
void LabelFamiliesTest::label2pReports_data() {
    // Runs before the first newRow, as QTest needs the data columns in place before any row is
    // streamed.
    addColumns();
    QTest::newRow("2P FM3 signed decimal degrees, time hhmm")
        << QByteArray("2P") << QByteArray("FM3 1217,1312,+ 43.77,- 70.18, 39981, 426, 25")
        << lines({"Flight report",
                  " Position:  43.770 N 70.180 W",
                  " Altitude:  39981 ft",
                  " Time:      12:17",
                  " ETA:       13:12"});
    // Here the hemisphere is a letter rather than a sign. A six-digit time 133818 is shown with
    // seconds as 13:38:18, while the ETA 1607 stays hh:mm.
    QTest::newRow("2P FM3 hemisphere letters, time hhmmss")
        << QByteArray("2P") << QByteArray("FM3 133818,1607,N 45.206,E 17.726,34030, 440,98")
        << lines({"Flight report",
                  " Position:  45.206 N 17.726 E",
                  " Altitude:  34030 ft",
                  " Time:      13:38:18",
                  " ETA:       16:07"});
    // Same text as the first row without the "FM3 " prefix. The expected summary is identical, so
    // the form must be recognised from the fields alone.
    QTest::newRow("2P FM3 fields without the form number")
        << QByteArray("2P") << QByteArray("1217,1312,+ 43.77,- 70.18, 39981, 426, 25")
        << lines({"Flight report",
                  " Position:  43.770 N 70.180 W",
                  " Altitude:  39981 ft",
                  " Time:      12:17",
                  " ETA:       13:12"});
    // The ten characters ahead of "FM3" split into a four-character message number "M40A" and the
    // six-character flight "EY093C". Only the flight is shown. Zero-padded degrees "+057.31" give
    // 57.310.
    QTest::newRow("2P FM3 after the downlink's number and flight")
        << QByteArray("2P") << QByteArray("M40AEY093CFM3 1216,1454,+057.31,-075.58, 38002, 469, 23")
        << lines({"Flight report",
                  " Flight:    EY093C",
                  " Position:  57.310 N 75.580 W",
                  " Altitude:  38002 ft",
                  " Time:      12:16",
                  " ETA:       14:54"});
    // FM4 puts the airports first: "140256" is day 14 at 02:56, and "1448" is the ETA. The
    // latitude " 39.43" has no sign and still reads as N. KIAD and OMAA have names in the built-in
    // tables, so both airport lines carry them.
    QTest::newRow("2P FM4 airports, day and time")
        << QByteArray("2P") << QByteArray("FM4KIAD,OMAA,140256,1448, 39.43,- 75.62,23228,328,  43.5, 72500")
        << lines({"Flight report",
                  " Position:  39.430 N 75.620 W",
                  " Altitude:  23228 ft",
                  " Day:       14",
                  " Time:      02:56",
                  " Departure: KIAD Washington, DC      USA",
                  " Arrival:   OMAA Abu Dhabi           UAE",
                  " ETA:       14:48"});
    // FM5: "113522" is the time 11:35:22 and "1540" the ETA. The flight ETD23N comes from the
    // field near the end of the text, not from a prefix.
    QTest::newRow("2P FM5 with the flight")
        << QByteArray("2P") << QByteArray("FM5 EIDW,OMAA,113522,1540,+45.147, +23.384,35002,116.24,502 ,36900,ETD23N ,")
        << lines({"Flight report",
                  " Flight:    ETD23N",
                  " Position:  45.147 N 23.384 E",
                  " Altitude:  35002 ft",
                  " Time:      11:35:22",
                  " Departure: EIDW Dublin              Ireland",
                  " Arrival:   OMAA Abu Dhabi           UAE",
                  " ETA:       15:40"});
    // A latitude of 93.77 is impossible, and the whole record is refused, not just the position.
    QTest::newRow("2P latitude past 90 degrees: no record")
        << QByteArray("2P") << QByteArray("FM3 1217,1312,+ 93.77,- 70.18, 39981, 426, 25")
        << kNone;
    // ETA hour 25 and altitude 99981 are out of range, so the ETA and altitude lines go. The time
    // 12:17 and the position stay, and one Partial line states the reason.
    QTest::newRow("2P hour past 23 and altitude past 60000 ft: partial")
        << QByteArray("2P") << QByteArray("FM3 1217,2512,+ 43.77,- 70.18, 99981, 426, 25")
        << lines({"Flight report",
                  " Position:  43.770 N 70.180 W",
                  " Time:      12:17",
                  " Partial:   a time or an altitude out of range is left out"});
    // FM4 cut after the latitude gives no record, unlike the out-of-range rows above, which keep
    // what is valid.
    QTest::newRow("2P FM4 cut: no record")
        << QByteArray("2P") << QByteArray("FM4KIAD,OMAA,140256,1448, 39.43")
        << kNone;
}

// Worked example for the FMC form "N45129W093113": 45° 12.9' gives 45 + 12.9/60 = 45.215. W 93°
// 11.3' gives 93.188. In "204436123" the time is 20:44:36 and 123 hundreds of feet is 12300 ft.
// "P04" reads as 4 C and "M46" as -46 C.
void LabelFamiliesTest::label4aReports_data() {
    addColumns();
    // KSLC has no entry in the built-in tables, so its line ends in a bare space, while KORD gets
    // its name. ".N343FR" gives the registration.
    QTest::newRow("4A flight status")
        << QByteArray("4A") << QByteArray("063200,1910,.N343FR,FFT2028,KSLC,KORD,1,0632,RT0,LT0,")
        << lines({"Flight status",
                  " Flight:    FFT2028",
                  " Time:      06:32:00",
                  " Departure: KSLC ",
                  " Arrival:   KORD Chicago O'Hare, IL  USA",
                  " Registration: N343FR"});
    // An empty flight field and a "----" destination each drop their line rather than failing the
    // record.
    QTest::newRow("4A flight status without flight and destination")
        << QByteArray("4A") << QByteArray("101606,1910,.N317FR,,KMDW,----,1,1016,RT0,LT1,")
        << lines({"Flight status",
                  " Time:      10:16:06",
                  " Departure: KMDW ",
                  " Registration: N317FR"});
    // The empty field after "VECTORS" means no time for the next fix. The Over line reuses the
    // report time 20:44:36.
    QTest::newRow("4A FMC position in minutes and tenths")
        << QByteArray("4A") << QByteArray("N45129W093113MSP/07 ,204436123VECTORS,,P04,268044858,46904221")
        << lines({"Position report",
                  " Position:  45.215 N 93.188 W",
                  " Altitude:  12300 ft",
                  " Over:      MSP/07 at 20:44:36",
                  " Next:      VECTORS",
                  " Temp:      4 C",
                  " Time:      20:44:36"});
    // Prefix "M60A" plus flight "LH0752" come before the position. N 22° 45.6' gives 22.760 and E
    // 77° 01.4' gives 77.023. "370" is a flight level, read as 37000 ft.
    QTest::newRow("4A FMC position after the downlink's number and flight")
        << QByteArray("4A") << QByteArray("M60ALH0752N22456E077014OSE35 ,192027370VEX36 ,192316,M46,275043309,85220111")
        << lines({"Position report",
                  " Flight:    LH0752",
                  " Position:  22.760 N 77.023 E",
                  " Altitude:  37000 ft",
                  " Over:      OSE35 at 19:20:27",
                  " Next:      VEX36 at 19:23:16",
                  " Temp:      -46 C",
                  " Time:      19:20:27"});
    // The next-fix time "256199" has hour 25, so only that time is dropped. Next still names
    // VECTORS, and a Partial line is added.
    QTest::newRow("4A next fix time out of range: partial")
        << QByteArray("4A") << QByteArray("N45129W093113MSP/07 ,204436123VECTORS,256199,P04,268044858,46904221")
        << lines({"Position report",
                  " Position:  45.215 N 93.188 W",
                  " Altitude:  12300 ft",
                  " Over:      MSP/07 at 20:44:36",
                  " Next:      VECTORS",
                  " Temp:      4 C",
                  " Time:      20:44:36",
                  " Partial:   a time out of range is left out"});
    // Latitude 95° in the FMC form refuses the record, as for label 2P.
    QTest::newRow("4A latitude past 90 degrees: no record")
        << QByteArray("4A") << QByteArray("N95129W093113MSP/07 ,204436123VECTORS,,P04,268044858,46904221")
        << kNone;
    // When the text starts with a time, "124442" is read as 12:44:42 and "1320" as the ETA.
    // Position and altitude come last.
    QTest::newRow("4A time first, decimal degrees")
        << QByteArray("4A") << QByteArray("124442,1320, 138,33467,N 41.093,W 72.677")
        << lines({"Position report",
                  " Position:  41.093 N 72.677 W",
                  " Altitude:  33467 ft",
                  " Time:      12:44:42",
                  " ETA:       13:20"});
    // From DC and To AP are read from "01DCAP". The flight and the airport pair come from
    // "VIR41R/190203EGLLKSFO". The expected lines leave out the altitude and add a Partial line,
    // while the temperature after "+" is still given as 24.8 C.
    QTest::newRow("4A state change: the run-together altitude left out")
        << QByteArray("4A") << QByteArray("01DCAP VIR41R/190203EGLLKSFO\r\n+ 1418158.0+ 24.8")
        << lines({"State change",
                  " Flight:    VIR41R",
                  " Departure: EGLL London - Heathrow   UK",
                  " Arrival:   KSFO San Francisco, CA   USA",
                  " Partial:   the altitude runs into the next field and is left out",
                  " From:      DC",
                  " To:        AP",
                  " Temp:      24.8 C"});
    // "182103" is day 18 at 21:03. Everything after the third field, commas included, is the text.
    QTest::newRow("4A dispatch text keeps its commas")
        << QByteArray("4A") << QByteArray("DIS01,182103,WEN3100,WRONG CREW, HAHAHA")
        << lines({"Dispatch message",
                  " Flight:    WEN3100",
                  " Day:       18",
                  " Time:      21:03",
                  " Text:      WRONG CREW, HAHAHA"});
    // A dispatch text with only its day and time is still a record, with no Flight or Text line.
    QTest::newRow("4A dispatch with its time only")
        << QByteArray("4A") << QByteArray("DIS01,190009")
        << lines({"Dispatch message",
                  " Day:       19",
                  " Time:      00:09"});
    // Day 32 refuses the dispatch. "DIS," with nothing after it also gives no record.
    QTest::newRow("4A dispatch day past 31: no record")
        << QByteArray("4A") << QByteArray("DIS01,322103,WEN3100,TEXT")
        << kNone;
    QTest::newRow("4A dispatch without content: no record")
        << QByteArray("4A") << QByteArray("DIS,")
        << kNone;
    // Door name, state and the four-digit time are split on spaces after "DOOR/".
    QTest::newRow("4A door event")
        << QByteArray("4A") << QByteArray("DOOR/FWDENTRY CLSD 1440")
        << lines({"Door event",
                  " Time:      14:40",
                  " Door:      FWDENTRY",
                  " State:     CLSD"});
    // Hour 25 in a door event gives no record; there is no partial form here.
    QTest::newRow("4A door event hour past 23: no record")
        << QByteArray("4A") << QByteArray("DOOR/FWDENTRY CLSD 2560")
        << kNone;
    // After the ten-character prefix "M85AUP0109", the text follows the 4N comma layout and its
    // checksum matches. Runway "07R/" gives 07R, and alternate runway "33/" gives 33.
    QTest::newRow("4A flight status of label 4N's form, checksum verified")
        << QByteArray("4A") << QByteArray("M85AUP0109285,C,,10/12,,,,,NRT,ANC,ANC,07R/,33/,0,0,,,,,,0,0,0,0,1,0,,0,0,709.8,048.7,758.5,75F3")
        << lines({"Flight status",
                  " Flight:    UP0109",
                  " Departure: NRT ",
                  " Arrival:   ANC ",
                  " Runway:    07R",
                  " Alternate: ANC",
                  " Alt. runway: 33"});
}

// Worked example: in "+36.081,-094.810,35014" the sign gives the hemisphere and the zero-padded
// longitude becomes 94.810. The fields "17R/" and "17L/" give the runway and the alternate runway.
// The last four characters are the checksum.
void LabelFamiliesTest::label4n83Reports_data() {
    addColumns();
    QTest::newRow("4N flight status with position, checksum verified")
        << QByteArray("4N") << QByteArray("285,B,69005074-507,10/12,+36.081,-094.810,35014,002.3,ELP,SDF,SDF,17R/,17L/,0,0,,,,,,0,0,0,0,1,,,,,247.0,014.2,261.2,421A")
        << lines({"Flight status",
                  " Position:  36.081 N 94.810 W",
                  " Altitude:  35014 ft",
                  " Departure: ELP ",
                  " Arrival:   SDF ",
                  " Runway:    17R",
                  " Alternate: SDF",
                  " Alt. runway: 17L"});
    // Empty position fields leave out Position and Altitude. The alternate runway "/" is empty and
    // gives no line.
    QTest::newRow("4N flight status without position")
        << QByteArray("4N") << QByteArray("285,C,,09/24,,,,,EWR,PHL,PHL,09R/,/,0,0,,,,,,1,0,0,0,1,0,,0,0,198.5,014.5,213.0,9BCD")
        << lines({"Flight status",
                  " Departure: EWR ",
                  " Arrival:   PHL ",
                  " Runway:    09R",
                  " Alternate: PHL"});
    // Only the final checksum character differs from the first row ("421A" to "421B"). No field is
    // shown at all, only the title and a Partial line.
    QTest::newRow("4N flight status checksum fails: partial, nothing read")
        << QByteArray("4N") << QByteArray("285,B,69005074-507,10/12,+36.081,-094.810,35014,002.3,ELP,SDF,SDF,17R/,17L/,0,0,,,,,,0,0,0,0,1,,,,,247.0,014.2,261.2,421B")
        << lines({"Flight status",
                  " Partial:   checksum does not match: the text may be damaged"});
    // Fixed-column layout: "22024N" gives day 22, then the airports MCI and JFK. "N040586" is 040°
    // 58.6', giving 40.977. "W074421" is 074° 42.1', giving 74.702. "230" is read as 23000 ft.
    QTest::newRow("4N fixed columns, three-digit latitude degrees")
        << QByteArray("4N") << QByteArray("22024N  MCI  JFK1\r\n0013  0072 N040586 W074421   230")
        << lines({"Position report",
                  " Position:  40.977 N 74.702 W",
                  " Altitude:  23000 ft",
                  " Day:       22",
                  " Departure: MCI ",
                  " Arrival:   JFK "});
    // Removing two characters from the last column gives no record, so the columns must be
    // complete.
    QTest::newRow("4N fixed columns cut: no record")
        << QByteArray("4N") << QByteArray("22024N  MCI  JFK1\r\n0013  0072 N040586 W074421   2")
        << kNone;
    // The 4N airport-pair form after the prefix "M05A" plus "UA0007". "110012" is day 11 at 00:12,
    // and 265 appears as speed in knots. RJAA gets its name from the built-in tables, KIAH does
    // not.
    QTest::newRow("4N airport pair after the downlink's number and flight")
        << QByteArray("4N") << QByteArray("M05AUA0007KIAH,RJAA,110012, 39.12,-175.10,39001,265,-107.6, 64900")
        << lines({"Position report",
                  " Flight:    UA0007",
                  " Position:  39.120 N 175.100 W",
                  " Altitude:  39001 ft",
                  " Speed:     265 kt",
                  " Day:       11",
                  " Time:      00:12",
                  " Departure: KIAH ",
                  " Arrival:   RJAA Tokyo - Narita      Japan"});
    // The same layout under label 83: "- 74.47" is W, and "220103" is day 22 at 01:03.
    QTest::newRow("83 airport pair, signed decimal degrees")
        << QByteArray("83") << QByteArray("KLAX,KEWR,220103, 40.53,- 74.47, 3836,212, 140.0, 19700")
        << lines({"Position report",
                  " Position:  40.530 N 74.470 W",
                  " Altitude:  3836 ft",
                  " Speed:     212 kt",
                  " Day:       22",
                  " Time:      01:03",
                  " Departure: KLAX ",
                  " Arrival:   KEWR Newark, NJ          USA"});
    // Missing only the final field gives no record.
    QTest::newRow("83 airport pair cut: no record")
        << QByteArray("83") << QByteArray("KLAX,KEWR,220103, 40.53,- 74.47, 3836,212, 140.0")
        << kNone;
    // "0907/22" gives flight 0907 and day 22, ".LN-RKO" the registration, and the line "/ETA 1641"
    // the ETA.
    QTest::newRow("83 ETAT2 arrival estimate")
        << QByteArray("83") << QByteArray("4DH3 ETAT2  0907/22 ENGM/KEWR .LN-RKO\r\n/ETA 1641")
        << lines({"Arrival estimate",
                  " Flight:    0907",
                  " Day:       22",
                  " Departure: ENGM Oslo - Gardermoen   Norway",
                  " Arrival:   KEWR Newark, NJ          USA",
                  " ETA:       16:41",
                  " Registration: LN-RKO"});
    // Without its "/ETA" line the record is kept as partial, and every other field stays.
    QTest::newRow("83 ETAT2 without its estimate: partial")
        << QByteArray("83") << QByteArray("4DH3 ETAT2  0907/22 ENGM/KEWR .LN-RKO")
        << lines({"Arrival estimate",
                  " Flight:    0907",
                  " Day:       22",
                  " Departure: ENGM Oslo - Gardermoen   Norway",
                  " Arrival:   KEWR Newark, NJ          USA",
                  " Partial:   estimated time of arrival not given",
                  " Registration: LN-RKO"});
    // Worked example for "001PR22035539N4038.6W07427.80292500008": day 22, time 03:55:39. 40°
    // 38.6' gives 40.643 and 74° 27.8' gives 74.463. "02925" is the altitude, 2925 ft.
    QTest::newRow("83 001PR degrees and decimal minutes")
        << QByteArray("83") << QByteArray("001PR22035539N4038.6W07427.80292500008")
        << lines({"Position report",
                  " Position:  40.643 N 74.463 W",
                  " Altitude:  2925 ft",
                  " Day:       22",
                  " Time:      03:55:39"});
    // The prefix "M09AXA0001" precedes "001PR". N 05° 56.6' gives 5.943, E 116° 03.0' gives
    // 116.050, and altitude "00000" is shown as 0 ft rather than dropped.
    QTest::newRow("83 001PR after the downlink's number and flight")
        << QByteArray("83") << QByteArray("M09AXA0001001PR11013423N0556.6E11603.0000000----")
        << lines({"Position report",
                  " Flight:    XA0001",
                  " Position:  5.943 N 116.050 E",
                  " Altitude:  0 ft",
                  " Day:       11",
                  " Time:      01:34:23"});
    // Minutes 68.6 in the latitude refuse the record.
    QTest::newRow("83 001PR minutes past 59: no record")
        << QByteArray("83") << QByteArray("001PR22035539N4068.6W07427.80292500008")
        << kNone;
}

// In "4435.1N07143.4W" the W sign applies to degrees and minutes together: 71 + 43.4/60 = 71.723,
// shown W. "/350/" is a flight level, 35000 ft. Day fields "07" and "08" are shown without their
// leading zero.
void LabelFamiliesTest::label4tReports_data() {
    addColumns();
    QTest::newRow("4T AGFSR position, the hemisphere signs the whole angle")
        << QByteArray("4T") << QByteArray("AGFSR AC0620/07/08/YYZYHZ/0340Z/453/4435.1N07143.4W/350/ /0063/0035/ /281065/----/ /512/0240/0253/----/----")
        << lines({"Position report",
                  " Flight:    AC0620",
                  " Position:  44.585 N 71.723 W",
                  " Altitude:  35000 ft",
                  " Time:      03:40",
                  " Departure: YYZ ",
                  " Arrival:   YHZ ",
                  " Dep. day:  7",
                  " Arr. day:  8"});
    // The CLIMB field and the other fields past the position add no line. "/254/" gives 25400 ft.
    QTest::newRow("4T AGFSR climbing")
        << QByteArray("4T") << QByteArray("AGFSR AC0096/07/08/YULGRU/0354Z/833/4417.8N07232.6W/254/CLIMB /0565/0033/-33/275049/0289/144/453/0319/0339/****/****")
        << lines({"Position report",
                  " Flight:    AC0096",
                  " Position:  44.297 N 72.543 W",
                  " Altitude:  25400 ft",
                  " Time:      03:54",
                  " Departure: YUL ",
                  " Arrival:   GRU ",
                  " Dep. day:  7",
                  " Arr. day:  8"});
    // Time "0390Z" has minute 90, so the Time line goes and a Partial line is added; the rest
    // stays.
    QTest::newRow("4T AGFSR minute past 59: partial")
        << QByteArray("4T") << QByteArray("AGFSR AC0620/07/08/YYZYHZ/0390Z/453/4435.1N07143.4W/350/ /0063/0035/ /281065/----/ /512/0240/0253/----/----")
        << lines({"Position report",
                  " Flight:    AC0620",
                  " Position:  44.585 N 71.723 W",
                  " Altitude:  35000 ft",
                  " Departure: YYZ ",
                  " Arrival:   YHZ ",
                  " Partial:   a time or a flight level out of range is left out",
                  " Dep. day:  7",
                  " Arr. day:  8"});
    // AGFSR cut after the flight level gives no record.
    QTest::newRow("4T AGFSR cut: no record")
        << QByteArray("4T") << QByteArray("AGFSR AC0620/07/08/YYZYHZ/0340Z/453/4435.1N07143.4W/350")
        << kNone;
    // "AC7221/13/14" gives the flight and the departure and arrival days, then the airport and the
    // ETA "0902Z".
    QTest::newRow("4T arrival estimate")
        << QByteArray("4T") << QByteArray("ETA AC7221/13/14 YYZ 0902Z")
        << lines({"Arrival estimate",
                  " Flight:    AC7221",
                  " Arrival:   YYZ ",
                  " ETA:       09:02",
                  " Dep. day:  13",
                  " Arr. day:  14"});
    // The ETA form needs its trailing "Z", or the record is refused.
    QTest::newRow("4T arrival estimate without Z: no record")
        << QByteArray("4T") << QByteArray("ETA AC7221/13/14 YYZ 0902")
        << kNone;
}

// Worked example: "N29395W095133" is minutes and tenths, 29° 39.5' giving 29.658 and 95° 13.3'
// giving 95.222. "MCH 558" is shown as Mach 0.558. "5891/04" gives flight 5891 and day 04.
void LabelFamiliesTest::label80Reports_data() {
    addColumns();
    QTest::newRow("80 POSRPT minutes and tenths")
        << QByteArray("80") << QByteArray("3N01 POSRPT 5891/04 KIAH/MMGL .XA-VOI\r\n/POS N29395W095133/ALT +15608/MCH 558/FOB 0100/ETA 0410")
        << lines({"Position report",
                  " Flight:    5891",
                  " Position:  29.658 N 95.222 W",
                  " Altitude:  15608 ft",
                  " Day:       04",
                  " Departure: KIAH ",
                  " Arrival:   MMGL ",
                  " ETA:       04:10",
                  " Fuel:      0100",
                  " Registration: XA-VOI",
                  " Mach:      0.558"});
    // Decimal minutes: "N3539.2" gives 35.653. "FL 360" gives 36000 ft and "SAT -060" gives -60 C.
    // SWND 110 and DWND 306 combine into "306 deg 110 kt". "ETA 14:26.0" is cut to 14:26.
    QTest::newRow("80 POSRPT decimal minutes over four lines")
        << QByteArray("80") << QByteArray("3N01 POSRPT 0581/27 KIAD/MSLP .N962AV/04H 11:02\r\n/NWYP CIGAR /HDG 233/MCH 782\r\n/POS N3539.2W07937.2/FL 360/TAS 445/SAT -060\r\n/SWND 110/DWND 306/FOB N009414/ETA 14:26.0 ")
        << lines({"Position report",
                  " Flight:    0581",
                  " Position:  35.653 N 79.620 W",
                  " Altitude:  36000 ft",
                  " Next:      CIGAR",
                  " Temp:      -60 C",
                  " Wind:      306 deg 110 kt",
                  " Day:       27",
                  " Departure: KIAD Washington, DC      USA",
                  " Arrival:   MSLP ",
                  " ETA:       14:26",
                  " Fuel:      009414",
                  " Registration: N962AV",
                  " Heading:   233 deg",
                  " Mach:      0.782",
                  " TAS:       445 kt"});
    // The POSRPT header is found after leading elements and a comma, with "\n" line breaks rather
    // than "\r\n". "UTC 143605" gives 14:36:05.
    QTest::newRow("80 POSRPT after elements and a comma")
        << QByteArray("80") << QByteArray("/FB 0105/AD KCHS/N3950.1,W07548.3,3P01 POSRPT  0267/20 KBOS/KCHS .N3275J\n/UTC 143605/POS N3950.1 W07548.3/ALT 38007\n/SPD 334/FOB 0105/ETA 1622")
        << lines({"Position report",
                  " Flight:    0267",
                  " Position:  39.835 N 75.805 W",
                  " Altitude:  38007 ft",
                  " Speed:     334 kt",
                  " Day:       20",
                  " Time:      14:36:05",
                  " Departure: KBOS ",
                  " Arrival:   KCHS ",
                  " ETA:       16:22",
                  " Fuel:      0105",
                  " Registration: N3275J"});
    // Short form: "N39328W077307" gives 39.547 N 77.512 W. In the later comma fields "P47" is
    // shown as 47 C, 124 as TAS and 0069 as fuel. Blank fields are skipped.
    QTest::newRow("80 short position report")
        << QByteArray("80") << QByteArray("3C01 POS N39328W077307  ,,143700,               ,      ,               ,P47,124,0069")
        << lines({"Position report",
                  " Position:  39.547 N 77.512 W",
                  " Temp:      47 C",
                  " Time:      14:37:00",
                  " Fuel:      0069",
                  " TAS:       124 kt"});
    // The header word itself becomes the Type line. The trailing space after the registration is
    // tolerated.
    QTest::newRow("80 operations normal")
        << QByteArray("80") << QByteArray("3M01 OPNORM 0411/20 KEWR/MMMX .XA-MAT ")
        << lines({"Operations normal",
                  " Type:      OPNORM",
                  " Flight:    0411",
                  " Day:       20",
                  " Departure: KEWR Newark, NJ          USA",
                  " Arrival:   MMMX ",
                  " Registration: XA-MAT"});
    // INRANG takes its ETA from the second line; the empty "/ERT" is ignored.
    QTest::newRow("80 in range")
        << QByteArray("80") << QByteArray("3701 INRANG 3451/20 KSBD/KBWI .N613AZ\n/ETA 1254/ERT      ")
        << lines({"In-range report",
                  " Type:      INRANG",
                  " Flight:    3451",
                  " Day:       20",
                  " Departure: KSBD ",
                  " Arrival:   KBWI ",
                  " ETA:       12:54",
                  " Registration: N613AZ"});
    // Altitude +95608 is left out with a Partial line, while Mach and everything else remain.
    QTest::newRow("80 altitude past 60000 ft: partial")
        << QByteArray("80") << QByteArray("3N01 POSRPT 5891/04 KIAH/MMGL .XA-VOI\r\n/POS N29395W095133/ALT +95608/MCH 558/FOB 0100/ETA 0410")
        << lines({"Position report",
                  " Flight:    5891",
                  " Position:  29.658 N 95.222 W",
                  " Day:       04",
                  " Departure: KIAH ",
                  " Arrival:   MMGL ",
                  " ETA:       04:10",
                  " Fuel:      0100",
                  " Partial:   a value out of range is left out",
                  " Registration: XA-VOI",
                  " Mach:      0.558"});
    // Day 34 in "5891/34" refuses the whole POSRPT.
    QTest::newRow("80 day past 31: no record")
        << QByteArray("80") << QByteArray("3N01 POSRPT 5891/34 KIAH/MMGL .XA-VOI\r\n/POS N29395W095133")
        << kNone;
    // A header that does not match the flight/day/airports pattern gives no record.
    QTest::newRow("80 header cut: no record")
        << QByteArray("80") << QByteArray("3N01 POSRPT Bogus message")
        << kNone;
}

// Form 070: after the nine-character "000000070", "0932" is the time and "1744" the ETA, then the
// hemisphere-letter position. The last field "0659" adds no line.
void LabelFamiliesTest::label1lReports_data() {
    addColumns();
    QTest::newRow("1L 070 airports and decimal degrees")
        << QByteArray("1L") << QByteArray("000000070LOWW,KEWR,0932,1744,N 49.223,E 12.038,0659")
        << lines({"Position report",
                  " Position:  49.223 N 12.038 E",
                  " Time:      09:32",
                  " Departure: LOWW Vienna              Austria",
                  " Arrival:   KEWR Newark, NJ          USA",
                  " ETA:       17:44"});
    // Minute 72 in the time drops only the Time line; the ETA 17:44 stays.
    QTest::newRow("1L 070 minute past 59: partial")
        << QByteArray("1L") << QByteArray("000000070LOWW,KEWR,0972,1744,N 49.223,E 12.038,0659")
        << lines({"Position report",
                  " Position:  49.223 N 12.038 E",
                  " Departure: LOWW Vienna              Austria",
                  " Arrival:   KEWR Newark, NJ          USA",
                  " ETA:       17:44",
                  " Partial:   a time out of range is left out"});
    // Form 660: "N50442" gives 50° 44.2' = 50.737, and "E005566" gives 5.943. "100444359" is
    // 10:04:44 and 35900 ft. The next fix "SOG-06" keeps its hyphen.
    QTest::newRow("1L 660 FMC position in short")
        << QByteArray("1L") << QByteArray("000000660N50442E005566,100444359SOG-06 ,,--- 21-,83617441")
        << lines({"Position report",
                  " Position:  50.737 N 5.943 E",
                  " Altitude:  35900 ft",
                  " Next:      SOG-06",
                  " Time:      10:04:44"});
    // Elements across three lines, found by their tags in any order: LON and LAT give the
    // position, WD and WS the wind, "DAY 22OCT24" the day 22, and "UTC 002714" the time.
    QTest::newRow("1L three lines of elements")
        << QByteArray("1L") << QByteArray("00018213200/GS 411500/DEP MDPC/DES CYYZ/ETA 0120/GW 479/ALT 39002\r\nCAS 229/SAT - 59.0/FN SWG9040/TFQ 48/DAY 22OCT24/UTC 002714\r\nLON W 78.289/LAT N 39.556/WD  20/WS  13")
        << lines({"Position report",
                  " Flight:    SWG9040",
                  " Position:  39.556 N 78.289 W",
                  " Altitude:  39002 ft",
                  " Wind:      20 deg 13 kt",
                  " Day:       22",
                  " Time:      00:27:14",
                  " Departure: MDPC ",
                  " Arrival:   CYYZ ",
                  " ETA:       01:20"});
    // "MMMM.MMM" for LON and LAT, and "---" for the wind, drop those lines with one Partial line.
    // CYUL still gets its name.
    QTest::newRow("1L three lines, position not known: partial")
        << QByteArray("1L") << QByteArray("00086213200/GS 497000/DEP CYUL/DES MDPC/ETA 1705/GW 700/ALT 37002\r\nCAS/SAT   15.0/FN SWG4426/TFQ 111/DAY 26SEP24/UTC 135139\r\nLON MMMM.MMM/LAT MMMM.MMM/WD ---/WS ---")
        << lines({"Position report",
                  " Flight:    SWG4426",
                  " Altitude:  37002 ft",
                  " Day:       26",
                  " Time:      13:51:39",
                  " Departure: CYUL Montreal - Trudeau  Canada",
                  " Arrival:   MDPC ",
                  " ETA:       17:05",
                  " Partial:   a value not given or out of range is left out"});
    // Signed degrees start the text: "+ 39.126" is N and "- 77.358" is W. "FOB   8.2" keeps its
    // decimal as the fuel.
    QTest::newRow("1L signed degrees first")
        << QByteArray("1L") << QByteArray("+ 39.126/- 77.358/UTC 085208/FOB   8.2/ALT  3997/CAS  239/ETA 0903")
        << lines({"Position report",
                  " Position:  39.126 N 77.358 W",
                  " Altitude:  3997 ft",
                  " Time:      08:52:08",
                  " ETA:       09:03",
                  " Fuel:      8.2"});
    // ETA "0973" has minute 73, so the ETA alone goes.
    QTest::newRow("1L signed degrees, estimate out of range: partial")
        << QByteArray("1L") << QByteArray("+ 39.126/- 77.358/UTC 085208/FOB   8.2/ALT  3997/CAS  239/ETA 0973")
        << lines({"Position report",
                  " Position:  39.126 N 77.358 W",
                  " Altitude:  3997 ft",
                  " Time:      08:52:08",
                  " Fuel:      8.2",
                  " Partial:   a value out of range is left out"});
    // A text starting "POS" that matches no 1L form gives no record.
    QTest::newRow("1L unknown text: no record")
        << QByteArray("1L") << QByteArray("POS Bogus Message")
        << kNone;
}

// "/BA0843/ETA01/230822/LDSP/EGLL/EGSS" gives flight, day 22, departure, arrival and alternate.
// The second line "1940/EGLL27L" gives the ETA 19:40 and runway 27L.
void LabelFamiliesTest::arrivalEstimates_data() {
    addColumns();
    QTest::newRow("1M estimate with runway and alternate")
        << QByteArray("1M") << QByteArray("/BA0843/ETA01/230822/LDSP/EGLL/EGSS/2JK0\n1940/EGLL27L/10")
        << lines({"Arrival estimate",
                  " Flight:    BA0843",
                  " Day:       22",
                  " Departure: LDSP Split               Croatia",
                  " Arrival:   EGLL London - Heathrow   UK",
                  " ETA:       19:40",
                  " Runway:    27L",
                  " Alternate: EGSS"});
    // Without the second line that holds the ETA, there is no record.
    QTest::newRow("1M cut before the estimate: no record")
        << QByteArray("1M") << QByteArray("/BA0843/ETA01/230822/LDSP/EGLL/EGSS/2JK0")
        << kNone;
    // "EA1719" gives the ETA 17:19, and "DSKSFO" gives destination KSFO, which is named from the
    // tables.
    QTest::newRow("30 estimate and destination")
        << QByteArray("30") << QByteArray("/EA1719/DSKSFO/SK23")
        << lines({"Arrival estimate",
                  " Arrival:   KSFO San Francisco, CA   USA",
                  " ETA:       17:19"});
    // Minute 79 in "EA1779" refuses the record, while label 44 keeps a partial one.
    QTest::newRow("30 minute past 59: no record")
        << QByteArray("30") << QByteArray("/EA1779/DSKSFO/SK23")
        << kNone;
    // Label 8E is just airport, comma and a four-digit ETA.
    QTest::newRow("8E destination and estimate")
        << QByteArray("8E") << QByteArray("EGSS,1618")
        << lines({"Arrival estimate",
                  " Arrival:   EGSS London - Stansted   UK",
                  " ETA:       16:18"});
    // A five-digit ETA is not accepted.
    QTest::newRow("8E estimate of five digits: no record")
        << QByteArray("8E") << QByteArray("EGSS,16180")
        << kNone;
    // "/FB 0160" gives fuel and "/AD KORH" the destination. After the comma-separated position
    // come the flight, a field that shows nothing, the airport again and the ETA 2043.
    QTest::newRow("44 arrival information, short form")
        << QByteArray("44") << QByteArray(" /FB 0160/AD KORH/N 38.655,W 75.325,JBU2834,INA03,KORH,2043")
        << lines({"Arrival information",
                  " Flight:    JBU2834",
                  " Position:  38.655 N 75.325 W",
                  " Arrival:   KORH ",
                  " ETA:       20:43",
                  " Fuel:      0160"});
    // The long form adds runway "1L" and approach "VIS1L". "----" fuel gives no Fuel line, and no
    // ETA line is expected.
    QTest::newRow("44 arrival information, long form: runway and approach, no estimate")
        << QByteArray("44") << QByteArray(" /FB ----/AD KTPA/N 27.971,W 82.558,JBU91,FLS03,KTPA,53988,53988,----,1943,1943,1,1L,VIS1L,0,2,0,,")
        << lines({"Arrival information",
                  " Flight:    JBU91",
                  " Position:  27.971 N 82.558 W",
                  " Arrival:   KTPA ",
                  " Runway:    1L",
                  " Approach:  VIS1L"});
    // ETA "2063" has minute 63: a Partial line replaces the ETA, and the rest stays.
    QTest::newRow("44 arrival information, estimate out of range: partial")
        << QByteArray("44") << QByteArray(" /FB 0160/AD KORH/N 38.655,W 75.325,JBU2834,INA03,KORH,2063")
        << lines({"Arrival information",
                  " Flight:    JBU2834",
                  " Position:  38.655 N 75.325 W",
                  " Arrival:   KORH ",
                  " Fuel:      0160",
                  " Partial:   a time out of range is left out"});
}

// In "/241710/1021/04WM/34962/N53.13/E001.33/3374/1056/", 1021 is the time, 04WM the flight, 34962
// the altitude and 1056 the ETA. The first field and "3374" add no line.
void LabelFamiliesTest::slashPositions_data() {
    addColumns();
    QTest::newRow("24 position and estimate")
        << QByteArray("24") << QByteArray("/241710/1021/04WM/34962/N53.13/E001.33/3374/1056/")
        << lines({"Position report",
                  " Flight:    04WM",
                  " Position:  53.130 N 1.330 E",
                  " Altitude:  34962 ft",
                  " Time:      10:21",
                  " ETA:       10:56"});
    // Dropping the ETA field gives no record.
    QTest::newRow("24 cut: no record")
        << QByteArray("24") << QByteArray("/241710/1021/04WM/34962/N53.13/E001.33/3374/")
        << kNone;
    // "OG0704/06/230942" gives flight, day 06 and 23:09:42, followed by the decimal-degree
    // position and altitude 22683.
    QTest::newRow("58 position with day and time")
        << QByteArray("58") << QByteArray("OG0704/06/230942/N39.214/W76.106/22683/N/")
        << lines({"Position report",
                  " Flight:    OG0704",
                  " Position:  39.214 N 76.106 W",
                  " Altitude:  22683 ft",
                  " Day:       06",
                  " Time:      23:09:42"});
    // Latitude 99.214 refuses the record.
    QTest::newRow("58 latitude past 90 degrees: no record")
        << QByteArray("58") << QByteArray("OG0704/06/230942/N99.214/W76.106/22683/N/")
        << kNone;
}

// POSA1 gives thousandths of a degree directly: "N37358W 77279" is 37.358 N 77.279 W. After that
// come the over fix with its time, the flight level 370 (37000 ft), the next fix with its time,
// and "-61" as temp.
void LabelFamiliesTest::label16FmcForms_data() {
    addColumns();
    QTest::newRow("16 POSA1 thousandths of a degree")
        << QByteArray("16") << QByteArray("POSA1N37358W 77279,GEARS  ,221626,370,BBOBO  ,222053,,-61,139,1174,829")
        << lines({"Position report",
                  " Position:  37.358 N 77.279 W",
                  " Altitude:  37000 ft",
                  " Over:      GEARS at 22:16:26",
                  " Next:      BBOBO at 22:20:53",
                  " Temp:      -61 C",
                  " Time:      22:16:26"});
    // "*****" in the temperature field leaves out the Temp line without a Partial line.
    QTest::newRow("16 POSA1 temperature not known")
        << QByteArray("16") << QByteArray("POSA1N38843W 78790,RONZZ  ,005159,390,RAMAY  ,010055,,*****,*****, 744,   0")
        << lines({"Position report",
                  " Position:  38.843 N 78.790 W",
                  " Altitude:  39000 ft",
                  " Over:      RONZZ at 00:51:59",
                  " Next:      RAMAY at 01:00:55",
                  " Time:      00:51:59"});
    // POSA1 cut after the first time gives no record.
    QTest::newRow("16 POSA1 cut: no record")
        << QByteArray("16") << QByteArray("POSA1N38843W 78790,RONZZ  ,005159")
        << kNone;
    // The "(2" form uses degrees and minutes: "N39211" gives 39.352 and "W 77144" gives 77.240.
    // KTEB and MMTO follow directly.
    QTest::newRow("16 (2 with airports")
        << QByteArray("16") << QByteArray("(2AAABN39211W 77144KTEBMMTO-/A(Z")
        << lines({"Position report",
                  " Position:  39.352 N 77.240 W",
                  " Departure: KTEB ",
                  " Arrival:   MMTO "});
    // After "-" a fix name up to five characters is the Next line. N37265 gives 37.442.
    QTest::newRow("16 (2 with one fix")
        << QByteArray("16") << QByteArray("(2AAAAN37265W 78334-SSI  /O(Z")
        << lines({"Position report",
                  " Position:  37.442 N 78.557 W",
                  " Next:      SSI"});
    // Ten characters after "-" split into two five-character fixes, SLOJO and GRONK.
    QTest::newRow("16 (2 with two fixes")
        << QByteArray("16") << QByteArray("(2AAABN37197W 78404-SLOJOGRONK/O(Z")
        << lines({"Position report",
                  " Position:  37.328 N 78.673 W",
                  " Next:      SLOJO",
                  " Then:      GRONK"});
    // Without the closing "(Z" the "(2" text gives no record.
    QTest::newRow("16 (2 without its end: no record")
        << QByteArray("16") << QByteArray("(2AAABN37197W 78404-SLOJOGRONK/O")
        << kNone;
}

// A header record comes first: "02E20" gives day 20, then EIDW and KORD. Then one record per
// report, each ending "G Q". In "N44087W08505523383800M470251091": 44° 08.7' gives 44.145, 85°
// 05.5' gives -85.092, 2338 gives 23:38, 380 is the flight level, M470 is -47.0 C, 251 the
// direction and 091 the speed.
void LabelFamiliesTest::windAndLocationReports_data() {
    addColumns();
    QTest::newRow("H2 winds along the route")
        << QByteArray("H2") << QByteArray("02E20EIDWKORDN44087W08505523383800M470251091G QN43210W08520623452813M442251113G QN42461W08539523522189M295256121G QN42380W08623723591780M227266100G Q")
        << lines({"Wind report",
                  " Day:       20",
                  " Departure: EIDW Dublin              Ireland",
                  " Arrival:   KORD Chicago O'Hare, IL  USA",
                  "Wind report",
                  " Latitude:  44.145",
                  " Longitude: -85.092",
                  " Time:      23:38",
                  " Flight level: 380",
                  " Temp:      -47.0 C",
                  " Wind from: 251 deg",
                  " Wind speed: 91 kt",
                  "Wind report",
                  " Latitude:  43.350",
                  " Longitude: -85.343",
                  " Time:      23:45",
                  " Flight level: 281",
                  " Temp:      -44.2 C",
                  " Wind from: 251 deg",
                  " Wind speed: 113 kt",
                  "Wind report",
                  " Latitude:  42.768",
                  " Longitude: -85.658",
                  " Time:      23:52",
                  " Flight level: 218",
                  " Temp:      -29.5 C",
                  " Wind from: 256 deg",
                  " Wind speed: 121 kt",
                  "Wind report",
                  " Latitude:  42.633",
                  " Longitude: -86.395",
                  " Time:      23:59",
                  " Flight level: 178",
                  " Temp:      -22.7 C",
                  " Wind from: 266 deg",
                  " Wind speed: 100 kt"});
    // Cut inside the third report: the header gains a Partial line and only the two whole reports
    // follow.
    QTest::newRow("H2 cut: partial with the whole reports")
        << QByteArray("H2") << QByteArray("02E20EIDWKORDN44087W08505523383800M470251091G QN43210W08520623452813M442251113G QN42461W085395")
        << lines({"Wind report",
                  " Day:       20",
                  " Departure: EIDW Dublin              Ireland",
                  " Arrival:   KORD Chicago O'Hare, IL  USA",
                  " Partial:   the text is cut: the reports after the last whole one are missing",
                  "Wind report",
                  " Latitude:  44.145",
                  " Longitude: -85.092",
                  " Time:      23:38",
                  " Flight level: 380",
                  " Temp:      -47.0 C",
                  " Wind from: 251 deg",
                  " Wind speed: 91 kt",
                  "Wind report",
                  " Latitude:  43.350",
                  " Longitude: -85.343",
                  " Time:      23:45",
                  " Flight level: 281",
                  " Temp:      -44.2 C",
                  " Wind from: 251 deg",
                  " Wind speed: 113 kt"});
    // The second report's direction is 451, past 360. That report is dropped, the first one stays,
    // and the header says why.
    QTest::newRow("H2 wind direction past 360: that report left out")
        << QByteArray("H2") << QByteArray("02E20EIDWKORDN44087W08505523383800M470251091G QN43210W08520623452813M442451113G Q")
        << lines({"Wind report",
                  " Day:       20",
                  " Departure: EIDW Dublin              Ireland",
                  " Arrival:   KORD Chicago O'Hare, IL  USA",
                  " Partial:   a report out of range is left out",
                  "Wind report",
                  " Latitude:  44.145",
                  " Longitude: -85.092",
                  " Time:      23:38",
                  " Flight level: 380",
                  " Temp:      -47.0 C",
                  " Wind from: 251 deg",
                  " Wind speed: 91 kt"});
    // Decimal minutes: "N4009.6" gives 40 + 9.6/60 = 40.160, and "W07540.8" gives 75.680.
    QTest::newRow("HX location in decimal minutes")
        << QByteArray("HX") << QByteArray("RA FMT LOCATION N4009.6 W07540.8")
        << lines({"Location report",
                  " Position:  40.160 N 75.680 W"});
    // Minutes 69.6 refuse the location.
    QTest::newRow("HX minutes past 59: no record")
        << QByteArray("HX") << QByteArray("RA FMT LOCATION N4069.6 W07540.8")
        << kNone;
    // Other "RA FMT" texts give no record.
    QTest::newRow("HX other forms: no record")
        << QByteArray("HX") << QByteArray("RA FMT 43 GSP B02")
        << kNone;
}

// When the checksum at the end matches, the last field "/FX" is shown as the text with its
// checksum removed. "/ID50007B" gives the aircraft, and the next field the flight.
void LabelFamiliesTest::fmcTextsOfOtherLabels_data() {
    addColumns();
    QTest::newRow("1J free text with a verified checksum")
        << QByteArray("1J") << QByteArray("FTX/ID50007B,RCH4086,ABB02R70E037/MR6,/FX4 QTR PHILLY UP 37-6307A")
        << lines({"Free text",
                  " Type:      FTX",
                  " Flight:    RCH4086",
                  " Text:      4 QTR PHILLY UP 37-6",
                  " Aircraft:  50007B"});
    // Only the final checksum character differs from the row above. The record stays, but its last
    // field, the text, is left out.
    QTest::newRow("1J checksum fails: partial, its last field left out")
        << QByteArray("1J") << QByteArray("FTX/ID50007B,RCH4086,ABB02R70E037/MR6,/FX4 QTR PHILLY UP 37-6307B")
        << lines({"Free text",
                  " Type:      FTX",
                  " Flight:    RCH4086",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out",
                  " Aircraft:  50007B"});
    // "PSN39277W077359" gives 39° 27.7' = 39.462 and 77.598. The two later coordinate pairs become
    // Next and Then. "M28" is -28 C, "27619" is 276 deg 19 kt, "240" is 24000 ft, "CG311" is 31.1
    // %MAC, "/DC03032024,142813" gives day 03 at 14:28:13, and "ET31539" gives the ETA 15:39.
    QTest::newRow("4J FMC position report")
        << QByteArray("4J") << QByteArray("POS/ID91459S,BANKR31,/DC03032024,142813/MR64,0/ET31539/PSN39277W077359,142800,240,N39300W077110,031430,N38560W077150,M28,27619,MT370/CG311,160,350/FB732/VR329071")
        << lines({"Position report",
                  " Flight:    BANKR31",
                  " Position:  39.462 N 77.598 W",
                  " Altitude:  24000 ft",
                  " Next:      39.500 N 77.183 W",
                  " Then:      38.933 N 77.250 W",
                  " Temp:      -28 C",
                  " Wind:      276 deg 19 kt",
                  " Day:       03",
                  " Time:      14:28:13",
                  " ETA:       15:39",
                  " Fuel:      732",
                  " Aircraft:  91459S",
                  " CG %MAC:   31.1"});
    // The FMC in-range form under label 80, told apart from the INRANG header form by its "INR/"
    // start. "/ET041505" gives the ETA 15:05, and "/FB983" the fuel.
    QTest::newRow("80 in-range report")
        << QByteArray("80") << QByteArray("INR/ID91511S,,/DC04032026,143534/MR19,/NR,,,,,,,,950,0/ET041505/FB983/VR32BF4C")
        << lines({"In-range report",
                  " Type:      INR",
                  " Day:       04",
                  " Time:      14:35:34",
                  " ETA:       15:05",
                  " Fuel:      983",
                  " Aircraft:  91511S"});
    // After "L95A" plus flight "QF0073", "/KSFO.TI2/" gives the airport. The ATIS letter held
    // comes from "KSFOA" near the end, ahead of the checksum.
    QTest::newRow("5Z ATIS request after the downlink's number and flight")
        << QByteArray("5Z") << QByteArray("L95AQF0073/KSFO.TI2/030KSFOAFF5C")
        << lines({"ATIS request",
                  " Flight:    QF0073",
                  " Airport:   KSFO",
                  " ATIS held: A"});
    // With a bad checksum the ATIS request keeps every field and only adds a Partial line. It has
    // no trailing text field to drop.
    QTest::newRow("5Z ATIS request, checksum fails: partial")
        << QByteArray("5Z") << QByteArray("L95AQF0073/KSFO.TI2/030KSFOAFF5D")
        << lines({"ATIS request",
                  " Flight:    QF0073",
                  " Partial:   checksum does not match: the text may be damaged",
                  " Airport:   KSFO",
                  " ATIS held: A"});
    // The in-range report with a changed last checksum character: the Partial line says its last
    // field is left out, yet every summary line from the row above still appears.
    QTest::newRow("80 in-range report, checksum fails: partial, its last field left out")
        << QByteArray("80") << QByteArray("INR/ID91511S,,/DC04032026,143534/MR19,/NR,,,,,,,,950,0/ET041505/FB983/VR32BF4D")
        << lines({"In-range report",
                  " Type:      INR",
                  " Day:       04",
                  " Time:      14:35:34",
                  " ETA:       15:05",
                  " Fuel:      983",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out",
                  " Aircraft:  91511S"});
}

// Expands to a main that runs this class's slots under a QCoreApplication, with no GUI needed. The
// .moc include after it supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(LabelFamiliesTest)
#include "label_families_test.moc"
