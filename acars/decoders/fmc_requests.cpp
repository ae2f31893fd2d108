// Label "H1": requests, responses and rejections of the flight management computer. The IMI is a
// verb of three letters and the kind of message it concerns, then elements or comma fields:
//
//   REQPOS                                  the ground asks for a position report
//   REQPWI/WQ320:GEQUE.HACKS.XUB/DQ320/...  asks for winds at FL320 along a route (left out)
//   RESPOS/AK,0                             the aircraft acknowledges
//   RESPWI/AC,5B/TS140956,070226/DI...      likewise, with a timestamp
//   REJPOS,100719,130,219,RF005,.../TS...   the aircraft refuses: the time of refusal, then
//                                           codes of the reason (left out)
//   RESREQ, REQLDI, RESLDI ...
//
//   REQ request, RES response, REJ rejection
//   POS position report, PWI pilot weather information (winds and temperatures aloft), FPN
//   flight plan, LDI load distribution information (takeoff data), PER performance report, PRG
//   progress report, WXR weather report, REQ a request, INI initial report, FTX free text

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"
#include "acars/decoders/fmc_elements.h"

#include <array>

namespace acars::decoders {

namespace {

struct Verb {
    std::string_view imi;
    DecodedKind kind;
    std::string_view title;
};

constexpr std::array<Verb, 3> kVerbs{{
    {"REQ", DecodedKind::Request, "Request"},
    {"RES", DecodedKind::Response, "Response"},
    {"REJ", DecodedKind::Rejection, "Rejection"},
}};

struct Subject {
    std::string_view imi;
    std::string_view name;
};

constexpr std::array<Subject, 10> kSubjects{{
    {"POS", "position report"},
    {"PWI", "pilot weather information"},
    {"FPN", "flight plan"},
    {"LDI", "load distribution information"},
    {"PER", "performance report"},
    {"PRG", "progress report"},
    {"WXR", "weather report"},
    {"REQ", "request"},
    {"INI", "initial report"},
    {"FTX", "free text"},
}};

} // namespace

bool decodeFmcExchange(const DecodeInput& input, DecodedRecord& record) {
    const std::string_view body = input.body;
    if (body.size() < 6) {
        return false;
    }
    const Verb* verb = nullptr;
    for (const Verb& candidate : kVerbs) {
        if (body.substr(0, 3) == candidate.imi) {
            verb = &candidate;
        }
    }
    const Subject* subject = nullptr;
    for (const Subject& candidate : kSubjects) {
        if (body.substr(3, 3) == candidate.imi) {
            subject = &candidate;
        }
    }
    const std::string_view rest = body.substr(6);
    if (verb == nullptr || subject == nullptr || (!rest.empty() && rest[0] != '/' && rest[0] != ',')) {
        return false;
    }
    if (verb->kind == DecodedKind::Request && subject->imi == "POS") {
        start(record, DecodedKind::PositionRequest, "Position report request");
    } else {
        std::string title(verb->title);
        title += ": ";
        title += subject->name;
        record.kind = verb->kind;
        record.title = std::move(title);
    }
    record.messageType = body.substr(0, 6);
    const auto slash = rest.find('/');
    if (!rest.empty() && rest[0] == ',') {
        // "REJPOS,100719,...": the time of the refusal; the codes after it are left out.
        const Pieces fields(rest.substr(1, slash == std::string_view::npos ? rest.size() : slash - 1), ',');
        if (const auto time = timeOfDay(fields[0]); time && time->second >= 0) {
            record.reportTime = time;
        }
    }
    if (slash != std::string_view::npos) {
        readFmcElements(input, record, rest.substr(slash + 1));
    }
    return true;
}

} // namespace acars::decoders
