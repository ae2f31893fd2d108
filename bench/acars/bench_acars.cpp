// Messages per second for the whole handling of one decoded text (parse, label and code names,
// filters, label content decoders, log block, output text) over a mix of typical ~200-byte
// texts, with every output discarded and a fixed reception time. The baseline copies the same
// bytes in the same run, so the ratio shows what the handling costs over touching the text once.
//
// Further rows run parse, label name, the label decoders, the extended decoding stage (off and
// on), the log block with the summary and the output text over the same mix and over a mix as a
// VHF/VDL2 station hears it, with H1 (FMC reports, flight plans, fault texts) over a third.
//
// Rates are per second of the thread's CPU time, so that other work on the machine does not skew
// them. Usage: bench_acars [CPU seconds per measurement, default 1]

#include "acars/acars_context.h"
#include "acars/decoders/design_decodes.h"
#include "acars/extended_decoding.h"
#include "acars/label_decoders.h"
#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "acars/reference_lookup.h"
#include "store/reference/reference_data.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A day's traffic in miniature: terminal messages, schedules, weather requests, ATIS requests,
// squitters, link tests and acknowledgements, free text. Each text is as the card delivers it.
// Long texts are written in several pieces.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
std::vector<std::string> messageMix() {
    return {
        "M=2 ADDR=.F-GKXA TA=Q ML=H1 B=4 MSN=M01A FID=AF1234\r\n"
        "#CFB1/FLT AF1234 LFPG-EGLL/FAULT CODE 2130F1 BLEED AIR VALVE POSITION DISAGREE/"
        "ATA 36-11-00/PHASE 06/TIME 1342Z/REPORTED BY CMC/ACTION NONE/CLASS 2/"
        "ENGINE 1 HP VALVE/LEG 3 OF 4",
        "M=2 ADDR=.G-EUPT TA=Q ML=2A B=3 MSN=M22B FID=BA0304\r\n"
        "VER/077/G-EUPT\r\nSCH/BA0304/LFPG/EGLL/25/1230\r\nETA/BA0304/EGLL/27R/25/1330\r\n"
        "FREE TEXT/GATE 23 REQUESTED, 142 PAX, 3 WCHR, CATERING AS PER PLAN, "
        "FUEL 12.4 T",
        "M=2 ADDR=.D-AIBA TA=Q ML=5U B=5 MSN=M31C FID=LH1030\r\n"
        "VER/2/LH/D-AIBA\r\nSCH/EDDF/LFPG/25/1115\r\nWXR/METAR/EDDF/LFPG/EGLL\r\n"
        "PLEASE SEND LATEST METAR AND TAF FOR DESTINATION AND BOTH ALTERNATES, THANKS",
        "M=2 ADDR=.HB-JVA TA=Q ML=B9 B=6 MSN=M40D FID=LX0448\r\n"
        "/LSZH.TI2/024LSZHAB3C8 REQUEST ATIS INFORMATION FOR ARRIVAL RUNWAY 14 ILS "
        "APPROACH, EXPECTED LANDING 1412Z, SQUAWK 4417, FL120 DESCENDING, INFORMATION "
        "KILO RECEIVED, QNH 1013, TRANSITION LEVEL 70",
        "M=2 ADDR=.......  TA=Q ML=SQ B=0\r\n"
        "02XSPARLFPGN49003E002552136975 V136975/ARINC/GROUND STATION SQUITTER PARIS CDG "
        "VHF DATALINK SERVICE AVAILABLE, MODE 2 CAPABLE, POA ENABLED, STATION ID PAR, "
        "SERVICE PROVIDER SITA, NEXT UPDATE 10 MIN",
        "M=2 ADDR=.EI-DVM TA=Q ML=Q0 B=2\r\n",
        "M=2 ADDR=.F-HBNA TA=Q ML=5Z B=3 MSN=M80H FID=AF0090\r\n"
        "/DOORS CLOSED 1305Z/PUSHBACK 1311Z/TAXI VIA A AND B TO RWY 27L/TAKEOFF 1322Z/"
        "EXPECT FL370 OVER CAMBO AT 1340Z/DELAY CODE 89 4 MIN/SLOT COMPLIANT/PAX 312 INF 2",
        "M=2 ADDR=.EC-MXV TA=Q ML=_\x7f B=A\r\n",
        "M=2 ADDR=.OO-SNA TA=Q ML=80 B=7 MSN=M55E FID=SN3581\r\n"
        "/VER/077/OO-SNA\r\n/SCH/SN3581/EBBR/LFPG/25/0915\r\n/REL/EBBR/LFPG/25/0940\r\n"
        "/OPS NOTE/CREW CHANGE AT DESTINATION, FUEL ON BOARD 7.2 T, TECH LOG ENTRY 22 CLOSED, "
        "NO DEFERRED ITEMS",
        "M=2 ADDR=.PH-BXA TA=Q ML=QD B=8 MSN=M61F FID=KL1227\r\n"
        "IN 1342 FOB 0072 DEST EHAM GATE D07 PAX 172 REMARKS NIL RETURN NIL ALL OK. "
        "NEXT FLIGHT KL1228 EHAM-LEMD ETD 1455Z, CREW AS SCHEDULED, CATERING REQUESTED",
        "M=2 ADDR=.9V-SKA TA=Q ML=H1 B=9 MSN=M72G FID=SQ0321\r\n"
        "- #M1BPOSN51285W00045,EGLL,1342,350,EDDF,1455,FOB072,M47,25006,T123/"
        "WIND 270/45 TEMP -54 ROUTE DVR UL9 KONAN UL607 ... CAF\xe9 \xe9TAT OK",
    };
}
// NOLINTEND(bugprone-suspicious-missing-comma)

