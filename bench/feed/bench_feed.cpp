// Lines per second for the feed's JSON line of an accepted message, and bytes per second for the
// check and rewrite of a "decoded" object, each next to a baseline measured in the same run: the
// message core's own output text (FormatLiveText) of the same messages, and a plain copy of the
// same object. A text made only of characters that need escaping shows the worst case.
//
// Usage: bench_feed [seconds per measurement, default 1]

#include "../bench_stats.h"
#include "feed/json_message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr acars::ReceptionTime kTime{2024, 12, 25, 13, 45, 10, 7};

const char* const kTexts[] = {
    "M=2 ADDR=.F-GKXA TA=Q ML=H1 B=4 MSN=M01A FID=AF1234\r\n#CFB1/FLT AF1234 LFPG-EGLL/FAULT CODE 2130F1 "
    "BLEED AIR VALVE POSITION DISAGREE/ATA 36-11-00/PHASE 06/TIME 1342Z/CLASS 2",
    "M=2 ADDR=.G-EUPT TA=Q ML=2A B=3 MSN=M22B FID=BA0304\r\nVER/077/G-EUPT\r\nSCH/BA0304/LFPG/EGLL/25/1230\r\n"
    "ETA/BA0304/EGLL/27R/25/1330",
    "M=2 ADDR=.......  TA=Q ML=SQ B=0\r\n02XSPARLFPGN49003E002552136975 V136975/ARINC",
    "M=2 ADDR=.EI-DVM TA=Q ML=Q0 B=2\r\n",
    "M=2 ADDR=.EC-MXV TA=Q ML=_\x7f B=A\r\n",
    "M=2 ADDR=.9V-SKA TA=Q ML=H1 B=9 MSN=M72G FID=SQ0321\r\n- #M1BPOSN51285W00045,EGLL,1342,350 CAF\xe9",
};

// Runs work until the given time has passed, three times; the best rate of units per second.
template <typename Work> double rate(double seconds, double unitsPerCall, Work work) {
    std::vector<double> rates;
    for (int pass = 0; pass < 3; ++pass) {
        std::size_t calls = 0;
        const auto start = bench::Clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < 100; ++i) {
                work();
            }
            calls += 100;
            elapsed = bench::seconds(bench::Clock::now() - start);
        } while (elapsed < seconds);
        rates.push_back(double(calls) * unitsPerCall / elapsed);
    }
    return *std::max_element(rates.begin(), rates.end());
}

std::string decodedObject() {
    std::string object = "{\"type\":\"position\",\"points\":[";
    for (int i = 0; i < 60; ++i) {
        object += (i ? "," : "");
        object += "{\"lat\":51.477,\"lon\":-0.461,\"alt\":35000,\"name\":\"WAYPOINT \\u00e9 " + std::to_string(i) + "\"}";
    }
    return object + "]}";
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::vector<acars::AcarsMessage> messages;
    for (const char* text : kTexts) {
        messages.push_back(acars::ParseAcarsText(text, kTime).message);
    }
    volatile std::size_t sink = 0;
    const feed::Reception reception{"1", false, kTime, 131550000, 42.0, {}};
    const double count = double(messages.size());

    const double liveText = rate(seconds, count, [&] {
        for (const auto& message : messages) {
            sink = sink + acars::FormatLiveText(message).size();
        }
    });
    const double jsonLine = rate(seconds, count, [&] {
        for (const auto& message : messages) {
            sink = sink + feed::formatJsonLine(message, reception, "XX-ZRV1").size();
        }
    });
    std::printf("JSON line        %10.0f lines/s   baseline FormatLiveText %10.0f lines/s   ratio %.2f\n", jsonLine,
                liveText, liveText / jsonLine);

    const std::string object = decodedObject();
    const double bytes = double(object.size());
    const double copy = rate(seconds, bytes, [&] {
        std::string out(object);
        sink = sink + out.size();
    });
    const double rewrite = rate(seconds, bytes, [&] {
        std::string out;
        sink = sink + (feed::rewriteJsonObject(out, object) ? out.size() : 0);
    });
    std::printf("decoded rewrite  %10.1f MB/s      baseline copy            %10.1f MB/s      (object %zu bytes)\n",
                rewrite / 1e6, copy / 1e6, object.size());

    // Worst case: 64 KiB of C1 controls and "}{" pairs, every byte escaped.
    std::string hostile = "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\n";
    for (int i = 0; i < 16384; ++i) {
        hostile += "\x85}{\x9f";
    }
    const acars::AcarsMessage worst = acars::ParseAcarsText(hostile, kTime).message;
    const double escaped = rate(seconds, double(worst.Data.size()), [&] {
        sink = sink + feed::formatJsonLine(worst, reception, "").size();
    });
    std::printf("all-escape text  %10.1f MB/s of content (%zu bytes, line %zu bytes)\n", escaped / 1e6,
                worst.Data.size(), feed::formatJsonLine(worst, reception, "").size());
    return 0;
}
