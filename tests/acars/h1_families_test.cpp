// The "H1" families of the extended decoding stage that came after the first ones, one table each:
// texts of the flight management computer under other labels, flight summaries and landing
// reports, periodic and fixed-column position reports, ATIS requests, load sheets, ICAO ATS
// messages, pilot weather information and compressed health management reports. Real-shaped
// texts (most of them public texts of the field) with their expected summaries, and malformed
// variants: no record, or a partial one that says why.

#include "decoder_table.h"

#include <QTest>

using acars::ReferenceTables;
using acars::testing::addColumns;
using acars::testing::fixtureTables;
using acars::testing::kNone;
using acars::testing::lines;

// Qt Test fixture for the later H1 families. Each table slot pairs with a _data slot and calls
// check(), as ExtendedDecodingTest does.
class H1FamiliesTest : public QObject {
    Q_OBJECT

private slots:
    void fmcTextsOfOtherLabels_data();
    void fmcTextsOfOtherLabels() { check(); }
    void fmcSummaries_data();
    void fmcSummaries() { check(); }
    void seriesPositions_data();
    void seriesPositions() { check(); }
    void starPositions_data();
    void starPositions() { check(); }
    void atisRequests_data();
    void atisRequests() { check(); }
    void loadSheets_data();
    void loadSheets() { check(); }
    void icaoMessages_data();
    void icaoMessages() { check(); }
    void pilotWeather_data();
    void pilotWeather() { check(); }

    // Compressed health management reports. The text after OHMA is base64 of a compressed stream,
    // and the stream's contents give the summary.
    void ohmaReports_data();
    void ohmaReports() { check(); }

    // Condition reports in two forms: comma lines and slash blocks.
    void conditionReports_data();
    void conditionReports() { check(); }

private:
    void check();

    // Fixture tables shared by every row. They supply the names printed after codes such as KDFW.
    const ReferenceTables m_tables = fixtureTables();
};

// Hands the current row and this fixture's tables to checkSummaryRow, so both test files judge
// rows the same way.
void H1FamiliesTest::check() {
    acars::testing::checkSummaryRow(m_tables);
}

// FMC texts under labels other than H1. A message number and flight can come before the form, as
// M74AMC4086, followed by slash fields and a check value at the end.
void H1FamiliesTest::fmcTextsOfOtherLabels_data() {
    addColumns();
    // FTX: the flight comes from the /ID list, /DC gives the time 01:17:28, /FX the text and /FB
    // the fuel. Aircraft prints the first /ID field.
    QTest::newRow("free text behind a message number and flight, label 1J")
        << QByteArray("1J") << QByteArray("M74AMC4086FTX/ID50007B,RCH4086,ABB02R70E037/DC10022025,011728/MR049,/FXGOOD EVENING PLEASE PASS US THE SUPER BOWL SCORE WHEN ABLE. THANK YOU/FB1791/VR0328D70")
        << lines({"Free text",
                  " Type:      FTX",
                  " Flight:    RCH4086",
                  " Time:      01:17:28",
                  " Fuel:      1791",
                  " Text:      GOOD EVENING PLEASE PASS US THE SUPER BOWL SCORE WHEN ABLE. THANK YOU",
                  " Aircraft:  50007B"});
    // PSN39277W077359 gives 39 + 27.7/60 = 39.462 N and 77 + 35.9/60 = 77.598 W. 240 is 24000 ft,
    // M28 is -28 C, 27619 splits into 276 deg and 19 kt, and /CG311 gives 31.1.
    QTest::newRow("position report, label 4J")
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
    // Empty /PSN fields are skipped. The wind 084081 prints as 84 deg 81 kt with its zero dropped,
    // while /FB 0857 keeps its zero. The Day line takes 09 from /ET 090738, not 10 from /DC.
    QTest::newRow("position report behind a message number and flight, label 2P")
        << QByteArray("2P") << QByteArray("M80AMC4086POS/ID50007B,RCH4086,ABB02R70E037/DC10022025,051804/MR103,/ET090738/PSN56012W013273,051804,350,,,,,084081,/CG,,/FB0857/VR0322B89")
        << lines({"Position report",
                  " Flight:    RCH4086",
                  " Position:  56.020 N 13.455 W",
                  " Altitude:  35000 ft",
                  " Wind:      84 deg 81 kt",
                  " Day:       09",
                  " Time:      05:18:04",
                  " ETA:       07:38",
                  " Fuel:      0857",
                  " Aircraft:  50007B"});
    QTest::newRow("in-range report, label 80")
        << QByteArray("80") << QByteArray("INR/ID91511S,,/DC04032026,143534/MR19,/NR,,,,,,,,950,0/ET041505/FB983/VR32BF4C")
        << lines({"In-range report",
                  " Type:      INR",
                  " Day:       04",
                  " Time:      14:35:34",
                  " ETA:       15:05",
                  " Fuel:      983",
                  " Aircraft:  91511S"});
    // Same text as the 2P row above with only the final character changed. The summary is that
    // row's plus a Partial line.
    QTest::newRow("damaged checksum: partial without the last field")
        << QByteArray("2P") << QByteArray("M80AMC4086POS/ID50007B,RCH4086,ABB02R70E037/DC10022025,051804/MR103,/ET090738/PSN56012W013273,051804,350,,,,,084081,/CG,,/FB0857/VR0322B8A")
        << lines({"Position report",
                  " Flight:    RCH4086",
                  " Position:  56.020 N 13.455 W",
                  " Altitude:  35000 ft",
                  " Wind:      84 deg 81 kt",
                  " Day:       09",
                  " Time:      05:18:04",
                  " ETA:       07:38",
                  " Fuel:      0857",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out",
                  " Aircraft:  50007B"});
    // POS after the message number must be in the slash-field form; plain text gives no record.
    QTest::newRow("no FMC form")
        << QByteArray("2P") << QByteArray("M01AFN1234POS Bogus message")
        << kNone;
    // XYZ is no form the decoder reads.
    QTest::newRow("an IMI this station does not read")
        << QByteArray("80") << QByteArray("M01AFN1234XYZ/AB12")
        << kNone;
}

