// ARINC 622 texts: the envelope (recognition, addresses, CRC, direction) over public sample texts
// and malformed variants of them; ADS-C groups and FANS-1/A CPDLC messages over the public
// samples and over payloads built field by field with a small encoder, each malformed variant
// giving a partial record with its reason and nothing read after the fault.

#include "acars/decoders/arinc622.h"
#include "acars/extended_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

using acars::decoders::Arinc622Imi;
using acars::decoders::Arinc622Message;
using acars::decoders::DecodeArinc622;
using acars::decoders::LinkDirection;

namespace {

// --- a small encoder: fields MSB first, hex, and the envelope with its CRC --------------------------

class BitWriter {
public:
    // Writes the low `bits` bits of value, most significant first, and appends a zero octet each
    // time the cursor reaches an octet boundary, so unused trailing bits stay zero. Example:
    // put(5, 3) on an empty writer sets bits 1, 0, 1 of a fresh octet and gives 0xA0.
    BitWriter& put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i > 0; --i) {
            if (m_bit % 8 == 0) {
                m_bytes.push_back(0);
            }
            // Tests bit i-1 of value and sets the matching bit of the last octet, counting from
            // its top bit at position m_bit % 8.
            if (((value >> (i - 1)) & 1U) != 0) {
                m_bytes.back() |= static_cast<std::uint8_t>(0x80U >> (m_bit % 8));
            }
            ++m_bit;
        }
        return *this;
    }
    // Keeps only the low `bits` bits of the two's complement, so a negative value reads back as
    // negative in a signed field of that width. Example: putSigned(-40, 8) writes 0xD8.
    BitWriter& putSigned(std::int32_t value, unsigned bits) {
        return put(static_cast<std::uint32_t>(value) & ((1U << bits) - 1), bits);
    }
    // PER constrained whole number.
    BitWriter& whole(std::uint32_t value, std::uint32_t lower, std::uint32_t upper) {
        // The width is the least number of bits that can count from 0 up to upper - lower, and
        // value - lower is written in it. Examples: 0..63 takes 6 bits, 0..182 takes 8, 1..4 takes
        // 2, 30..600 takes 10 (whole(350, 30, 600) writes 320), and lower == upper takes none.
        unsigned width = 0;
        // The 64-bit arithmetic keeps the shift and the difference from overflowing for wide
        // ranges such as 117000..138000, which gives 15 bits.
        while ((std::uint64_t{1} << width) <= std::uint64_t{upper} - lower) {
            ++width;
        }
        return put(value - lower, width);
    }
    // PER IA5 string with a length constrained to lower..upper.
    BitWriter& text(const std::string& value, std::uint32_t lower, std::uint32_t upper) {
        // A fixed size writes no length prefix, which is how the rows encode four-letter airports
        // with text(..., 4, 4); otherwise the length goes first as a constrained whole number.
        // Example: "WHEN READY" with 1..256 writes 9 in 8 bits, then 70 bits of characters.
        if (lower != upper) {
            whole(static_cast<std::uint32_t>(value.size()), lower, upper);
        }
        for (const char c : value) {
            // Each character takes 7 bits, the IA5 width, so its top bit is dropped.
            put(static_cast<unsigned char>(c), 7);
        }
        return *this;
    }
    // Pads to a whole octet.
    std::vector<std::uint8_t> bytes() const { return m_bytes; }
    // Writes whole octets at the current bit position, which need not be octet-aligned, so earlier
    // odd-width fields shift them.
    BitWriter& append(const std::vector<std::uint8_t>& bytes) {
        for (const std::uint8_t byte : bytes) {
            put(byte, 8);
        }
        return *this;
    }

private:
    // Written octets; the last one may be only partly filled.
    std::vector<std::uint8_t> m_bytes;
    // Count of bits written so far; m_bit % 8 is the position inside the last octet, and zero
    // means a new octet is needed.
    std::size_t m_bit = 0;
};

// Two upper-case digits per byte, high nibble first: 0x7C gives "7C", so the output always has an
// even length.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// "/GROUND.IMIAIRADDR" + payload + CRC, as a ground station or an aircraft would send it.
std::string envelope(const std::string& ground, const std::string& imi, const std::string& air,
                     const std::vector<std::uint8_t>& payload) {
    // The CRC covers the IMI, the aircraft address with its leading dot, and the payload, but not
    // the slash, the ground address or the dot after it.
    std::vector<std::uint8_t> covered(imi.begin(), imi.end());
    covered.insert(covered.end(), air.begin(), air.end());
    covered.insert(covered.end(), payload.begin(), payload.end());
    const std::uint16_t crc = acars::decoders::arinc622Crc(covered);
    std::vector<std::uint8_t> withCrc = payload;
    // The CRC goes after the payload, high byte first, and is hex-encoded with it, so every
    // envelope ends in four hex digits of CRC.
    withCrc.push_back(static_cast<std::uint8_t>(crc >> 8));
    withCrc.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    // The air address is passed with its leading dot and follows the IMI directly. Example:
    // envelope("EDYY", "DR1", ".D-ABCD", {}) gives "/EDYY.DR1.D-ABCD" and four CRC digits.
    return "/" + ground + "." + imi + air + hex(withCrc);
}

// Degrees to the 21-bit two's complement of ADS-C (180/2^20 degree a unit).
std::int32_t coordinate(double degrees) {
    // Rounds to the nearest unit. Example: -33.5 gives -195152 units, which the decoder reports as
    // -33.5000610, the value the emergency row expects; 100 degrees still fits in 21 bits but lies
    // beyond the pole.
    return static_cast<std::int32_t>(std::lround(degrees * (1 << 20) / 180.0));
}

// A basic report group (tag 7 and its kin): position, altitude (4 ft units), time (1/8 s),
// figure of merit.
BitWriter& putReport(BitWriter& w, std::uint8_t tag, double latitude, double longitude, int feet,
                     double seconds) {
    // Field widths: tag 8, latitude and longitude 21 each, altitude 16 signed in 4 ft units (31000
    // ft writes 7750), and time 15 bits in eighths of a second (125.5 s writes 1004).
    w.put(tag, 8).putSigned(coordinate(latitude), 21).putSigned(coordinate(longitude), 21);
    w.putSigned(feet / 4, 16).put(static_cast<std::uint32_t>(seconds * 8), 15);
    // With these 7 bits the group totals 88 bits, exactly 11 octets, which the cut rows below rely
    // on when they trim bytes.
    return w.put(0, 2).put(1, 1).put(6, 3).put(1, 1); // TCAS, <0.25 nm, redundant
}

// The items of a record as "key=text" lines, group by group, each group headed "[key] title".
QByteArray itemsOf(const Arinc622Message& message) {
    // Returns an empty array when the record has no groups, which is what the empty ADS-C row
    // expects.
    QByteArray out;
    for (const auto& group : message.groups) {
        // A group with no items still prints its heading line, so a group cut after its tag shows
        // up as a heading alone.
        out +=
            "[" + QByteArray::fromStdString(group.key) + "] " + QByteArray::fromStdString(group.title) + "\n";
        for (const auto& item : group.items) {
            out += QByteArray::fromStdString(item.key) + "=" + QByteArray::fromStdString(item.text) + "\n";
        }
    }
    return out;
}

