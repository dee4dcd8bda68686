// What the stages read and write, on which database and table, each with a statement that
// uses it as a stage does. The server resolves a statement's tables and columns and checks
// our privileges when it prepares it, so /CHECK prepares these and runs none of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/configuracao.h"
#include "sync/stages.h"

namespace quendrel::sync {

enum class Privilege { kSelect, kInsert, kUpdate, kDelete };

// As GRANT names it: "SELECT".
std::string_view NameOf(Privilege privilege);

struct TableUse {
  Side side;
  Privilege privilege;
  // Every table the statement needs the privilege on, the one it is about first.
  std::vector<std::string> tables;
  std::string statement;  // prepared, never run
};

// One use per privilege and table of each database, in the order the cycle first needs
// them; the cost price's table follows TABELACUSTO.
std::vector<TableUse> TableUses(const Configuracao& configuracao);

}  // namespace quendrel::sync