// A station's traffic with H1 over a third, the other labels the extended stage decodes, and
// the design's labels.
std::vector<std::string> stationMix() {
    return {
        "M=2 ADDR=.N8713M TA=Q ML=H1 B=1 MSN=D45A FID=WN0655\r\n"
        "- #M1BPOSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,0921227A40",
        "M=2 ADDR=.N37502 TA=Q ML=H1 B=2 MSN=D46A FID=UA1187\r\n"
        "- #M1BFPN/FNUAL1187/RP:DA:KSFO:AA:KPHX:F:KAYEX,N36292W120569..LOSHN,N35509W120000..BOILE,"
        "N34253W118016..BLH,N33358W114457DDFB",
        "M=2 ADDR=.G-EUPT TA=Q ML=H1 B=3 MSN=M47A FID=BA0304\r\n"
        "#M1BPRG/FNBAW304/DTEGLL,27R,67,214405,298262",
        "M=2 ADDR=.F-GKXA TA=Q ML=H1 B=4 MSN=M01A FID=AF1234\r\n"
        "#CFB1/FLT AF1234 LFPG-EGLL/FAULT CODE 2130F1 BLEED AIR VALVE POSITION DISAGREE/ATA 36-11-00",
        "M=2 ADDR=.D-AIBA TA=Q ML=H1 B=5 MSN=M48A FID=LH1030\r\n"
        "#M1BPOSN50378E008350,ASKIK,121226,350,DEMUD,122601,ANEKI,M52,28049,1070/TS121226,1214195C27",
        "M=2 ADDR=.EI-DVM TA=Q ML=Q0 B=2\r\n",
        "M=2 ADDR=.......  TA=Q ML=SQ B=0\r\n02XSPARLFPGN49003E002552136975",
        "M=2 ADDR=.EC-MXV TA=Q ML=_\x7f B=A\r\n",
        "M=2 ADDR=.N8713M TA=Q ML=11 B=6 MSN=M12A FID=ET0309\r\nOUT01    ETH309/22220151HKJKHAAB\r\n0151 "
        "16510600",
        "M=2 ADDR=.N8713M TA=Q ML=16 B=7 MSN=M13A FID=DL0091\r\nN 44.203,W 86.546,31965,6, 290",
        "M=2 ADDR=.EI-DVM TA=Q ML=QR B=8 MSN=M14A FID=FR1234\r\nLIMCEPMO1009",
        "M=2 ADDR=.N37502 TA=Q ML=5Z B=9 MSN=M15A FID=UA0455\r\n/ET EXP TIME       / KEWR KBNA 20 122559/EON "
        "1336 AUTO",
        "M=2 ADDR=.G-EUPT TA=Q ML=2A B=3 MSN=M22B FID=BA0304\r\n"
        "VER/077/G-EUPT\r\nSCH/BA0304/LFPG/EGLL/25/1230\r\nETA/BA0304/EGLL/27R/25/1330",
        "M=2 ADDR=.HB-JVA TA=Q ML=B9 B=6 MSN=M40D FID=LX0448\r\n/LSZH.TI2/024LSZHAB3C8",
        "M=2 ADDR=.OO-SNA TA=Q ML=SA B=1 MSN=M41D FID=SN3581\r\n0LV000102VS2/",
        "M=2 ADDR=.PH-BXA TA=Q ML=:; B=2\r\n131550",
        "M=2 ADDR=.N8713M TA=Q ML=H1 B=3 MSN=D49A FID=WN0655\r\n- #M1BRESPOS/AK,0711909",
        "M=2 ADDR=.N37502 TA=Q ML=H1 B=4 MSN=D50A FID=UA1187\r\n"
        "PER/PR1337,262,320,222,,60,24,275103,M53,180,P52,P02917",
        "M=2 ADDR=.F-GKXA TA=Q ML=H1 B=5 MSN=M02A FID=AF1234\r\n"
        "FLR/FR24030411230034583106FWC2 :NO DATA FROM GPS1 /IDECAM 2 ,ECAM 1 ",
        "M=2 ADDR=.N8713M TA=Q ML=16 B=6 MSN=M16A FID=DL0092\r\n"
        "289142/AUTPOS/LLD N395538 W0753341 \r\n/ALT 35000/SAT -057\r\n/WND 239065/TAT -027/TAS 476/CRZ 836"
        "\r\n/FOB 107600\r\n/DAT 260228/TIM 132714",
        "M=2 ADDR=.N37502 TA=Q ML=13 B=7 MSN=M17A FID=UA0456\r\n"
        "/13 OUT EVENT      / KSFO KMSP 12 024518/TIME 0245\r\n/LOC N373703,W1222251",
        "M=2 ADDR=.N8713M TA=Q ML=22 B=8 MSN=M18A FID=DL0093\r\n"
        "N 370824W 760010,-------,194936,30418, ,      , ,M 42,27335  42, 107,",
    };
}