// Public sample texts (libacars's documentation and examples) and texts of real traffic
// (data/real_traffic.tsv: the aircraft's WILCO and connection confirmation on VDL2, a ground
// station's cancellation of all contracts on HFDL).
const char* const kAdscBasicEarth = "#M1B/B6 LHWE1YA.ADS.N572UP07263B5872A048C9F21C1F0E5B88D700000239";
const char* const kAdscWaypointRoute =
    "/LPAFAYA.ADS.VQ-BPJ1423CCA85D2D090886301D0D24C7D0704309088442255CC87CE2C90880DF97";
const char* const kAdscFourGroups =
    "/BOMASAI.ADS.VT-ANB072501A070A988CA73248F0E5DC10200000F5EE1ABC000102B885E0A19F5";
const char* const kRealWilco = "#M1B/BA USADCXA.AT1.N322UP6820011500D1E4";
const char* const kRealConnectConfirm = "#M1B/BA USADCXA.CC1.N438WN610403F34910E7DE";
// Ends in CR LF; the cancel row expects the line break to be ignored and the CRC to pass.
const char* const kRealCancelContracts = "/YVRE2YA.ADS.B-200601742E\r\n";
const char* const kCpdlcContact = "/AKLCDYA.AT1.9V-SVG21D0755D84AD067448398722949A7521C8AB4A1C8EAB5CE393";
const char* const kCpdlcConnect = "- #MD/AA ATLTWXA.CR1.N856DN203A3AA8E5C1A9323EDD";
const char* const kCpdlcReport =
    "/SOUCAYA.AT1."
    "HL8251243F880C3D903BB412903604FE326C2479F4A64F7F62528B1A9CF8382738186AC28B16668E013DF464D8A7F0";
const char* const kCpdlcReportAndText =
    "/MSTEC7X.AT1.VT-"
    "ANKA094D88C3D903BB465D0723053B2E5123CFA53279400014B0894A2C6A73CBD8F52447AF1244CB4C9B9460008"
    "9D65C84314892694587510528B1A9CF41169D440C1AB36A08B42";

} // namespace

// Each slot with a _data twin runs once per row of the table its twin fills; QTest runs the slots
// in the order they are declared.
class Arinc622Test : public QObject {
    Q_OBJECT

private slots:
    void readsTheEnvelope_data();
    void readsTheEnvelope();
    void leavesOtherTextsAlone_data();
    void leavesOtherTextsAlone();
    void decodesAdscGroups_data();
    void decodesAdscGroups();
    void fillsTypedValuesOfAdsc();
    void decodesCpdlcMessages_data();
    void decodesCpdlcMessages();
    void takesThePositionOfACpdlcReport();
    void timesAnAdscReportByTheReception_data();
    void timesAnAdscReportByTheReception();
    void takesTheDirectionOfTheBlock();
    void rendersThroughTheStage();
    void rendersAPartialRecordWithItsReason();
};

// One row per envelope case: recognition by label and prefix, addresses, CRC result, direction,
// and the partial reason for each fault in the envelope.
void Arinc622Test::readsTheEnvelope_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    // A single character is passed to directionOfBlock; a blank gives no direction, so the
    // direction must come from the label or the prefix.
    QTest::addColumn<QByteArray>("block"); // block identifier, blank when not given
    QTest::addColumn<int>("imi");
    QTest::addColumn<QByteArray>("ground");
    QTest::addColumn<QByteArray>("air");
    QTest::addColumn<bool>("crcOk");
    // Directions are compared as ints so a row can hold -1 for no direction.
    QTest::addColumn<int>("direction"); // -1 unknown
    QTest::addColumn<QByteArray>("reason");

    const int up = static_cast<int>(LinkDirection::Uplink);
    const int down = static_cast<int>(LinkDirection::Downlink);
    const int ads = static_cast<int>(Arinc622Imi::AdsC);
    const int at1 = static_cast<int>(Arinc622Imi::CpdlcMessage);
    const std::string fourGroups = kAdscFourGroups;

    // B6 rows expect downlink and AA rows uplink even with a blank block, so the label alone
    // decides there.
    QTest::newRow("adsc_on_B6") << QByteArray("B6") << QByteArray(kAdscFourGroups) << QByteArray(" ") << ads
                                << QByteArray("BOMASAI") << QByteArray(".VT-ANB") << true << down
                                << QByteArray();
    // On H1 the prefix decides: "#M1B/B6" expects downlink here, and "- #MD/AA" expects uplink in
    // the next row.
    QTest::newRow("h1_downlink_prefix_and_function")
        << QByteArray("H1") << QByteArray(kAdscBasicEarth) << QByteArray(" ") << ads << QByteArray("LHWE1YA")
        << QByteArray(".N572UP") << true << down << QByteArray();
    QTest::newRow("h1_uplink_connect_request")
        << QByteArray("H1") << QByteArray(kCpdlcConnect) << QByteArray(" ")
        << static_cast<int>(Arinc622Imi::CpdlcConnectRequest) << QByteArray("ATLTWXA")
        << QByteArray(".N856DN") << true << up << QByteArray();
    QTest::newRow("cpdlc_on_AA") << QByteArray("AA") << QByteArray(kCpdlcContact) << QByteArray(" ") << at1
                                 << QByteArray("AKLCDYA") << QByteArray(".9V-SVG") << true << up
                                 << QByteArray();
    // An empty payload is enough: the row checks only that a four-character ground address is
    // accepted next to the seven-character ones.
    const std::string four = envelope("EDYY", "DR1", ".D-ABCD", {});
    QTest::newRow("four_character_ground_address")
        << QByteArray("BA") << QByteArray::fromStdString(four) << QByteArray(" ")
        << static_cast<int>(Arinc622Imi::CpdlcDisconnectRequest) << QByteArray("EDYY")
        << QByteArray(".D-ABCD") << true << down << QByteArray();
    // With no prefix on H1, the digit block "5" supplies the direction (a digit block is sent by
    // the aircraft).
    QTest::newRow("h1_without_prefix_takes_the_block_direction")
        << QByteArray("H1") << QByteArray(kAdscFourGroups) << QByteArray("5") << ads << QByteArray("BOMASAI")
        << QByteArray(".VT-ANB") << true << down << QByteArray();
    // Neither prefix nor block: the text is still decoded and CRC-checked, but it is marked
    // partial.
    QTest::newRow("h1_without_prefix_or_block_has_no_direction")
        << QByteArray("H1") << QByteArray(kAdscFourGroups) << QByteArray(" ") << ads << QByteArray("BOMASAI")
        << QByteArray(".VT-ANB") << true << -1 << QByteArray("direction unknown");

    // Index 19 is the first hex digit after "/BOMASAI.ADS.VT-ANB", so index 30 lies inside the
    // payload.
    std::string badCrc = fourGroups;
    // '0' becomes '1' and any other character becomes '0', so the digit always changes and stays
    // hex.
    badCrc[30] = badCrc[30] == '0' ? '1' : '0';
    QTest::newRow("flipped_digit_fails_the_crc")
        << QByteArray("B6") << QByteArray::fromStdString(badCrc) << QByteArray(" ") << ads
        << QByteArray("BOMASAI") << QByteArray(".VT-ANB") << false << down << QByteArray("CRC check failed");
    // Dropping the last six digits removes three bytes; the decoder then takes the wrong last two
    // bytes as the CRC, so the check fails while the length stays even.
    QTest::newRow("cut_payload_fails_the_crc")
        << QByteArray("B6") << QByteArray::fromStdString(fourGroups.substr(0, fourGroups.size() - 6))
        << QByteArray(" ") << ads << QByteArray("BOMASAI") << QByteArray(".VT-ANB") << false << down
        << QByteArray("CRC check failed");
    // Only one byte follows the address, fewer than the two bytes of a CRC.
    QTest::newRow("cut_before_the_crc")
        << QByteArray("B6") << QByteArray("/BOMASAI.ADS.VT-ANB07") << QByteArray(" ") << ads
        << QByteArray("BOMASAI") << QByteArray(".VT-ANB") << false << down
        << QByteArray("text cut before the CRC");
    // The ground address and IMI are still reported, but the air address stays empty because it is
    // cut short.
    QTest::newRow("cut_inside_the_air_address")
        << QByteArray("B6") << QByteArray("/BOMASAI.ADS.VT-") << QByteArray(" ") << ads
        << QByteArray("BOMASAI") << QByteArray() << false << down
        << QByteArray("text cut before the end of the aircraft address");
    // One extra digit makes the count odd, so the last byte cannot be formed.
    QTest::newRow("odd_hex_digits") << QByteArray("B6") << QByteArray::fromStdString(fourGroups + "A")
                                    << QByteArray(" ") << ads << QByteArray("BOMASAI")
                                    << QByteArray(".VT-ANB") << false << down
                                    << QByteArray("odd number of hex digits");
    QTest::newRow("not_hex") << QByteArray("B6") << QByteArray::fromStdString(fourGroups + "XY")
                             << QByteArray(" ") << ads << QByteArray("BOMASAI") << QByteArray(".VT-ANB")
                             << false << down << QByteArray("payload is not hex");
    // A CR LF inside the hex must be skipped so the two lines read as one payload and the CRC
    // still passes.
    QTest::newRow("wrapped_lines_are_one_payload")
        << QByteArray("B6")
        << QByteArray::fromStdString(fourGroups.substr(0, 40) + "\r\n" + fourGroups.substr(40))
        << QByteArray(" ") << ads << QByteArray("BOMASAI") << QByteArray(".VT-ANB") << true << down
        << QByteArray();
}

