// The release-archive check and extraction: how fast 10,001 entries are refused, the check
// of an archive at the entry limit, and the check beside the whole extraction of a large
// stored file (the extraction reads the archive twice).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Defined before the include so that the fixture header sees the fixture directory.
#define SUITE_FIXTURE_DIR SUITE_SOURCE_DIR "/tests/fixtures"
#include "../tests/platform/release_archives.h"
#include "rar_extract.h"

namespace fs = std::filesystem;
namespace ra = releasearchives;

namespace {

// Created once; main removes it after every benchmark has run.
fs::path Scratch() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/extract_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return fs::path(tmpl);
  }();
  return dir;
}

fs::path Write(const std::string& name, const std::string& bytes) {
  fs::path p = Scratch() / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// rar.rar's test.txt block made to hold data (stored), between its main header and end block.
std::string Rar4OneStoredFile(const std::string& data) {
  const std::string from = ra::FixtureBytes("rar.rar");
  std::vector<ra::Block> k = ra::Blocks(from);
  // Copies only the file block's header, up to headerEnd, leaving out its original packed data.
  std::string header = from.substr(k[1].offset, k[1].headerEnd - k[1].offset);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  // In a RAR4 file header, offset 7 holds the packed size, offset 11 the unpacked size and offset
  // 16 the file CRC, all little-endian 32-bit. Stored data has both sizes equal, and the data must
  // stay under 4 GiB to fit.
  put32(7, std::uint32_t(data.size()));
  put32(11, std::uint32_t(data.size()));
  put32(16, ra::Crc(data, 0, data.size()));
  std::string out = from.substr(0, k[0].end) + header;
  // Describes the new header as a block of type 0x74 starting where the first block ends.
  // FixHeaderCrc then recomputes the header CRC, which the edited fields would otherwise
  // contradict.
  ra::Block b{k[0].end, out.size(), out.size(), 0x74};
  ra::FixHeaderCrc(&out, b);
  // The data follows its header, and then come the original last block's bytes.
  return out + data + ra::Bytes(from, k.back());
}

void BM_RefuseTenThousandAndOneEntries(benchmark::State& state) {
  const fs::path archive = Write("10001.rar", ra::Rar5Entries(10001));
  const fs::path dest = Scratch() / "dest";
  fs::create_directories(dest);
  for (auto _ : state) {
    extract::Result r = extract::ExtractRar(archive, dest);
    // The 10,001-entry archive must be refused, so an accepted one marks the run as an error.
    if (r.ok) state.SkipWithError("accepted");
  }
}
BENCHMARK(BM_RefuseTenThousandAndOneEntries)->Unit(benchmark::kMillisecond);

void BM_CheckTenThousandEntries(benchmark::State& state) {
  const fs::path archive = Write("10000.rar", ra::Rar5Entries(10000));
  for (auto _ : state) {
    extract::Result r = extract::CheckRar(archive);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
}
BENCHMARK(BM_CheckTenThousandEntries)->Unit(benchmark::kMillisecond);

std::string BigData() {
  // Makes 64 MiB from the top byte of a linear congruential generator. The fixed seed gives the
  // same bytes on every call.
  std::string data(64u << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : data) c = char((x = x * 1103515245u + 12345u) >> 24);
  return data;
}

void BM_CheckStored64MiB(benchmark::State& state) {
  const fs::path archive = Write("big.rar", Rar4OneStoredFile(BigData()));
  for (auto _ : state) {
    extract::Result r = extract::CheckRar(archive);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_CheckStored64MiB)->Unit(benchmark::kMillisecond);

void BM_ExtractStored64MiB(benchmark::State& state) {
  // Both 64 MiB benchmarks write the same big.rar path; each one rewrites it before timing.
  const fs::path archive = Write("big.rar", Rar4OneStoredFile(BigData()));
  const fs::path dest = Scratch() / "big";
  fs::create_directories(dest);
  for (auto _ : state) {
    extract::Result r = extract::ExtractRar(archive, dest);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_ExtractStored64MiB)->Unit(benchmark::kMillisecond);

}  // namespace

// A hand-written main so the scratch folder is removed after the run, which BENCHMARK_MAIN would
// not do.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(Scratch());
  return 0;
}
