// lock_to_key on a 40-byte lock, written into a send-buffer-sized area.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "core/records.h"
#include "nmdc/lock_to_key.h"

namespace {

void BM_LockToKey40(benchmark::State& state) {
    const std::string lock40 = "EXTENDEDPROTOCOL_hubweaver_lock_01234567";
    // After SkipWithError the loop below runs no iteration, so a lock of another length yields an
    // error instead of a figure.
    if (lock40.size() != 40) state.SkipWithError("the lock is not 40 bytes");
    std::array<char, hw::kBufferCapacity> area{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(hw::lock_to_key(lock40, area.data(), area.size()));
        // Makes the bytes written to the area count as used, so the compiler keeps those writes.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LockToKey40);

}  // namespace

BENCHMARK_MAIN();
