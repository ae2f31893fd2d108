#include "tests/e2e/recording_generator.h"

#include <array>
#include <random>
#include <string_view>

namespace e2e {

namespace {

// Stripping of the card's values removes the blank only, at both ends.
std::string stripBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// A value written into its fixed-width field: blanks on the right up to the width.
std::string padded(std::string_view value, std::size_t width) {
    std::string out(value);
    if (out.size() < width) {
        out.append(width - out.size(), ' ');
    }
    return out;
}

class Dice {
public:
    Dice(unsigned seed, int index) : m_engine(seed * 1000003U + static_cast<unsigned>(index) * 7919U + 17U) {}
    int below(int n) { return static_cast<int>(m_engine() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    std::mt19937 m_engine;
};

// Addresses by aircraft number: full seven-character ones, shorter ones that the registration
// pads with dots, and the blank address (accepted, registration "......").
std::string addressOf(int aircraft) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const auto letter = [](int n) { return letters[static_cast<std::size_t>(n % 26)]; };
    switch (aircraft % 5) {
    case 0:
        return std::string(".D-A") + letter(aircraft) + letter(aircraft / 26) + letter(aircraft / 676);
    case 1:
        return std::string("G-") + letter(aircraft) + letter(aircraft / 7) + letter(aircraft / 26) +
               letter(aircraft / 676);
    case 2:
        return "N" + std::to_string(100 + aircraft % 9900);
    case 3:
        return std::string("HB-J") + letter(aircraft) + letter(aircraft / 26);
    default:
        return aircraft % 50 == 4 ? std::string()
                                  : "F-GK" + std::string(1, letter(aircraft)) + letter(aircraft / 26);
    }
}

// Content pieces. No "=", no "~#x", no CR or LF inside a line.
constexpr std::array<std::string_view, 16> kWords = {
    "POS",  "N4812.3", "E00234.5", "FL350",  "ETA",  "LFPG",  "1420", "FUEL",
    "M.82", "SAT-52",  "WIND",     "270/85", "TEMP", "<REQ>", "A&B",  "~OK~",
};
constexpr std::array<std::string_view, 8> kLatin1 = {
    "\xE9t\xE9", // été
    "Z\xFCrich", // Zürich
    "Gro\xDF",   // Groß
    "12\xB0",    // 12°
    "\xB1"
    "5",            // ±5
    "\xC5LESUND",   // ÅLESUND
    "S\xE3o",       // São
    "\xA9\xAE\xFF", // ©®ÿ
};
constexpr std::array<std::string_view, 4> kControl = {"\x02", "\x03", "\x7F", "\x1B"};

std::string contentLine(Dice& dice) {
    std::string line;
    const int words = 1 + dice.below(8);
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            line += dice.chance(8) ? '\t' : ' ';
        }
        if (dice.chance(10)) {
            line += dice.pick(kLatin1);
        } else if (dice.chance(4)) {
            line += dice.pick(kControl);
        } else {
            line += dice.pick(kWords);
        }
    }
    return line;
}

struct Label {
    std::string_view wire; // the two bytes after "ML="
    std::string_view stored;
    std::string_view content; // a typical first content line, or empty
};

constexpr std::array<Label, 12> kLabels = {{
    {"H1", "H1", "#CFBFLR/FR2406160812 34115006PITOT PROBE 2 HEATER"},
    {"H1", "H1", "#DFB/PER/POS N48123E002345"},
    {"Q0", "Q0", ""},
    {"_\x7F", "_ ", ""},
    {"SQ", "SQ", "02XAORYLFPO14843N00223EV136975"},
    {"5Z", "5Z", "71 /B6 LHR"},
    {"23", "23", "VER/077/HB-JZQ"},
    {"10", "10", "OUT 0812"},
    {"80", "80", "3L01 POSRPT 0812/16"},
    {"B9", "B9", "/LFPGAXA.TI2/LFPG ATIS K"},
    {"QF", "QF", "LFPG1235"},
    {"RA", "RA", "UPLINK TEXT"},
}};

enum class Fault {
    MissingBlock,
    LowerCaseAddress,
    UnderscoreAddress,
    MissingMode,
    MissingAck,
    MissingLabel,
    BlankInAddress
};
constexpr std::array<Fault, 7> kFaults = {
    Fault::MissingBlock, Fault::LowerCaseAddress, Fault::UnderscoreAddress, Fault::MissingMode,
    Fault::MissingAck,   Fault::MissingLabel,     Fault::BlankInAddress};

} // namespace