// Each row goes through DecodeArinc622 with the direction that directionOfBlock gives for its
// block character.
void Arinc622Test::readsTheEnvelope() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, block);
    QFETCH(int, imi);
    QFETCH(QByteArray, ground);
    QFETCH(QByteArray, air);
    QFETCH(bool, crcOk);
    QFETCH(int, direction);
    QFETCH(QByteArray, reason);

    // block[0] is safe here because every row gives a one-character block.
    const auto message =
        DecodeArinc622(label.toStdString(), data.toStdString(), acars::decoders::directionOfBlock(block[0]));
    QVERIFY(message.has_value());
    QCOMPARE(static_cast<int>(message->imi), imi);
    QCOMPARE(QByteArray::fromStdString(message->groundAddress), ground);
    QCOMPARE(QByteArray::fromStdString(message->airAddress), air);
    QCOMPARE(message->crcOk, crcOk);
    QCOMPARE(message->direction ? static_cast<int>(*message->direction) : -1, direction);
    QCOMPARE(QByteArray::fromStdString(message->partialReason), reason);
    // A failed check must leave neither groups nor a position, so nothing is taken from a text
    // that does not check.
    if (!crcOk) {
        QVERIFY(message->groups.empty()); // nothing is read from a text that does not check
        QVERIFY(!message->position);
    }
}

// Texts that must not be taken as ARINC 622: another label, an FMC report with no envelope, an
// unknown IMI, a lower-case or five-character ground address, and an empty text.
void Arinc622Test::leavesOtherTextsAlone_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("label_of_another_application") << QByteArray("H2") << QByteArray(kAdscFourGroups);
    QTest::newRow("fmc_position_report")
        << QByteArray("H1") << QByteArray("#M1BPOSN43312W123174,,201235,350,");
    QTest::newRow("unknown_imi") << QByteArray("B6") << QByteArray("/BOMASAI.XYZ.VT-ANB0725");
    QTest::newRow("lower_case_ground_address") << QByteArray("B6") << QByteArray("/bomasai.ADS.VT-ANB0725");
    QTest::newRow("ground_address_of_five") << QByteArray("BA") << QByteArray("/BOMAS.AT1.VT-ANB0725");
    QTest::newRow("empty_text") << QByteArray("BA") << QByteArray();
}

void Arinc622Test::leavesOtherTextsAlone() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    // The full decoder and the quick test must agree, so a caller that screens with
    // looksLikeArinc622 never skips a text the decoder would read.
    QVERIFY(!DecodeArinc622(label.toStdString(), data.toStdString()).has_value());
    QVERIFY(!acars::decoders::looksLikeArinc622(label.toStdString(), data.toStdString()));
}