// In /SM, 031612 and 420 give Eng start 16:12 and Fuel start 420, and 032139 gives Eng stop.
// 031623/416, 031631/413, 032130/212 and 032139/209 then give Out, Off, On and In with their
// fuels.
void H1FamiliesTest::fmcSummaries_data() {
    addColumns();
    QTest::newRow("summary of times and fuel")
        << QByteArray("2A") << QByteArray("SUM/ID53147T,RCH140,/DC03032026,213916/MR7,/SM031612,420,032139,031623,416,031631,413,032130,212,032139,209/VR329519")
        << lines({"Flight summary",
                  " Type:      SUM",
                  " Flight:    RCH140",
                  " Day:       03",
                  " Time:      21:39:16",
                  " Out:       16:23",
                  " Off:       16:31",
                  " On:        21:30",
                  " In:        21:39",
                  " Aircraft:  53147T",
                  " Eng start: 16:12",
                  " Fuel start: 420",
                  " Eng stop:  21:39",
                  " Fuel out:  416",
                  " Fuel off:  413",
                  " Fuel on:   212",
                  " Fuel in:   209"});
    // Summary fuels drop leading zeros, so 0526 prints as 526.
    QTest::newRow("fuel with leading zeros")
        << QByteArray("2A") << QByteArray("M90AMC2010SUM/ID70044B,RCH2010,PVZF504QP059/DC04032026,225050/MR196,/SM041038,3004,042250,041047,3000,041055,2985,042245,0526,042250,0521/VR0320E8B")
        << lines({"Flight summary",
                  " Type:      SUM",
                  " Flight:    RCH2010",
                  " Day:       04",
                  " Time:      22:50:50",
                  " Out:       10:47",
                  " Off:       10:55",
                  " On:        22:45",
                  " In:        22:50",
                  " Aircraft:  70044B",
                  " Eng start: 10:38",
                  " Fuel start: 3004",
                  " Eng stop:  22:50",
                  " Fuel out:  3000",
                  " Fuel off:  2985",
                  " Fuel on:   526",
                  " Fuel in:   521"});
    // 042545 has hour 25, so the On line goes and a Partial line is added. Its fuel 0526 still
    // prints as Fuel on.
    QTest::newRow("a time out of range: partial")
        << QByteArray("2A") << QByteArray("M90AMC2010SUM/ID70044B,RCH2010,PVZF504QP059/SM041038,3004,042250,041047,3000,041055,2985,042545,0526,042250,0521E372")
        << lines({"Flight summary",
                  " Type:      SUM",
                  " Flight:    RCH2010",
                  " Day:       04",
                  " Out:       10:47",
                  " Off:       10:55",
                  " In:        22:50",
                  " Partial:   a time of the summary is out of range: left out",
                  " Aircraft:  70044B",
                  " Eng start: 10:38",
                  " Fuel start: 3004",
                  " Eng stop:  22:50",
                  " Fuel out:  3000",
                  " Fuel off:  2985",
                  " Fuel on:   526",
                  " Fuel in:   521"});
    // With too few /SM fields no summary lines appear, but the record keeps its flight and
    // aircraft.
    QTest::newRow("a summary of too few fields is left out")
        << QByteArray("2A") << QByteArray("M90AMC2010SUM/ID70044B,RCH2010,PVZF504QP059/SM041038,3004,0422501D2E")
        << lines({"Flight summary",
                  " Type:      SUM",
                  " Flight:    RCH2010",
                  " Aircraft:  70044B"});
    // PRG/LR is a landing report. Its comma list gives flight, departure, arrival and runway, and
    // the remaining fields add no lines.
    QTest::newRow("landing report")
        << QByteArray("H1") << QByteArray("PRG/LR,000855,SWA786,KBWI,KBOS,04R,25,1285,1192,93,1284,P4,001004,8,141K,D713,000950,2,291483")
        << lines({"Progress report",
                  " Flight:    SWA786",
                  " Departure: KBWI ",
                  " Arrival:   KBOS ",
                  " Runway:    04R"});
    // BOS has three letters where a four-letter code is needed, and the whole report fails.
    QTest::newRow("landing report without an ICAO destination")
        << QByteArray("H1") << QByteArray("PRG/LR,000855,SWA786,KBWI,BOS,04R,25,1285C4A8")
        << kNone;
}

