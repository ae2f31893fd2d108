#pragma once
// The five tables of a Jet message store, as the back end creates them: the reference tables
// with an autonumber column Num first, and Planes, which takes one row per stored message.

#include "store/jet/engine/table_plan.h"

#include <vector>

namespace store {

std::vector<jet::TablePlan> jetStoreTables();

} // namespace store
