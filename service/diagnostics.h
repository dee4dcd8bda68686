// Read-only looks at an installation: the configuration in effect and whether the
// databases answer and hold what the stages use (/CHECK), and what still waits to travel
// (/STATUS).
#pragma once

#include <ostream>

#include "sync/Dados.h"

namespace quendrel::service {

// Both read the configuration first (a conversion error propagates) and return 0 when
// every database answered (and, for CheckConfiguration, held every table, column and
// privilege the stages use), 1 otherwise; CheckConfiguration returns kExitConfig when
// HORAINICIAL or HORAFINAL would fail the store settings stage. Neither writes to any
// database.
int CheckConfiguration(TcadQuendrel& service, std::ostream& out);
int PrintPending(TcadQuendrel& service, std::ostream& out);

}  // namespace quendrel::service
