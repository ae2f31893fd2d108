// Parsing of decoded texts into AcarsMessage, and the two formatters, byte for byte.

#include "acars/acars_message.h"
#include "test_text.h"

#include <QTest>

using acars::AcarsMessage;
using acars::ParseAcarsText;
using acars::ReceptionTime;
using acars::Rejection;
using acars::testing::bytes;
using acars::testing::text;

// Lets Rejection be a data column: QTest::addColumn and QFETCH need the type registered with Qt's
// meta-type system.
Q_DECLARE_METATYPE(Rejection)

namespace {

// The reception time every parse uses unless it tests the time fields; it holds the same values as
// FakeClock's default.
const ReceptionTime kChristmas{2024, 12, 25, 13, 45, 10, 7};

} // namespace

// Each slot named X_data adds columns and rows, and the slot X then runs once per row, reading
// values with QFETCH and comparing a result against the named column with QTEST; the other slots
// are plain tests.
class AcarsMessageTest : public QObject {
    Q_OBJECT

private slots:
    void parsesItems_data();
    void parsesItems();
    void rejects_data();
    void rejects();
    void keepsLabelWhenBlockIsMissing();
    void handlesTextsBeyondSixteenBits();
    void formatsReceptionTime_data();
    void formatsReceptionTime();
    void formatsLogBlock_data();
    void formatsLogBlock();
    void formatsLiveText_data();
    void formatsLiveText();
};

