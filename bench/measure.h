// Clock, resident memory and medians for the benchmark.
#pragma once

#include <cstdint>
#include <vector>

namespace quendrel::bench {

// Seconds on the monotonic clock.
double Seconds();
// Seconds of processor time this process used, user and system.
double CpuSeconds();

// Returns freed heap memory to the system and restarts the process's peak resident size
// from its current size, so that the next PeakRss() is the peak of what follows.
void ResetPeak();
// Bytes: the peak resident size since the last ResetPeak, and the current one.
std::uint64_t PeakRss();
std::uint64_t CurrentRss();
// Bytes of heap handed out by malloc and not freed.
std::uint64_t HeapInUse();

double Median(std::vector<double> values);

inline double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace quendrel::bench
