// Label "H1", IMIs "PRG" and "PER": progress and performance reports of the flight management
// computer, elements after the IMI (fmc_elements.cpp):
//
//   PRG/FNEXS67TP/DTEGPF,23O,67,214405,298262
//   PRG/DT,KMDW,31R,62,031854,524,N38584W077333,171,732
//   PRG/DTGCRR,03O,62,163055/PR1544,286,350,239,,0,66,,,50,,,P19,P0,.../RP:DA:EDDB:AA:GCRR..
//   PER/PR1337,262,320,222,,60,24,275103,M53,180,P52,P0
//
//   FN flight, DT destination (airport, runway, fuel, ETA), TS timestamp, PR performance data
//   (a performance report's own flight level and temperature), route elements.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

namespace acars::decoders {

bool decodeFmcProgress(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::ProgressReport, "Progress report");
    return readFmcElements(input, record, input.body.substr(4)) > 0;
}

bool decodeFmcPerformance(const DecodeInput& input, DecodedRecord& record) {
    start(record, DecodedKind::PerformanceReport, "Performance report");
    return readFmcElements(input, record, input.body.substr(4)) > 0;
}

} // namespace acars::decoders