// Periodic reports after a message number and flight: airports, ddhhmm, signed decimal
// coordinates, altitude, fuel, then fixes and a time.
void H1FamiliesTest::seriesPositions_data() {
    addColumns();
    // "- 4.9985" has a blank after the sign and still reads 4.999 S. 101621 is day 10 at 16:21,
    // and 1645 is the time at the next fix.
    QTest::newRow("periodic report, southern hemisphere")
        << QByteArray("H1") << QByteArray("M85AQF0073YSSY,KSFO,101621,- 4.9985,-169.9820,35003,290,  35.1, 44100,S05W169,S02W167,1645")
        << lines({"Position report",
                  " Flight:    QF0073",
                  " Position:  4.999 S 169.982 W",
                  " Altitude:  35003 ft",
                  " Over:      S05W169",
                  " Next:      S02W167 at 16:45",
                  " Day:       10",
                  " Time:      16:21",
                  " Departure: YSSY ",
                  " Arrival:   KSFO ",
                  " Fuel:      44100"});
    QTest::newRow("periodic report, northern hemisphere")
        << QByteArray("H1") << QByteArray("M89AQF0073YSSY,KSFO,101819,  7.2016,-158.1146,37001,275,  33.5, 32700,N07W158,N11W153,1900")
        << lines({"Position report",
                  " Flight:    QF0073",
                  " Position:  7.202 N 158.115 W",
                  " Altitude:  37001 ft",
                  " Over:      N07W158",
                  " Next:      N11W153 at 19:00",
                  " Day:       10",
                  " Time:      18:19",
                  " Departure: YSSY ",
                  " Arrival:   KSFO ",
                  " Fuel:      32700"});
    // A report that stops after the airports still gives a record, with a Partial line naming the
    // cut.
    QTest::newRow("cut short after the airports: partial")
        << QByteArray("H1") << QByteArray("M85AQF0073YSSY,KSFO")
        << lines({"Position report",
                  " Flight:    QF0073",
                  " Departure: YSSY ",
                  " Arrival:   KSFO ",
                  " Partial:   the report is cut short: the fields after the last one given are missing"});
    // -94.9985 is past 90, so only the position is left out.
    QTest::newRow("latitude out of range: partial without the position")
        << QByteArray("H1") << QByteArray("M85AQF0073YSSY,KSFO,101621,- 94.9985,-169.9820,35003,290,  35.1, 44100,S05W169,S02W167,1645")
        << lines({"Position report",
                  " Flight:    QF0073",
                  " Altitude:  35003 ft",
                  " Over:      S05W169",
                  " Next:      S02W167 at 16:45",
                  " Day:       10",
                  " Time:      16:21",
                  " Departure: YSSY ",
                  " Arrival:   KSFO ",
                  " Fuel:      44100",
                  " Partial:   the position is out of range: left out"});
    // 102621 has hour 26, so day and time both go and the rest stays.
    QTest::newRow("time out of range: partial without it")
        << QByteArray("H1") << QByteArray("M85AQF0073YSSY,KSFO,102621,- 4.9985,-169.9820,35003,290,  35.1, 44100,S05W169,S02W167,1645")
        << lines({"Position report",
                  " Flight:    QF0073",
                  " Position:  4.999 S 169.982 W",
                  " Altitude:  35003 ft",
                  " Over:      S05W169",
                  " Next:      S02W167 at 16:45",
                  " Departure: YSSY ",
                  " Arrival:   KSFO ",
                  " Fuel:      44100",
                  " Partial:   the day and time of the report are out of range: left out"});
    // YSS has three letters: no record.
    QTest::newRow("no ICAO origin")
        << QByteArray("H1") << QByteArray("M85AQF0073YSS,KSFO,101621,- 4.9985,-169.9820,35003")
        << kNone;
}

void H1FamiliesTest::starPositions_data() {
    addColumns();
    // 10300950 reads month 10, day 30, 09:50. N3954 gives 39 + 54/60 = 39.900 N and W07759 gives
    // 77 + 59/60 = 77.983 W.
    QTest::newRow("date, time and position")
        << QByteArray("H1") << QByteArray("*POS10300950N3954W07759363312045802M5230175")
        << lines({"Position report",
                  " Position:  39.900 N 77.983 W",
                  " Day:       30",
                  " Time:      09:50",
                  " Month:     10"});
    // Month 13 drops the date and time but keeps the position.
    QTest::newRow("month out of range: partial with the position")
        << QByteArray("H1") << QByteArray("*POS13300950N3954W07759363312045802M5230175")
        << lines({"Position report",
                  " Position:  39.900 N 77.983 W",
                  " Partial:   the date and time of the report are out of range: left out"});
    // N3964 has 64 minutes. Unlike a bad date, a bad position fails the record.
    QTest::newRow("minutes out of range")
        << QByteArray("H1") << QByteArray("*POS10300950N3964W07759363312045802M5230175")
        << kNone;
    QTest::newRow("cut before the position")
        << QByteArray("H1") << QByteArray("*POS1030")
        << kNone;
}

