// Writes the built-in label and airport tables as JSON for the web pages: label names for the
// message rows and the airports the map joins with their coordinates. Run at build time only.
//
//   reference_json LABELS.json AIRPORTS.json

#include "store/reference/builtin_tables.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The tables hold printable ASCII without double quotes; the backslash is the one character that
// still needs an escape in a JSON string.
void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

std::string labelsJson() {
    std::string out = "{";
    bool first = true;
    for (const auto& row : store::builtin::labels()) {
        // The uplink acknowledgement's label travels as "_d" in the feed's JSON.
        const std::string_view label = row.label == "_ " ? std::string_view("_d") : row.label;
        if (!first) {
            out += ',';
        }
        first = false;
        appendString(out, label);
        out += ':';
        appendString(out, row.description);
    }
    out += "}\n";
    return out;
}

std::string airportsJson() {
    const auto countries = store::builtin::countries();
    std::string out = "[";
    bool first = true;
    for (const auto& row : store::builtin::airports()) {
        if (!first) {
            out += ",\n";
        }
        first = false;
        out += '[';
        appendString(out, row.icao);
        out += ',';
        appendString(out, row.name);
        out += ',';
        std::size_t country = 0;
        bool known = !row.countryId.empty();
        for (const char c : row.countryId) {
            known = known && c >= '0' && c <= '9';
            country = country * 10 + static_cast<std::size_t>(c - '0');
        }
        appendString(out, known && country < countries.size() ? countries[country] : std::string_view());
        out += ']';
    }
    out += "]\n";
    return out;
}

bool writeFile(const char* name, const std::string& text) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: reference_json LABELS.json AIRPORTS.json\n", stderr);
        return 2;
    }
    if (!writeFile(argv[1], labelsJson()) || !writeFile(argv[2], airportsJson())) {
        std::fputs("reference_json: cannot write the output files\n", stderr);
        return 1;
    }
    return 0;
}
