// The store across the internet: the send stages and the order wait with a chosen round
// trip added in front of the store server, row by row and in batches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/stage.h"

namespace quendrel::bench {

// Appends one line per run ("wan <stage>: rtt <ms> ms, lote <n>: <rows> rows, <ms> ms/row",
// then the order wait) to `lines`, and each target with its verdict through `target`.
void RunWan(Env& env, std::vector<std::string>& lines,
            const std::function<void(bool, const std::string&)>& target);

}  // namespace quendrel::bench