// Parse, name the label, run the design's decoders and, when on, the extended stage, write the
// log block with the summary that applies and give the output text.
class Pipeline {
public:
    explicit Pipeline(const acars::ReferenceTables& tables) : m_tables(tables) {}

    std::size_t handle(const std::string& text, bool extended) {
        acars::ParseResult parsed = acars::ParseAcarsText(text, {2024, 12, 25, 13, 45, 10, 7});
        if (!parsed.accepted()) {
            return 0;
        }
        acars::AcarsMessage& message = parsed.message;
        message.LabelText = acars::LabelDescription(m_tables, message.Label);
        acars::DecoderContext decoders{m_tables, m_panes, m_decodedText};
        acars::LabelRecord designRecord;
        const bool handled =
            acars::decodeLabelContent(decoders, message.Label, message.Data, true, &designRecord);
        // As the message core does: the design's decode as a record too, for the feed.
        const auto design = handled ? acars::recordOfDesignDecode(designRecord) : std::nullopt;
        m_designRecords += design ? 1 : 0;
        const auto record = acars::DecodeAfterDesign(m_tables, message, handled, extended);
        m_logBlock.clear();
        if (record) {
            m_summary.clear();
            acars::appendDecodedSummary(m_summary, *record);
            acars::appendLogBlock(m_logBlock, message, m_summary);
        } else {
            acars::appendLogBlock(m_logBlock, message, m_decodedText);
        }
        return acars::FormatLiveText(message).size() + m_logBlock.size();
    }

private:
    const acars::ReferenceTables& m_tables;
    acars::NullDecodeView m_panes;
    std::string m_decodedText;
    std::string m_summary;
    std::string m_logBlock;
    std::size_t m_designRecords = 0;
};