// Widths seen in the rows: mode 2, address 7, label 2, block 1, msn 4, flight 6, longer values
// being cut. Registration is the address padded to seven characters with dots on the left (N1
// gives .....N1), but an empty address gives only six dots.
void AcarsMessageTest::parsesItems_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("registration");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("bloc");
    QTest::addColumn<QByteArray>("msn");
    QTest::addColumn<QByteArray>("flight");
    QTest::addColumn<QByteArray>("data");

    // A dot received in the address is kept in Address and Registration alike, and the content is
    // everything after the first CR LF.
    QTest::newRow("full header and content")
        << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=H1 B=4 MSN=M01A FID=XX1234\r\n#CFB TEST") << QByteArray("2")
        << QByteArray(".AB-CDE") << QByteArray(".AB-CDE") << QByteArray("H1") << QByteArray("4")
        << QByteArray("M01A") << QByteArray("XX1234") << QByteArray("#CFB TEST");
    // Items may be separated by ';' and come in any order, and the blank after N123AB is stripped
    // from the address; with no MSN= or FID= those fields stay empty.
    QTest::newRow("items in any order with other separators")
        << QByteArray("B=7;ML=Q0;TA=X;ADDR=N123AB ;M=2A\r\nx") << QByteArray("2A") << QByteArray("N123AB")
        << QByteArray(".N123AB") << QByteArray("Q0") << QByteArray("7") << QByteArray() << QByteArray()
        << QByteArray("x");
    QTest::newRow("no CR LF: no msn, flight or content")
        << QByteArray("M=2 ADDR=F-GKXA TA=Q ML=Q0 B=2") << QByteArray("2") << QByteArray("F-GKXA")
        << QByteArray(".F-GKXA") << QByteArray("Q0") << QByteArray("2") << QByteArray() << QByteArray()
        << QByteArray();
    // Each value is cut to its width: M=2AB gives 2A, B=45 gives 4, MSN=12345 gives 1234 and
    // FID=XX123456 gives XX1234; ABCDEFGHI is cut to seven characters, so it gets no padding dot.
    // An empty TA= still counts as present.
    QTest::newRow("values cut to their widths")
        << QByteArray("M=2AB ADDR=ABCDEFGHI TA= ML=H1X B=45 MSN=12345 FID=XX123456\r\n") << QByteArray("2A")
        << QByteArray("ABCDEFG") << QByteArray("ABCDEFG") << QByteArray("H1") << QByteArray("4")
        << QByteArray("1234") << QByteArray("XX1234") << QByteArray();
    // A value at the very end may be shorter than its width: B= with nothing after it gives an
    // empty block and the text is still accepted.
    QTest::newRow("values shorter at the end of the text")
        << QByteArray("ADDR=N1      TA=Q ML=H1 M=2 B=") << QByteArray("2") << QByteArray("N1")
        << QByteArray(".....N1") << QByteArray("H1") << QByteArray() << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("six characters with digits and hyphen get one dot")
        << QByteArray("M=2 ADDR=9V-SKA TA=Q ML=H1 B=4") << QByteArray("2") << QByteArray("9V-SKA")
        << QByteArray(".9V-SKA") << QByteArray("H1") << QByteArray("4") << QByteArray() << QByteArray()
        << QByteArray();
    // An all-blank address is stripped to the empty text.
    QTest::newRow("seven blanks give an empty address and six dots")
        << QByteArray("M=2 ADDR=        TA=Q ML=H1 B=4") << QByteArray("2") << QByteArray()
        << QByteArray("......") << QByteArray("H1") << QByteArray("4") << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("one character address padded to seven")
        << QByteArray("M=2 ADDR=      X TA=Q ML=H1 B=4") << QByteArray("2") << QByteArray("X")
        << QByteArray("......X") << QByteArray("H1") << QByteArray("4") << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("DEL in second place of the label becomes underscore blank")
        << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=_\x7f B=A\r\n") << QByteArray("2") << QByteArray(".AB-CDE")
        << QByteArray(".AB-CDE") << QByteArray("_ ") << QByteArray("A") << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("DEL in first place of the label is kept")
        << QByteArray("M=2 ADDR=.AB-CDE TA=Q ML=\x7f_ B=A") << QByteArray("2") << QByteArray(".AB-CDE")
        << QByteArray(".AB-CDE") << QByteArray("\x7f_") << QByteArray("A") << QByteArray() << QByteArray()
        << QByteArray();
    // With no MSN= in the header, the value is taken from MSN= in the content, and the content
    // itself is kept whole.
    QTest::newRow("MSN found in the content when the header has none")
        << QByteArray("M=2 ADDR=N1      TA=Q ML=H1 B=4\r\nREF MSN=9876 END") << QByteArray("2")
        << QByteArray("N1") << QByteArray(".....N1") << QByteArray("H1") << QByteArray("4")
        << QByteArray("9876") << QByteArray() << QByteArray("REF MSN=9876 END");
    // Only spaces are stripped from both ends of the content: the tab before one and the tab after
    // two survive, as does the CR LF between them.
    QTest::newRow("content stripped of blanks only, keeps inner CR LF")
        << QByteArray("M=2 ADDR=N1      TA=Q ML=H1 B=4\r\n   \tone\r\ntwo\t  ") << QByteArray("2")
        << QByteArray("N1") << QByteArray(".....N1") << QByteArray("H1") << QByteArray("4") << QByteArray()
        << QByteArray() << QByteArray("\tone\r\ntwo\t");
    // No byte of the content is translated, whatever its value.
    QTest::newRow("bytes above 127 in the content pass unchanged")
        << QByteArray("M=2 ADDR=N1      TA=Q ML=H1 B=4\r\nCaf\xe9 \xff\x80\x7f end") << QByteArray("2")
        << QByteArray("N1") << QByteArray(".....N1") << QByteArray("H1") << QByteArray("4") << QByteArray()
        << QByteArray() << QByteArray("Caf\xe9 \xff\x80\x7f end");
    // Unlike a blank, a tab in a value is kept: M= followed by a tab and 2 gives a two-character
    // mode.
    QTest::newRow("tab in a value is not stripped")
        << QByteArray("M=\t2 ADDR=N1      TA=Q ML=H1 B=4") << QByteArray("\t2") << QByteArray("N1")
        << QByteArray(".....N1") << QByteArray("H1") << QByteArray("4") << QByteArray() << QByteArray()
        << QByteArray();
}