// Rows compare every group heading and item in order, and the partial reason, so an extra, missing
// or reordered item fails the row.
void Arinc622Test::decodesAdscGroups_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("public_basic_report_and_earth_reference")
        << QByteArray("H1") << QByteArray(kAdscBasicEarth)
        << QByteArray(
               "[basic_report] Basic report\nlat=53.7634850\nlon=20.1490974\nalt=35996\nts_sec=3207.000\n"
               "tcas_avail=true\npos_accuracy_nm=0.05\nnav_redundancy=true\n"
               "[earth_ref_data] Earth reference data\ntrue_trk_valid=true\ntrue_trk_deg=257.4\n"
               "gnd_spd_kts=430.0\nvspd_ftmin=0\n")
        << QByteArray();
    QTest::newRow("public_waypoint_change_and_predicted_route")
        << QByteArray("B6") << QByteArray(kAdscWaypointRoute)
        << QByteArray("[wpt_change_event] Waypoint change event\nlat=50.3429604\nlon=16.3785553\nalt=37000\n"
                      "ts_sec=396.000\ntcas_avail=true\npos_accuracy_nm=0.25\nnav_redundancy=true\n"
                      "[predicted_route] Predicted route\nnext_wpt.lat=51.7226028\nnext_wpt.lon=19.7335052\n"
                      "next_wpt.alt=37000\nnext_wpt.eta_sec=1090\nnext_next_wpt.lat=52.5409126\n"
                      "next_next_wpt.lon=21.9525719\nnext_next_wpt.alt=37000\n")
        << QByteArray();

    {
        BitWriter w;
        // Tag 9 uses the basic report layout and is titled as the emergency report.
        putReport(w, 9, -33.5, -70.25, 31000, 125.5);
        // Tag 12 takes eight 6-bit characters: seven come from the string and the eighth, a space,
        // is written next; the trailing spaces are dropped in the expected "QFA12".
        w.put(12, 8);
        for (const char c : std::string("QFA12  ")) { // 6-bit ISO 5: letters lose bit 0x40
            // Masking with 0x3F keeps digits and space as they are, since they have no 0x40 bit.
            // Example: 'Q' (0x51) becomes 0x11 and '1' stays 0x31.
            w.put(static_cast<unsigned char>(c) & 0x3FU, 6);
        }
        w.put(0x20, 6);
        // Meteo, tag 16: speed 110 in half knots reads 55.0; a 0 flag bit reads valid; -64 reads
        // 315.0, which is -45 degrees in 180/256 units wrapped into 0..360; -208 in quarter
        // degrees reads -52.00.
        w.put(16, 8).put(2 * 55, 9).put(0, 1).putSigned(-64, 9).putSigned(-4 * 52, 12).put(0, 1);
        // 0x7C1234 is 8131124 in decimal; the row expects both forms.
        w.put(17, 8).put(0x7C1234, 24);
        QTest::newRow("emergency_report_flight_id_meteo_airframe")
            << QByteArray("B6") << QByteArray::fromStdString(envelope("SCELCYA", "ADS", ".CC-BGA", w.bytes()))
            << QByteArray(
                   "[emerg_basic_report] Emergency basic report\nlat=-33.5000610\nlon=-70.2500153\n"
                   "alt=31000\nts_sec=125.500\ntcas_avail=true\npos_accuracy_nm=0.25\nnav_redundancy=true\n"
                   "[flight_id] Flight ID\nflight_id=QFA12\n"
                   "[meteo_data] Meteo "
                   "data\nwind_spd_kts=55.0\nwind_dir_valid=true\nwind_dir_true_deg=315.0\n"
                   "temp_c=-52.00\n"
                   "[airframe_id] Airframe ID\nicao_id=8131124\nicao_hex=7C1234\n")
            << QByteArray();
    }
    {
        BitWriter w;
        w.put(3, 8).put(2, 8);                               // acknowledgement of contract 2
        w.put(4, 8).put(5, 8).put(7, 8).put(21, 8);          // nack of request 5: undefined tag 21
        w.put(5, 8).put(3, 8).put(2, 8);                     // noncompliance of contract 3, two groups
        // With the top bit of the byte set, the expected cause is group_unrecognized.
        w.put(13, 8).put(0x80, 8);                           // tag 13 unrecognized
        // The parameters are packed as nibbles 1, 2, 3 with a zero nibble for padding, and the low
        // bits of the first byte give the count of 3.
        w.put(16, 8).put(0x03, 8).put(0x12, 8).put(0x30, 8); // tag 16: parameters 1 2 3
        // Projection, tag 22: 960 eighths of a nm read 120.000; a 0 flag bit reads track valid;
        // 512 reads 45.0 degrees (180/2048 units); 9000 times 4 ft reads 36000; then 600 s and
        // five padding bits, 72 bits in all.
        w.put(22, 8).put(8 * 120, 16).put(0, 1).putSigned(512, 12).putSigned(9000, 16).put(600, 14).put(0, 5);
        QTest::newRow("acknowledgements_noncompliance_projection")
            << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", w.bytes()))
            << QByteArray(
                   "[ack] Acknowledgement\ncontract_num=2\n"
                   "[nack] Negative acknowledgement\ncontract_req_num=5\nreason=7\n"
                   "reason_text=Undefined contract request tag\nerr_tag=21\n"
                   "[noncomp_notify] Noncompliance notification\ncontract_req_num=3\n"
                   "[noncomp_group] Noncompliant group\nnoncomp_tag=13\nnoncomp_cause=group_unrecognized\n"
                   "[noncomp_group] Noncompliant group\nnoncomp_tag=16\nnoncomp_cause=params_unavailable\n"
                   "params=1 2 3\n"
                   "[intermediate_projection] Intermediate projection\ndist_nm=120.000\n"
                   "true_trk_valid=true\ntrue_trk_deg=45.0\nalt=36000\neta_sec=600\n")
            << QByteArray();
    }
    {
        BitWriter w;
        w.put(7, 8).put(4, 8);             // periodic contract 4
        // A 2-bit scale of 2 multiplies the 6-bit count by 8: 40 reads 320 s.
        w.put(11, 8).put(2, 2).put(40, 6); // every 40 x 8 s
        w.put(13, 8).put(1, 8);            // predicted route every report
        w.put(8, 8).put(5, 8);             // event contract 5
        // The ceiling is written first and the floor second; the expected items list the floor
        // first.
        w.put(19, 8).putSigned(41000 / 4, 16).putSigned(33000 / 4, 16);
        // -40 times 64 ft/min gives the 2560 threshold, and the negative sign reads as
        // higher_than=false.
        w.put(18, 8).putSigned(-40, 8); // descending faster than 2560 ft/min
        // Eighths of a nm: 40 reads 5.000.
        w.put(10, 8).put(40, 8);        // 5 nm
        // Tag 20 has no body, so cancel_contract follows straight after it.
        w.put(20, 8);
        w.put(2, 8).put(1, 8); // cancel contract 1
        // Label A6 makes this uplink, so the tags are read as contract requests rather than
        // reports.
        QTest::newRow("uplink_contract_requests")
            << QByteArray("A6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", w.bytes()))
            << QByteArray(
                   "[periodic_contract_req] Periodic contract request\ncontract_num=4\n"
                   "[report_interval] Reporting interval\ninterval_secs=320\n"
                   "[predicted_route] Predicted route\nmodulus=1\n"
                   "[event_contract_req] Event contract request\ncontract_num=5\n"
                   "[report_when_alt_out_of_range] Report when altitude out of range\nfloor_alt=33000\n"
                   "ceiling_alt=41000\n"
                   "[report_when_vspd_is] Report when vertical speed is\nvspd_ftmin_threshold=2560\n"
                   "higher_than=false\n"
                   "[report_when_lateral_dev_exceeds] Report when lateral deviation exceeds\n"
                   "lat_dev_treshold_nm=5.000\n"
                   "[report_wpt_changes] Report waypoint changes\n"
                   "[cancel_contract] Cancel contract\ncontract_num=1\n")
            << QByteArray();
    }
    QTest::newRow("real_cancel_all_contracts")
        << QByteArray("A6") << QByteArray(kRealCancelContracts)
        << QByteArray("[cancel_all_contracts] Cancel all contracts and terminate connection\n")
        << QByteArray();
    // The single byte 0x80 reads reason code 8 from its high nibble.
    QTest::newRow("disconnect_request")
        << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "DIS", ".N123AB", {0x80}))
        << QByteArray("[reason] Disconnect reason\nreason_code=8\nreason_text=normal disconnect\n")
        << QByteArray();

    // Malformed payloads with a valid CRC: what was read before the fault stays, nothing after it.
    {
        // The acknowledgement (2 bytes) plus the 11-byte report makes 13 bytes; dropping 3 cuts
        // inside the report, so the acknowledgement stays and the report keeps only its heading.
        BitWriter w;
        w.put(3, 8).put(1, 8);
        putReport(w, 7, 10, 10, 30000, 0);
        std::vector<std::uint8_t> bytes = w.bytes();
        bytes.resize(bytes.size() - 3);
        QTest::newRow("cut_group")
            << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", bytes))
            << QByteArray("[ack] Acknowledgement\ncontract_num=1\n[basic_report] Basic report\n")
            << QByteArray("cut inside Basic report");
    }
    {
        BitWriter w;
        // The group has its full 88 bits, so the fault comes from the value: 100 degrees is beyond
        // 90.
        w.put(7, 8).putSigned(coordinate(100), 21).putSigned(0, 21).put(0, 16).put(0, 15).put(0, 7);
        QTest::newRow("latitude_beyond_the_pole")
            << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", w.bytes()))
            << QByteArray("[basic_report] Basic report\n")
            << QByteArray("latitude out of range in Basic report");
    }
    {
        BitWriter w;
        // 3600.5 s is 28804 eighths, which fits in 15 bits (up to 4095.875 s) but lies past the
        // hour.
        putReport(w, 7, 10, 10, 30000, 3600.5); // 15 bits reach past the hour
        QTest::newRow("report_time_beyond_the_hour")
            << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", w.bytes()))
            << QByteArray("[basic_report] Basic report\n")
            << QByteArray("report time out of range in Basic report");
    }
    // Tag 99 comes after a complete acknowledgement, so only the acknowledgement is kept.
    QTest::newRow("unknown_downlink_tag")
        << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", {3, 1, 99, 0}))
        << QByteArray("[ack] Acknowledgement\ncontract_num=1\n") << QByteArray("unknown downlink tag 99");
    // The reason byte 14 is checked before any item is added, so the nack group keeps only its
    // heading.
    QTest::newRow("nack_reason_out_of_range")
        << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", {4, 1, 14}))
        << QByteArray("[nack] Negative acknowledgement\n")
        << QByteArray("negative acknowledgement reason 14 out of range");
    // The envelope holds only the CRC; the text checks, but there are no groups.
    QTest::newRow("empty_adsc_message")
        << QByteArray("B6") << QByteArray::fromStdString(envelope("KZAKCYA", "ADS", ".N123AB", {}))
        << QByteArray() << QByteArray("empty ADS-C message");
}

