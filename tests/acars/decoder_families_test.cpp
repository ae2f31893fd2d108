// The families of the extended decoding stage, one table each: real-shaped texts (most of them
// public texts of the field) with their expected summaries, and malformed variants (no record, or
// a partial one that says why). Then the readings that were wrong once, each with its row.

#include "acars/extended_decoding.h"
#include "acars/reference_lookup.h"
#include "decoder_table.h"

#include <QTest>
#include <initializer_list>

using acars::ReferenceTables;
using acars::testing::addColumns;
using acars::testing::bytes;
using acars::testing::fixtureTables;
using acars::testing::kNone;
using acars::testing::lines;
using acars::testing::text;

// Each family is a pair of private slots: QTest runs the `_data` slot to build a table of rows,
// then runs the slot of the same name once per row. Every test slot calls `check()`, so the
// families differ only in their rows. Each row holds a label, a message text and the expected
// summary lines, or `kNone` when no record may come out.
class DecoderFamiliesTest : public QObject {
    Q_OBJECT

private slots:
    // Rows here are request, response and rejection verbs followed by a three-letter subject. Each
    // expects one title line naming the verb and subject, plus a sublabel or time line when the
    // text carries one.
    void fmcExchanges_data();
    void fmcExchanges() { check(); }
    void fmcPerformanceAndProgress_data();
    void fmcPerformanceAndProgress() { check(); }
    void fmcPositionForms_data();
    void fmcPositionForms() { check(); }
    void fmcFaultReports_data();
    void fmcFaultReports() { check(); }
    void fmcReports_data();
    void fmcReports() { check(); }
    void fmcLoadInformation_data();
    void fmcLoadInformation() { check(); }
    void label10Forms_data();
    void label10Forms() { check(); }
    void label12Positions_data();
    void label12Positions() { check(); }
    void label15Positions_data();
    void label15Positions() { check(); }
    void label16Forms_data();
    void label16Forms() { check(); }
    void label20Positions_data();
    void label20Positions() { check(); }
    void label22Positions_data();
    void label22Positions() { check(); }
    void label44Versions_data();
    void label44Versions() { check(); }
    void eventTexts_data();
    void eventTexts() { check(); }
    // Each row here pins down a reading that the decoding stage has to keep. Most rows are
    // position reports and flight plans with the same label, H1.
    void readingsOnceWrong_data();
    void readingsOnceWrong() { check(); }

private:
    // Shared body of every test slot. Adding a family needs only a slot pair declared here and a
    // `_data` function that fills the rows.
    void check();

    // Built once when the test object is constructed and never changed. Because QTest uses one
    // object for all slots, every row of every family decodes against the same tables. Which
    // airports get a name in the expected lines (KEWR, KDFW) depends on these tables.
    const ReferenceTables m_tables = fixtureTables();
};

// The row checker is handed only the tables. The row's label, text and expected lines come from
// the current row of the matching `_data` table.
void DecoderFamiliesTest::check() {
    acars::testing::checkSummaryRow(m_tables);
}

void DecoderFamiliesTest::fmcExchanges_data() {
    // This must run before any `newRow`. Each row then streams exactly three values, in column
    // order: label, text and expected lines.
    addColumns();
    QTest::newRow("REQPOS request")
        << QByteArray("H1") << QByteArray("REQPOS037B")
        << lines({"Position report request"});
    // Line ends inside the verb and the subject ("REQ\nPOS\r") must not stop recognition. The row
    // expects the same summary as the unbroken text above it.
    QTest::newRow("REQPOS across line ends")
        << QByteArray("H1") << QByteArray("REQ\nPOS\r037B")
        << lines({"Position report request"});
    // A leading "#MD" is reported as sublabel MD, printed after the title line rather than before
    // it.
    QTest::newRow("REQLDI behind a sublabel")
        << QByteArray("H1") << QByteArray("#MDREQLDI57CC")
        << lines({"Request: load distribution information",
                  " Sublabel:  MD"});
    // The long wind query after the subject adds no lines; only the title is expected.
    QTest::newRow("REQPWI with a wind query")
        << QByteArray("H1") << QByteArray("REQPWI/WQ320:GEQUE.HACKS.XUB.VHP.KK60K.KIVDE.KK60E.KOVJY.KD54Y.ACZES.KD48S.DVC.KITTN.KATTS.RUMPS.OAL.INYOE.DYAMD/DQ320/SPGEQUE77CE")
        << lines({"Request: pilot weather information"});
    QTest::newRow("RESPOS acknowledgement")
        << QByteArray("H1") << QByteArray("RESPOS/AK,0711909")
        << lines({"Response: position report"});
    // The time comes from the /TS element: TS140956 gives 14:09:56. The DI element's first value,
    // 140953, would give 14:09:53, so this row shows that TS is used.
    QTest::newRow("RESPWI with timestamp")
        << QByteArray("H1") << QByteArray("RESPWI/AC,5B/TS140956,070226/DI140953,140956,140956128C")
        << lines({"Response: pilot weather information",
                  " Time:      14:09:56"});
    // The time after the subject (100719) and the TS time agree here, so this row alone cannot
    // tell which one is read. The next row separates them.
    QTest::newRow("REJPOS with the time of refusal")
        << QByteArray("H1") << QByteArray("REJPOS,100719,130,219,RF005,N36089W076173/TS100719,090226E850")
        << lines({"Rejection: position report",
                  " Time:      10:07:19"});
    // The ground address before the dot is skipped. The expected 11:30:28 comes from TS113028 and
    // not from the 104916 after the subject.
    QTest::newRow("REJPWI behind a ground address")
        << QByteArray("H1") << QByteArray("/HDQDLUA.REJPWI,104916,053,,CB007,CLIMB.053,,CB007,CLIMB.053,,CB007,CLIMB.053,,CB007,CLIMB.053,,CB007,CRUISE/GAHDQDLUA/TS113028,070226FE61")
        << lines({"Rejection: pilot weather information",
                  " Time:      11:30:28"});
    // An unrecognised subject (XYZ) yields no record at all, not a partial one.
    QTest::newRow("unknown subject")
        << QByteArray("H1") << QByteArray("REQXYZ/AB12")
        << kNone;
    // The subject must end where the verb's word ends. "RESPOSITION" has the subject POS glued to
    // more letters, so no record comes out.
    QTest::newRow("verb glued to a word")
        << QByteArray("H1") << QByteArray("RESPOSITION")
        << kNone;
}