RecordedText recordedText(const RecordingOptions& options, int index) {
    Dice dice(options.seed, index);
    RecordedText out;
    const bool reject = options.rejectEvery > 0 && (index + 1) % options.rejectEvery == 0;
    const Fault fault = dice.pick(kFaults);

    const std::string mode = dice.chance(85) ? "2" : (dice.chance(50) ? "02" : "X");
    std::string address = addressOf(dice.below(options.aircraft > 0 ? options.aircraft : 1));
    const std::string ack = dice.chance(90) ? std::string(1, "A0NQ"[dice.below(4)]) : std::string("\x15");
    const Label& label = dice.pick(kLabels);
    const std::string bloc(1, "0123456789ABCDEFGHIJKL"[dice.below(22)]);
    std::string msn;
    if (dice.chance(80)) {
        static constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        msn = "M";
        for (int n = index, i = 0; i < 3; ++i, n /= 36) {
            msn += digits[static_cast<std::size_t>(n % 36)];
        }
    }
    std::string flight;
    if (dice.chance(70)) {
        flight = std::string(1, "XYZ"[dice.below(3)]) + "V" +
                 std::to_string(dice.below(dice.chance(50) ? 99 : 9999));
    }

    std::string content;
    const bool hasContent = !label.content.empty() || dice.chance(30);
    if (hasContent) {
        content = "SN" + std::to_string(1000000 + index).substr(1);
        if (!label.content.empty()) {
            content = std::string(label.content) + " " + content;
        }
        const int lines = dice.below(4);
        for (int i = 0; i < lines; ++i) {
            content += "\r\n" + contentLine(dice);
        }
        if (options.longTextEvery > 0 && (index + 1) % options.longTextEvery == 0) {
            content += "\r\n";
            const std::string line = contentLine(dice) + ' ';
            while (content.size() < static_cast<std::size_t>(options.longTextBytes)) {
                content += line;
            }
        }
        if (options.nulEvery > 0 && (index + 1) % options.nulEvery == 0) {
            content += std::string("\r\nNUL ", 6) + '\0' + " BYTE";
        }
        if (dice.chance(10)) {
            content += "  "; // blanks at the end are stripped from the stored content
        }
    }

    std::string modeItem = "M=" + padded(mode, 2) + " ";
    std::string ackItem = "TA=" + ack + " ";
    std::string labelItem = "ML=" + std::string(label.wire) + " ";
    std::string blockItem = "B=" + bloc + " ";
    if (reject) {
        switch (fault) {
        case Fault::MissingBlock:
            blockItem.clear();
            break;
        case Fault::LowerCaseAddress:
            address = address.empty() ? "abc" : address;
            address[address.size() - 1] = 'z';
            break;
        case Fault::UnderscoreAddress:
            address = "_______";
            break;
        case Fault::MissingMode:
            modeItem.clear();
            break;
        case Fault::MissingAck:
            ackItem.clear();
            break;
        case Fault::MissingLabel:
            labelItem.clear();
            break;
        case Fault::BlankInAddress:
            address = "D AZVQ";
            break;
        }
    }

    std::string text = modeItem + "ADDR=" + padded(address, 7) + " " + ackItem + labelItem + blockItem;
    if (!msn.empty()) {
        text += "MSN=" + msn + " ";
    }
    if (!flight.empty()) {
        text += "FID=" + padded(flight, 6) + " ";
    }
    text.pop_back(); // the blank after the last item
    if (hasContent) {
        text += "\r\n" + content;
    }

    out.text = QByteArray::fromStdString(text);
    out.accepted = !reject;
    if (out.accepted) {
        out.mode = mode;
        out.address = address;
        out.flight = flight;
        out.label = std::string(label.stored);
        out.bloc = bloc;
        out.msn = msn;
        out.data = stripBlanks(content);
    }
    return out;
}

QList<RecordedText> recording(const RecordingOptions& options, int count) {
    QList<RecordedText> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        texts.append(recordedText(options, i));
    }
    return texts;
}

QList<QByteArray> textsOf(const QList<RecordedText>& texts) {
    QList<QByteArray> out;
    out.reserve(texts.size());
    for (const RecordedText& t : texts) {
        out.append(t.text);
    }
    return out;
}

} // namespace e2e