// All these rows pass the CRC, so every difference comes from reading the groups; no block
// direction is given, so the label alone decides uplink or downlink.
void Arinc622Test::decodesAdscGroups() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, reason);
    const auto message = DecodeArinc622(label.toStdString(), data.toStdString());
    QVERIFY(message.has_value());
    QVERIFY(message->crcOk);
    QCOMPARE(itemsOf(*message), items);
    QCOMPARE(QByteArray::fromStdString(message->partialReason), reason);
}

// Checks the typed fields that the map and feed read, besides the item texts.
void Arinc622Test::fillsTypedValuesOfAdsc() {
    const auto report = DecodeArinc622("B6", kAdscFourGroups);
    QVERIFY(report && report->partialReason.empty());
    QVERIFY(report->position.has_value());
    // Coordinates are compared after rounding to a fixed number of decimals, so floating-point
    // noise below that cannot fail the test.
    QCOMPARE(qRound(report->position->latitude * 1e5), 5204018);
    QCOMPARE(qRound(report->position->longitude * 1e5), 1980389);
    QVERIFY(report->altitudeFeet.has_value());
    QVERIFY(report->groundSpeedKnots.has_value());
    QVERIFY(report->temperatureCelsius.has_value());

    const auto route = DecodeArinc622("B6", kAdscWaypointRoute);
    QVERIFY(route && route->nextWaypoint && route->waypointAfter);
    QCOMPARE(route->altitudeFeet.value_or(0), 37000);
    QCOMPARE(route->nextWaypoint->etaSeconds.value_or(0), 1090);
    QCOMPARE(qRound(route->waypointAfter->position.longitude * 1e4), 219526);

    // A report cut after its position keeps no position: the group was not read whole.
    BitWriter w;
    putReport(w, 7, 10, 10, 30000, 0);
    std::vector<std::uint8_t> bytes = w.bytes();
    // Keeps 6 of the 11 octets (48 of the 88 bits); the expected partial reason proves the cut is
    // detected.
    bytes.resize(6);
    const auto cut = DecodeArinc622("B6", envelope("KZAKCYA", "ADS", ".N123AB", bytes));
    QVERIFY(cut && !cut->partialReason.empty());
    QVERIFY(!cut->position);
}