// Every row must be accepted with Rejection::None, and LabelText stays empty for every row here,
// so parsing does not fill the label's description.
void AcarsMessageTest::parsesItems() {
    QFETCH(QByteArray, input);
    const auto result = ParseAcarsText(text(input), kChristmas);
    QVERIFY(result.accepted());
    QCOMPARE(result.rejection, Rejection::None);
    const AcarsMessage& message = result.message;
    QTEST(bytes(message.Mode), "mode");
    QTEST(bytes(message.Address), "address");
    QTEST(bytes(message.Registration), "registration");
    QTEST(bytes(message.Label), "label");
    QTEST(bytes(message.Bloc), "bloc");
    QTEST(bytes(message.Msn), "msn");
    QTEST(bytes(message.Flight), "flight");
    QTEST(bytes(message.Data), "data");
    QVERIFY(message.LabelText.empty());
}

// Each row leaves out or breaks one item. The empty text is rejected as MissingMode, so a missing
// mode is reported before anything else; seven underscores have a rejection of their own, while
// the other address rows, each holding a character of a kind the accepted rows never use in an
// address, are InvalidAddress.
void AcarsMessageTest::rejects_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Rejection>("rejection");

    QTest::newRow("empty text") << QByteArray() << Rejection::MissingMode;
    QTest::newRow("no M=") << QByteArray("ADDR=N1      TA=Q ML=H1 B=4\r\nx") << Rejection::MissingMode;
    QTest::newRow("no ADDR=") << QByteArray("M=2 TA=Q ML=H1 B=4\r\nx") << Rejection::MissingAddress;
    QTest::newRow("seven underscores")
        << QByteArray("M=2 ADDR=_______ TA=Q ML=H1 B=4") << Rejection::UnderscoreAddress;
    QTest::newRow("lower-case letter")
        << QByteArray("M=2 ADDR=.ab-CDE TA=Q ML=H1 B=4") << Rejection::InvalidAddress;
    QTest::newRow("blank inside") << QByteArray("M=2 ADDR=AB CDE1 TA=Q ML=H1 B=4")
                                  << Rejection::InvalidAddress;
    QTest::newRow("other sign") << QByteArray("M=2 ADDR=AB+CDE TA=Q ML=H1 B=4") << Rejection::InvalidAddress;
    QTest::newRow("underscores with a letter")
        << QByteArray("M=2 ADDR=______A TA=Q ML=H1 B=4") << Rejection::InvalidAddress;
    // The literal is split after the \xc9 escape because a hex escape takes every hex digit that
    // follows, and C, D and E would otherwise join it.
    QTest::newRow("byte above 127") << QByteArray("M=2 ADDR=AB\xc9"
                                                  "CDE TA=Q ML=H1 B=4")
                                    << Rejection::InvalidAddress;
    QTest::newRow("tab at the end") << QByteArray("M=2 ADDR=ABCDEF\t TA=Q ML=H1 B=4")
                                    << Rejection::InvalidAddress;
    QTest::newRow("no TA=") << QByteArray("M=2 ADDR=N1      ML=H1 B=4\r\nx") << Rejection::MissingAck;
    QTest::newRow("no ML=") << QByteArray("M=2 ADDR=N1      TA=Q B=4\r\nx") << Rejection::MissingLabel;
    QTest::newRow("no B=") << QByteArray("M=2 ADDR=N1      TA=Q ML=H1\r\nx") << Rejection::MissingBlock;
    // m= is not M=, so the mode counts as missing.
    QTest::newRow("keys are case-sensitive")
        << QByteArray("m=2 ADDR=N1      TA=Q ML=H1 B=4") << Rejection::MissingMode;
}

// labelRead() must be true exactly for MissingBlock: in every other row the rejection comes before
// a label has been read.
void AcarsMessageTest::rejects() {
    QFETCH(QByteArray, input);
    QFETCH(Rejection, rejection);
    const auto result = ParseAcarsText(text(input), kChristmas);
    QVERIFY(!result.accepted());
    QCOMPARE(result.rejection, rejection);
    QCOMPARE(result.labelRead(), rejection == Rejection::MissingBlock);
}

// A text rejected only for its missing B= still carries its label, with DEL after an underscore
// read as a blank just as in accepted texts.
void AcarsMessageTest::keepsLabelWhenBlockIsMissing() {
    const auto plain = ParseAcarsText("M=2 ADDR=N1      TA=Q ML=Q0", kChristmas);
    QCOMPARE(plain.rejection, Rejection::MissingBlock);
    QCOMPARE(bytes(plain.message.Label), QByteArray("Q0"));

    const auto del = ParseAcarsText("M=2 ADDR=N1      TA=Q ML=_\x7f", kChristmas);
    QCOMPARE(del.rejection, Rejection::MissingBlock);
    QCOMPARE(bytes(del.message.Label), QByteArray("_ "));
}

