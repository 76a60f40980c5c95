// The text extraction in the process, file name to candidates through ReadTextCandidates
// (what the import window calls), beside the floor of any reader: one read() of the file
// and one memchr pass over it, into memory never touched before (as a program that reads a
// whole file has it from the system) and into a buffer in memory already. Inputs of about 20 MB: the
// three of scripts/bench-text (own, mixed, few) and, for the UTF-8 reading, mixed in UTF-8.
// Before anything is timed, the candidates are checked against a plain reference scan and
// the floor against the file's size; a difference fails the run. Then the two sides run
// paired, alternating which goes first.
//   build/bench/text_import_bench [RUNS]    (default 15 pairs per input)
// Also: the high-byte watch of the reader on an all-ASCII file, against the same read
// without it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "safe_file.h"
#include "text_import.h"
#include "text_inputs.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBytes = 20000000;

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& f) {
  const auto t = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A generator's text, cut at the first line end past kBytes.
template <typename Gen>
std::string Text(Gen gen) {
  std::string s;
  gen([&](const char* p, size_t n) {
    if (s.size() < kBytes + 64) s.append(p, n);
  });
  const size_t cut = s.find("\r\n", kBytes);
  if (cut != std::string::npos) s.resize(cut + 2);
  return s;
}

// The numbers the extraction must find, by a scan of its own: left to right, each match of
// 1(3[0-9]|4[3,7]|5[0,1,2,3,5,6,7,8,9]|8[0,2,3,5,6,7,8,9])\d{8} taken whole, first
// occurrences in order.
std::vector<std::string> ReferenceNumbers(const std::string& t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto second = [&](char a, char b) {
    switch (a) {
      case '3': return digit(b);
      case '4': return b == '3' || b == '7' || b == ',';
      case '5': return (digit(b) && b != '4') || b == ',';
      case '8': return (digit(b) && b != '1' && b != '4') || b == ',';
      default: return false;
    }
  };
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i + 11 <= t.size();) {
    bool match = t[i] == '1' && second(t[i + 1], t[i + 2]);
    for (size_t k = 3; match && k < 11; ++k) match = digit(t[i + k]);
    if (!match) {
      ++i;
      continue;
    }
    std::string n = t.substr(i, 11);
    if (seen.insert(n).second) out.push_back(n);
    i += 11;
  }
  return out;
}

// The floor: the file read with one read() into buffer, then one memchr pass over it.
size_t Floor(const std::string& path, char* buffer, size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  for (ssize_t n; (n = read(fd, buffer + got, size - got)) > 0;) got += static_cast<size_t>(n);
  close(fd);
  // No NUL in these texts: the pass goes to the end.
  return std::memchr(buffer, 0, got) ? 0 : got;
}

// The floor with memory of its own, as a program that reads a whole file has it from the
// system: pages never touched before.
size_t FreshFloor(const std::string& path, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return 0;
  const size_t got = Floor(path, static_cast<char*>(p), size);
  munmap(p, size);
  return got;
}

