// Checks the built-in reference tables byte for byte where a text is telling, and as a whole where
// the shape matters to the lookups: ascending ICAO order (the first-letter index), one run of rows
// per letter, every airport under its country, no duplicate keys, no double quotes.

#include "store/reference/reference_data.h"

#include <QtTest>
#include <algorithm>
#include <set>
#include <string>

namespace {

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// clang-format off

// The airports the tables single out: row, code, country ID, name, and why the row is telling.
struct TellingAirport {
    int row;
    const char* icao;
    const char* countryId;
    const char* name;
    const char* why;
};
constexpr TellingAirport kTellingAirports[] = {
    {  0, "BGBW", "32", "Narsarsuaq",               "BGBW first row"},
    {  8, "CYVR", "12", "Vancouver",                "CYVR neighbours with distinct names"},
    {  9, "CYYR", "12", "Goose Bay",                "CYYR neighbours with distinct names"},
    { 11, "DTMB", "78", "Monastir",                 "DTMB two rows with one name"},
    { 12, "DTNZ", "78", "Monastir",                 "DTNZ two rows with one name"},
    { 22, "EDDF", "30", "Frankfurt",                "EDDF ordinary row"},
    {197, "KORD", "84", "Chicago O'Hare, IL",       "KORD apostrophe and comma in a name"},
    {193, "KBFI", "84", "Seattle-Boeing Field, WA", "KBFI 24 characters, longer than 20"},
    {229, "LEST", "72", "Santiago de Compostela",   "LEST 22 characters"},
    {271, "LGKF", "31", "Kefallinia/Argostolion",   "LGKF 22 characters"},
    {428, "WARQ", "36", "Adisunarmo/Solo City",     "WARQ exactly 20 characters"},
    {254, "LFPG", "27", "Paris CdG",                "LFPG ordinary row"},
    {433, "ZSPD", "14", "hanghai - Pu Dong",        "ZSPD last row"},
};

// Every country by ID with the codes of all its airports in table order; Belarus has none.
struct CountryAirports {
    int id;
    const char* country;
    const char* codes;
};
constexpr CountryAirports kCountryAirports[] = {
    { 0, "Albania",               "LATI"},
    { 1, "Algeria",               "DAAG"},
    { 2, "Armenia",               "UDYZ"},
    { 3, "Austria",               "LOWG LOWI LOWK LOWL LOWS LOWW"},
    { 4, "Azerbadjan",            "UBBB"},
    { 5, "Bahrain",               "OBBI"},
    { 6, "Belarus",               ""},
    { 7, "Belgium",               "EBBR EBCI EBLG EBOS"},
    { 8, "Bosnia-Herzegovina",    "LQSA"},
    { 9, "Brazil",                "SBNT SBRF"},
    {10, "Bulgaria",              "LBBG LBSF LBWN"},
    {11, "Cambodia",              "VDPP"},
    {12, "Canada",                "CYMX CYUL CYVR CYYR"},
    {13, "Cap Verde",             "GVAC"},
    {14, "China",                 "VHHH ZBAA ZSPD"},
    {15, "Croatia",               "LDDU LDPL LDSP LDZA"},
    {16, "Cyprus",                "LCLK LCPH"},
    {17, "Czech Republic",        "LKPR LKTB"},
    {18, "Denmark",               "EKAH EKAL EKBI EKCH EKKA EKRK EKRN"},
    {19, "Dominican Republic",    "MDPP"},
    {20, "Egypt",                 "HEAL HEAX HECA HEGN HELX HEMA HESH HESN"},
    {21, "Equatorial Guinea",     "FGSL"},
    {22, "Eritrea",               "HHAS"},
    {23, "Estonia",               "EETN"},
    {24, "Ethiopia",              "HAAB"},
    {25, "Faroe Islands",         "EKVG"},
    {26, "Finland",               "EFHK EFIV EFJY EFKS EFKT EFKU EFMA EFOU EFPO EFRO EFTP EFTU EFVA"},
    {27, "France",                "LFBD LFBE LFBO LFBP LFBT LFBZ LFJL LFKB LFKF LFKJ LFLL LFLS LFML LFMN LFMP LFMQ LFMT LFOB LFPG LFPO LFQQ LFRB LFRH LFRK LFRS LFSB LFSD LFST LFTB LFTH LFTW"},
    {28, "Gambia",                "GBYD"},
    {29, "Georgia",               "UGGG"},
    {30, "Germany",               "EDDB EDDC EDDE EDDF EDDH EDDI EDDK EDDL EDDM EDDN EDDP EDDS EDDT EDDV EDDW EDLP EDLW EDNY"},
    {31, "Greece",                "LGAV LGEL LGHI LGIR LGKF LGKL LGKO LGKP LGKR LGKV LGLM LGMK LGMT LGPZ LGRP LGSA LGSK LGSM LGSR LGTS LGZA"},
    {32, "Greenland",             "BGBW BGKK BGSF BGTL"},
    {33, "Hungary",               "LHBP"},
    {34, "Iceland",               "BIKF BIRK"},
    {35, "India",                 "VABB VAGO VECC VIDP VOBG VOBL VOMM"},
    {36, "Indonesia",             "WARQ WIDD"},
    {37, "Iran",                  "OIFN OIII OISS OITR OITT OIZH"},
    {38, "Iraq",                  "ORBS ORMM"},
    {39, "Ireland",               "EICK EIDW EINN"},
    {40, "Israel",                "LLBG"},
    {41, "Italy",                 "LIBD LIBR LICA LICC LICJ LIEA LIEE LIEO LIMC LIME LIMF LIMJ LIML LIPE LIPK LIPQ LIPR LIPX LIPZ LIRA LIRF LIRN LIRP LIRQ LIRS"},
    {42, "Japan",                 "RJAA"},
    {43, "Jordania",              "OJAI OJAM OJAQ"},
    {44, "Kenya",                 "HKJK HKMO"},
    {45, "Kosovo",                "LYPR"},
    {46, "Kuwait",                "OKBK"},
    {47, "Latvia",                "EVRA"},
    {48, "Lebanon",               "OLBA"},
    {49, "Lithuania",             "EYKA EYPA EYVI"},
    {50, "Luxembourg",            "ELLX"},
    {51, "Macedonia",             "LWSK"},
    {52, "Malta",                 "LMML"},
    {53, "Marocko",               "GMAD GMME GMMN GMMX GMMZ GMTT"},
    {54, "Mauretania",            "GQNN"},
    {55, "Mauritius",             "FIMP"},
    {56, "Mexico",                "MMUN"},
    {57, "Mongolia",              "ZMUB"},
    {58, "Netherlands",           "EHAM EHBK EHGG EHRD"},
    {59, "Norway",                "ENAL ENAN ENAT ENBO ENBR ENCN ENDU ENEV ENFB ENFG ENFL ENGM ENHD ENKB ENKR ENML ENNA ENOL ENRO ENSB ENTC ENTO ENVA ENZV"},
    {60, "Oman",                  "OOMS"},
    {61, "Poland",                "EPGD EPKK EPKT EPPO EPSC EPWA EPWR"},
    {62, "Portugal",              "LPAZ LPFR LPLA LPMA LPPD LPPR LPPS LPPT"},
    {63, "Qatar",                 "OTBD"},
    {64, "Romania",               "LRCK LROP LRTR"},
    {65, "Russia",                "UHHH UHWW UIII ULLI UMGG UMKK UMMS UNNT URRR USSS UUDD UUEE UUWW"},
    {66, "Saudi Arabia",          "OEDF OEJN OEMA OERK"},
    {67, "Senegal",               "GOOY"},
    {68, "Singapore",             "WSSS"},
    {69, "Slovakia",              "LZIB"},
    {70, "Slovenia",              "LJLJ LJMB"},
    {71, "South Africa",          "FACT FAJS"},
    {72, "Spain",                 "GCFV GCLA GCLP GCRR GCTS GCXO LEAL LEAM LEAS LEBB LEBL LECO LECU LEGE LEGR LEIB LEJR LELC LEMD LEMG LEMH LEPA LEPP LERS LESO LEST LETO LEVC LEVT LEVX LEZG LEZL"},
    {73, "Sudan",                 "HSSS"},
    {74, "Sweden",                "ESDF ESGG ESGJ ESGL ESGP ESKN ESMK ESMQ ESMS ESMT ESMX ESNG ESNK ESNN ESNO ESNQ ESNS ESNU ESNX ESNZ ESOE ESOK ESOW ESPA ESSA ESSB ESSD ESSL ESSP ESSV ESTA ESUP ESUT"},
    {75, "Switzerland",           "LSGG LSZH"},
    {76, "Syria",                 "OSAP OSDI"},
    {77, "Thailand",              "VTBS VTBU VTCC VTSC VTSG VTSM VTSP"},
    {78, "Tunisia",               "DTMB DTNZ DTTA DTTJ"},
    {79, "Turkey",                "LTAC LTAF LTAI LTAN LTBA LTBJ LTBS LTCE LTCG LTFE LTFH"},
    {80, "Turkmenistan",          "UTAA"},
    {81, "Ukraine",               "UKBB UKFF UKLL UKLR UKOO"},
    {82, "UAE",                   "OMAA OMDB OMRK OMSJ"},
    {83, "UK",                    "EGAA EGBB EGCC EGFF EGGD EGGP EGGW EGHH EGHI EGJJ EGKB EGKK EGLC EGLL EGNM EGNT EGNX EGPD EGPE EGPF EGPH EGPK EGPO EGSS EGTE"},
    {84, "USA",                   "KBFI KEWR KFLL KIAD KORD KSEA KSFO"},
    {85, "Vietnam",               "VVTS"},
    {86, "Yemen",                 "OYSN"},
    {87, "Yugoslavia-Montenegro", "LYPG LYTV"},
    {88, "Yugoslavia-Serbia",     "LYBE"},
};

// clang-format on

} // namespace

class ReferenceTablesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void processWideTablesStartEmpty();
    void fillReplacesTablesWholeAndLeavesIndex();

    void labelRows_data();
    void labelRows();
    void codeRows_data();
    void codeRows();
    void tellingAirports_data();
    void tellingAirports();
    void countryAndItsAirports_data();
    void countryAndItsAirports();
    void airportsPerLetter_data();
    void airportsPerLetter();

    void airportCodesAscendingAndWellFormed();
    void keysAreUnique();
    void textsArePrintableWithoutDoubleQuotes();
    void onlyThreeAirportNamesExceedTwentyCharacters();

private:
    acars::ReferenceTables m_tables;
};

void ReferenceTablesTest::initTestCase() {
    store::FillReferenceTables(m_tables);
}

void ReferenceTablesTest::processWideTablesStartEmpty() {
    acars::ReferenceTables& tables = store::referenceTables();
    QCOMPARE(&store::referenceTables(), &tables);
    QVERIFY(tables.labels.empty());
    QVERIFY(tables.codes.empty());
    QVERIFY(tables.countries.empty());
    QVERIFY(tables.airports.empty());
    for (const acars::AirportSlot& slot : tables.airportIndex) {
        QCOMPARE(slot.first, 0);
        QCOMPARE(slot.last, 0);
    }

    store::FillReferenceTables(store::referenceTables());
    QCOMPARE(store::referenceTables().airports.size(), 434u);
}

