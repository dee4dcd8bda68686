// Long runs: many cycles in a row through the real main loop and timer, each with the same
// work pending, must leak nothing and keep memory flat from cycle to cycle.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/timer.h"
#include "tests/scenario.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own interface (g++ ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_heap_size();
extern "C" int __lsan_do_recoverable_leak_check();
#define QUENDREL_SOAK_ASAN 1
#else
#define QUENDREL_SOAK_ASAN 0
#endif

namespace quendrel::testing {
namespace {

constexpr int kCycles = 200;
constexpr int kWarmUp = 50;  // caches, connection buffers and the sanitizer settle by then

// Resident set size of this process, from /proc/self/statm.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Heap bytes in use by the program. Under AddressSanitizer, freed blocks wait in its
// quarantine (up to 256 MiB) and still count in the resident size; its allocator knows
// what is live.
std::int64_t LiveHeapBytes() {
#if QUENDREL_SOAK_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

// Bytes the heap allocator holds from the system, quarantine included; 0 without
// AddressSanitizer, where freed blocks are reused at once and need no correction.
std::int64_t AllocatorHeldBytes() {
#if QUENDREL_SOAK_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_heap_size());
#else
  return 0;
#endif
}

class SoakTest : public ServiceTest {};

TEST_F(SoakTest, ManyShortCyclesLeakNothingAndKeepMemoryFlat) {
  LoadScenario(erp(), photos(), store());
  // Work pending in every stage before every cycle: the same rows flagged again, so the
  // volume stays the same and every stage writes.
  const auto flag_everything_again = [this] {
    erp().Exec(
        "UPDATE bairro SET sincronizado = 'N'; UPDATE quadrante SET sincronizado = 'N';"
        "UPDATE produto SET sincronizado = 'N'; UPDATE pedido SET sincronizado = 0");
    photos().Exec("UPDATE fotos SET sincronizado = 'N'");
    store().Exec(
        "UPDATE usuario SET sincronizado = 'N'; UPDATE pedido SET sincronizado = 'N';"
        "UPDATE pedido SET status = 'PENDENTE' WHERE codigo = 499");
  };

  struct Sample {
    std::int64_t resident;
    std::int64_t live;
    std::int64_t held;
  };
  std::vector<Sample> samples;
  std::vector<std::string> errors;
  int cycles = 0;
  loop.SetExceptionHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
    loop.Terminate();
  });
  platform::Timer& timer = service->timer();
  timer.SetOnTimer([&] {
    flag_everything_again();
    service->TimerTimer();
    ++cycles;
    if (service->resultado_ultimo_ciclo().linhas_de_erro != 0) {
      errors.push_back("cycle " + std::to_string(cycles) + ": " +
                       service->resultado_ultimo_ciclo().ultimo_erro);
    }
    samples.push_back({ResidentBytes(), LiveHeapBytes(), AllocatorHeldBytes()});
    if (cycles == kCycles || !errors.empty()) loop.Terminate();
  });
  timer.SetInterval(1);
  timer.SetEnabled(true);
  loop.Run();

  ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  ASSERT_EQ(cycles, kCycles) << "cycles run";
  // Every cycle did the whole road: the last one imported both orders again.
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N'"), 0)
      << "orders of the last cycle";
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido WHERE id_integracao IN (500, 501)"), 2)
      << "ERP orders after " << kCycles << " imports";
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM items_pedido"), 4) << "ERP items, replaced each time";
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM cliente"), 2) << "ERP customers, never doubled";

  const Sample& warm = samples[kWarmUp - 1];
  const Sample& last = samples.back();
  const std::int64_t live_growth = last.live - warm.live;
  // The resident size less what the allocator took from the system for its quarantine.
  const std::int64_t resident_growth = (last.resident - warm.resident) - (last.held - warm.held);
  std::cout << "soak: " << kCycles << " cycles; from cycle " << kWarmUp << " to " << kCycles
            << ": resident " << warm.resident / 1024 << " -> " << last.resident / 1024
            << " KiB, allocator " << warm.held / 1024 << " -> " << last.held / 1024
            << " KiB, live heap " << warm.live / 1024 << " -> " << last.live / 1024 << " KiB\n";
  // A leak of one small row per cycle would show here: 150 cycles of even 1 KiB each.
  EXPECT_LT(live_growth, 128 * 1024)
      << "live heap growth over " << kCycles - kWarmUp << " cycles, bytes";
  // Generous, for pages first touched late (stacks, library buffers).
  EXPECT_LT(resident_growth, 16 * 1024 * 1024)
      << "resident growth outside the allocator's quarantine over " << kCycles - kWarmUp
      << " cycles, bytes";

#if QUENDREL_SOAK_ASAN
  // The leak check that runs at exit, now, so that a leak fails this test by name.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see above)";
#endif
}

}  // namespace
}  // namespace quendrel::testing