bool Same(const TextCandidates& c, const std::vector<std::string>& want) {
  if (c.size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i)
    if (c[i] != want[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const fs::path dir = fs::temp_directory_path() / ("text_import_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Input {
    const char* name;
    std::string text;
  } inputs[] = {
      {"own", Text([](auto put) { benchtext::Own(3000000, put); })},
      {"mixed", Text([](auto put) { benchtext::Mixed(2000000, 400000, 1, false, put); })},
      {"few", Text([](auto put) { benchtext::Mixed(2000000, 30000, 2, false, put); })},
      {"mixed-utf8", Text([](auto put) { benchtext::Mixed(2000000, 400000, 1, true, put); })},
  };
  std::string load;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char b[128] = {};
    if (std::fgets(b, sizeof b, f)) load = b;
    std::fclose(f);
  }
  std::printf("load average: %s", load.c_str());
  std::printf("%-11s %10s %9s %11s %11s %11s %9s %9s\n", "input", "bytes", "numbers", "fresh ms", "in-mem ms",
              "ours ms", "/fresh", "/in-mem");
  int status = 0;
  std::vector<char> buffer(kBytes + (1 << 20), 1);  // in memory before anything is timed
  for (Input& in : inputs) {
    const std::string path = (dir / in.name).string();
    std::ofstream(path, std::ios::binary) << in.text;
    // The two sides agree before they are timed.
    const std::vector<std::string> want = ReferenceNumbers(in.text);
    TextCandidates got;
    const TextRead read = ReadTextCandidates(path, ImportSource::TextNumbers, &got);
    if (read.status != TextStatus::Ok || !Same(got, want)) {
      std::fprintf(stderr, "%s: the extraction differs from the reference scan (%zu against %zu numbers)\n", in.name,
                   got.size(), want.size());
      status = 1;
      continue;
    }
    if (Floor(path, buffer.data(), buffer.size()) != in.text.size() ||
        FreshFloor(path, in.text.size() + 1) != in.text.size()) {
      std::fprintf(stderr, "%s: the floor did not read the whole file\n", in.name);
      status = 1;
      continue;
    }
    // Three sides, each run of one taking its turn first.
    std::vector<double> fresh, floor, ours;
    size_t sink = 0;
    const std::function<void()> sides[] = {
        [&] { fresh.push_back(Seconds([&] { sink += FreshFloor(path, in.text.size() + 1); })); },
        [&] { floor.push_back(Seconds([&] { sink += Floor(path, buffer.data(), buffer.size()); })); },
        [&] {
          ours.push_back(Seconds([&] {
            TextCandidates c;
            ReadTextCandidates(path, ImportSource::TextNumbers, &c);
            sink += c.size();
          }));
        },
    };
    for (int r = 0; r < runs; ++r)
      for (int k = 0; k < 3; ++k) sides[(r + k) % 3]();
    const double f = Median(fresh), m = Median(floor), o = Median(ours);
    std::printf("%-11s %10zu %9zu %11.2f %11.2f %11.2f %8.2fx %8.2fx%s\n", in.name, in.text.size(), want.size(),
                f * 1e3, m * 1e3, o * 1e3, o / f, o / m, sink ? "" : " ");
  }

  // The high-byte watch costs nothing worth telling on an all-ASCII file.
  {
    std::string ascii = inputs[0].text;
    for (size_t i = 0; i < ascii.size(); ++i)
      if (static_cast<unsigned char>(ascii[i]) >= 0x80) ascii[i] = 'a';
    const std::string path = (dir / "ascii").string();
    std::ofstream(path, std::ios::binary) << ascii;
    safefile::FileBytes bytes;
    const TextRead read = ReadImportText(path, &bytes);
    if (read.status != TextStatus::Ok || read.fromUtf8 || bytes.view() != ascii) {
      std::fprintf(stderr, "ascii: the reader changed the text\n");
      status = 1;
    } else {
      std::vector<double> plain, watched;
      for (int r = 0; r < runs; ++r) {
        auto a = [&] {
          plain.push_back(Seconds([&] { safefile::ReadRegularBytes(path, kImportFileCap, true, &bytes); }));
        };
        auto b = [&] { watched.push_back(Seconds([&] { ReadImportText(path, &bytes); })); };
        if (r % 2 == 0) {
          a();
          b();
        } else {
          b();
          a();
        }
      }
      std::printf("ascii: read %.2f ms, read with the encoding check %.2f ms (%.2fx)\n", Median(plain) * 1e3,
                  Median(watched) * 1e3, Median(watched) / Median(plain));
    }
  }
  fs::remove_all(dir);
  std::printf("/fresh, /in-mem: ours over the floor that reads into memory never touched before, and into a\n"
              "buffer in memory already (target: at most 3x for the GBK inputs)\n");
  return status;
}
