// Copy of a row by column name between two queries.
#pragma once

#include <initializer_list>
#include <string_view>

#include "db/query.h"

namespace quendrel::sync {

// Every field of the source's current row goes into the target field of the same name
// (names matched in any letter case), converted to the target's type; NULL stays NULL and
// a blob is copied whole. Source fields named in `excluded` (compared exactly) and source
// fields without a namesake in the target are skipped; target fields without a namesake
// are left alone. The target must be editing or adding a row.
void CopyByName(db::Query& source, db::Query& target,
                std::initializer_list<std::string_view> excluded = {});

}  // namespace quendrel::sync