// Filling drops every earlier row and leaves the airport index as it was: the index is rebuilt
// only when a store is opened.
void ReferenceTablesTest::fillReplacesTablesWholeAndLeavesIndex() {
    acars::ReferenceTables tables;
    tables.labels.assign(500, {"ZZ", "stale", "OLD"});
    tables.codes.assign(3, {"ZZ", "stale"});
    tables.countries.assign(200, "Atlantis");
    tables.airports.assign(1000, {"AAAA", "199", "stale"});
    for (std::size_t slot = 0; slot < tables.airportIndex.size(); ++slot) {
        tables.airportIndex[slot] = {static_cast<std::int16_t>(slot), static_cast<std::int16_t>(-7)};
    }
    const acars::AirportIndex indexBefore = tables.airportIndex;

    store::FillReferenceTables(tables);

    QCOMPARE(tables.labels.size(), 132u);
    QCOMPARE(tables.codes.size(), 51u);
    QCOMPARE(tables.countries.size(), 89u);
    QCOMPARE(tables.airports.size(), 434u);
    QCOMPARE(bytes(tables.labels.front().label), QByteArray("_ "));
    QCOMPARE(bytes(tables.airports.front().icao), QByteArray("BGBW"));
    QCOMPARE(bytes(tables.countries.back()), QByteArray("Yugoslavia-Serbia"));
    for (std::size_t slot = 0; slot < indexBefore.size(); ++slot) {
        QCOMPARE(tables.airportIndex[slot].first, indexBefore[slot].first);
        QCOMPARE(tables.airportIndex[slot].last, indexBefore[slot].last);
    }

    // Filling again gives the same tables, not twice the rows.
    store::FillReferenceTables(tables);
    QCOMPARE(tables.airports.size(), 434u);
    QCOMPARE(tables.labels.size(), 132u);
}