void DecoderFamiliesTest::fmcPerformanceAndProgress_data() {
    addColumns();
    // One text yields two sections. The PR fields give 320, hundreds of feet, so 32000 ft; M53
    // gives -53 C. The eighth field 275103 splits into direction 275 and speed 103 kt. The
    // altitude and temperature appear in both sections.
    QTest::newRow("PER performance data")
        << QByteArray("H1") << QByteArray("PER/PR1337,262,320,222,,60,24,275103,M53,180,P52,P02917")
        << lines({"Performance report",
                  " Altitude:  32000 ft",
                  " Temp:      -53 C",
                  "Performance data",
                  " Altitude:  32000 ft",
                  " Wind:      275 deg",
                  " Wind spd:  103 kt",
                  " Temp:      -53 C"});
    // The eighth PR field is empty here, so neither section has a Wind line. 340 gives 34000 ft
    // and M56 gives -56 C.
    QTest::newRow("PER without a wind")
        << QByteArray("H1") << QByteArray("PER/PR1218,276,340,134,,0,68,,M56,180,,,P30,P0,33936,,1084,284388D")
        << lines({"Performance report",
                  " Altitude:  34000 ft",
                  " Temp:      -56 C",
                  "Performance data",
                  " Altitude:  34000 ft",
                  " Temp:      -56 C"});
    // Without a slash element after PER there is nothing to read, and no record comes out.
    QTest::newRow("PER bogus")
        << QByteArray("H1") << QByteArray("PER Bogus message")
        << kNone;
    // The DT element starts with an empty field, yet KMDW is still taken as the destination.
    // 031854 becomes ETA 03:18:54 and fuel 62 is shown as given. The position in the text is not
    // expected in the summary.
    QTest::newRow("PRG destination after an empty field")
        << QByteArray("H1") << QByteArray("PRG/DT,KMDW,31R,62,031854,524,N38584W077333,171,732B3C")
        << lines({"Progress report",
                  " Arrival:   KMDW ",
                  " ETA:       03:18:54",
                  " Runway:    31R",
                  " Fuel:      62"});
    // The destination EKCH is glued to "DT". FN gives the flight and TS132645 gives 13:26:45. The
    // expected order is sublabel, flight, time, then the arrival fields. The blank after EKCH
    // stands where a name from the tables would go.
    QTest::newRow("PRG with timestamp and flight")
        << QByteArray("H1") << QByteArray("#M1BPRG/DTEKCH,22L,69,141204,042/FNSAS87W/TS132645,2402246784")
        << lines({"Progress report",
                  " Sublabel:  M1",
                  " Flight:    SAS87W",
                  " Time:      13:26:45",
                  " Arrival:   EKCH ",
                  " ETA:       14:12:04",
                  " Runway:    22L",
                  " Fuel:      69"});
}

