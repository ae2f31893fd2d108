// Label "H1": reports of the flight management computer made of elements only (fmc_elements.cpp),
// after their IMI:
//
//   FTX/ID23544S,HIFI21,7VZ007B1S276/MR2,/FXFYI .. TAF KSUX ...      free text
//   INI/ID70045B,RCH2050,AJM363201271/MR2,000/AFKDOV,KBHM/TD271115,1315   initial report
//   INR/ID91511S,,/DC04032026,143534/MR19,/NR,,,,/ET041505/FB983/VR32    in-range report
//   SUM/ID53147T,RCH140,/DC03032026,213916/MR7,/SM031612,420,...            flight summary
//
//   ID identification (aircraft, flight), FX free text, AF origin and destination, DC date and
//   time, ET day and estimated time of arrival, FB fuel on board, SM the flight's summary of
//   times and fuel (fmc_elements.cpp); the others (MR message
//   reference, TD planned departure, NR, VR version) are left out.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

#include <array>

namespace acars::decoders {

namespace {

struct ReportImi {
    std::string_view imi;
    std::string_view title;
};

constexpr std::array<ReportImi, 4> kReports{{
    {"FTX/", "Free text"},
    {"INI/", "Initial report"},
    {"INR/", "In-range report"},
    {"SUM/", "Flight summary"},
}};

} // namespace

bool decodeFmcReport(const DecodeInput& input, DecodedRecord& record) {
    for (const ReportImi& report : kReports) {
        if (startsWith(input.body, report.imi)) {
            start(record, DecodedKind::AirlineMessage, report.title);
            record.messageType = report.imi.substr(0, 3);
            return readFmcElements(input, record, input.body.substr(4)) > 0;
        }
    }
    return false;
}

} // namespace acars::decoders