// ATIS requests: message number and flight, airport, and the held ATIS letter that follows the
// repeated airport code.
void H1FamiliesTest::atisRequests_data() {
    addColumns();
    QTest::newRow("request with a verified checksum")
        << QByteArray("H1") << QByteArray("L01AMC5477/OERK.TI2/024OERKC8781")
        << lines({"ATIS request",
                  " Flight:    MC5477",
                  " Airport:   OERK",
                  " ATIS held: C"});
    QTest::newRow("another airport and letter")
        << QByteArray("H1") << QByteArray("L95AQF0073/KSFO.TI2/030KSFOAFF5C")
        << lines({"ATIS request",
                  " Flight:    QF0073",
                  " Airport:   KSFO",
                  " ATIS held: A"});
    QTest::newRow("the same form under label 5Z")
        << QByteArray("5Z") << QByteArray("L95AQF0073/KSFO.TI2/030KSFOAFF5C")
        << lines({"ATIS request",
                  " Flight:    QF0073",
                  " Airport:   KSFO",
                  " ATIS held: A"});
    // Only the last character differs from the first row. Unlike the FMC form, every field is kept
    // and only a Partial line is added.
    QTest::newRow("damaged checksum: partial")
        << QByteArray("H1") << QByteArray("L01AMC5477/OERK.TI2/024OERKC8782")
        << lines({"ATIS request",
                  " Flight:    MC5477",
                  " Partial:   checksum does not match: the text may be damaged",
                  " Airport:   OERK",
                  " ATIS held: C"});
    // Without the letter after OERK the request gives no record.
    QTest::newRow("no ATIS letter")
        << QByteArray("H1") << QByteArray("L01AMC5477/OERK.TI2/024OERK8781")
        << kNone;
}

// EZF load sheets. The second line holds flight, day and registration, and each later -KEY/value
// line fills one summary line.
void H1FamiliesTest::loadSheets_data() {
    addColumns();
    // -SCT/MXP-ZNZ gives the airports and -STD/2200 prints 22:00. The -PXT line adds nothing.
    QTest::newRow("full load sheet")
        << QByteArray("H1") << QByteArray("EZF\nNO0246/10/EI-NEO\n/C28Y331/3/9\n-SCT/MXP-ZNZ\n-STD/2200\n-FLT STATUS/CLOSED\n-UOM/KG\n-ZFW/162075\n-PAX/305\n-PXT/122/160/19/02\n-PXW/22601\n-CGO/3573\n-BAG/4783\n-OTH/4336\n-TTL/35293\n-FWT/51063\n-TOW/213138\n-DOW/126782")
        << lines({"Load sheet",
                  " Flight:    NO0246",
                  " Day:       10",
                  " Departure: MXP ",
                  " Arrival:   ZNZ ",
                  " Reg:       EI-NEO",
                  " STD:       22:00",
                  " Status:    CLOSED",
                  " Unit:      KG",
                  " ZFW:       162075",
                  " Passengers: 305",
                  " Pax wt:    22601",
                  " Cargo:     3573",
                  " Baggage:   4783",
                  " Other:     4336",
                  " Traffic:   35293",
                  " Fuel wt:   51063",
                  " TOW:       213138",
                  " DOW:       126782"});
    // Lines may end in CR LF as well as LF. -PAX/18O holds a letter O, so Passengers is left out
    // with a Partial line.
    QTest::newRow("CR LF lines, a count that is no number: partial")
        << QByteArray("H1") << QByteArray("EZF\r\nAB1234/05/D-ABCD\r\n-SCT/JFK-LAX\r\n-PAX/18O\r\n-ZFW/55000")
        << lines({"Load sheet",
                  " Flight:    AB1234",
                  " Day:       05",
                  " Departure: JFK ",
                  " Arrival:   LAX ",
                  " Partial:   a weight or count is not a number: left out",
                  " Reg:       D-ABCD",
                  " ZFW:       55000"});
    // LAXX is not an airport code of the sector's form, so the sector goes whole and the other
    // lines stay.
    QTest::newRow("sector not two airports: partial")
        << QByteArray("H1") << QByteArray("EZF\nAB1234/05/D-ABCD\n-SCT/JFK-LAXX\n-ZFW/55000")
        << lines({"Load sheet",
                  " Flight:    AB1234",
                  " Day:       05",
                  " Partial:   the sector is not two airport codes: left out",
                  " Reg:       D-ABCD",
                  " ZFW:       55000"});
    // The same form is read under label 1M.
    QTest::newRow("load sheet under label 1M")
        << QByteArray("1M") << QByteArray("EZF\nXY5678/12/G-TEST\n-SCT/LHR-CDG\n-PAX/90")
        << lines({"Load sheet",
                  " Flight:    XY5678",
                  " Day:       12",
                  " Departure: LHR ",
                  " Arrival:   CDG ",
                  " Reg:       G-TEST",
                  " Passengers: 90"});
    // EZF with no flight line gives no record.
    QTest::newRow("no flight line")
        << QByteArray("H1") << QByteArray("EZF")
        << kNone;
}