void DecoderFamiliesTest::fmcPositionForms_data() {
    addColumns();
    // TS gives 08:06:16. DT gives arrival MMGL, ETA 10:33:16, runway 29O and fuel 64. The RP route
    // gives departure (DA), takeoff runway (R), SID (D), STAR (A) and approach (AP), with ".."
    // turned into spaces in the route. PR adds "Performance data": 350 gives 35000 ft and M45
    // gives -45 C. The wind field is empty, so there is no Wind line. The status "planned" goes
    // with RP, as against RF (filed) and RI (inactive) further down.
    QTest::newRow("POS/TS elements only")
        << QByteArray("H1") << QByteArray("POS/TS080616,210324/DTMMGL,29O,64,103316/PR1754,231,350,189,,0,0,,M45,185,,,P16,P0,36000,,1565,250/RP:DA:MMTJ:AA:MMGL:R:27O:D:TUMA2B..SANFE.UT4..LMM:A:LONV1D:AP:ILSZ29.PLADE(29O)9D1C")
        << lines({"Position report",
                  " Time:      08:06:16",
                  " Departure: MMTJ ",
                  " Arrival:   MMGL ",
                  " ETA:       10:33:16",
                  " Takeoff:   27O",
                  " Runway:    29O",
                  " Fuel:      64",
                  " Status:    planned",
                  " SID:       TUMA2B",
                  " STAR:      LONV1D",
                  " Approach:  ILSZ29.PLADE(29O)",
                  " Route:     SANFE UT4 LMM",
                  "Performance data",
                  " Altitude:  35000 ft",
                  " Temp:      -45 C"});
    // PS values are degrees and decimal minutes. S35333 is 35 + 33.3/60 = 35.555 S, and W058220 is
    // 58 + 22.0/60 = 58.367 W. 250 gives 25000 ft. The next fix with 101916 is printed "at
    // 10:19:16", and the fix after it has no time. M23 gives -23 C. 27282 gives 272 deg 82 kt: the
    // first three digits are the direction, the rest the speed.
    QTest::newRow("/.POS/TS with a PS element")
        << QByteArray("H1") << QByteArray("/.POS/TS100316,210324/PSS35333W058220,,100316,250,S37131W059150,101916,S39387W060377,M23,27282,241,780,MANUAL,0,813E711")
        << lines({"Position report",
                  " Position:  35.555 S 58.367 W",
                  " Altitude:  25000 ft",
                  " Next:      37.218 S 59.250 W at 10:19:16",
                  " Then:      39.645 S 60.628 W",
                  " Temp:      -23 C",
                  " Wind:      272 deg 82 kt",
                  " Time:      10:03:16"});
    // The position starts right after the six-digit date with no separator. N38321 is 38 + 32.1/60
    // = 38.535. 450 gives 45000 ft and 24739 gives 247 deg 39 kt.
    QTest::newRow("/.POS/TS with the position after the date")
        << QByteArray("H1") << QByteArray("/.POS/TS140122,141124N38321W078003,,140122,450,,140122,,M56,24739,127,8306763")
        << lines({"Position report",
                  " Position:  38.535 N 78.005 W",
                  " Altitude:  45000 ft",
                  " Temp:      -56 C",
                  " Wind:      247 deg 39 kt",
                  " Time:      14:01:22"});
    // The sublabel M1 is still found behind the leading characters. ID gives the aircraft. DC
    // gives day 03 and time 17:32:07. ET031846 shows only 18:46, with the day pair dropped. N42579
    // is 42.965 and W108090 is 108.150. The six-digit wind 267070 gives 267 deg 70 kt. CG264 gives
    // 26.4 and FB742 gives fuel 742.
    QTest::newRow("#M1BPOS/ID with a day-time estimate left out")
        << QByteArray("H1") << QByteArray("F37AMCLL93#M1BPOS/ID746026,,/DC03032024,173207/MR1,/ET031846/PSN42579W108090,173207,320,WAIDE,031759,WEDAK,M49,267070,T468/CG264,110,360/FB742/VR324E17")
        << lines({"Position report",
                  " Sublabel:  M1",
                  " Position:  42.965 N 108.150 W",
                  " Altitude:  32000 ft",
                  " Next:      WAIDE",
                  " Then:      WEDAK",
                  " Temp:      -49 C",
                  " Wind:      267 deg 70 kt",
                  " Day:       03",
                  " Time:      17:32:07",
                  " ETA:       18:46",
                  " Fuel:      742",
                  " Aircraft:  746026",
                  " CG %MAC:   26.4"});
    // A route alone, with no position, is enough for a record. RF is shown as "filed", and each
    // "." between fixes becomes a space.
    QTest::newRow("POS/RF route as filed")
        << QByteArray("H1") << QByteArray("POS/RFSCOOB.KEMPR.ECG.OHPEA.TOMMZ.OXANA.ZZTOP.OMALA.WILYY.KANUX.GALVN.KASAR.LNHOM.SLUKA.FIPEK.PUYYA.PLING.KOLAO.JETSSF2FC")
        << lines({"Position report",
                  " Status:    filed",
                  " Route:     SCOOB KEMPR ECG OHPEA TOMMZ OXANA ZZTOP OMALA WILYY KANUX GALVN KASAR LNHOM SLUKA FIPEK PUYYA PLING KOLAO JETSS"});
}

void DecoderFamiliesTest::fmcFaultReports_data() {
    addColumns();
    // After FR, the second digit pair is the month, checked by the month-13 row. The expected day
    // 04 and time 11:23:00 follow it. The six digits 345831 print in pairs as ATA 34-58-31. The
    // text is trimmed at its end, and the /ID element becomes the source.
    QTest::newRow("FLR failure with reporting systems")
        << QByteArray("H1") << QByteArray("FLR/FR24030411230034583106FWC2 :NO DATA FROM GPS1 /IDECAM 2 ,ECAM 1 ")
        << lines({"Failure report",
                  " Day:       04",
                  " Time:      11:23:00",
                  " Text:      FWC2 :NO DATA FROM GPS1",
                  " ATA:       34-58-31",
                  " Source:    ECAM 2 ,ECAM 1"});
    // The "/" inside "CDSU(9RA)/DU SD(4WT2)" stays part of the text, while the later /ID starts
    // the source. The PN element before FR adds no line.
    QTest::newRow("FLR with a slash in its text")
        << QByteArray("H1") << QByteArray("FLR/PNRC12860AA07/FR24030411040023723406CDSU(9RA)/DU SD(4WT2) /IDEIS 1 ")
        << lines({"Failure report",
                  " Day:       04",
                  " Time:      11:04:00",
                  " Text:      CDSU(9RA)/DU SD(4WT2)",
                  " ATA:       23-72-34",
                  " Source:    EIS 1"});
    // "#CFB" yields sublabel CF. The WN element is read like FR: day 03, time 12:04:00, ATA
    // 34-58-00.
    QTest::newRow("WRN warning")
        << QByteArray("H1") << QByteArray("#CFBWRN/WN24030312040034580006NAV GPS1 FAULT ")
        << lines({"Warning report",
                  " Sublabel:  CF",
                  " Day:       03",
                  " Time:      12:04:00",
                  " Text:      NAV GPS1 FAULT",
                  " ATA:       34-58-00"});
    // An impossible month rejects the whole report: no record at all, not a partial one.
    QTest::newRow("FLR month 13")
        << QByteArray("H1") << QByteArray("FLR/FR24130411230034583106FWC2 ")
        << kNone;
    QTest::newRow("FLR bogus")
        << QByteArray("H1") << QByteArray("FLR <Invalid text>")
        << kNone;
}

