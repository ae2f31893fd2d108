#pragma once
// Lookups over the reference tables: the description of a message label and of an "H1" code, and
// the name and country of an airport by its ICAO code through the first-letter index. None of them
// fails: a key that is not held gives a fallback text or the empty text.

#include "acars/reference_tables.h"

#include <optional>
#include <string>
#include <string_view>

namespace acars {

// Description of a message label (exact, case-sensitive match over the whole key; the lowest row
// wins). Empty for an empty key; label + " (not in list)" when no row holds it.
std::string LabelDescription(const ReferenceTables& tables, std::string_view label);

// Description of a code of an "H1" content. Empty for an empty key; "#" + code + " (not in list)"
// when no row holds it.
std::string CodeDescription(const ReferenceTables& tables, std::string_view code);

// Rebuilds tables.airportIndex from tables.airports, whose codes are sorted so that each first
// letter's rows form one run (rows whose code does not begin with a letter are not indexed), and
// the key indexes of labels and codes. Called whenever the tables have been filled or replaced.
void BuildLookupIndexes(ReferenceTables& tables);

// The airport's name padded with blanks to 20 characters (a longer name is kept whole), followed
// directly by its country's name. Empty for an empty code, a code not found (exact,
// case-sensitive), or an airport without a name. Only the first letter is upper-cased, to choose
// the index slot, and only A-Z are upper-cased, whatever the locale.
std::string AirportLookup(const ReferenceTables& tables, std::string_view code);

// An airport the tables name: views into the tables, valid while they are.
struct AirportName {
    std::string_view name;    // never empty
    std::string_view country; // empty when the country ID is not in the table
};

// The airport whose ICAO code is exactly code; nullopt under the same rules as AirportLookup.
std::optional<AirportName> FindAirport(const ReferenceTables& tables, std::string_view code);

// Appends an airport as AirportLookup writes it: the name padded to 20 characters, then the country.
void appendAirportName(std::string& out, const AirportName& airport);

// Appends an airport as the panes and summaries show it: as appendAirportName, but a name of 20
// characters or more is kept apart from its country by one blank ("Copenhagen - Kastrup Denmark",
// where the lookup's text runs the two together).
void appendAirportForDisplay(std::string& out, const AirportName& airport);

// Appends what AirportLookup gives to out, without a text of its own; false when that is empty.
bool appendAirportLookup(std::string& out, const ReferenceTables& tables, std::string_view code);

} // namespace acars