// Rows compare the element texts, the header items joined by spaces, and the partial reason.
void Arinc622Test::decodesCpdlcMessages_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("texts"); // element texts, one a line
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("public_contact_uplink")
        << QByteArray("AA") << QByteArray(kCpdlcContact)
        << QByteArray("AT VANDA CONTACT CHRISTCHURCH CONTROL 128.100 MHZ\n")
        << QByteArray("msg_id=3 timestamp=20:07:21") << QByteArray();
    QTest::newRow("public_connect_request")
        << QByteArray("H1") << QByteArray(kCpdlcConnect) << QByteArray("KATL LABEL B\n")
        << QByteArray("msg_id=0 timestamp=14:35:42") << QByteArray();
    QTest::newRow("public_position_report")
        << QByteArray("BA") << QByteArray(kCpdlcReport)
        << QByteArray(
               "POSITION REPORT 52 07.4N 003 38.5E AT 15:56 FL340 NEXT GORLO AT 15:59 THEN REFSO "
               "ETA DEST 16:28 TEMP -61 C WIND 313/48 KT M0.82 REPORTED EEL 328 DEG TRUE 7.9 NM AT 15:40 "
               "FL340\n")
        << QByteArray("msg_id=8 timestamp=15:56:32") << QByteArray();
    QTest::newRow("public_report_and_free_text")
        << QByteArray("BA") << QByteArray(kCpdlcReportAndText)
        << QByteArray(
               "POSITION REPORT 52 40.7N 007 14.0E AT 05:14 FL400 NEXT GORLO 161 DEG 0.5 NM AT 05:33 "
               "THEN REFSO ETA DEST 05:59 TEMP -50 C WIND 330/35 KT M0.84 REPORTED HLZ27 164 DEG 0.2 NM "
               "AT 04:58 FL400\nDIRECT REFSO EST 0535\n")
        << QByteArray("msg_id=1 timestamp=05:13:34") << QByteArray();

    // Real texts carry a reference number, so msg_ref shows in the header.
    QTest::newRow("real_wilco_on_h1")
        << QByteArray("H1") << QByteArray(kRealWilco) << QByteArray("WILCO\n")
        << QByteArray("msg_id=16 msg_ref=16 timestamp=00:04:21") << QByteArray();
    QTest::newRow("real_connect_confirm_with_version")
        << QByteArray("H1") << QByteArray(kRealConnectConfirm) << QByteArray("1\n")
        << QByteArray("msg_id=2 msg_ref=2 timestamp=00:15:51") << QByteArray();

    // Built: header with a reference number and no time stamp, three elements.
    {
        BitWriter w;
        // The three leading presence bits mark a reference number and further elements as present
        // and the time stamp as absent; message numbers are 6 bits (0..63).
        w.put(1, 1).put(1, 1).put(0, 1).whole(12, 0, 63).whole(7, 0, 63);
        // Element 20 with choice 6 of 0..7 takes a flight level in 30..600, written as 320 in 10
        // bits.
        w.whole(20, 0, 182).whole(6, 0, 7).whole(350, 30, 600);         // CLIMB TO AND MAINTAIN FL350
        // The count of further elements, 1..4, takes 2 bits.
        w.whole(2, 1, 4);                                               // two more
        w.whole(46, 0, 182).whole(3, 0, 4);                             // CROSS [lat/lon] AT [altitude]
        // A presence bit for minutes, then 45 degrees and 305 tenths of a minute; direction 1
        // reads S.
        w.put(1, 1).whole(45, 0, 90).whole(305, 0, 599).whole(1, 0, 1); // 45 30.5S
        // Minutes absent, so only 170 degrees is written, and the expected text shows "170W" with
        // no minutes.
        w.put(0, 1).whole(170, 0, 180).whole(1, 0, 1);                  // 170W
        // Choice 0 takes tens of feet: 1200 reads 12000 FT.
        w.whole(0, 0, 7).whole(1200, 0, 2500);                          // 12000 FT
        // Element 169 is free text with a length of 1..256 characters.
        w.whole(169, 0, 182).text("WHEN READY", 1, 256);
        QTest::newRow("three_uplink_elements")
            << QByteArray("AA") << QByteArray::fromStdString(envelope("NZCAYA1", "AT1", ".ZK-NZE", w.bytes()))
            << QByteArray("CLIMB TO AND MAINTAIN FL350\nCROSS 45 30.5S 170W AT 12000 FT\nWHEN READY\n")
            << QByteArray("msg_id=12 msg_ref=7") << QByteArray();
    }
    {
        BitWriter w;
        w.put(0, 1).put(0, 1).put(0, 1).whole(40, 0, 63);
        // Downlink element numbers run 0..128 (7 bits), uplink 0..182 (8 bits), so the label
        // decides the width.
        w.whole(22, 0, 128).whole(2, 0, 4).text("KSFO", 4, 4); // an airport: fixed size, no length
        QTest::newRow("downlink_request_direct_to_airport")
            << QByteArray("BA") << QByteArray::fromStdString(envelope("KSFOXYA", "AT1", ".N12345", w.bytes()))
            << QByteArray("REQUEST DIRECT TO KSFO\n") << QByteArray("msg_id=40") << QByteArray();
    }

    // Malformed: the header and the elements read before the fault stay; the faulty element keeps
    // its bare text.
    const auto uplink = [](const std::vector<std::uint8_t>& bytes) {
        return QByteArray::fromStdString(envelope("NZCAYA1", "AT1", ".ZK-NZE", bytes));
    };
    {
        // CLEARED TO ABARB VIA: to NZAA, runway 23L, route A464 ABARB 36 30.0S 175E.
        BitWriter w;
        // Element 79 with choice 0: a fix name of 1..5 characters, its length in 3 bits.
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).whole(79, 0, 182).whole(0, 0, 4).text("ABARB", 1, 5);
        w.put(0, 1).put(1, 1).put(0, 2).put(1, 1).put(0, 3).put(1, 1).put(0, 1); // presence bits
        // Runway 23 with configuration 0 reads "23L" in the expected text.
        w.text("NZAA", 4, 4).whole(23, 1, 36).whole(0, 0, 3);                    // airport, runway
        // The count of route parts is 1..128, so 3 is written as 2 in 7 bits.
        w.whole(3, 1, 128);                                                      // three route parts
        w.whole(4, 0, 5).text("A464", 1, 5);
        w.whole(0, 0, 5).put(0, 1).text("ABARB", 1, 5);
        // Choice 1 is a position: 36 degrees 30.0 minutes, direction 1 reads S.
        w.whole(1, 0, 5).put(1, 1).whole(36, 0, 90).whole(300, 0, 599).whole(1, 0, 1);
        // Longitude 175 degrees with no minutes, direction 0 reads E.
        w.put(0, 1).whole(175, 0, 180).whole(0, 0, 1);
        QTest::newRow("route_clearance")
            << QByteArray("AA") << uplink(w.bytes())
            << QByteArray("CLEARED TO ABARB VIA TO NZAA ARR RWY 23L A464 ABARB 36 30.0S 175E\n")
            << QByteArray("msg_id=5") << QByteArray();
    }
    {
        // No public sample carries one: built from the module's structure, part by part.
        BitWriter w;
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).whole(80, 0, 182);
        w.put(0b0100000001, 10).text("RJAA", 4, 4); // destination and additional information
        w.put(0b111111, 6);                         // all six additional parts
        w.whole(1, 1, 8).put(1, 1).put(1, 1).whole(0, 0, 4).text("GORLO", 1, 5); // along track
        // 200 tenths of a nm read 20.0 NM; 82 in 61..92 reads M0.82.
        w.whole(1, 0, 1).whole(0, 0, 1).whole(200, 0, 9999).whole(6, 0, 7).whole(82, 61, 92);
        // The two altitude constraints read AT OR ABOVE FL330 and, on the next line, AT OR BELOW
        // FL370.
        w.whole(2, 1, 2).whole(1, 0, 2).whole(6, 0, 7).whole(330, 30, 600);
        w.whole(2, 0, 2).whole(6, 0, 7).whole(370, 30, 600);
        // A longitude of 150 degrees and an interval of 10 degrees read "REPORT 150E EVERY 10
        // DEG".
        w.put(1, 1).whole(1, 0, 1).whole(0, 0, 1).whole(150, 0, 180).whole(10, 1, 20); // reporting
        w.whole(1, 1, 4).whole(0, 0, 3).put(0, 1).text("OTR", 1, 5).whole(0, 0, 1).whole(270, 1, 360);
        w.whole(1, 1, 8).put(0b0001111, 7).whole(0, 0, 4).text("SMOLT", 1, 5); // hold
        // Hold: 90 degrees, then EFC 15:20; the value 15 on the next line reads 1.5 MIN.
        w.whole(1, 0, 10).whole(0, 0, 1).whole(90, 1, 360).whole(15, 0, 23).whole(20, 0, 59);
        w.whole(1, 0, 1).whole(15, 1, 99);
        // A speed of 25 in 7..38 reads 250 KT, in tens of knots.
        w.whole(1, 1, 32)
            .put(1, 1)
            .put(0, 1)
            .whole(2, 0, 4)
            .text("RJAA", 4, 4)
            .whole(0, 0, 7)
            .whole(25, 7, 38);
        w.whole(1, 1, 32).put(1, 1).whole(0, 0, 4).text("CUPID", 1, 5); // required time of arrival
        // 16:05, qualifier 1 of 0..2 reads AT OR AFTER, and 20 reads WITHIN 2.0 MIN.
        w.whole(16, 0, 23).whole(5, 0, 59).whole(1, 0, 2).whole(20, 1, 150);
        QTest::newRow("route_clearance_with_additional_information")
            << QByteArray("AA") << uplink(w.bytes())
            << QByteArray("CLEARED TO RJAA ATW GORLO MINUS 20.0 NM M0.82 AT OR ABOVE FL330 AT OR BELOW FL370 "
                          "REPORT 150E EVERY 10 DEG INTERCEPT FROM OTR 270 DEG HOLD AT SMOLT RIGHT 90 DEG "
                          "EFC 15:20 1.5 MIN AT RJAA 250 KT RTA CUPID AT OR AFTER 16:05 WITHIN 2.0 MIN\n")
            << QByteArray("msg_id=5") << QByteArray();
    }
    {
        BitWriter w;
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).whole(80, 0, 182);
        // Only additional information is present, with its first part and a count of one, and then
        // the bits stop; the element keeps its bare text and the header stays.
        w.put(0b0000000001, 10).put(0b100000, 6).whole(1, 1, 8);
        QTest::newRow("cut_inside_additional_information")
            << QByteArray("AA") << uplink(w.bytes()) << QByteArray("CLEARED [routeclearance]\n")
            << QByteArray("msg_id=5") << QByteArray("cut inside position");
    }
    {
        // No public sample carries one: built from the module's structure, part by part.
        BitWriter w;
        // Element 73: three presence bits, a callsign of 2..7 characters and a type of 2..5.
        w.put(0, 1).put(0, 1).put(0, 1).whole(9, 0, 63).whole(73, 0, 182);
        w.put(0b111, 3).text("UAL123", 2, 7).text("B738", 2, 5); // type, equipment, altitude
        w.put(1, 1).put(1, 1).whole(3, 1, 16).whole(2, 0, 15).whole(5, 0, 15).whole(12, 0, 15).whole(6, 0, 6);
        // EDCT hour in 0..23 (5 bits) and minute in 0..59 (6 bits).
        w.whole(14, 0, 23).whole(35, 0, 59);                           // EDCT
        w.put(0b1111000000, 10).text("KSFO", 4, 4).text("KLAX", 4, 4); // route clearance
        w.whole(28, 1, 36).whole(0, 0, 3).put(1, 1).whole(2, 0, 2).text("SSTIK4", 1, 6).text("SNS", 1, 5);
        // 500 tens of feet read 5000 FT; the frequency in kHz, 135100 in 117000..138000, reads
        // 135.100 MHz.
        w.whole(0, 0, 7).whole(500, 0, 2500).whole(135100, 117000, 138000);
        // Four squawk digits of 0..7 each read 4271, then revision 2.
        w.whole(4, 0, 7).whole(2, 0, 7).whole(7, 0, 7).whole(1, 0, 7).whole(2, 1, 16);
        QTest::newRow("predeparture_clearance")
            << QByteArray("AA") << uplink(w.bytes())
            << QByteArray(
                   "UAL123 B738 DGR/S EDCT 14:35 CLEARED FROM KSFO TO KLAX RWY 28L SSTIK4 DEPARTURE SNS "
                   "MAINTAIN 5000 FT DEP FREQ 135.100 MHZ SQUAWK 4271 REVISION 2\n")
            << QByteArray("msg_id=9") << QByteArray();
    }
    {
        BitWriter w;
        w.put(0, 1).put(0, 1).put(0, 1).whole(9, 0, 63).whole(73, 0, 182);
        // A raw 32000 in the 15-bit frequency field reads 117000 + 32000 = 149000, beyond the
        // upper bound of 138000.
        w.put(0, 3).text("AB12", 2, 7).whole(14, 0, 23).whole(35, 0, 59).put(0, 10).put(32000, 15);
        QTest::newRow("predeparture_frequency_out_of_range")
            << QByteArray("AA") << uplink(w.bytes()) << QByteArray("[predepartureclearance]\n")
            << QByteArray("msg_id=9") << QByteArray("departure frequency out of range");
    }
    {
        BitWriter w;
        // The 8-bit element field can hold 200, but uplink elements stop at 182.
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).put(200, 8);
        QTest::newRow("element_number_out_of_range")
            << QByteArray("AA") << uplink(w.bytes()) << QByteArray() << QByteArray("msg_id=5")
            << QByteArray("element number out of range");
    }
    {
        BitWriter w;
        // A raw 1000 reads 1030, beyond the flight level range of 30..600.
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).whole(20, 0, 182).whole(6, 0, 7).put(1000, 10);
        QTest::newRow("flight_level_out_of_range")
            << QByteArray("AA") << uplink(w.bytes()) << QByteArray("CLIMB TO AND MAINTAIN [altitude]\n")
            << QByteArray("msg_id=5") << QByteArray("altitude out of range");
    }
    {
        BitWriter w;
        // The length says 30 characters, but text(..., 5, 5) writes only five of them with no
        // length, so the free text runs out.
        w.put(0, 1)
            .put(0, 1)
            .put(0, 1)
            .whole(5, 0, 63)
            .whole(169, 0, 182)
            .whole(30, 1, 256)
            .text("SHORT", 5, 5);
        QTest::newRow("cut_free_text") << QByteArray("AA") << uplink(w.bytes()) << QByteArray("[freetext]\n")
                                       << QByteArray("msg_id=5") << QByteArray("cut inside free text");
    }
    {
        BitWriter w;
        // The time stamp is flagged but only its hour follows, so the header is incomplete and the
        // row expects no header items and no elements.
        w.put(0, 1).put(0, 1).put(1, 1).whole(5, 0, 63).whole(12, 0, 23);
        QTest::newRow("cut_header") << QByteArray("AA") << uplink(w.bytes()) << QByteArray() << QByteArray()
                                    << QByteArray("cut inside time stamp");
    }
    {
        BitWriter w;
        // ROGER is complete; the 16 zero bits after it leave whole bytes unread.
        w.put(0, 1).put(0, 1).put(0, 1).whole(5, 0, 63).whole(3, 0, 182).put(0, 16);
        QTest::newRow("bytes_after_the_last_element")
            << QByteArray("AA") << uplink(w.bytes()) << QByteArray("ROGER\n") << QByteArray("msg_id=5")
            << QByteArray("bytes left after the last element");
    }
}