void DecoderFamiliesTest::fmcReports_data() {
    addColumns();
    // The ID fields give aircraft 23544S and flight HIFI21. The FX text is kept whole, with its
    // dots and spaces, up to "22Z"; the final four characters are not part of it.
    QTest::newRow("FTX free text with identification")
        << QByteArray("H1") << QByteArray("FTX/ID23544S,HIFI21,7VZ007B1S276/MR2,/FXFYI .. TAF KSUX 021720Z 0218 0318 20017G28KT P6SM SKC FM022200 22012G18KT P6SM SKC .. PUTS YOUR CXWIND AT 26KT ON RWY 13 .. REDUCES TO 18KT AT 22Z4FEF")
        << lines({"Free text",
                  " Type:      FTX",
                  " Flight:    HIFI21",
                  " Text:      FYI .. TAF KSUX 021720Z 0218 0318 20017G28KT P6SM SKC FM022200 22012G18KT P6SM SKC .. PUTS YOUR CXWIND AT 26KT ON RWY 13 .. REDUCES TO 18KT AT 22Z",
                  " Aircraft:  23544S"});
    // The AF element holds departure and arrival separated by a comma. The TD element adds no
    // line.
    QTest::newRow("INI initial report with airfields")
        << QByteArray("H1") << QByteArray("INI/ID70045B,RCH2050,AJM363201271/MR2,000/AFKDOV,KBHM/TD271115,131545EE")
        << lines({"Initial report",
                  " Type:      INI",
                  " Flight:    RCH2050",
                  " Departure: KDOV ",
                  " Arrival:   KBHM ",
                  " Aircraft:  70045B"});
    // DC gives day 04 and time 14:35:34, and ET041505 shows ETA 15:05. The flight field in ID is
    // empty, so there is no Flight line.
    QTest::newRow("INR in-range report with estimate and fuel")
        << QByteArray("H1") << QByteArray("INR/ID91511S,,/DC04032026,143534/MR19,/NR,,,,,,,,950,0/ET041505/FB983/VR32BF4C")
        << lines({"In-range report",
                  " Type:      INR",
                  " Day:       04",
                  " Time:      14:35:34",
                  " ETA:       15:05",
                  " Fuel:      983",
                  " Aircraft:  91511S"});
    QTest::newRow("FTX bogus")
        << QByteArray("H1") << QByteArray("FTX Bogus message")
        << kNone;
}

void DecoderFamiliesTest::fmcLoadInformation_data() {
    addColumns();
    // Runways are collected from every group of the RW element in order: 27R, 27L, 35O. The
    // airport after "3:" becomes the departure. CG225 gives 22.5 %MAC.
    QTest::newRow("LDI runways, airport and CG")
        << QByteArray("H1") << QByteArray("LDI/RW27R,,,,,M160,1676,,,,202003,2,,,,P8,137147150,0,,M160,,146149150,P48,2,2.27L,,,,,M160,1676,,,,202003,2,,,,P8,137147150,0,,M160,,147150151,P52,2,2.35O,,,,,M160,1676,,,,202003,2,,,,P8,127133138,0,,,,,,3:KPHL,H1007,1036,1036,1036/CG225/SN69EAE8")
        << lines({"Load distribution information",
                  " Departure: KPHL ",
                  " Runways:   27R 27L 35O",
                  " CG %MAC:   22.5"});
    // With no airport group there is no Departure line. Only the first three digits after CG
    // count: 235 gives 23.5.
    QTest::newRow("LDI one runway")
        << QByteArray("H1") << QByteArray("LDI/RW16L,,,,,,1552,,P4,D7,164008,1,1,0,,P60,155159161:,,800,800,800/CG2356485")
        << lines({"Load distribution information",
                  " Runways:   16L",
                  " CG %MAC:   23.5"});
    // "XX" is no runway, so no record comes out.
    QTest::newRow("LDI without a runway")
        << QByteArray("H1") << QByteArray("LDI/RWXX,,1552/CG2351234")
        << kNone;
}

void DecoderFamiliesTest::label10Forms_data() {
    addColumns();
    // The comma form carries decimal degrees with a blank after the hemisphere letter. The
    // altitude 37003 is printed as given, not in hundreds. Only the first two airports are used.
    QTest::newRow("10 LDR")
        << QByteArray("10") << QByteArray("LDR01,189,C,SWA-2600-016,0,N 38.151,W 76.623,37003, 10.2,KATL,KLGA,KLGA,22/,/,/,0,0,,,,,,,0,0,0,00,,135.1,08.6,143.7,,,")
        << lines({"Position report",
                  " Position:  38.151 N 76.623 W",
                  " Altitude:  37003 ft",
                  " Departure: KATL ",
                  " Arrival:   KLGA "});
    // The coordinates are already decimal. The expected 5500 ft and heading 180 deg come from the
    // slash fields. KIAD with 0004 gives ETA 00:04. The route lists the fixes MOWAT, HUSEL and
    // YACKK without their times.
    QTest::newRow("10 slash form with route times")
        << QByteArray("10") << QByteArray("/N39.182/W077.217/10/0.42/180/055/KIAD/0004/0028/00015/MOWAT/HUSEL/2349/YACKK/2352/")
        << lines({"Position report",
                  " Position:  39.182 N 77.217 W",
                  " Altitude:  5500 ft",
                  " Arrival:   KIAD ",
                  " ETA:       00:04",
                  " Route:     MOWAT HUSEL YACKK",
                  " Heading:   180 deg"});
    QTest::newRow("10 slash bogus")
        << QByteArray("10") << QByteArray("/Bogus Message/")
        << kNone;
}

void DecoderFamiliesTest::label12Positions_data() {
    addColumns();
    // The decimal position keeps three places. 39000 ft is printed as given, and 161859 gives
    // 16:18:59. The registration field adds no line.
    QTest::newRow("12 decimal degrees")
        << QByteArray("12") << QByteArray("N 42.150,W121.187,39000,161859, 109,.C-GWSO,1742")
        << lines({"Position report",
                  " Position:  42.150 N 121.187 W",
                  " Altitude:  39000 ft",
                  " Time:      16:18:59"});
    // Here the position is degrees, minutes and seconds. 390104 is 39 + 1/60 + 4/3600 = 39.018,
    // and 754601 is 75.767. "-  4" with blanks gives -4 C. 1244 gives time 12:44. FOB 73 gives
    // fuel 73 and ETA 1303 gives 13:03.
    QTest::newRow("12 POS with airports and estimate")
        << QByteArray("12") << QByteArray("POSN 390104W 754601,-------,1244,1446,,-  4,23249  12,FOB   73,ETA 1303,KATL,KPHL,")
        << lines({"Position report",
                  " Position:  39.018 N 75.767 W",
                  " Temp:      -4 C",
                  " Time:      12:44",
                  " Departure: KATL ",
                  " Arrival:   KPHL ",
                  " ETA:       13:03",
                  " Fuel:      73"});
    QTest::newRow("12 bogus")
        << QByteArray("12") << QByteArray("N Bogus message")
        << kNone;
}

