// What a test reports beside its result: its figures, and where a cycle's statements are
// among those the fault proxy saw.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quendrel::testing {

// Writes a test's figures to <build dir>/figures/<name>.txt, where the test runner
// prints them, and to standard output.
void WriteFigures(const std::string& name, const std::string& figures);

// The statements of the cycle among all those an /ONCE run sent through the fault proxy:
// those after the start-up row "Conectado externo" and before the stop row "PAROU
// SERVICO". Start-up and the cycle are deterministic for a given data set, so statement
// k of another run of the same data is statement k here until something differs.
struct CycleStatements {
  std::size_t start_up = 0;  // statements before the cycle's first
  std::vector<std::string> statements;
};
// Throws when either row is missing.
CycleStatements CycleOf(const std::vector<std::string>& all);

}  // namespace quendrel::testing
