/*
 * Reads the clock, processor time and memory for the benchmark from Linux and glibc: steady_clock
 * and getrusage for time, /proc/self/status for resident sizes, clear_refs to restart the peak,
 * and mallinfo2 for the heap. ResetPeak goes before a measured run so that PeakRss then gives that
 * run's peak.
 */
#include "bench/measure.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "bench/raw.h"

namespace quendrel::bench {
namespace {

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is in kB, so "VmHWM:   1234 kB" gives 1234 × 1024 = 1263616 bytes; stoull skips
    // the spaces and stops at " kB".
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  throw BenchError("/proc/self/status has no " + key);
}

}  // namespace

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ResetPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) throw BenchError("cannot reset the peak resident size (/proc/self/clear_refs)");
}

std::uint64_t PeakRss() { return StatusBytes("VmHWM"); }
std::uint64_t CurrentRss() { return StatusBytes("VmRSS"); }

std::uint64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // An even count averages the two middle values, so {1, 3, 4, 10} gives 3.5.
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace quendrel::bench
