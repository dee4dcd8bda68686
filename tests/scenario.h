// The reference scenario: something pending in every stage of a cycle.
#pragma once

#include "tests/service_fixture.h"

namespace quendrel::testing {

// Loads tests/data/scenario_*.sql into the three test databases.
void LoadScenario(AdminConnection& erp, AdminConnection& photos, AdminConnection& store);

// Writes a MONITOR.INI pointing the service at the test databases, the store at
// StoreServer(); `extra` lines are
// added to (and, being read first, override) the section.
std::string WriteTestIni(const std::string& directory, const std::string& extra = "");

}  // namespace quendrel::testing