void DecoderFamiliesTest::label15Positions_data() {
    addColumns();
    // N40492 is 40 + 49.2/60 = 40.820, and W 77179 is 77.298. The tail "380-53" gives 38000 ft and
    // -53 C.
    QTest::newRow("15 position with temperature")
        << QByteArray("15") << QByteArray("(2N40492W 77179248 99380-53(Z")
        << lines({"Position report",
                  " Position:  40.820 N 77.298 W",
                  " Altitude:  38000 ft",
                  " Temp:      -53 C"});
    // A blank may stand before a one-digit temperature; " 7" is read as 7 C. The field 20 gives
    // 2000 ft.
    QTest::newRow("15 altitude with a blank, one-digit temperature")
        << QByteArray("15") << QByteArray("(2N38448W 77216--- 28 20  7(Z")
        << lines({"Position report",
                  " Position:  38.747 N 77.360 W",
                  " Altitude:  2000 ft",
                  " Temp:      7 C"});
    // Dashes in place of the altitude leave the Altitude line out. "---- 5" still gives -5 C.
    QTest::newRow("15 no altitude, negative temperature with a blank")
        << QByteArray("15") << QByteArray("(2N39269W 77374--- 42---- 5(Z")
        << lines({"Position report",
                  " Position:  39.448 N 77.623 W",
                  " Temp:      -5 C"});
}

void DecoderFamiliesTest::label16Forms_data() {
    addColumns();
    // LLD is degrees, minutes and seconds: N400547 is 40 + 5/60 + 47/3600 = 40.096. Fields written
    // as stars (SAT, WND, TAT, TAS) produce no line. FOB keeps its leading zero. DAT 260228 gives
    // day 28 and TIM gives 15:07:42.
    QTest::newRow("16 AUTPOS with values not known")
        << QByteArray("16") << QByteArray("283806/AUTPOS/LLD N400547 W0774954\r\n/ALT 12932/SAT ****\r\n/WND ******/TAT ****/TAS ****/CRZ ***\r\n/FOB 065120\r\n/DAT 260228/TIM 150742")
        << lines({"Position report",
                  " Position:  40.096 N 77.832 W",
                  " Altitude:  12932 ft",
                  " Day:       28",
                  " Time:      15:07:42",
                  " Fuel:      065120"});
    // SAT -057 gives -57 C. WND 239065 gives 239 deg 65 kt. TAT -027 and TAS 476 give lines that
    // only this form has. The order of the expected lines is fixed by the row.
    QTest::newRow("16 AUTPOS in full")
        << QByteArray("16") << QByteArray("289142/AUTPOS/LLD N395538 W0753341 \r\n/ALT 35000/SAT -057\r\n/WND 239065/TAT -027/TAS 476/CRZ 836\r\n/FOB 107600\r\n/DAT 260228/TIM 132714")
        << lines({"Position report",
                  " Position:  39.927 N 75.561 W",
                  " Altitude:  35000 ft",
                  " Temp:      -57 C",
                  " Wind:      239 deg 65 kt",
                  " Day:       28",
                  " Time:      13:27:14",
                  " Fuel:      107600",
                  " TAT:       -27 C",
                  " TAS:       476 kt"});
    // With no LLD element the AUTPOS text yields no record, even though other elements are
    // present.
    QTest::newRow("16 AUTPOS without a position")
        << QByteArray("16") << QByteArray("289142/AUTPOS/ALT 35000/SAT -057")
        << kNone;
    // In the time-first form, 005236 gives 00:52:36, 36787 ft is printed as given and 0135 gives
    // ETA 01:35. The fourth field adds no line.
    QTest::newRow("16 time first, decimal degrees")
        << QByteArray("16") << QByteArray("005236,36787,0135,  97,N 38.364 W 75.226")
        << lines({"Position report",
                  " Position:  38.364 N 75.226 W",
                  " Altitude:  36787 ft",
                  " Time:      00:52:36",
                  " ETA:       01:35"});
    // A flight after "/" is printed first, right after the title. Here the longitude is east (E
    // 16.341).
    QTest::newRow("16 time first with flight")
        << QByteArray("16") << QByteArray("110112,36000,1206, 51,N 45.140 E 16.341/SXS7SL")
        << lines({"Position report",
                  " Flight:    SXS7SL",
                  " Position:  45.140 N 16.341 E",
                  " Altitude:  36000 ft",
                  " Time:      11:01:12",
                  " ETA:       12:06"});
    // Degrees and decimal minutes are also accepted: N3835.95 is 38 + 35.95/60 = 38.599, and
    // W07858.88 is 78.981.
    QTest::newRow("16 time first, degrees and decimal minutes")
        << QByteArray("16") << QByteArray("001415,20274,0047, 3740,N3835.95 W07858.88")
        << lines({"Position report",
                  " Position:  38.599 N 78.981 W",
                  " Altitude:  20274 ft",
                  " Time:      00:14:15",
                  " ETA:       00:47"});
    // A placeholder position still gives a record, with the time and ETA and a Partial line
    // instead of a position. The empty altitude field gives no Altitude line.
    QTest::newRow("16 time first, position not given: partial")
        << QByteArray("16") << QByteArray("110122,,1206, 92,N . MMMM.MMM")
        << lines({"Position report",
                  " Time:      11:01:22",
                  " ETA:       12:06",
                  " Partial:   position not given"});
}