void AcarsMessageTest::handlesTextsBeyondSixteenBits() {
    // Keys past position 32767 are found, and a content of any length is kept whole.
    const std::string filler(40000, 'x');
    // Seventy thousand content bytes, more than 65535, must come back with the same size and the
    // same bytes.
    const std::string content(70000, 'y');
    const auto late =
        ParseAcarsText("M=2 ADDR=N1      TA=Q ML=H1 " + filler + " B=7 FID=AB1234\r\n" + content, kChristmas);
    QVERIFY(late.accepted());
    QCOMPARE(bytes(late.message.Bloc), QByteArray("7"));
    QCOMPARE(bytes(late.message.Flight), QByteArray("AB1234"));
    QCOMPARE(late.message.Data.size(), content.size());
    QVERIFY(late.message.Data == content);
}

// Date is yymmdd using the year's third and fourth digits, Hour hhmmss.mmm, Stamp dd/mm/yyyy
// hh:mm:ss and Clock hh:mm:ss, each field zero-padded to two digits (three for milliseconds):
// 2009-01-02 03:04:05.000 gives 090102 and 030405.000.
void AcarsMessageTest::formatsReceptionTime_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("millisecond");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<QByteArray>("clock");

    QTest::newRow("two-digit fields")
        << 2024 << 12 << 25 << 13 << 45 << 10 << 7 << QByteArray("241225") << QByteArray("134510.007")
        << QByteArray("25/12/2024 13:45:10") << QByteArray("13:45:10");
    QTest::newRow("leading zeros") << 2009 << 1 << 2 << 3 << 4 << 5 << 0 << QByteArray("090102")
                                   << QByteArray("030405.000") << QByteArray("02/01/2009 03:04:05")
                                   << QByteArray("03:04:05");
    QTest::newRow("end of a day") << 2031 << 10 << 31 << 23 << 59 << 59 << 999 << QByteArray("311031")
                                  << QByteArray("235959.999") << QByteArray("31/10/2031 23:59:59")
                                  << QByteArray("23:59:59");
    // A clock outside the usual ranges is written digit for digit, as it reads.
    QTest::newRow("year of two digits")
        << 24 << 12 << 25 << 13 << 45 << 10 << 7 << QByteArray("1225") << QByteArray("134510.007")
        << QByteArray("25/12/24 13:45:10") << QByteArray("13:45:10");
    // Fields are padded but never cut: month 100 and millisecond 1000 are written whole. The date
    // takes two characters starting at the year's third one, so 12345 gives 34 and the date reads
    // 34, 100, 07; year 24 has no third character, so its date starts with the month.
    QTest::newRow("fields past their range")
        << 12345 << 100 << 7 << 24 << 60 << 61 << 1000 << QByteArray("3410007") << QByteArray("246061.1000")
        << QByteArray("07/100/12345 24:60:61") << QByteArray("24:60:61");
    // Each negative field is written as 00 (000 for milliseconds); the year 00 again has no third
    // character, so the date is 0000.
    QTest::newRow("negative fields count as zero")
        << -1 << -1 << -1 << -1 << -1 << -1 << -1 << QByteArray("0000") << QByteArray("000000.000")
        << QByteArray("00/00/00 00:00:00") << QByteArray("00:00:00");
}

// Any accepted header will do: only the four time fields, which the rows show are filled from the
// time argument, are compared.
void AcarsMessageTest::formatsReceptionTime() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, millisecond);
    const ReceptionTime time{year, month, day, hour, minute, second, millisecond};
    const auto result = ParseAcarsText("M=2 ADDR=N1      TA=Q ML=H1 B=4", time);
    QTEST(bytes(result.message.Date), "date");
    QTEST(bytes(result.message.Hour), "time");
    QTEST(bytes(result.message.Stamp), "stamp");
    QTEST(bytes(result.message.Clock), "clock");
}

