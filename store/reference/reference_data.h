#pragma once
// The reference tables of module Database: the process-wide instance the program reads, and the
// step that puts the built-in contents in place. Code that reads or replaces the tables takes them
// by reference, so tests can work on tables of their own.

#include "acars/reference_tables.h"

namespace store {

// Replaces the country, airport, label and code tables, in that order, each whole, with the
// built-in contents (89 countries, 434 airports, 132 labels, 51 codes). The airport index is left
// as it is: it is rebuilt only when a store is opened.
void FillReferenceTables(acars::ReferenceTables& tables);

// The program's one set of tables. Empty, with every index cell 0, until start-up fills it.
acars::ReferenceTables& referenceTables();

} // namespace store
