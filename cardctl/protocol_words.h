#pragma once
// The card server protocol's words, in one place: the element and attribute names of requests and
// replies, the card parameters with the group each one reports in, and the words that stand for
// the values of the control's enumerations. The requests (card_requests.cpp), the reply parser
// (reply_handler.cpp) and the card server simulator (tools/) all read them from here.
//
// Element names are matched without regard to case in replies; the lower-case spelling below is
// what the server writes. Request element names are written in the case given here.

#include "cardctl/quorin_types.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <array>
#include <optional>

namespace cardctl::words {

// --- Request elements and attributes (written as they stand) ------------------------------------
inline constexpr const char* Set = "Set";
inline constexpr const char* Get = "Get";
inline constexpr const char* ParameterList = "ParameterList";
inline constexpr const char* Parameter = "Parameter";
inline constexpr const char* Configuration = "Configuration";
inline constexpr const char* Activate = "Activate";
inline constexpr const char* Server = "Server";
inline constexpr const char* Connect = "Connect";
inline constexpr const char* Card = "Card";
inline constexpr const char* Disconnect = "Disconnect";
// Items of a Get request, and of Activate.
inline constexpr const char* ItemCardStatus = "card status";
inline constexpr const char* ItemMetadata = "metadata";
inline constexpr const char* ItemParameterList = "parameter-list";
inline constexpr const char* ItemGuiApplication = "GUI-Application";
// Metadata: the information asked for, and the "info" attribute of the answer.
inline constexpr const char* InfoCodeList = "code-list";
inline constexpr const char* InfoCode = "code";
// Configuration attributes.
inline constexpr const char* ConfigMessageHeader = "message-header";
inline constexpr const char* ConfigTextDataFormat = "text-data-format";
inline constexpr const char* ConfigBinaryDataFormat = "binary-data-format";
inline constexpr const char* ConfigIndicatorInterval = "information-indicators-interval-per-minute";
inline constexpr const char* ConfigFftInterval = "fft-interval-per-second";

// --- Reply elements (lower case; matched without regard to case) --------------------------------
inline constexpr QLatin1StringView ElemCards("cards");
inline constexpr QLatin1StringView ElemCard("card");
inline constexpr QLatin1StringView ElemIndicators("indicators");
inline constexpr QLatin1StringView ElemParameterList("parameterlist");
inline constexpr QLatin1StringView ElemParameter("parameter");
inline constexpr QLatin1StringView ElemMetadata("metadata");
inline constexpr QLatin1StringView ElemData("data");
inline constexpr QLatin1StringView ElemError("error");
inline constexpr QLatin1StringView ElemText("text");
inline constexpr QLatin1StringView ElemTranslated("translated");
inline constexpr QLatin1StringView ElemRaw("raw");
inline constexpr QLatin1StringView ElemBinary("binary");

// --- Reply attributes (exact case) ---------------------------------------------------------------
inline constexpr QLatin1StringView AttrNumber("number");
inline constexpr QLatin1StringView AttrName("name");
inline constexpr QLatin1StringView AttrStatus("status");
inline constexpr QLatin1StringView AttrDevice("device");
inline constexpr QLatin1StringView AttrSerial("serial-nr");
inline constexpr QLatin1StringView AttrConnections("connections");
inline constexpr QLatin1StringView AttrRemoteAccess("remote-access");
inline constexpr QLatin1StringView AttrLevel("level");
inline constexpr QLatin1StringView AttrBargraph("bargraph");
inline constexpr QLatin1StringView AttrValue("value");
inline constexpr QLatin1StringView AttrInfo("info");
inline constexpr QLatin1StringView AttrChannel("channel");
inline constexpr QLatin1StringView AttrErrorIndication("error-indication");
inline constexpr QLatin1StringView AttrAlphabet("alphabet");
inline constexpr QLatin1StringView AttrEncoding("encoding");
inline constexpr QLatin1StringView AttrBitCount("bit-count");

// --- Value words ---------------------------------------------------------------------------------
inline constexpr const char* StatusNoCard = "no-card";
inline constexpr const char* StatusReady = "ready";
inline constexpr const char* Yes = "yes";
inline constexpr const char* No = "no";
inline constexpr const char* InputPrefix = "inp"; // an input value: "inp" and the input number
inline constexpr const char* On = "on";           // auto-mode's only word

// One value of an enumeration and the word that stands for it on the wire.
template <typename Value> struct Word {
    Value value;
    const char* word;
};

inline constexpr std::array<Word<AGCTyp>, 3> AgcWords{
    {{AGC_OFF, "off"}, {AGC_ON, "on"}, {AGC_LOWNOISE, "low-noise"}}};
inline constexpr std::array<Word<ALSTyp>, 3> AlsWords{
    {{ALS_OFF, "off"}, {ALS_STOP, "stop"}, {ALS_START, "start"}}};
inline constexpr std::array<Word<AFCTyp>, 2> AfcWords{{{AFC_OFF, "off"}, {AFC_ON, "on"}}};
inline constexpr std::array<Word<bool>, 2> PolarityWords{{{false, "normal"}, {true, "inverse"}}};
inline constexpr std::array<Word<EncTyp>, 4> EncodingWords{
    {{ENC_BIN, "base2"}, {ENC_HEX, "base16"}, {ENC_B64, "base64"}, {ENC_B64MIME, "base64-mime"}}};
inline constexpr std::array<Word<TXTTyp>, 3> TextFormatWords{
    {{TXT_RAW, "raw"}, {TXT_TRANSLATED, "translated"}, {TXT_ALL, "all"}}};
// message-header: 0 short, any other value extended.
inline constexpr std::array<Word<bool>, 2> HeaderWords{{{false, "short"}, {true, "extended"}}};
inline constexpr std::array<Word<bool>, 2> AutoModeWords{{{false, "off"}, {true, On}}};

// The word of a value, or fallback when the value has none.
template <typename Value, size_t N>
constexpr const char* wordOf(const std::array<Word<Value>, N>& table, Value value, const char* fallback) {
    for (const Word<Value>& entry : table) {
        if (entry.value == value) {
            return entry.word;
        }
    }
    return fallback;
}

// The value a word stands for (compared exactly), or nothing.
template <typename Value, size_t N, typename Text>
std::optional<Value> valueOf(const std::array<Word<Value>, N>& table, const Text& word) {
    for (const Word<Value>& entry : table) {
        if (word == QLatin1StringView(entry.word)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// --- Card parameters -----------------------------------------------------------------------------

// The event a parameter reports in when a parameter list names it.
enum class ParameterGroup { Input, Mode, Frequency, Filter, None };
// What a value looks like: "inp" and a digit, an integer, a number (point as decimal separator),
// one of the parameter's words, or free text.
enum class ValueKind { Input, Integer, Number, Word, Text };

enum class ParameterId {
    Input,
    InputGain,
    Translation,
    Agc,
    Als,
    Modulation,
    Code,
    Speed,
    Shift,
    Polarity,
    Alphabet,
    AutoMode,
    Center,
    Bandwidth,
    Afc,
    PassbandCenter,
    PassbandBandwidth,
};

struct ParameterWord {
    ParameterId id;
    const char* name;
    ParameterGroup group;
    ValueKind kind;
    std::array<const char*, 3> words; // ValueKind::Word only; unused entries are nullptr
};

// The words of an enumeration's table, for a parameter's list of words.
template <typename Value, size_t N>
constexpr std::array<const char*, 3> wordsOf(const std::array<Word<Value>, N>& table) {
    static_assert(N <= 3);
    std::array<const char*, 3> out{};
    for (size_t i = 0; i < N; ++i) {
        out[i] = table[i].word;
    }
    return out;
}

// Every parameter a card knows, in the order a parameter list reports them.
inline constexpr std::array<ParameterWord, 17> Parameters{{
    {ParameterId::Input, "input", ParameterGroup::Input, ValueKind::Input, {}},
    {ParameterId::InputGain, "inputgain", ParameterGroup::Input, ValueKind::Integer, {}},
    {ParameterId::Translation, "translation", ParameterGroup::Input, ValueKind::Integer, {}},
    {ParameterId::Agc, "agc", ParameterGroup::Input, ValueKind::Word, wordsOf(AgcWords)},
    {ParameterId::Als, "als", ParameterGroup::Input, ValueKind::Word, wordsOf(AlsWords)},
    {ParameterId::Modulation, "modulation", ParameterGroup::Mode, ValueKind::Text, {}},
    {ParameterId::Code, "code", ParameterGroup::Mode, ValueKind::Text, {}},
    {ParameterId::Speed, "speed", ParameterGroup::Mode, ValueKind::Number, {}},
    {ParameterId::Shift, "shift", ParameterGroup::Mode, ValueKind::Number, {}},
    {ParameterId::Polarity, "polarity", ParameterGroup::Mode, ValueKind::Word, wordsOf(PolarityWords)},
    {ParameterId::Alphabet, "alphabet", ParameterGroup::Mode, ValueKind::Text, {}},
    {ParameterId::AutoMode, "auto-mode", ParameterGroup::None, ValueKind::Word, wordsOf(AutoModeWords)},
    {ParameterId::Center, "center", ParameterGroup::Frequency, ValueKind::Integer, {}},
    {ParameterId::Bandwidth, "bandwidth", ParameterGroup::Frequency, ValueKind::Integer, {}},
    {ParameterId::Afc, "afc", ParameterGroup::Frequency, ValueKind::Word, wordsOf(AfcWords)},
    {ParameterId::PassbandCenter, "passband-center", ParameterGroup::Filter, ValueKind::Integer, {}},
    {ParameterId::PassbandBandwidth, "passband-bandwidth", ParameterGroup::Filter, ValueKind::Integer, {}},
}};

constexpr bool parametersInIdOrder() {
    for (size_t i = 0; i < Parameters.size(); ++i) {
        if (size_t(Parameters[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(parametersInIdOrder(), "Parameters is indexed by ParameterId");

constexpr const ParameterWord& parameter(ParameterId id) {
    return Parameters[size_t(id)];
}
constexpr const char* parameterName(ParameterId id) {
    return parameter(id).name;
}

// The parameter of that name (compared exactly), or nullptr.
template <typename Text> const ParameterWord* findParameter(const Text& name) {
    for (const ParameterWord& entry : Parameters) {
        if (name == QLatin1StringView(entry.name)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace cardctl::words
