// Label and code descriptions, the first-letter airport index and the airport lookup, over the
// built-in tables and over small inline tables that show the edge cases.

#include "acars/reference_lookup.h"
#include "built_in_tables.h"
#include "test_text.h"

#include <QTest>

using acars::AirportLookup;
using acars::ReferenceTables;
using acars::testing::builtInTables;
using acars::testing::bytes;
using acars::testing::text;

namespace {

// Name padded to 20 characters, then the country.
QByteArray airport(const QByteArray& name, const QByteArray& country) {
    return name.leftJustified(20, ' ') + country;
}

} // namespace

class ReferenceLookupTest : public QObject {
    Q_OBJECT

private slots:
    void describesLabels_data();
    void describesLabels();
    void describesCodes_data();
    void describesCodes();
    void firstRowWinsForDuplicateKeys();
    void buildsIndexOverBuiltInAirports();
    void looksUpAirports_data();
    void looksUpAirports();
    void findsOnlyFirstRowWithoutIndex();
    void handlesUnusualTables_data();
    void handlesUnusualTables();
    void indexOutlivingItsTableIsSafe();
    void findsAirportsInUnsortedRuns_data();
    void findsAirportsInUnsortedRuns();

private:
    const ReferenceTables m_tables = builtInTables(true);
};

void ReferenceLookupTest::describesLabels_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("known label") << QByteArray("H1") << QByteArray("Message to/from terminal");
    QTest::newRow("lower case not found") << QByteArray("h1") << QByteArray("h1 (not in list)");
    QTest::newRow("underscore blank found") << QByteArray("_ ") << QByteArray("Uplink Acknowledge");
    QTest::newRow("one character never matches") << QByteArray("_") << QByteArray("_ (not in list)");
    QTest::newRow("no trimming") << QByteArray("H1 ") << QByteArray("H1  (not in list)");
    QTest::newRow("two blanks inside the description") << QByteArray("QC") << QByteArray("On  report");
    QTest::newRow("last row") << QByteArray("89") << QByteArray("Aircraft addressed downlink");
    QTest::newRow("empty key") << QByteArray() << QByteArray();
}

void ReferenceLookupTest::describesLabels() {
    QFETCH(QByteArray, label);
    QTEST(bytes(acars::LabelDescription(m_tables, text(label))), "expected");
}

void ReferenceLookupTest::describesCodes_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("known code") << QByteArray("CF") << QByteArray("Central Fault Display");
    QTest::newRow("unknown code") << QByteArray("XY") << QByteArray("#XY (not in list)");
    QTest::newRow("lower case not found") << QByteArray("cf") << QByteArray("#cf (not in list)");
    QTest::newRow("empty key") << QByteArray() << QByteArray();
}

void ReferenceLookupTest::describesCodes() {
    QFETCH(QByteArray, code);
    QTEST(bytes(acars::CodeDescription(m_tables, text(code))), "expected");
}

void ReferenceLookupTest::firstRowWinsForDuplicateKeys() {
    ReferenceTables tables;
    tables.labels = {{"5Z", "other", ""}, {"H1", "first", ""}, {"H1", "second", ""}, {"10", "x", ""}};
    tables.codes = {{"CF", "first"}, {"CF", "second"}};
    QCOMPARE(bytes(acars::LabelDescription(tables, "H1")), QByteArray("first"));
    QCOMPARE(bytes(acars::CodeDescription(tables, "CF")), QByteArray("first"));
    // Through the key indexes, and after the tables were replaced without building them again.
    acars::BuildLookupIndexes(tables);
    QCOMPARE(bytes(acars::LabelDescription(tables, "H1")), QByteArray("first"));
    QCOMPARE(bytes(acars::LabelDescription(tables, "10")), QByteArray("x"));
    QCOMPARE(bytes(acars::LabelDescription(tables, "H2")), QByteArray("H2 (not in list)"));
    QCOMPARE(bytes(acars::CodeDescription(tables, "CF")), QByteArray("first"));
    QCOMPARE(bytes(acars::CodeDescription(tables, "CX")), QByteArray("#CX (not in list)"));
    tables.labels = {{"H1", "replaced", ""}};
    tables.codes = {{"CX", "replaced"}};
    QCOMPARE(bytes(acars::LabelDescription(tables, "H1")), QByteArray("replaced"));
    QCOMPARE(bytes(acars::LabelDescription(tables, "5Z")), QByteArray("5Z (not in list)"));
    QCOMPARE(bytes(acars::CodeDescription(tables, "CX")), QByteArray("replaced"));
    QCOMPARE(bytes(acars::CodeDescription(tables, "CF")), QByteArray("#CF (not in list)"));
}