// ICAO ATS messages in parentheses: FPL flight plans split on dashes into fields, and POS position
// reports.
void H1FamiliesTest::icaoMessages_data() {
    addColumns();
    // IS gives IFR and scheduled, B789/H the aircraft and wake, and KSFO0100 the departure with
    // EOBT 01:00. N0487F370 gives speed and level, then the route. KLAX0055 gives the arrival with
    // EET 00:55, with KONT as alternate. DOF and REG give Date and Reg.
    QTest::newRow("flight plan on one line")
        << QByteArray("H1") << QByteArray("(FPL-UAL123-IS-B789/H-SDE2E3FGHIJ1J5M1RWXYZ/LB1D1-KSFO0100-N0487F370 DCT PORTE J584 ENI DCT-KLAX0055 KONT-PBN/A1B1C1D1L1 DOF/260311 REG/N22992)")
        << lines({"ICAO flight plan",
                  " Flight:    UAL123",
                  " Departure: KSFO ",
                  " Arrival:   KLAX ",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B789",
                  " Wake:      H",
                  " EOBT:      01:00",
                  " Speed:     N0487",
                  " Level:     F370",
                  " Route:     DCT PORTE J584 ENI DCT",
                  " EET:       00:55",
                  " Alternate: KONT",
                  " Date:      260311",
                  " Reg:       N22992"});
    QTest::newRow("flight plan under label 1M")
        << QByteArray("1M") << QByteArray("(FPL-UAL123-IS-B789/H-SDE2/LB1D1-KSFO0100-N0487F370 DCT-KLAX0055)")
        << lines({"ICAO flight plan",
                  " Flight:    UAL123",
                  " Departure: KSFO ",
                  " Arrival:   KLAX ",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B789",
                  " Wake:      H",
                  " EOBT:      01:00",
                  " Speed:     N0487",
                  " Level:     F370",
                  " Route:     DCT",
                  " EET:       00:55"});
    // Fields may break over lines. VESPA2354 is no aerodrome and time, so departure and EOBT are
    // left out while later fields are still read.
    QTest::newRow("flight plan over lines, departure no aerodrome: partial")
        << QByteArray("H1") << QByteArray("(FPL-CCA769-IS\n-B77W/H-SDE3FGHIJ1J2J3J4J5M1P2RWXYZ/LB1D1\n-VESPA2354\n-N0482F350 DCT ENI DCT OAK DCT BURGL IRNMN2\n-KLAX0117 KSFO\n-PBN/A1B1C1D1L1O2S2T1 NAV/ABAS RNP2 DAT/1FANSE SUR/RSP180\n DOF/260310 REG/B2036\n EET/KZLA0051\n SEL/BRCE CODE/780970\n RMK/ACAS II)")
        << lines({"ICAO flight plan",
                  " Flight:    CCA769",
                  " Arrival:   KLAX ",
                  " Partial:   the departure field is not an aerodrome and a time: left out",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B77W",
                  " Wake:      H",
                  " Speed:     N0482",
                  " Level:     F350",
                  " Route:     DCT ENI DCT OAK DCT BURGL IRNMN2",
                  " EET:       01:17",
                  " Alternate: KSFO",
                  " Date:      260310",
                  " Reg:       B2036"});
    // Without the closing parenthesis the route holds what came before the cut and there is no
    // arrival.
    QTest::newRow("flight plan cut short: partial")
        << QByteArray("H1") << QByteArray("(FPL-UAL123-IS-B789/H-SDE2E3FGHIJ1J5M1RWXYZ/LB1D1-KSFO0100-N0487F370 DCT PORTE")
        << lines({"ICAO flight plan",
                  " Flight:    UAL123",
                  " Departure: KSFO ",
                  " Partial:   the message is cut short: it ends before its closing parenthesis",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B789",
                  " Wake:      H",
                  " EOBT:      01:00",
                  " Speed:     N0487",
                  " Level:     F370",
                  " Route:     DCT PORTE"});
    // X0487 is out of form, so Speed, Level and Route go together while the later fields stay.
    QTest::newRow("flight plan speed out of form: partial")
        << QByteArray("H1") << QByteArray("(FPL-UAL123-IS-B789/H-SDE2/LB1D1-KSFO0100-X0487F370 DCT-KLAX0055)")
        << lines({"ICAO flight plan",
                  " Flight:    UAL123",
                  " Departure: KSFO ",
                  " Arrival:   KLAX ",
                  " Partial:   the speed and level field is out of form: left out",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B789",
                  " Wake:      H",
                  " EOBT:      01:00",
                  " EET:       00:55"});
    // A field 18 of blanks adds nothing and counts as no error.
    QTest::newRow("flight plan with an empty field 18")
        << QByteArray("H1") << QByteArray("(FPL-UAL123-IS-B789/H-SDE2/LB1D1-KSFO0100-N0487F370 DCT-KLAX0055-   )")
        << lines({"ICAO flight plan",
                  " Flight:    UAL123",
                  " Departure: KSFO ",
                  " Arrival:   KLAX ",
                  " Rules:     IFR",
                  " Type:      scheduled",
                  " Aircraft:  B789",
                  " Wake:      H",
                  " EOBT:      01:00",
                  " Speed:     N0487",
                  " Level:     F370",
                  " Route:     DCT",
                  " EET:       00:55"});
    // QS carries a flight rules letter the decoder does not know, which fails the record.
    QTest::newRow("flight plan with unknown flight rules")
        << QByteArray("H1") << QByteArray("(FPL-UAL123-QS-B789/H-SDE2/LB1D1-KSFO0100-N0487F370 DCT-KLAX0055)")
        << kNone;
    // -3911N07600W gives 39 + 11/60 = 39.183 N and 76 W. /234212 is 23:42:12 and F250 is 25000 ft,
    // and the RMK line gives fuel and Mach.
    QTest::newRow("position report")
        << QByteArray("H1") << QByteArray("(POS-KLM296  -3911N07600W/234212 F250\r\nRMK/FUEL  37.0 M0.69)")
        << lines({"Position report",
                  " Flight:    KLM296",
                  " Position:  39.183 N 76.000 W",
                  " Altitude:  25000 ft",
                  " Time:      23:42:12",
                  " Fuel:      37.0",
                  " Mach:      0.69"});
    QTest::newRow("position report cut short: partial")
        << QByteArray("H1") << QByteArray("(POS-KLM296  -3911N07600W/234212 F250\r\nRMK/FUEL  37.0")
        << lines({"Position report",
                  " Flight:    KLM296",
                  " Position:  39.183 N 76.000 W",
                  " Altitude:  25000 ft",
                  " Time:      23:42:12",
                  " Fuel:      37.0",
                  " Partial:   the message is cut short: it ends before its closing parenthesis"});
    // 254212 has hour 25, so the time goes and the position stays.
    QTest::newRow("position report time out of range: partial")
        << QByteArray("H1") << QByteArray("(POS-KLM296  -3911N07600W/254212 F250)")
        << lines({"Position report",
                  " Flight:    KLM296",
                  " Position:  39.183 N 76.000 W",
                  " Altitude:  25000 ft",
                  " Partial:   the time over the position is out of range: left out"});
    // 3961 has 61 minutes: no record.
    QTest::newRow("position report minutes out of range")
        << QByteArray("H1") << QByteArray("(POS-KLM296  -3961N07600W/234212 F250)")
        << kNone;
}