void ReferenceTablesTest::labelRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("smi");
    QTest::newRow("first row, DEL label")
        << 0 << QByteArray("_ ") << QByteArray("Uplink Acknowledge") << QByteArray();
    QTest::newRow("punctuation label")
        << 1 << QByteArray(":;") << QByteArray("Frequency Change Request") << QByteArray();
    QTest::newRow("with SMI") << 2 << QByteArray("00") << QByteArray("Emergency Situation report")
                              << QByteArray("HJK");
    QTest::newRow("H1") << 61 << QByteArray("H1") << QByteArray("Message to/from terminal") << QByteArray();
    QTest::newRow("QC two blanks after On")
        << 79 << QByteArray("QC") << QByteArray("On  report") << QByteArray("ARR");
    QTest::newRow("SQ") << 97 << QByteArray("SQ") << QByteArray("Squitter message") << QByteArray();
    QTest::newRow("airline labels follow, unsorted")
        << 99 << QByteArray("10") << QByteArray("Airlines dedicated label") << QByteArray();
    QTest::newRow("4X cut short as listed")
        << 120 << QByteArray("4X") << QByteArray("Air Canada Frequency Lis") << QByteArray();
    QTest::newRow("80 starts the addressed downlinks")
        << 122 << QByteArray("80") << QByteArray("Aircraft addressed downlink") << QByteArray();
    QTest::newRow("last row") << 131 << QByteArray("89") << QByteArray("Aircraft addressed downlink")
                              << QByteArray();
}

void ReferenceTablesTest::labelRows() {
    QFETCH(int, row);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, smi);
    const acars::LabelRow& actual = m_tables.labels.at(static_cast<std::size_t>(row));
    QCOMPARE(bytes(actual.label), label);
    QCOMPARE(bytes(actual.description), description);
    QCOMPARE(bytes(actual.smi), smi);
}

void ReferenceTablesTest::codeRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("first row") << 0 << QByteArray("CF") << QByteArray("Central Fault Display");
    QTest::newRow("H1 ends with one blank") << 4 << QByteArray("H1") << QByteArray("HF DR - Left ");
    QTest::newRow("H2 without trailing blank") << 5 << QByteArray("H2") << QByteArray("HF DR - Right");
    QTest::newRow("A0 after A9") << 32 << QByteArray("A0") << QByteArray("ATS Facility Notification");
    QTest::newRow("last row") << 50 << QByteArray("H3") << QByteArray("Icing Report");
}

void ReferenceTablesTest::codeRows() {
    QFETCH(int, row);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, description);
    const acars::CodeRow& actual = m_tables.codes.at(static_cast<std::size_t>(row));
    QCOMPARE(bytes(actual.code), code);
    QCOMPARE(bytes(actual.description), description);
}

void ReferenceTablesTest::tellingAirports_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("icao");
    QTest::addColumn<QByteArray>("countryId");
    QTest::addColumn<QByteArray>("name");
    for (const TellingAirport& a : kTellingAirports) {
        QTest::newRow(a.why) << a.row << QByteArray(a.icao) << QByteArray(a.countryId) << QByteArray(a.name);
    }
}

void ReferenceTablesTest::tellingAirports() {
    QFETCH(int, row);
    QFETCH(QByteArray, icao);
    QFETCH(QByteArray, countryId);
    QFETCH(QByteArray, name);
    const acars::AirportRow& actual = m_tables.airports.at(static_cast<std::size_t>(row));
    QCOMPARE(bytes(actual.icao), icao);
    QCOMPARE(bytes(actual.countryId), countryId);
    QCOMPARE(bytes(actual.name), name);
}

void ReferenceTablesTest::countryAndItsAirports_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QByteArray>("codes");
    for (const CountryAirports& c : kCountryAirports) {
        QTest::newRow(c.country) << c.id << QByteArray(c.country) << QByteArray(c.codes);
    }
}

void ReferenceTablesTest::countryAndItsAirports() {
    QFETCH(int, id);
    QFETCH(QByteArray, country);
    QFETCH(QByteArray, codes);
    QCOMPARE(bytes(m_tables.countries.at(static_cast<std::size_t>(id))), country);
    QByteArrayList found;
    for (const acars::AirportRow& row : m_tables.airports) {
        if (row.countryId == std::to_string(id)) {
            found << bytes(row.icao);
        }
    }
    QCOMPARE(found.join(' '), codes);
}

