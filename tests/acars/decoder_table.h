#pragma once
// What the extended decoders' tables share: a small set of reference tables, the columns of a row
// (label, data, expected summary), and the check of one row.

#include "acars/extended_decoding.h"
#include "acars/reference_lookup.h"
#include "test_text.h"

#include <QByteArray>
#include <QTest>
#include <initializer_list>

namespace acars::testing {

inline ReferenceTables fixtureTables() {
    ReferenceTables tables;
    tables.countries = {"USA", "UK"};
    tables.airports = {
        {"EGLL", "1", "London Heathrow"},
        {"KBFI", "0", "Seattle-Boeing Field, WA"},
        {"KDFW", "0", "Dallas Fort Worth"},
        {"KEWR", "0", "Newark"},
    };
    BuildLookupIndexes(tables);
    return tables;
}

// A summary written line by line; each line ends with CR LF.
inline QByteArray lines(std::initializer_list<const char*> parts) {
    QByteArray result;
    for (const char* part : parts) {
        result += part;
        result += "\r\n";
    }
    return result;
}

inline const QByteArray kNone; // no record

inline void addColumns() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("summary");
}

// The row's text decoded with `tables` gives the row's summary (kNone: no record).
inline void checkSummaryRow(const ReferenceTables& tables) {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, data);
    const auto record = DecodeExtended(tables, text(label), text(data));
    const QByteArray summary = record ? bytes(FormatDecodedSummary(*record)) : kNone;
    QTEST(summary, "summary");
}

} // namespace acars::testing
