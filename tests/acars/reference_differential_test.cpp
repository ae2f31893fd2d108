// The extended decoding stage against the field's reference decoder (npm @airframes/acars-decoder,
// installed into tests/acars/reference-decoder by scripts/install-deps.sh) over a fixture set of
// texts: the reference decoder's own test texts (data/public_texts.tsv) and an hour of real traffic
// received on VHF, VDL2 and HFDL (data/real_traffic.tsv), which is not biased to what either
// decoder reads. Where both decode a field they must agree, except in the known disagreements
// listed below, each with the reason this station's reading is the right one; a listed
// disagreement that occurs in no fixture set fails too, so the list stays true. The counts of
// texts each decodes outside the design's decoders are printed for each set.

#include "acars/extended_decoding.h"
#include "acars/label_decoders.h"
#include "built_in_tables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <cmath>
#include <set>

namespace {

// Pairs each fixture text with the JSON object the reference decoder prints for it, matched by
// position, since the decoder is run once per file in initTestCase and emits one line per text.
// Each text is then decoded by DecodeExtended and the fields both sides report are compared:
// position with a tolerance, the others exactly. Every difference is looked up in kKnown, and an
// unlisted one either fails the test or is only printed, depending on the set's agreementChecked.
// kKnown entries that match nothing in any set fail the test as well. A second pass counts texts
// that the label decoders leave unhandled and prints how many each side decodes.
struct Fixture {
    // The text before the first tab of the fixture line.
    QByteArray label;
    QByteArray text;   // as the card gives it
    QByteArray quoted; // as the fixture file writes it
};

// One fixture file with the reference decoder's reading of each of its texts. A set whose
// disagreements are not yet sorted into the list below has them printed rather than failed.
struct FixtureSet {
    QString name;
    // The same file is passed to loadFixtures and to decode.mjs, which is why the two sides can be
    // paired by index.
    QString path;
    // When true, differences fail the test; when false, they are printed as not yet sorted.
    bool agreementChecked;
    QList<Fixture> fixtures;
    // One object per fixture, in file order, so reference[i] belongs to fixtures[i].
    QList<QJsonObject> reference;
};

// A field on which the two decoders differ for one text, and why this station is right.
struct KnownDisagreement {
    // An entry matches when label and field are equal and the fixture text starts with textStart.
    // The seen set keys on textStart and field only, so the H1 and 5Z entries with the same
    // textStart are marked seen together.
    const char* label;
    const char* textStart;
    const char* field;
    const char* reason;
};

// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const KnownDisagreement kKnown[] = {
    {"22", "N 370824W 760010", "position",
     "degrees, minutes and seconds (37 08'24\"): the reference reads 370824 as 37.0824 degrees, but the "
     "minutes and seconds of this form never pass 59"},
    {"16", "001415,20274,0047, 3740,N3835.95 W07858.88", "position",
     "four digits before the point are degrees and minutes (38 35.95' = 38.599 N), as in every ddmm.mm "
     "position; the reference reads 38.3595 degrees"},
    {"20", "POSN38160W077075,,211733,360,OTT", "position",
     "degrees, minutes and tenths of minutes (38 16.0' N) as in the same report of label H1, whose form the "
     "navaids of checksum-verified flight plans confirm (AIR,N40010W080490 is Bellaire VOR at 40 01' N "
     "80 49' W); the reference reads 38.160 degrees"},
    {"H1", "FPN/SN2125/FNQFA780/RI:DA:YPPH:CR:PERMEL001:AA:YMML..", "destination",
     "the destination is the four letters after AA:; the reference takes the route that follows it as well"},
    {"H1", "FPN/TS140017,021724/RP:DA:EHAM:AA:KMSP..", "destination", "as above: KMSP"},
    {"H1", "PRG/DTGCRR,03O,62,163055/", "destination", "as above: GCRR"},
    {"H1", "POSN51194E004527,EH556,104241,174,CIV,105208,MEDIL,M20,290016,191/RP:DA:EHEH:AA:LEIB..",
     "destination", "as above: LEIB"},
    {"H1", "POSN51194E004527,EH556,104241,174,CIV,105208,MEDIL,M20,290016,191/RP:DA:EHEH:AA:LEIB..",
     "altitude",
     "the report's own flight level is its fourth field (174); the /PR block is performance data (a cruise "
     "level of 370), which the reference takes for the report's"},
    {"H1", "POSN51194E004527,EH556,104241,174,CIV,105208,MEDIL,M20,290016,191/RP:DA:EHEH:AA:LEIB..",
     "temperature", "as above: the report's temperature is M20; M47 belongs to the /PR block"},
    {"H1", "L01AMC5477/OERK.TI2/024OERKC", "atis_code",
     "the ATIS code is the letter of the ATIS the crew holds (C), the last character the CRC-16/GENIBUS "
     "covers (\"TI2/024OERKC\"); the reference takes the three digits before the airport (024) for it "
     "and the letter for part of a checksum of five digits"},
    {"H1", "L11AMC5477/LICC.TI2/024LICCA", "atis_code", "as above: A"},
    {"H1", "L95AQF0073/KSFO.TI2/030KSFOA", "atis_code", "as above: A"},
    {"5Z", "L95AQF0073/KSFO.TI2/030KSFOA", "atis_code", "as above: A"},
    {"4A", "M60ALH0752N22456E077014OSE35 ", "position",
     "the FMC's position report in short (position, fix passed, time, flight level, next fix), with the "
     "FMC's degrees, minutes and tenths of minutes (22 45.6' N 077 01.4' E) as in label H1 and 20; the "
     "reference reads 22.456 degrees"},
    {"4A", "N45129W093113MSP/07 ", "position", "as above: 45 12.9' N 093 11.3' W"},
    {"4T", "AGFSR AC0620/", "position",
     "the hemisphere letter signs the whole angle: 07143.4W is -(71 + 43.4/60) = -71.723; the reference signs "
     "the degrees only and adds the minutes (-70.277)"},
    {"4T", "AGFSR AC0096/", "position", "as above: 07232.6W is -72.543, not -71.457"},
    {"80", "3N01 POSRPT 5891/04 KIAH/MMGL", "position",
     "label 80 writes minutes (its other reports: N3539.2, N3950.1): five digits are degrees, minutes and "
     "tenths, 29 39.5' N; the reference reads 29.395 degrees"},
    {"80", "3N01 POSRPT 0581/27 KIAD/MSLP", "position",
     "a point after four digits ends the minutes: N3539.2 is 35 39.2' = 35.653 N; the reference divides by "
     "100 (35.392)"},
    {"80", "/FB 0105/AD KCHS/N3950.1", "position", "as above: N3950.1 is 39 50.1' = 39.835 N"},
    {"80", "3C01 POS N39328W077307", "position", "as in label 80's other reports: 39 32.8' N 077 30.7' W"},
};
// NOLINTEND(bugprone-suspicious-missing-comma)