void ReferenceLookupTest::buildsIndexOverBuiltInAirports() {
    const auto& index = m_tables.airportIndex;
    QCOMPARE(index[0].first, std::int16_t{-1}); // no code begins with "A"
    QCOMPARE(index[26].first, std::int16_t{-1});
    QCOMPARE(index[1].first, std::int16_t{0}); // "BGBW" is row 0
    QCOMPARE(index[25].last, std::int16_t{433});
    const auto& letterL = index['L' - 'A'];
    QCOMPARE(letterL.last - letterL.first + 1, 157);
    // Each letter's run holds exactly the codes with that letter.
    for (std::size_t slot = 0; slot < 26; ++slot) {
        if (index[slot].first < 0) {
            continue;
        }
        for (int row = index[slot].first; row <= index[slot].last; ++row) {
            QCOMPARE(m_tables.airports[static_cast<std::size_t>(row)].icao.front(),
                     static_cast<char>('A' + slot));
        }
    }
}

void ReferenceLookupTest::looksUpAirports_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ordinary row") << QByteArray("EDDF") << airport("Frankfurt", "Germany");
    QTest::newRow("padding of eleven blanks")
        << QByteArray("LFPG") << QByteArray("Paris CdG           France");
    QTest::newRow("two rows with one name, first") << QByteArray("DTMB") << airport("Monastir", "Tunisia");
    QTest::newRow("two rows with one name, second") << QByteArray("DTNZ") << airport("Monastir", "Tunisia");
    QTest::newRow("exactly 20 characters")
        << QByteArray("WARQ") << QByteArray("Adisunarmo/Solo CityIndonesia");
    QTest::newRow("24 characters kept whole")
        << QByteArray("KBFI") << QByteArray("Seattle-Boeing Field, WAUSA");
    QTest::newRow("22 characters kept whole")
        << QByteArray("LEST") << QByteArray("Santiago de CompostelaSpain");
    QTest::newRow("22 characters with slash")
        << QByteArray("LGKF") << QByteArray("Kefallinia/ArgostolionGreece");
    QTest::newRow("apostrophe and comma") << QByteArray("KORD") << airport("Chicago O'Hare, IL", "USA");
    QTest::newRow("first row") << QByteArray("BGBW") << airport("Narsarsuaq", "Greenland");
    QTest::newRow("last row") << QByteArray("ZSPD") << airport("hanghai - Pu Dong", "China");
    QTest::newRow("lower case: slot found, no exact match") << QByteArray("lfpg") << QByteArray();
    QTest::newRow("lower-case first letter only") << QByteArray("eDDF") << QByteArray();
    QTest::newRow("letter A has no airports") << QByteArray("AAAA") << QByteArray();
    QTest::newRow("digit") << QByteArray("1234") << QByteArray();
    QTest::newRow("character after Z") << QByteArray("[ABC") << QByteArray();
    QTest::newRow("byte above 127") << QByteArray("\xc9"
                                                  "DDF")
                                    << QByteArray();
    QTest::newRow("prefix of a code") << QByteArray("EDD") << QByteArray();
    QTest::newRow("code with a character more") << QByteArray("EDDFX") << QByteArray();
    QTest::newRow("code with a blank") << QByteArray("EDDF ") << QByteArray();
    QTest::newRow("empty code") << QByteArray() << QByteArray();
}

void ReferenceLookupTest::looksUpAirports() {
    QFETCH(QByteArray, code);
    QTEST(bytes(AirportLookup(m_tables, text(code))), "expected");
}

void ReferenceLookupTest::findsOnlyFirstRowWithoutIndex() {
    // Without a store the index is never built: every slot claims row 0 only.
    const ReferenceTables tables = builtInTables(false);
    QCOMPARE(bytes(AirportLookup(tables, "BGBW")), airport("Narsarsuaq", "Greenland"));
    QCOMPARE(bytes(AirportLookup(tables, "EDDF")), QByteArray());
    QCOMPARE(bytes(AirportLookup(tables, "bGBW")), QByteArray());
    QCOMPARE(bytes(AirportLookup(ReferenceTables{}, "BGBW")), QByteArray());
}

