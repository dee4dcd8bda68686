/*
 * Writes a test's figures to a text file under the build directory and to standard output, and
 * finds where a cycle's statements sit among all captured statements. CycleOf looks for the
 * start-up and stop rows as quoted literals inside the statement texts, and returns the statements
 * strictly between the two.
 */
#include "tests/figures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace quendrel::testing {

void WriteFigures(const std::string& name, const std::string& figures) {
  const std::string dir = std::string(QUENDREL_BINARY_DIR) + "/figures";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name + ".txt") << figures << "\n";
  std::cout << figures << std::endl;
}

CycleStatements CycleOf(const std::vector<std::string>& all) {
  const auto row = [&](const std::string& text) {
    return std::find_if(all.begin(), all.end(), [&](const std::string& sql) {
      return sql.find("'" + text + "'") != std::string::npos;
    });
  };
  const auto started = row("Conectado externo");
  const auto stopped = row("PAROU SERVICO");
  if (started == all.end() || stopped == all.end() || stopped < started) {
    throw std::runtime_error("no start-up row and stop row around the cycle's statements");
  }
  // start_up counts the start-up row too: a start-up row at index 4 gives 5, and the statements
  // run from index 5 up to the stop row.
  return {static_cast<std::size_t>(started - all.begin()) + 1,
          std::vector<std::string>(started + 1, stopped)};
}

}  // namespace quendrel::testing