void ReferenceTablesTest::airportsPerLetter_data() {
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("rows");
    const std::string present = "BCDEFGHKLMORSUVWZ";
    const int sizes[] = {6, 4, 5, 145, 4, 16, 13, 7, 157, 2, 27, 1, 2, 22, 17, 3, 3};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto at = present.find(letter);
        const int rows = at == std::string::npos ? 0 : sizes[at];
        QTest::newRow(QByteArray(1, letter).constData()) << letter << rows;
    }
}

// The first-letter index takes one run of rows per letter: the rows of a letter must be adjacent.
void ReferenceTablesTest::airportsPerLetter() {
    QFETCH(char, letter);
    QFETCH(int, rows);
    const auto starts = [letter](const acars::AirportRow& row) { return row.icao.front() == letter; };
    const auto first = std::find_if(m_tables.airports.begin(), m_tables.airports.end(), starts);
    const auto last = std::find_if_not(first, m_tables.airports.end(), starts);
    QCOMPARE(static_cast<int>(last - first), rows);
    QCOMPARE(std::count_if(m_tables.airports.begin(), m_tables.airports.end(), starts), rows);
}

void ReferenceTablesTest::airportCodesAscendingAndWellFormed() {
    for (std::size_t i = 0; i < m_tables.airports.size(); ++i) {
        const acars::AirportRow& row = m_tables.airports[i];
        const QByteArray where = bytes(row.icao);
        QVERIFY2(row.icao.size() == 4, where.constData());
        QVERIFY2(std::all_of(row.icao.begin(), row.icao.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                 where.constData());
        if (i > 0) {
            QVERIFY2(m_tables.airports[i - 1].icao < row.icao, where.constData());
        }
        bool ok = false;
        const int id = bytes(row.countryId).toInt(&ok);
        QVERIFY2(ok && std::to_string(id) == row.countryId, where.constData());
        QVERIFY2(id >= 0 && static_cast<std::size_t>(id) < m_tables.countries.size(), where.constData());
        QVERIFY2(!row.name.empty(), where.constData());
    }
}

void ReferenceTablesTest::keysAreUnique() {
    std::set<std::string> labels;
    for (const acars::LabelRow& row : m_tables.labels) {
        QVERIFY2(row.label.size() == 2, row.label.c_str());
        QVERIFY2(labels.insert(row.label).second, row.label.c_str());
    }
    std::set<std::string> codes;
    for (const acars::CodeRow& row : m_tables.codes) {
        QVERIFY2(row.code.size() == 2, row.code.c_str());
        QVERIFY2(codes.insert(row.code).second, row.code.c_str());
    }
    std::set<std::string> countries(m_tables.countries.begin(), m_tables.countries.end());
    QCOMPARE(countries.size(), m_tables.countries.size());
}

// Texts go into SQL statements and log files as they stand, and the table source is kept to ASCII
// so that each character is one byte of the card's 8-bit text.
void ReferenceTablesTest::textsArePrintableWithoutDoubleQuotes() {
    std::vector<std::string> texts(m_tables.countries);
    for (const acars::LabelRow& row : m_tables.labels) {
        texts.insert(texts.end(), {row.label, row.description, row.smi});
    }
    for (const acars::CodeRow& row : m_tables.codes) {
        texts.insert(texts.end(), {row.code, row.description});
    }
    for (const acars::AirportRow& row : m_tables.airports) {
        texts.insert(texts.end(), {row.icao, row.countryId, row.name});
    }
    for (const std::string& text : texts) {
        QVERIFY2(text.find('"') == std::string::npos, text.c_str());
        QVERIFY2(isPrintableAscii(text), text.c_str());
    }
}

void ReferenceTablesTest::onlyThreeAirportNamesExceedTwentyCharacters() {
    QByteArrayList longNames;
    for (const acars::AirportRow& row : m_tables.airports) {
        if (row.name.size() > 20) {
            longNames << bytes(row.icao);
        }
    }
    QCOMPARE(longNames.join(' '), QByteArray("KBFI LEST LGKF"));
}

QTEST_APPLESS_MAIN(ReferenceTablesTest)
#include "reference_tables_test.moc"