QByteArray unescape(const QByteArray& quoted) {
    // Only three escapes are turned back into bytes: backslash r gives CR, backslash n gives LF,
    // and a doubled backslash gives one backslash. Any other backslash pair, and a backslash at
    // the end of the line, is copied as written.
    QByteArray text;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            const char next = quoted[i + 1];
            if (next == 'r' || next == 'n' || next == '\\') {
                text += next == 'r' ? '\r' : (next == 'n' ? '\n' : '\\');
                ++i;
                continue;
            }
        }
        text += quoted[i];
    }
    return text;
}

// A file that cannot be opened gives an empty list, which then fails the more-than-100 check in
// initTestCase.
QList<Fixture> loadFixtures(const QString& path) {
    QList<Fixture> fixtures;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fixtures;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Blank lines, lines starting with '#', and lines without a tab are skipped.
        if (line.isEmpty() || line.startsWith('#') || tab < 0) {
            continue;
        }
        fixtures.push_back({line.left(tab), unescape(line.mid(tab + 1)), line.mid(tab + 1)});
    }
    return fixtures;
}

// For example, 13:45 gives 13 * 60 + 45 = 825.
int minuteOfDay(const acars::TimeOfDay& time) {
    return time.hour * 60 + time.minute;
}

} // namespace

class ReferenceDifferentialTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsAgreeExceptKnownDisagreements();
    void countsTextsDecodedOutsideTheDesign();

private:
    void countTexts(const FixtureSet& set);
    void compareFields(const FixtureSet& set, QStringList& unexpected,
                       std::set<std::pair<std::string, std::string>>& seenKnown) const;

    const acars::ReferenceTables m_tables = acars::testing::builtInTables(true);
    // The public set is checked; the real-traffic set only prints its differences until they are
    // sorted into kKnown.
    QList<FixtureSet> m_sets{
        {QStringLiteral("public texts"), QStringLiteral(ZARVEX_ACARS_FIXTURES), true, {}, {}},
        {QStringLiteral("real traffic"), QStringLiteral(ZARVEX_ACARS_REAL_TRAFFIC), false, {}, {}},
    };
};