void DecoderFamiliesTest::label20Positions_data() {
    addColumns();
    // N38160 is 38 + 16.0/60 = 38.267, and W077075 is 77.125. 360 gives 36000 ft. The fix OTT
    // takes the following time, 21:20:41. 19689 gives 196 deg 89 kt. The time 211733 is shown
    // last.
    QTest::newRow("20 position as the FMC writes it")
        << QByteArray("20") << QByteArray("POSN38160W077075,,211733,360,OTT,212041,,N42,19689,40,544")
        << lines({"Position report",
                  " Position:  38.267 N 77.125 W",
                  " Altitude:  36000 ft",
                  " Next:      OTT at 21:20:41",
                  " Wind:      196 deg 89 kt",
                  " Time:      21:17:33"});
    // A text cut off after the next fix is still a record, and that fix has no time.
    QTest::newRow("20 position only")
        << QByteArray("20") << QByteArray("POSN38160W077075,,211733,360,OTT")
        << lines({"Position report",
                  " Position:  38.267 N 77.125 W",
                  " Altitude:  36000 ft",
                  " Next:      OTT",
                  " Time:      21:17:33"});
    // Without a position the text is not read at all.
    QTest::newRow("20 no position")
        << QByteArray("20") << QByteArray("POSUNKNOWN")
        << kNone;
}

void DecoderFamiliesTest::label22Positions_data() {
    addColumns();
    // N 370824 is 37 + 8/60 + 24/3600 = 37.140, and W 760010 is 76.003. 30418 ft is printed as
    // given and "M 42" gives -42 C. The later fields add no Wind line.
    QTest::newRow("22 degrees minutes seconds")
        << QByteArray("22") << QByteArray("N 370824W 760010,-------,194936,30418, ,      , ,M 42,27335  42, 107,")
        << lines({"Position report",
                  " Position:  37.140 N 76.003 W",
                  " Altitude:  30418 ft",
                  " Temp:      -42 C",
                  " Time:      19:49:36"});
    // A three-digit longitude with no blank: W0871544 is 87 + 15/60 + 44/3600 = 87.262.
    QTest::newRow("22 three-digit longitude without a blank")
        << QByteArray("22") << QByteArray("N 412233W0871544,-------,194936,30418")
        << lines({"Position report",
                  " Position:  41.376 N 87.262 W",
                  " Altitude:  30418 ft",
                  " Time:      19:49:36"});
    // The minutes pair 60 in 416033 is out of range, and the whole text is refused.
    QTest::newRow("22 minutes past 59")
        << QByteArray("22") << QByteArray("N 416033W0871544,-------,194936,30418")
        << kNone;
}

void DecoderFamiliesTest::label44Versions_data() {
    addColumns();
    // N33528 is 33 + 52.8/60 = 33.880, and W084181 is 84.302. 0045 gives In 00:45. Fuel written as
    // "---.-" gives no Fuel line.
    QTest::newRow("44 in, version 01, fuel not known")
        << QByteArray("44") << QByteArray("IN01,N33528W084181,KCLT,KPDK,1106,0045,---.-")
        << lines({"In gate report",
                  " Position:  33.880 N 84.302 W",
                  " Departure: KCLT ",
                  " Arrival:   KPDK ",
                  " In:        00:45"});
    // The time field may carry seconds: 004023 gives On 00:40:23.
    QTest::newRow("44 on, version 01, time with seconds")
        << QByteArray("44") << QByteArray("ON01,N33522W084181,KCLT,KPDK,1106,004023,---.-,")
        << lines({"Landing report",
                  " Position:  33.870 N 84.302 W",
                  " Departure: KCLT ",
                  " Arrival:   KPDK ",
                  " On:        00:40:23"});
    // 330 gives 33000 ft. 0123 is the report time 01:23 and 0208 the ETA 02:08. Fuel 008.1 is kept
    // as written.
    QTest::newRow("44 estimate 03 with level and report time")
        << QByteArray("44") << QByteArray("00ETA03,N38241W081357,330,KBNA,KBWI,1107,0123,0208,008.1")
        << lines({"Arrival estimate",
                  " Position:  38.402 N 81.595 W",
                  " Altitude:  33000 ft",
                  " Time:      01:23",
                  " Departure: KBNA ",
                  " Arrival:   KBWI ",
                  " ETA:       02:08",
                  " Fuel:      008.1"});
    // A non-numeric report time drops only the Time line. The rest of the record stays, with a
    // Partial line saying why.
    QTest::newRow("44 estimate 03 with a bad report time")
        << QByteArray("44") << QByteArray("00ETA03,N38241W081357,330,KBNA,KBWI,1107,ABCD,0208,008.1")
        << lines({"Arrival estimate",
                  " Position:  38.402 N 81.595 W",
                  " Altitude:  33000 ft",
                  " Departure: KBNA ",
                  " Arrival:   KBWI ",
                  " ETA:       02:08",
                  " Fuel:      008.1",
                  " Partial:   a time out of range is left out"});
}