// The header is read from the first group only when its key is "header", so rows with no header
// compare an empty text.
void Arinc622Test::decodesCpdlcMessages() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, texts);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, reason);
    const auto message = DecodeArinc622(label.toStdString(), data.toStdString());
    QVERIFY(message.has_value());
    QVERIFY(message->crcOk);
    QByteArray joined;
    // Each element text ends with a newline, matching the expected texts, which end each line the
    // same way.
    for (const auto& text : message->elementTexts) {
        joined += QByteArray::fromStdString(text) + "\n";
    }
    QCOMPARE(joined, texts);
    QByteArray headerText;
    if (!message->groups.empty() && message->groups.front().key == "header") {
        for (const auto& item : message->groups.front().items) {
            headerText +=
                (headerText.isEmpty() ? "" : " ") + QByteArray::fromStdString(item.key + "=" + item.text);
        }
    }
    QCOMPARE(headerText, header);
    QCOMPARE(QByteArray::fromStdString(message->partialReason), reason);
}

void Arinc622Test::takesThePositionOfACpdlcReport() {
    const auto message = DecodeArinc622("BA", kCpdlcReport);
    QVERIFY(message && message->position);
    QCOMPARE(qRound(message->position->latitude * 1e4), 521233);
    QCOMPARE(qRound(message->position->longitude * 1e4), 36417);
    QCOMPARE(message->altitudeFeet.value_or(0), 34000);
    QCOMPARE(message->temperatureCelsius.value_or(0), -61.0);
}

namespace {

// Zero-pads each field to two digits; returns empty when no time is set, so rows with no time
// compare empty.
QByteArray timeText(const std::optional<acars::TimeOfDay>& time) {
    if (!time) {
        return {};
    }
    return QByteArray::number(time->hour).rightJustified(2, '0') + ':' +
           QByteArray::number(time->minute).rightJustified(2, '0') + ':' +
           QByteArray::number(time->second).rightJustified(2, '0');
}

// Hour is the reception time (hhmmss.mmm) and Bloc the block identifier, the two fields the
// extended decoder uses to place the report and to take its direction.
acars::AcarsMessage blockOf(const char* label, const char* data, const char* hour, const char* bloc) {
    acars::AcarsMessage message;
    message.Label = label;
    message.Data = data;
    message.Hour = hour;
    message.Bloc = bloc;
    return message;
}

} // namespace