// Fails early with an install hint if ZARVEX_ACARS_REFERENCE is empty or lacks the decoder's
// package.json. For each set, the decoder runs with up to 120000 ms to finish and must exit with
// 0; otherwise the first 400 bytes of its stderr are reported.
void ReferenceDifferentialTest::initTestCase() {
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZARVEX_ACARS_REFERENCE"));
    QVERIFY2(!dir.isEmpty() && QFile::exists(dir + QStringLiteral("/node_modules/@airframes/acars-decoder/package.json")),
             qPrintable(QStringLiteral("the reference decoder is not installed in \"") + dir +
                        QStringLiteral("\" (ZARVEX_ACARS_REFERENCE): run scripts/install-deps.sh")));
    for (FixtureSet& set : m_sets) {
        set.fixtures = loadFixtures(set.path);
        QVERIFY2(set.fixtures.size() > 100, qPrintable(QStringLiteral("no fixtures in ") + set.path));
        QProcess node;
        node.start(QStringLiteral("node"), {dir + QStringLiteral("/decode.mjs"), set.path});
        QVERIFY2(node.waitForFinished(120000), "the reference decoder did not finish");
        QVERIFY2(node.exitCode() == 0, node.readAllStandardError().left(400).constData());
        for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                // A line that is not valid JSON becomes an empty object, whose "decoded" reads
                // false, so that fixture is skipped during comparison.
                set.reference.push_back(QJsonDocument::fromJson(line).object());
            }
        }
        // Counts must match, because compareFields pairs fixture and reference by index.
        QCOMPARE(set.reference.size(), set.fixtures.size());
    }
}

void ReferenceDifferentialTest::fieldsAgreeExceptKnownDisagreements() {
    QStringList unexpected;
    std::set<std::pair<std::string, std::string>> seenKnown;
    for (const FixtureSet& set : m_sets) {
        QStringList disagreements;
        // A checked set's differences go to the failing list. Others go to a local list that is
        // printed only, but both sets mark kKnown entries as seen.
        compareFields(set, set.agreementChecked ? unexpected : disagreements, seenKnown);
        for (const QString& disagreement : disagreements) {
            qInfo("disagreement not yet sorted: %s", qPrintable(disagreement));
        }
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("\n") + unexpected.join(QStringLiteral("\n"))));
    // Every listed disagreement must have been seen in some set, so entries that no longer occur
    // cannot linger in the list.
    for (const KnownDisagreement& entry : kKnown) {
        QVERIFY2(seenKnown.count({entry.textStart, entry.field}) == 1,
                 qPrintable(QStringLiteral("listed disagreement no longer occurs: ") + QLatin1String(entry.textStart) +
                            QStringLiteral(" ") + QLatin1String(entry.field)));
    }
}