void DecoderFamiliesTest::eventTexts_data() {
    addColumns();
    // The header gives day 12 and time 23:14:45, and "TIME 2314" gives Out 23:14. KEWR gets a name
    // from the tables, while KSFO keeps only its code and a blank.
    QTest::newRow("13 out event")
        << QByteArray("13") << QByteArray("/13 OUT EVENT      / KSFO KEWR 12 231445/TIME 2314")
        << lines({"Out of gate report",
                  " Day:       12",
                  " Time:      23:14:45",
                  " Departure: KSFO ",
                  " Arrival:   KEWR Newark              USA",
                  " Out:       23:14"});
    // The minutes 75 are out of range, so the Out line is missing and a Partial line replaces it.
    // The header fields are kept.
    QTest::newRow("13 event time out of range: partial")
        << QByteArray("13") << QByteArray("/13 OUT EVENT      / KSFO KEWR 12 231445/TIME 2375")
        << lines({"Out of gate report",
                  " Day:       12",
                  " Time:      23:14:45",
                  " Departure: KSFO ",
                  " Arrival:   KEWR Newark              USA",
                  " Partial:   the time of the event is missing or out of range"});
    // The signs give the hemispheres and the position is rounded to three places: -077.4595
    // becomes 77.460 W. The label 14 event is titled as a takeoff report.
    QTest::newRow("14 off event with signed decimal position")
        << QByteArray("14") << QByteArray("/14 OFF EVENT      / KIAD EDDF 09 025055/TIME 0250\r\n/LOC +38.9603,-077.4595")
        << lines({"Takeoff report",
                  " Position:  38.960 N 77.460 W",
                  " Day:       09",
                  " Time:      02:50:55",
                  " Departure: KIAD ",
                  " Arrival:   EDDF ",
                  " Off:       02:50"});
    QTest::newRow("14 bogus")
        << QByteArray("14") << QByteArray("/14 Bogus Message")
        << kNone;
    // RWY and FOB give runway and fuel. "TIME 0343" is shown as Event 0343, digits as written,
    // unlike Out or Off, which print hh:mm. The door and brake elements add no lines.
    QTest::newRow("17 post report with fuel and runway")
        << QByteArray("17") << QByteArray("/17 POST RPT       / KIAD KSFO 12 034537/TIME 0343\r\n/FOB 0215/LP U246680/OP        /CAT NR\r\n/AL NN/SUC  /SAV  /BR ACT NO REPORT/RWY 28R /PDOOR 0343 -----/CDOOR 0343/BR SET 0341")
        << lines({"Event report",
                  " Day:       12",
                  " Time:      03:45:37",
                  " Departure: KIAD ",
                  " Arrival:   KSFO ",
                  " Runway:    28R",
                  " Fuel:      0215",
                  " Event:     0343"});
    // LOC holds only blanks, so there is no Position line. "IN TIME0353", with no blank, gives In
    // 03:53.
    QTest::newRow("18 post times, position not known")
        << QByteArray("18") << QByteArray("/18 POST TIMES SECS/ KSFO CYVR 12 040416/IN TIME0353/PDOOR 035414/CDOOR 035315/BR SET 035223\r\n/LOC        ,        ")
        << lines({"Event report",
                  " Day:       12",
                  " Time:      04:04:16",
                  " Departure: KSFO ",
                  " Arrival:   CYVR ",
                  " In:        03:53"});
    // Label 16 also takes slash event texts, besides its position forms. S101043 is 10 + 10/60 +
    // 43/3600 = 10.179 S, and W1530624 is 153.107 W.
    QTest::newRow("16 door event")
        << QByteArray("16") << QByteArray("/16 1ST PDOOR OPEN / KLAX KSEA 12 053340/TIME 0533\r\n/BR SET 0529\r\n/LOC S101043,W1530624")
        << lines({"Event report",
                  " Position:  10.179 S 153.107 W",
                  " Day:       12",
                  " Time:      05:33:40",
                  " Departure: KLAX ",
                  " Arrival:   KSEA ",
                  " Event:     0533"});
}