void ReferenceLookupTest::handlesUnusualTables_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("country ID without entry") << QByteArray("BXXX") << airport("Nowhere", "");
    QTest::newRow("country ID not a number") << QByteArray("CXXX") << airport("Somewhere", "");
    QTest::newRow("airport without name") << QByteArray("DXXX") << QByteArray();
    QTest::newRow("letter A indexed when present") << QByteArray("AAAB") << airport("Alpha", "Albania");
    QTest::newRow("second row of letter A") << QByteArray("AZZZ") << airport("Alpha Two", "Albania");
    QTest::newRow("row after a row without code") << QByteArray("EXXX") << airport("Echo", "Albania");
    QTest::newRow("empty table of that letter") << QByteArray("FXXX") << QByteArray();
}

void ReferenceLookupTest::handlesUnusualTables() {
    ReferenceTables tables;
    tables.countries = {"Albania"};
    tables.airports = {
        {"AAAB", "0", "Alpha"},      {"AZZZ", "0", "Alpha Two"}, {"BXXX", "7", "Nowhere"},
        {"CXXX", "x1", "Somewhere"}, {"DXXX", "0", ""},          {"", "0", "No code"},
        {"1XXX", "0", "Digit"},      {"EXXX", "0", "Echo"},
    };
    acars::BuildLookupIndexes(tables);
    QFETCH(QByteArray, code);
    QTEST(bytes(AirportLookup(tables, text(code))), "expected");
}

void ReferenceLookupTest::indexOutlivingItsTableIsSafe() {
    // An index built over a longer table than the one now held never reads past the table's end.
    ReferenceTables tables = builtInTables(true);
    tables.airports.resize(3);
    QCOMPARE(bytes(AirportLookup(tables, "ZSPD")), QByteArray());
    QCOMPARE(bytes(AirportLookup(tables, "BGBW")), airport("Narsarsuaq", "Greenland"));

    tables.airports.clear();
    acars::BuildLookupIndexes(tables);
    for (const auto& slot : tables.airportIndex) {
        QCOMPARE(slot.first, std::int16_t{-1});
    }
    QCOMPARE(bytes(AirportLookup(tables, "BGBW")), QByteArray());
}

void ReferenceLookupTest::findsAirportsInUnsortedRuns_data() {
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");
    // A store file may hold the rows of one letter in any order; the lookup finds them all, and of
    // equal codes the first row.
    for (const bool sorted : {true, false}) {
        const char* kind = sorted ? "sorted: " : "unsorted: ";
        QTest::newRow(QByteArray(kind).append("first of a run").constData())
            << sorted << QByteArray("LAAA") << airport("Lima A", "Albania");
        QTest::newRow(QByteArray(kind).append("middle of a run").constData())
            << sorted << QByteArray("LMMM") << airport("Lima M", "Albania");
        QTest::newRow(QByteArray(kind).append("last of a run").constData())
            << sorted << QByteArray("LZZZ") << airport("Lima Z", "Albania");
        QTest::newRow(QByteArray(kind).append("first of equal codes").constData())
            << sorted << QByteArray("LDUP") << airport("Lima first", "Albania");
        QTest::newRow(QByteArray(kind).append("between two codes").constData())
            << sorted << QByteArray("LBBB") << QByteArray();
        QTest::newRow(QByteArray(kind).append("past the last code").constData())
            << sorted << QByteArray("LZZZZ") << QByteArray();
    }
}

void ReferenceLookupTest::findsAirportsInUnsortedRuns() {
    QFETCH(bool, sorted);
    ReferenceTables tables;
    tables.countries = {"Albania"};
    if (sorted) {
        tables.airports = {{"KAAA", "0", "Kilo"},        {"LAAA", "0", "Lima A"}, {"LDUP", "0", "Lima first"},
                           {"LDUP", "0", "Lima second"}, {"LMMM", "0", "Lima M"}, {"LZZZ", "0", "Lima Z"}};
    } else {
        tables.airports = {{"KAAA", "0", "Kilo"},   {"LZZZ", "0", "Lima Z"},      {"LDUP", "0", "Lima first"},
                           {"LAAA", "0", "Lima A"}, {"LDUP", "0", "Lima second"}, {"LMMM", "0", "Lima M"}};
    }
    acars::BuildLookupIndexes(tables);
    QCOMPARE(tables.airportRunsSorted, sorted);
    QFETCH(QByteArray, code);
    QTEST(bytes(AirportLookup(tables, text(code))), "expected");
}

QTEST_GUILESS_MAIN(ReferenceLookupTest)
#include "reference_lookup_test.moc"