void ReferenceDifferentialTest::compareFields(const FixtureSet& set, QStringList& unexpected,
                                              std::set<std::pair<std::string, std::string>>& seenKnown) const {
    for (qsizetype i = 0; i < set.fixtures.size(); ++i) {
        const Fixture& fixture = set.fixtures[i];
        const QJsonObject& theirs = set.reference[i];
        const auto ours = acars::DecodeExtended(m_tables, fixture.label.toStdString(), fixture.text.toStdString());
        // Texts that either side fails to decode are skipped; a field is compared only when both
        // sides report it.
        if (!ours || !theirs.value(QStringLiteral("decoded")).toBool()) {
            continue;
        }
        QStringList differing;
        // The tolerance is 0.002 degrees on either coordinate. For example, 38.599 against 38.3595
        // differs by about 0.24 and counts as a difference.
        if (ours->position && theirs.contains(QStringLiteral("latitude")) &&
            (std::fabs(ours->position->latitude - theirs.value(QStringLiteral("latitude")).toDouble()) > 0.002 ||
             std::fabs(ours->position->longitude - theirs.value(QStringLiteral("longitude")).toDouble()) > 0.002)) {
            differing << QStringLiteral("position");
        }
        if (ours->altitudeFeet && theirs.contains(QStringLiteral("altitude")) &&
            *ours->altitudeFeet != theirs.value(QStringLiteral("altitude")).toInt()) {
            differing << QStringLiteral("altitude");
        }
        if (ours->temperatureCelsius && theirs.contains(QStringLiteral("temperature")) &&
            *ours->temperatureCelsius != theirs.value(QStringLiteral("temperature")).toInt()) {
            differing << QStringLiteral("temperature");
        }
        if (ours->origin && theirs.contains(QStringLiteral("origin")) &&
            QString::fromStdString(ours->origin->code) != theirs.value(QStringLiteral("origin")).toString()) {
            differing << QStringLiteral("origin");
        }
        if (ours->destination && theirs.contains(QStringLiteral("destination")) &&
            QString::fromStdString(ours->destination->code) != theirs.value(QStringLiteral("destination")).toString()) {
            differing << QStringLiteral("destination");
        }
        const std::pair<const char*, const std::optional<acars::TimeOfDay>*> times[] = {
            {"out", &ours->outTime}, {"off", &ours->offTime}, {"on", &ours->onTime},
            {"in", &ours->inTime},   {"eta", &ours->eta}};
        for (const auto& [name, time] : times) {
            const QString key = QString::fromLatin1(name);
            if (*time && theirs.contains(key) &&
                minuteOfDay(**time) != theirs.value(key).toInt() / 60 % (24 * 60)) {
                differing << key;
            }
        }
        for (const acars::DecodedItem& item : ours->items) {
            if (item.key == "atis_code" && theirs.contains(QStringLiteral("atis_code")) &&
                QString::fromStdString(item.text) != theirs.value(QStringLiteral("atis_code")).toString()) {
                differing << QStringLiteral("atis_code");
            }
        }
        // Whenever the reference reports a checksum at all, ours must be Verified, whatever its
        // value.
        if (theirs.contains(QStringLiteral("checksum")) && ours->checksum != acars::ChecksumState::Verified) {
            differing << QStringLiteral("checksum");
        }
        for (const QString& field : differing) {
            bool known = false;
            // Every matching entry is marked seen, not just the first; an unmatched field is
            // reported with the text as quoted in the file, so control characters stay readable.
            for (const KnownDisagreement& entry : kKnown) {
                if (fixture.label == entry.label && fixture.text.startsWith(entry.textStart) &&
                    field == QLatin1String(entry.field)) {
                    known = true;
                    seenKnown.insert({entry.textStart, entry.field});
                }
            }
            if (!known) {
                unexpected << set.name + QStringLiteral(": ") + fixture.label + QStringLiteral(" ") + fixture.quoted +
                                  QStringLiteral(": ") + field;
            }
        }
    }
}

void ReferenceDifferentialTest::countsTextsDecodedOutsideTheDesign() {
    for (const FixtureSet& set : m_sets) {
        countTexts(set);
    }
}

// Texts that extractLabelContent reports as handled are skipped. For the rest, decodes by ours, by
// the reference and by both are counted. The printed ratio is ours divided by theirs, or 0 when
// the reference decodes none.
void ReferenceDifferentialTest::countTexts(const FixtureSet& set) {
    int outside = 0;
    int ours = 0;
    int theirs = 0;
    int both = 0;
    for (qsizetype i = 0; i < set.fixtures.size(); ++i) {
        const std::string label = set.fixtures[i].label.toStdString();
        const std::string text = set.fixtures[i].text.toStdString();
        if (acars::isHandled(acars::extractLabelContent(m_tables, label, text))) {
            continue; // the design's own decoders read it
        }
        ++outside;
        const bool oursDecoded = acars::DecodeExtended(m_tables, label, text).has_value();
        const bool theirsDecoded = set.reference[i].value(QStringLiteral("decoded")).toBool();
        ours += oursDecoded ? 1 : 0;
        theirs += theirsDecoded ? 1 : 0;
        both += oursDecoded && theirsDecoded ? 1 : 0;
    }
    qInfo("%s: %lld texts, %d outside the design's decoders; decoded by ours: %d, by the reference: %d, "
          "by both: %d (ratio %.2f)",
          qPrintable(set.name), static_cast<long long>(set.fixtures.size()), outside, ours, theirs, both,
          theirs > 0 ? double(ours) / theirs : 0.0);
    // The only assertion here is that each set has at least one text that ours decodes outside the
    // label decoders.
    QVERIFY(ours > 0);
}

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ReferenceDifferentialTest)
#include "reference_differential_test.moc"