void DecoderFamiliesTest::readingsOnceWrong_data() {
    addColumns();
    // The RA route is printed as its own section, and its airports never replace the flight's. The
    // departure stays KEWR, not the alternate's KDFW. The alternate lines carry codes with no name
    // column.
    QTest::newRow("alternate route keeps the flight's airports")
        << QByteArray("H1") << QByteArray("FPN/RP:DA:KEWR:AA:KDFW:F:ALPHA..BRAVO/RA:DA:KDFW:AA:KBFI:F:CHARL..DELTA9029")
        << lines({"Flight plan",
                  " Departure: KEWR Newark              USA",
                  " Arrival:   KDFW Dallas Fort Worth   USA",
                  " Status:    planned",
                  " Route:     ALPHA BRAVO",
                  "Alternate route",
                  " Departure: KDFW",
                  " Arrival:   KBFI",
                  " Route:     CHARL DELTA"});
    // The six digits after OFF are a date: day 11 is shown, and the second pair is the month
    // checked below. The next four digits give Off 18:10. There is no Altitude line.
    QTest::newRow("15 takeoff: the date is no altitude, the time is kept")
        << QByteArray("15") << QByteArray("(2N39018W 77284OFF11112418101313--------(Z")
        << lines({"Takeoff report",
                  " Position:  39.030 N 77.473 W",
                  " Day:       11",
                  " Off:       18:10"});
    // A dashed date gives no Day line, while 1328 still gives Off 13:28.
    QTest::newRow("15 takeoff without a date")
        << QByteArray("15") << QByteArray("(2N42589W 83520OFF------13280606--------(Z")
        << lines({"Takeoff report",
                  " Position:  42.982 N 83.867 W",
                  " Off:       13:28"});
    // Month 13 drops only the Day line, with a Partial line. The Off time is still shown.
    QTest::newRow("15 takeoff with a month past 12: partial")
        << QByteArray("15") << QByteArray("(2N39018W 77284OFF11132418101313--------(Z")
        << lines({"Takeoff report",
                  " Position:  39.030 N 77.473 W",
                  " Off:       18:10",
                  " Partial:   date out of range"});
    // The fix after the next one is missing, so M48 follows the next fix's time directly. The
    // times stay with EASON and EBINY, and M48 is still read as -48 C. 02216 gives 22 deg 16 kt,
    // with the leading zero dropped.
    QTest::newRow("POS with the fix after left out: time stays with its fix, temperature kept")
        << QByteArray("H1") << QByteArray("POSN43312W123174,EASON,215754,370,EBINY,220601,M48,02216,185/TS215754,092122A8E3")
        << lines({"Position report",
                  " Position:  43.520 N 123.290 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54",
                  " Next:      EBINY at 22:06:01",
                  " Temp:      -48 C",
                  " Wind:      22 deg 16 kt",
                  " Time:      21:57:54"});
    // "BLH176-0093" splits into place BLH, bearing 176 and distance 0093 in tenths, giving 9.3 NM.
    // Each fix keeps its own time. There is no /TS element, so there is no Time line.
    QTest::newRow("place/bearing/distance fixes keep their times")
        << QByteArray("H1") << QByteArray("POSN33204W114082,BLH176-0093,062056,330,SALOM180-0127,062211,KOFFA180-0148,M49,30628,3201251")
        << lines({"Position report",
                  " Position:  33.340 N 114.137 W",
                  " Altitude:  33000 ft",
                  " Over:      BLH 176 deg 9.3 NM at 06:20:56",
                  " Next:      SALOM 180 deg 12.7 NM at 06:22:11",
                  " Then:      KOFFA 180 deg 14.8 NM",
                  " Temp:      -49 C",
                  " Wind:      306 deg 28 kt"});
    // Sixty minutes exactly is accepted: W087600 is 87 + 60.0/60 = 88.000.
    QTest::newRow("60.0 minutes is the next whole degree")
        << QByteArray("H1") << QByteArray("POSN41000W087600,EASON,215754,370")
        << lines({"Position report",
                  " Position:  41.000 N 88.000 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54"});
    // 60.1 minutes is past the limit, and the whole report is refused.
    QTest::newRow("60.1 minutes is refused")
        << QByteArray("H1") << QByteArray("POSN41000W087601,EASON,215754,370")
        << kNone;
    // The latitude has three degree digits: N038338 is 38 + 33.8/60 = 38.563. GRD gives no
    // Altitude line, and 0003 gives time 00:03.
    QTest::newRow("44 with three digits of latitude degrees")
        << QByteArray("44") << QByteArray("POS02,N038338W121179,GRD,KMHR,KPDX,0807,0003,0112,005.1")
        << lines({"Position report",
                  " Position:  38.563 N 121.298 W",
                  " Time:      00:03",
                  " Departure: KMHR ",
                  " Arrival:   KPDX ",
                  " ETA:       01:12",
                  " Fuel:      005.1"});
    // The header time 122559 ends at the line break, and the next line becomes the Text line
    // instead of being lost.
    QTest::newRow("5Z time before a line end, the free text kept")
        << QByteArray("5Z") << QByteArray("/ET EXP TIME       / KEWR KBNA 20 122559\r\nGATE B12 READY")
        << lines({"Expected time",
                  " Type:      ET",
                  " Day:       20",
                  " Time:      12:25:59",
                  " Departure: KEWR Newark              USA",
                  " Arrival:   KBNA ",
                  " Text:      GATE B12 READY"});
    // RI gives "inactive". In the CR field the runway in brackets is split off: KORDKLAX becomes
    // the company route and 28L the route runway. DENNT and BAE form the route.
    QTest::newRow("runway glued to the company route kept apart")
        << QByteArray("H1") << QByteArray("FPN/RI:DA:KORD:AA:KLAX:CR:KORDKLAX(28L)..DENNT..BAE540F")
        << lines({"Flight plan",
                  " Departure: KORD ",
                  " Arrival:   KLAX ",
                  " Status:    inactive",
                  " Company:   KORDKLAX",
                  " Route:     DENNT BAE",
                  " Route rwy: 28L"});
    // This row and the next three share one body and differ only at the end. When the trailing
    // value verifies, the /TS element is kept and gives the Time line.
    QTest::newRow("verified checksum: whole, last field kept")
        << QByteArray("H1") << QByteArray("POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,0921227A40")
        << lines({"Position report",
                  " Position:  43.520 N 123.290 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54",
                  " Next:      EBINY at 22:06:01",
                  " Then:      ELENN",
                  " Temp:      -48 C",
                  " Wind:      22 deg 16 kt",
                  " Time:      21:57:54"});
    // A different trailing value also verifies here, so the same full summary is expected.
    QTest::newRow("satellite (GENIBUS) checksum verified")
        << QByteArray("H1") << QByteArray("POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,0921222AB6")
        << lines({"Position report",
                  " Position:  43.520 N 123.290 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54",
                  " Next:      EBINY at 22:06:01",
                  " Then:      ELENN",
                  " Temp:      -48 C",
                  " Wind:      22 deg 16 kt",
                  " Time:      21:57:54"});
    // With no /TS element there is nothing to verify. The record is whole, with no Time line.
    QTest::newRow("no checksum: the last field is kept")
        << QByteArray("H1") << QByteArray("POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185")
        << lines({"Position report",
                  " Position:  43.520 N 123.290 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54",
                  " Next:      EBINY at 22:06:01",
                  " Then:      ELENN",
                  " Temp:      -48 C",
                  " Wind:      22 deg 16 kt"});
    // The trailing value does not verify, so the /TS element is left out: there is no Time line. A
    // Partial line gives the reason, and the other fields are kept.
    QTest::newRow("failed checksum: partial, the last field left out")
        << QByteArray("H1") << QByteArray("POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,0921227A41")
        << lines({"Position report",
                  " Position:  43.520 N 123.290 W",
                  " Altitude:  37000 ft",
                  " Over:      EASON at 21:57:54",
                  " Next:      EBINY at 22:06:01",
                  " Then:      ELENN",
                  " Temp:      -48 C",
                  " Wind:      22 deg 16 kt",
                  " Time:      21:57:54",
                  " Partial:   checksum does not match: the text may be damaged; its last field is left out"});
}

// Builds a `main` that runs every test slot without a GUI application. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DecoderFamiliesTest)
#include "decoder_families_test.moc"