// PWI: each /WD block holds a level, then fixes separated by dots, each with a six-digit wind and
// an optional temperature such as 340M41.
void H1FamiliesTest::pilotWeather_data() {
    addColumns();
    // FL390 holds COLZI 258070 and AWYAT 252071, each printed as its own group. The temperature
    // 340M41 attaches only to the FL340 group.
    QTest::newRow("winds at two levels, temperatures at one")
        << QByteArray("H1") << QByteArray("PWI/WD390,COLZI,258070.AWYAT,252071/WD340,COLZI,256073,340M41/DD3002140590181")
        << lines({"Pilot weather information",
                  "FL390 COLZI",
                  " Level:     390",
                  " Fix:       COLZI",
                  " Wind:      258 deg",
                  " Wind spd:  70 kt",
                  "FL390 AWYAT",
                  " Level:     390",
                  " Fix:       AWYAT",
                  " Wind:      252 deg",
                  " Wind spd:  71 kt",
                  "FL340 COLZI",
                  " Level:     340",
                  " Fix:       COLZI",
                  " Wind:      256 deg",
                  " Wind spd:  73 kt",
                  " Temp:      -41 C"});
    // 452070 is a wind from 452 degrees, so the AWYAT group goes and COLZI stays.
    QTest::newRow("a wind out of range: partial without it")
        << QByteArray("H1") << QByteArray("PWI/WD340,COLZI,256073,340M41.AWYAT,452070,340M41551F")
        << lines({"Pilot weather information",
                  " Partial:   a wind out of form or range is left out",
                  "FL340 COLZI",
                  " Level:     340",
                  " Fix:       COLZI",
                  " Wind:      256 deg",
                  " Wind spd:  73 kt",
                  " Temp:      -41 C"});
    // A level that is no number fails the record.
    QTest::newRow("a level that is no number")
        << QByteArray("H1") << QByteArray("PWI/WDXYZ,COLZI,258070E16C")
        << kNone;
    // FPN with nothing after it still gives a titled record.
    QTest::newRow("empty flight plan")
        << QByteArray("H1") << QByteArray("FPNEEE6")
        << lines({"Flight plan, empty"});
    // One character changed from the row above makes the record partial.
    QTest::newRow("empty flight plan with a damaged checksum: partial")
        << QByteArray("H1") << QByteArray("FPNEEE7")
        << lines({"Flight plan, empty",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out"});
}

void H1FamiliesTest::ohmaReports_data() {
    addColumns();
    QTest::newRow("whole report")
        << QByteArray("H1") << QByteArray("OHMAeJy1Ul2PojAU/SubPiuhlA/ljQHMkAElgDuTXTakqx2nCaAp1WQz8b/vFXTGEcw+LX26veece88p7+jARMO3NbKRpqhohCrWNHTDoH7P0arkrJbBOkd2jhaPkZOjUX6BeFSytqGpmj5WJ2NVyzC2ydTWiWJN9B8teE0lBRSIUS52Ja1ZA+VPqCXl5Xxf/WaiVZkTyzD0bsB2zcr2si1fS755kxfamu2okHvBHNDbCukCuMU+PSzSFk+F4Ada9vqLxLvSuxq9dELDtK56IdukEqZkvOpbVG0VXIJFYnYW2QFCuqzXFm5Jm+YcG2xLKyYFX32CB3V70XXQPzv2EX8R+Vn3BrxuJK1XH2HW9KxYyRgWv5gDJCSx72CnOH8dR1/RLhXl9+4f6MF1xRhgJPuSNUzeI1nE+hY5L7ZtO4/RmFjRQwj+4MNqCJf4pNhp/reosggXbhjEke8Fzrxwk2WQ+kUSZ8U/wgNi5kcxhpy9G2PENBVtqt+kcSZoQ4QJViyTDBO8YDYb4GBDwQTfUOIIx4mfpsvEH1xMhzHmfc7gbkTR1R7HcZ9m4eL53m5YmeAhTjA/jbrDMhULT08P3p0jOv4FG0dfvQ==")
        << lines({"Health management report",
                  " Flight:    UAL567",
                  " Departure: KBOS ",
                  " Arrival:   KORD ",
                  " Reg:       N37554",
                  " Date:      2024-08-02T11:39:43.784Z",
                  " Events:    OHMA_META, TM1_CLIPMEDIAN_CRUISE_RPT_A"});
    // A ground address header before OHMA is skipped. The report inside gives the single line
    // Text: undefined.
    QTest::newRow("behind a ground address, a message without a document")
        << QByteArray("H1") << QByteArray("/RTNBOCR.OHMAeJyrVipLLSrOzM9TslIy0jNQ0lHKTS0uTkxPBfJL81JS0zLzUlOUagH7TQzW")
        << lines({"Health management report",
                  " Text:      undefined"});
    QTest::newRow("cut short: partial, without the value the cut falls in")
        << QByteArray("H1") << QByteArray("OHMAeJy1lF+PmkAUxb9Kw/MyGRj+v1HEYhaQ4OxqrI2Z6tSSIBpAk2bjd+8Aau3szCZ9qD4NnN899x7v+Kacad0Uh0rxFB1A5UnZ06YhO8rObytlUxa0aifbleKtlGmU+CvlaXWTjEhL+xc61A0Vuiq0MHQ90/UMBJBjL3vxlrSEqVgxUtTHklS0Ycev7NySokxP+++07qvMMj")
        << lines({"Health management report",
                  " Partial:   the compressed report is cut short: fields after the cut are missing",
                  " Date:      2024-09-06T09:59:43.387Z"});
    // A stream cut short still yields what came before the cut, here only the date.
    QTest::newRow("longer than the station reads: partial")
        << QByteArray("H1") << QByteArray("OHMAeJztyzFuwkAUBNCroF8jlFCmo0uKwAFYijWsIkvGINvQIN89tnwL9F43o5lXPEvX17c2vlax3XzEehXX0vf5r8zNK8W5qUs7/FzSlFMcvn93aRqluOQhz900yXV3b3Jb+jkfp2LIdbN/XKvSLa/95/Kpmlu1NDsAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAHgjKcbTOMb4DyYwxIA=")
        << lines({"Health management report",
                  " Partial:   the report is longer than this station reads: the rest is left out",
                  " Reg:       N1"});
    // Valid base64 whose bytes do not inflate gives no record.
    QTest::newRow("a stream that does not inflate")
        << QByteArray("H1") << QByteArray("OHMAeJwAAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYn")
        << kNone;
    // Text that is not base64 gives no record.
    QTest::newRow("not base64")
        << QByteArray("H1") << QByteArray("OHMA <Invalid text>")
        << kNone;
}

void H1FamiliesTest::conditionReports_data() {
    addColumns();
    // The comma header gives type, date 260201 (day 01), flight and airports. The state line gives
    // time 23.58.47, altitude 37026, and N3421.9 W10912.9 as 34 + 21.9/60 = 34.365 N and 109 +
    // 12.9/60 = 109.215 W.
    QTest::newRow("comma form: header and the flight's state")
        << QByteArray("H1")
        << QByteArray("7T217,8560,B737-800,260201,WN4899,KPHX,KSTL,0994,SW2501\r\n23.58.47,CR,1899,37026,255.0,.788,"
                      "-57.5,-30.8,N3421.9,W10912.9,153920\r\n\r\nOATTO,LPACKCL,LMIN\r\n   81,    558, 558\r\n")
        << lines({"Condition report",
                  " Flight:    WN4899",
                  " Position:  34.365 N 109.215 W",
                  " Altitude:  37026 ft",
                  " Day:       01",
                  " Time:      23:58:47",
                  " Departure: KPHX ",
                  " Arrival:   KSTL ",
                  " Type:      B737-800"});
    // A count line comes first. N3351.3 gives 33.855 N, W11047.7 gives 110.795 W, 012347 gives
    // 01:23:47, and 165,025 gives the wind 165 deg 25 kt.
    QTest::newRow("comma form: a count, then position, time, altitude and wind")
        << QByteArray("H1")
        << QByteArray("++76502,XXX,B737-800,260202,WN4899,KPHX,KSTL,0994,SW2501\r\n6\r\nN3351.3,W11047.7,012347,"
                      "25835,-33.3,165,025,C\r\n")
        << lines({"Condition report",
                  " Flight:    WN4899",
                  " Position:  33.855 N 110.795 W",
                  " Altitude:  25835 ft",
                  " Wind:      165 deg 25 kt",
                  " Day:       02",
                  " Time:      01:23:47",
                  " Departure: KPHX ",
                  " Arrival:   KSTL ",
                  " Type:      B737-800"});
    // N3391.3 has 91.3 minutes, so the state line goes and the header stays.
    QTest::newRow("comma form: state line in another form: partial with the header")
        << QByteArray("H1")
        << QByteArray("++76502,XXX,B737-800,260202,WN4899,KPHX,KSTL,0994,SW2501\r\n6\r\nN3391.3,W11047.7,012347\r\n")
        << lines({"Condition report",
                  " Flight:    WN4899",
                  " Day:       02",
                  " Departure: KPHX ",
                  " Arrival:   KSTL ",
                  " Partial:   the flight's state line is not in a known form: left out",
                  " Type:      B737-800"});
    // The date 261301 has month 13, and a bad header fails the record.
    QTest::newRow("comma form: month 13: no record")
        << QByteArray("H1") << QByteArray("7T217,8560,B737-800,261301,WN4899,KPHX,KSTL,0994,SW2501\r\n")
        << kNone;
    // XXXX1 is not an airport code.
    QTest::newRow("comma form: an airport that is not one: no record")
        << QByteArray("H1") << QByteArray("7T217,8560,B737-800,260201,WN4899,KPHX,XXXX1,0994,SW2501\r\n")
        << kNone;
    // C1 gives time 000913 and the airports. C2 gives ten-thousandths of a degree, 341606 as
    // 34.161 N and -1099966 as 109.997 W, and flight level 349 as 34900 ft.
    QTest::newRow("slash form: trip block and position")
        << QByteArray("H1")
        << QByteArray("A38/A32138,1,1/C1TRP,000913,KPSP,KDFW,08,8,75738/C2341606,-1099966,349,01653,449,0230,1/"
                      "C3341923,-1095235,350,01651,4")
        << lines({"Condition report",
                  " Position:  34.161 N 109.997 W",
                  " Altitude:  34900 ft",
                  " Time:      00:09:13",
                  " Departure: KPSP ",
                  " Arrival:   KDFW Dallas Fort Worth   USA"});
    // A C block of C plus the registration N534UW also gives the time 235529 and the airports.
    QTest::newRow("slash form: registration block")
        << QByteArray("H1")
        << QByteArray("A02/A32102,1,1/CCN534UW,FEB01,235529,KCLT,KLAS,1454/C106,88438,5000,12,0010,0,0100,12,X/")
        << lines({"Condition report",
                  " Time:      23:55:29",
                  " Departure: KCLT ",
                  " Arrival:   KLAS ",
                  " Registration: N534UW"});
    // 2941606 is 294.16 degrees, so the position goes with a Partial line and the trip block
    // stays.
    QTest::newRow("slash form: latitude past 90: partial without the position")
        << QByteArray("H1")
        << QByteArray("A38/A32138,1,1/C1TRP,000913,KPSP,KDFW,08,8,75738/C2941606,-1099966,349,01653/")
        << lines({"Condition report",
                  " Time:      00:09:13",
                  " Departure: KPSP ",
                  " Arrival:   KDFW Dallas Fort Worth   USA",
                  " Partial:   a position or flight level out of range is left out"});
    // 250913 has hour 25: no record.
    QTest::newRow("slash form: time out of range: no record")
        << QByteArray("H1") << QByteArray("A38/A32138,1,1/C1TRP,250913,KPSP,KDFW,08,8,75738/C2341606,-1099966,349/")
        << kNone;
}

// Builds main without a GUI and runs every slot of this fixture.
QTEST_GUILESS_MAIN(H1FamiliesTest)
#include "h1_families_test.moc"