namespace {

// A fully filled message; each formatter row overrides only the fields in its columns, so Address,
// Stamp and the rest come from here in every expected text.
AcarsMessage sampleMessage() {
    return AcarsMessage{.Mode = "2",
                        .Address = ".AB-CDE",
                        .Registration = ".AB-CDE",
                        .Label = "H1",
                        .LabelText = "Message to/from terminal - Central Fault Display",
                        .Bloc = "4",
                        .Msn = "M01A",
                        .Flight = "XX1234",
                        .Data = "#CFB TEST",
                        .Date = "241225",
                        .Hour = "134510.007",
                        .Stamp = "25/12/2024 13:45:10",
                        .Clock = "13:45:10"};
}

// The log block's first line: the Stamp with a Z after it, between runs of equals signs.
const QByteArray kHead = "= 25/12/2024 13:45:10Z =================================\r\n";
const QByteArray kDots = "........................................................\r\n";
const QByteArray kDashes = "--------------------------------------------------------\r\n";

} // namespace

// Traced through the rows: the second line is Mode: with the mode right-aligned in two characters
// (2 gives a blank and 2, empty gives two blanks), then Label:, MSN: even when empty, Aircraft:,
// and Flight: only when there is a flight; the label's description comes next. With content, a
// dotted line follows, then the decoded summary and a dashed line when there is a summary, then
// the content with no CR LF after it.
void AcarsMessageTest::formatsLogBlock_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("labelText");
    QTest::addColumn<QByteArray>("msn");
    QTest::addColumn<QByteArray>("flight");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("link test without content")
        << QByteArray("2") << QByteArray("Q0") << QByteArray("ACARS Link Test") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray()
        << kHead + "Mode: 2 Label:Q0 MSN: Aircraft:.AB-CDE\r\nACARS Link Test\r\n";
    QTest::newRow("flight and content")
        << QByteArray("2") << QByteArray("H1")
        << QByteArray("Message to/from terminal - Central Fault Display") << QByteArray("M01A")
        << QByteArray("XX1234") << QByteArray("#CFB TEST") << QByteArray()
        << kHead +
               "Mode: 2 Label:H1 MSN:M01A Aircraft:.AB-CDE Flight:XX1234\r\n"
               "Message to/from terminal - Central Fault Display\r\n" +
               kDots + "#CFB TEST";
    QTest::newRow("decoded summary between the dotted and the dashed line")
        << QByteArray("2") << QByteArray("B9") << QByteArray("Request ATIS information") << QByteArray("M02A")
        << QByteArray() << QByteArray("/LFPG.TI2") << QByteArray("ATIS\r\n For:       LFPG \r\n")
        << kHead + "Mode: 2 Label:B9 MSN:M02A Aircraft:.AB-CDE\r\nRequest ATIS information\r\n" + kDots +
               "ATIS\r\n For:       LFPG \r\n" + kDashes + "/LFPG.TI2";
    // Without content neither the dotted line nor the summary is written, even though a summary is
    // given.
    QTest::newRow("no content: summary left out")
        << QByteArray("2") << QByteArray("B9") << QByteArray("Request ATIS information") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray("ATIS\r\n For:        \r\n")
        << kHead + "Mode: 2 Label:B9 MSN: Aircraft:.AB-CDE\r\nRequest ATIS information\r\n";
    QTest::newRow("two-character mode as received")
        << QByteArray("02") << QByteArray("Q0") << QByteArray("ACARS Link Test") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray()
        << kHead + "Mode:02 Label:Q0 MSN: Aircraft:.AB-CDE\r\nACARS Link Test\r\n";
    QTest::newRow("empty mode as two blanks")
        << QByteArray() << QByteArray("_ ") << QByteArray("Uplink Acknowledge") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray()
        << kHead + "Mode:   Label:_  MSN: Aircraft:.AB-CDE\r\nUplink Acknowledge\r\n";
}