// The calling thread's CPU time in seconds: on a machine shared with other work, wall time counts
// the time the thread waits for a core, which says nothing about the handling's cost.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(double start) {
    return threadSeconds() - start;
}

// Runs work over the mix until the given time has passed; gives messages per second.
template <typename Work> double measure(const std::vector<std::string>& mix, double seconds, Work work) {
    std::size_t messages = 0;
    const double start = threadSeconds();
    double elapsed = 0;
    do {
        for (int round = 0; round < 1000; ++round) {
            for (const std::string& text : mix) {
                work(text);
            }
        }
        messages += 1000 * mix.size();
        elapsed = secondsSince(start);
    } while (elapsed < seconds);
    return static_cast<double>(messages) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;

    acars::ReferenceTables tables;
    store::FillReferenceTables(tables);
    acars::BuildLookupIndexes(tables);
    acars::WindowState state;
    state.LogOn = true;
    state.LogAll = true;
    acars::NullOutputs outputs;
    acars::FixedClock clock({2024, 12, 25, 13, 45, 10, 7});
    acars::AcarsContext context = outputs.contextFor(tables, state, clock);

    const std::vector<std::string> mix = messageMix();
    std::size_t totalBytes = 0;
    for (const std::string& text : mix) {
        totalBytes += text.size();
    }

    volatile std::size_t sink = 0;
    double best = 0;
    double baseline = 0;
    for (int pass = 0; pass < 3; ++pass) {
        baseline = std::max(baseline, measure(mix, seconds, [&](const std::string& text) {
                                std::string copy = text;
                                sink = sink + copy.size() + static_cast<unsigned char>(copy[copy.size() / 2]);
                            }));
        best = std::max(best, measure(mix, seconds, [&](const std::string& text) {
                            const std::string output = acars::ProcessAcarsText(context, text, 1);
                            sink = sink + output.size() + state.LogBlock.size();
                        }));
    }

    // The extended stage, off and on, over both mixes; each pair measured in alternation.
    Pipeline pipeline(tables);
    const std::vector<std::string> station = stationMix();
    struct Row {
        const char* name;
        const std::vector<std::string>* texts;
        bool extended;
        double rate = 0;
    };
    Row rows[] = {{"typical mix, stage off", &mix, false},
                  {"typical mix, stage on", &mix, true},
                  {"H1-heavy mix, stage off", &station, false},
                  {"H1-heavy mix, stage on", &station, true}};
    std::size_t decodedInStation = 0;
    for (const std::string& text : station) {
        const auto parsed = acars::ParseAcarsText(text, {2024, 12, 25, 13, 45, 10, 7});
        if (parsed.accepted() && acars::DecodeExtended(tables, parsed.message)) {
            ++decodedInStation;
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (Row& row : rows) {
            row.rate = std::max(row.rate, measure(*row.texts, seconds, [&](const std::string& text) {
                                    sink = sink + pipeline.handle(text, row.extended);
                                }));
        }
    }

    std::printf("message mix: %zu texts, %.0f bytes on average\n", mix.size(),
                static_cast<double>(totalBytes) / static_cast<double>(mix.size()));
    std::printf("parse + format + decode: %12.0f messages/s\n", best);
    std::printf("baseline (copy bytes):   %12.0f messages/s\n", baseline);
    std::printf("ratio baseline/handling: %12.1f\n", baseline / best);
    std::printf("goal 1500000 messages/s: %s\n", best >= 1500000 ? "met" : "NOT met");
    std::printf("H1-heavy mix: %zu texts, %zu of them decoded by the extended stage\n", station.size(),
                decodedInStation);
    for (const Row& row : rows) {
        std::printf("%-24s %12.0f messages/s\n", row.name, row.rate);
    }
    const double stageOn = rows[3].rate;
    std::printf("goal 1000000 messages/s with the stage on (H1-heavy): %s\n",
                stageOn >= 1000000 ? "met" : "NOT met");
    std::printf("floor 500000 messages/s with the stage on (H1-heavy): %s\n", stageOn >= 500000 ? "met" : "NOT met");
    return 0;
}
