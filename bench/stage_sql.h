// The stages' own statement texts, which the floor sends unchanged.
#pragma once

#include "sync/statements.h"

namespace quendrel::bench::sql {

// The product stage's read of the catalogue, and its read again of one product.
inline std::string Produto() { return sync::ProdutoSql(); }
using sync::ProdutoSqlDe;

// The delivery fee stage's read of pending neighbourhoods.
constexpr const char* kTaxaEntrega = sync::kTaxaEntregaSql;

// The parameters stage's read of the company's settings, with its :empresa marker.
constexpr const char* kParametros = sync::kParametrosSql;

// The customer stage's insert of a new ERP customer, with its markers.
constexpr const char* kInsereCliente = sync::kInsereCliente;

}  // namespace quendrel::bench::sql