// An ADS-C report carries seconds past the hour (396 s in the sample: 06:36) and the next
// waypoint's time to go (1,090 s); the reception time gives the hour.
void Arinc622Test::timesAnAdscReportByTheReception_data() {
    // Report 396 s past the hour reads 06:36; the next waypoint adds 1090 s, giving 1486 s, which
    // reads 24:46. Each row varies only the reception time.
    QTest::addColumn<QByteArray>("hour"); // reception time, hhmmss.mmm
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("nextWaypoint");
    QTest::newRow("received_in_the_reports_hour")
        << QByteArray("120800.000") << QByteArray("12:06:36") << QByteArray("12:24:46");
    // Received at 12:05, before 12:06:36, yet still placed in hour 12.
    QTest::newRow("station_clock_a_little_behind")
        << QByteArray("120500.000") << QByteArray("12:06:36") << QByteArray("12:24:46");
    // Received at 13:01, so the report belongs to the hour before: 12.
    QTest::newRow("received_after_the_hour_turned")
        << QByteArray("130100.000") << QByteArray("12:06:36") << QByteArray("12:24:46");
    // Received at 00:01, so the hour before is 23.
    QTest::newRow("received_after_midnight")
        << QByteArray("000100.000") << QByteArray("23:06:36") << QByteArray("23:24:46");
    // Without a reception time, or with one that is not all digits, no times are given.
    QTest::newRow("no_reception_time") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("reception_time_not_digits") << QByteArray("12:08:00") << QByteArray() << QByteArray();
}

void Arinc622Test::timesAnAdscReportByTheReception() {
    QFETCH(QByteArray, hour);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, nextWaypoint);
    // DecodeExtended takes a whole AcarsMessage here, so it sees the reception time and the block.
    const acars::ReferenceTables tables;
    const auto record =
        acars::DecodeExtended(tables, blockOf("B6", kAdscWaypointRoute, hour.constData(), "5"));
    QVERIFY(record.has_value() && record->partialReason.empty());
    QCOMPARE(timeText(record->reportTime), report);
    QVERIFY(record->nextFix.has_value());
    QCOMPARE(timeText(record->nextFix->time), nextWaypoint);
    if (!report.isEmpty()) {
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(acars::FormatDecodedJson(*record))).object();
        // Only rows with a time expect report_time in the JSON; the JSON text is the failure
        // message.
        QVERIFY2(json.contains("report_time"), acars::FormatDecodedJson(*record).c_str());
    }
}

// Some receivers hand an H1 text without its "#M1B/BA " prefix; the block identifier (a digit:
// sent by the aircraft) still tells how to read it.
void Arinc622Test::takesTheDirectionOfTheBlock() {
    const acars::ReferenceTables tables;
    const char* const realWithoutPrefix = "USADCXA.AT1.N8560Z630C033200BD8B";
    // No block: the partial reason is "direction unknown", but a record is still returned.
    const auto withoutBlock = acars::DecodeExtended(tables, "H1", realWithoutPrefix);
    QVERIFY(withoutBlock.has_value());
    QCOMPARE(QByteArray::fromStdString(withoutBlock->partialReason), QByteArray("direction unknown"));

    // The digit block "3" gives downlink, so the partial reason clears and the element reads as
    // downlink element 0, WILCO.
    const auto downlink = acars::DecodeExtended(tables, blockOf("H1", realWithoutPrefix, "001250.000", "3"));
    QVERIFY(downlink.has_value());
    QCOMPARE(QByteArray::fromStdString(downlink->partialReason), QByteArray());
    QVERIFY(QByteArray::fromStdString(acars::FormatDecodedSummary(*downlink)).contains("DM0 WILCO"));
}

// The stage's registry picks the family by label; the summary and the feed's JSON carry the
// envelope under the field's names, the groups, and the typed position for the map.
void Arinc622Test::rendersThroughTheStage() {
    // One H1 text runs through the extended stage: kind, typed fields, summary text and feed JSON.
    const acars::ReferenceTables tables;
    const auto record = acars::DecodeExtended(tables, "H1", kAdscBasicEarth);
    QVERIFY(record.has_value());
    QCOMPARE(record->kind, acars::DecodedKind::AtsApplication);
    QVERIFY(record->position.has_value());
    QCOMPARE(record->altitudeFeet.value_or(0), 35996);
    QCOMPARE(record->groundSpeedKnots.value_or(0), 430);
    // The sublabel M1 comes from the "#M1B/B6" prefix of the text.
    QCOMPARE(QByteArray::fromStdString(record->sublabel), QByteArray("M1"));

    const QByteArray summary = QByteArray::fromStdString(acars::FormatDecodedSummary(*record));
    QVERIFY2(summary.startsWith("ADS-C message\r\n"), summary.constData());
    QVERIFY2(summary.contains("Basic report\r\n"), summary.constData());
    QVERIFY2(summary.contains(" Ground:    LHWE1YA\r\n"), summary.constData());
    QVERIFY2(summary.contains("257.4"), summary.constData());

    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(acars::FormatDecodedJson(*record))).object();
    QCOMPARE(json.value("type").toString(), QString("arinc622"));
    QCOMPARE(json.value("msg_type").toString(), QString("adsc_msg"));
    QCOMPARE(json.value("gs_addr").toString(), QString("LHWE1YA"));
    QCOMPARE(json.value("air_addr").toString(), QString(".N572UP"));
    QCOMPARE(json.value("checksum").toString(), QString("verified"));
    // The checksum is reported as verified, with its algorithm named as CRC-16/GENIBUS.
    QCOMPARE(json.value("checksum_algorithm").toString(), QString("CRC-16/GENIBUS"));
    QVERIFY(!json.contains("partial"));
    // The JSON latitude is compared exactly at 53.76348, five decimals, so the feed must round it
    // to that precision.
    QCOMPARE(json.value("position").toObject().value("latitude").toDouble(), 53.76348);
    const QJsonArray groups = json.value("groups").toArray();
    // Exactly two groups, the basic report and the earth reference, in the order the payload gives
    // them.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].toObject().value("type").toString(), QString("basic_report"));
    QCOMPARE(groups[0].toObject().value("alt").toInt(), 35996);
    QCOMPARE(groups[1].toObject().value("gnd_spd_kts").toDouble(), 430.0);

    // Labels of their own, and CPDLC elements titled with their text.
    const auto cpdlc = acars::DecodeExtended(tables, "AA", kCpdlcContact);
    QVERIFY(cpdlc.has_value());
    QVERIFY(QByteArray::fromStdString(acars::FormatDecodedSummary(*cpdlc))
                .contains("UM118 AT VANDA CONTACT CHRISTCHURCH CONTROL 128.100 MHZ\r\n"));
}

void Arinc622Test::rendersAPartialRecordWithItsReason() {
    std::string damaged = kAdscFourGroups;
    // Index 20 is the second hex digit of the payload; swapping A and B keeps it hex, so only the
    // CRC fails.
    damaged[20] = damaged[20] == 'A' ? 'B' : 'A';
    const auto record = acars::DecodeExtended(acars::ReferenceTables{}, "B6", damaged);
    QVERIFY(record.has_value());
    QVERIFY(!record->position);
    QVERIFY(record->groups.empty());
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(acars::FormatDecodedJson(*record))).object();
    // crc_ok is a string in the JSON, not a boolean, while partial is a boolean.
    QCOMPARE(json.value("crc_ok").toString(), QString("false"));
    QCOMPARE(json.value("checksum").toString(), QString("failed"));
    QCOMPARE(json.value("partial").toBool(), true);
    QCOMPARE(json.value("partial_reason").toString(), QString("CRC check failed"));
    QVERIFY(QByteArray::fromStdString(acars::FormatDecodedSummary(*record)).contains("CRC check failed"));
}

// Runs the slots without creating an application object; the moc include below supplies the code
// that Q_OBJECT needs.
QTEST_APPLESS_MAIN(Arinc622Test)
#include "arinc622_test.moc"
