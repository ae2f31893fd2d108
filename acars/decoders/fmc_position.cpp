// Label "H1", IMI "POS": the position report of the flight management computer.
//
//   POSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,092122
//   POSN33204W114082,BLH176-0093,062056,330,SALOM180-0127,062211,KOFFA180-0148,M49,30628,320
//   POS/TS080616,210324/DTMMGL,29O,64,103316/PR1754,231,350,...
//   POS/ID746026,,/DC03032024,173207/MR1,/ET031846/PSN42579W108090,173207,320,WAIDE,...
//   POS/TS140122,141124N38321W078003,,140122,450,,140122,,M56,24739,127,...  (after "/.")
//
// The fields right after "POS" are those of readPositionFields (fmc_elements.h): position, fix
// passed and its time, flight level, next fix and its time, the fix after, temperature, wind;
// then elements as in every FMC text. "/RF" gives the route as filed.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

namespace acars::decoders {

bool decodeFmcPosition(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body.substr(3);
    const auto slash = body.find('/');
    start(record, DecodedKind::PositionReport, "Position report");
    const bool leading = slash != 0 && readPositionFields(record, body.substr(0, slash));
    if (!leading && slash != 0) {
        return false; // "POS" followed by something that is no position report
    }
    const int elements =
        slash == std::string_view::npos ? 0 : readFmcElements(input, record, body.substr(slash + 1));
    return leading || elements > 0;
}

} // namespace acars::decoders