// The decoded summary is passed apart from the message, as FormatLogBlock's second argument.
void AcarsMessageTest::formatsLogBlock() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, labelText);
    QFETCH(QByteArray, msn);
    QFETCH(QByteArray, flight);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, decoded);
    AcarsMessage message = sampleMessage();
    message.Mode = text(mode);
    message.Label = text(label);
    message.LabelText = text(labelText);
    message.Msn = text(msn);
    message.Flight = text(flight);
    message.Data = text(data);
    QTEST(bytes(acars::FormatLogBlock(message, text(decoded))), "expected");
}

// Traced through the rows: after the leading 0, the mode loses its leading zeros and, if anything
// is left, is padded with a blank to two characters, so 02 gives 2 and a blank while 0 gives
// nothing. A two-character label is followed by two blanks and a shorter one by one. The block is
// followed by a blank, then by Msg. no: and the MSN only when there is one; the Flight id and
// Message content lines appear only when those fields are set.
void AcarsMessageTest::formatsLiveText_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("bloc");
    QTest::addColumn<QByteArray>("msn");
    QTest::addColumn<QByteArray>("flight");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("all fields") << QByteArray("2") << QByteArray("H1") << QByteArray("4")
                                << QByteArray("M01A") << QByteArray("XX1234") << QByteArray("#CFB TEST")
                                << QByteArray("0ACARS mode: 2  Aircraft reg: .AB-CDE\r\n"
                                              "Message label: H1  Block id: 4  Msg. no: M01A\r\n"
                                              "Flight id: XX1234\r\n"
                                              "Message content:-\r\n"
                                              "#CFB TEST");
    QTest::newRow("mode with leading zero loses it")
        << QByteArray("02") << QByteArray("Q0") << QByteArray("2") << QByteArray() << QByteArray()
        << QByteArray()
        << QByteArray("0ACARS mode: 2  Aircraft reg: .AB-CDE\r\nMessage label: Q0  Block id: 2 \r\n");
    QTest::newRow("two-character mode unchanged")
        << QByteArray("2A") << QByteArray("Q0") << QByteArray("2") << QByteArray() << QByteArray()
        << QByteArray()
        << QByteArray("0ACARS mode: 2A Aircraft reg: .AB-CDE\r\nMessage label: Q0  Block id: 2 \r\n");
    QTest::newRow("mode zero alone becomes empty")
        << QByteArray("0") << QByteArray("Q0") << QByteArray("2") << QByteArray() << QByteArray()
        << QByteArray()
        << QByteArray("0ACARS mode:  Aircraft reg: .AB-CDE\r\nMessage label: Q0  Block id: 2 \r\n");
    QTest::newRow("empty mode, label and block stay empty")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray()
        << QByteArray("0ACARS mode:  Aircraft reg: .AB-CDE\r\nMessage label:  Block id: \r\n");
    QTest::newRow("one-character label gets no blank")
        << QByteArray("X") << QByteArray("5") << QByteArray("A") << QByteArray() << QByteArray()
        << QByteArray("ok")
        << QByteArray("0ACARS mode: X  Aircraft reg: .AB-CDE\r\nMessage label: 5 Block id: A \r\n"
                      "Message content:-\r\nok");
    QTest::newRow("uplink acknowledgement label")
        << QByteArray("2") << QByteArray("_ ") << QByteArray("A") << QByteArray() << QByteArray()
        << QByteArray()
        << QByteArray("0ACARS mode: 2  Aircraft reg: .AB-CDE\r\nMessage label: _   Block id: A \r\n");
}

// The expected texts end with no CR LF after the content, but with one after the block line when
// nothing follows it.
void AcarsMessageTest::formatsLiveText() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, bloc);
    QFETCH(QByteArray, msn);
    QFETCH(QByteArray, flight);
    QFETCH(QByteArray, data);
    AcarsMessage message = sampleMessage();
    message.Mode = text(mode);
    message.Label = text(label);
    message.Bloc = text(bloc);
    message.Msn = text(msn);
    message.Flight = text(flight);
    message.Data = text(data);
    QTEST(bytes(acars::FormatLiveText(message)), "expected");
}

// Runs the tests without a GUI application; the .moc include below supplies the meta-object code
// Q_OBJECT needs for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(AcarsMessageTest)
#include "acars_message_test.moc"
