/*
 * Copies each source field into the target field of the same name, skipping names in `excluded`
 * and names the target lacks.
 */
#include "sync/copy_by_name.h"

#include <algorithm>

namespace quendrel::sync {

void CopyByName(db::Query& source, db::Query& target,
                std::initializer_list<std::string_view> excluded) {
  for (std::size_t i = 0; i < source.FieldCount(); ++i) {
    const db::Field& from = source.Fields(i);
    if (std::find(excluded.begin(), excluded.end(), from.Name()) != excluded.end()) continue;
    if (db::Field* to = target.FindField(from.Name())) to->Assign(from);
  }
}

}  // namespace quendrel::sync
