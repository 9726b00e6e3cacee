// In-process read time of a 512-member archive of each format.
//
//   cmake --build build --target catalog_bench && build/bench/catalog_bench
//
// The archives are byte-built (LZH levels 0-2 mixed, ZIP, ARC) with 2 KiB
// of data per member, so every header needs a skip over data.
#include <benchmark/benchmark.h>

#include <memory>

#include "catalog/fixtures.h"
#include "catalog/readers.h"
#include "catalog/sorting.h"

namespace zepra::test {
namespace {

const std::string kData(2048, 'x');

// Writes the three archives once and keeps their DOS paths; dir is a member so that it lives as
// long as they do.
struct Archives {
  TempDir dir;
  std::string lzh, zip, arc;
  Archives() {
    Bytes l, z, a;
    for (int i = 0; i < 512; ++i) {
      // Names run F0.TXT to F511.TXT unpadded, so stored order is not name order (F10 sorts before
      // F2) and a name sort has work to do.
      std::string name = std::to_string(i);
      name.insert(0, 1, 'F');
      name.append(".TXT");
      l += LzhMember().level(i % 3).name(std::string("dir\\").append(name)).data(kData).bytes();
      z += ZipMember().name(std::string("dir/").append(name)).data(kData).bytes();
      a += ArcMember().name(name).data(kData).bytes();
    }
    // The closing zero byte ends the LZH member list; the other two formats get their own end
    // marks below.
    lzh = DosPath(dir.Write("bench.lzh", l + std::string(1, '\0')));
    zip = DosPath(dir.Write("bench.zip", z + ZipCentralStart()));
    arc = DosPath(dir.Write("bench.arc", a + kArcEnd));
  }
};

// Built on the first call, which happens while Read's arguments are evaluated, so the timed loop
// never includes it.
Archives& Files() {
  static Archives a;
  return a;
}

// The table is allocated once, outside the loop, and reused. sortMode is global, so it is set
// before timing and put back afterwards for the next benchmark.
template <std::int16_t (*Reader)(std::string_view, MemberTable&)>
void Read(benchmark::State& state, const std::string& path, SortMode mode) {
  auto table = std::make_unique<MemberTable>();
  sortMode = mode;
  for (auto _ : state) {
    std::int16_t n = Reader(path, *table);
    // A wrong row count is reported as an error, so a reader that stops early cannot pass as fast.
    if (n != 512) state.SkipWithError("not 512 rows");
    benchmark::DoNotOptimize(table->entries[0]);
  }
  sortMode = kSortNone;
}

void BM_ReadLzh(benchmark::State& s) { Read<ReadLzhDirectory>(s, Files().lzh, kSortNone); }
void BM_ReadZip(benchmark::State& s) { Read<ReadZipDirectory>(s, Files().zip, kSortNone); }
void BM_ReadArc(benchmark::State& s) { Read<ReadArcDirectory>(s, Files().arc, kSortNone); }
// Same archive as BM_ReadLzh with only sortMode changed, so the difference in time is the cost of
// sorting.
void BM_ReadLzhSortedByName(benchmark::State& s) { Read<ReadLzhDirectory>(s, Files().lzh, kSortName); }
void BM_ReadLzhSortedByDateDown(benchmark::State& s) {
  Read<ReadLzhDirectory>(s, Files().lzh, kSortDate + kSortDescending);
}

BENCHMARK(BM_ReadLzh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadZip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadArc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLzhSortedByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLzhSortedByDateDown)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zepra::test

BENCHMARK_MAIN();
