// Label "H1", IMIs "FLR" and "WRN": failure and warning reports of the maintenance computer.
//
//   FLR/FR24030411230034583106FWC2 :NO DATA FROM GPS1 /IDECAM 2 ,ECAM 1
//   WRN/PNRC12860AA07/WN24030400580028000006FUEL L TK PUMP 1 2 LO PR
//
//   "/FR" (failure) or "/WN" (warning), then
//     yymmdd       240304   date (the day is read)
//     hhmmss       112300   time
//     ATA          345831   chapter, section, subject: 34-58-31 (navigation, GPS)
//     phase        06       flight phase (left out: its numbering differs by aircraft type)
//     text                  the message, up to "/ID"
//   "/ID" the systems that report it; "/PN" a part number (left out). A "#CFB" prefix names the
//   central fault display as the sender.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

namespace {

constexpr std::size_t kHeaderDigits = 20;

} // namespace

bool decodeFmcFaultReport(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    const bool warning = startsWith(body, "WRN");
    const std::string_view marker = warning ? "/WN" : "/FR";
    const auto at = body.find(marker);
    if (at == std::string_view::npos || body.size() < at + 3 + kHeaderDigits) {
        return false;
    }
    const std::string_view header = body.substr(at + 3, kHeaderDigits);
    const auto day = dayOfMonth(header.substr(4, 2));
    const auto month = number(header.substr(2, 2));
    const auto time = timeOfDay(header.substr(6, 6));
    if (!allOf(header, isDigit) || !day || !month || *month < 1 || *month > 12 || !time) {
        return false;
    }
    start(record, DecodedKind::FaultReport, warning ? "Warning report" : "Failure report");
    record.day = day;
    record.reportTime = time;
    std::string ata(header.substr(12, 2));
    ata += '-';
    ata += header.substr(14, 2);
    ata += '-';
    ata += header.substr(16, 2);
    record.items.push_back({"ata_chapter", "ATA", std::move(ata), false});
    std::string_view rest = body.substr(at + 3 + kHeaderDigits);
    const auto systems = rest.rfind("/ID");
    if (systems != std::string_view::npos) {
        const std::string_view reporting = text::stripBlanks(rest.substr(systems + 3));
        if (!reporting.empty()) {
            record.items.push_back({"reported_by", "Source", std::string(reporting), false});
        }
        rest = rest.substr(0, systems);
    }
    record.text = text::stripBlanks(rest);
    return true;
}

} // namespace acars::decoders
