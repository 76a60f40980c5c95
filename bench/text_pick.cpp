// Command for whole-process timing of the text routines (scripts/bench-text):
//   text_pick numbers FILE     ExtractMobileNumbers, one number a line
//   text_pick lines FILE       SplitUniqueNonEmpty at LF, one piece a line
//   text_pick mixed LINES POOL SEED
//                              writes LINES lines of GBK text, every other one holding a
//                              mobile number drawn from POOL distinct ones
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fun_common.h"

namespace {

// The file's bytes, mapped read-only (an empty file gives an empty view).
bool MapFile(const char* path, std::string_view* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  *out = std::string_view();
  if (st.st_size > 0) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      return false;
    }
    *out = std::string_view(static_cast<const char*>(p), static_cast<size_t>(st.st_size));
  }
  close(fd);
  return true;
}

// Buffered writer to standard output.
class Out {
 public:
  ~Out() { Flush(); }
  void Put(const char* p, size_t n) {
    if (used_ + n > sizeof buf_) Flush();
    if (n > sizeof buf_) {
      Write(p, n);
      return;
    }
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
  }
  void Line(std::string_view s) {
    Put(s.data(), s.size());
    Put("\n", 1);
  }
  void Flush() {
    Write(buf_, used_);
    used_ = 0;
  }

 private:
  static void Write(const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = write(1, p, n);
      if (w <= 0) std::exit(1);
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  char buf_[1 << 16];
  size_t used_ = 0;
};

// Deterministic mixed text: names, places and remarks in GBK, numbers amid them.
int Mixed(long lines, long pool, unsigned seed) {
  static const char* const kWords[] = {
      "\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4", "\xCD\xF5\xCE\xE5",        // names
      "\xB1\xB1\xBE\xA9\xCA\xD0", "\xC9\xCF\xBA\xA3", "\xB9\xE3\xD6\xDD",  // places
      "\xCA\xD6\xBB\xFA", "\xB5\xE7\xBB\xB0", "\xB1\xB8\xD7\xA2",          // phone, call, remark
      "\xA3\xAC", "\xA1\xA3", "\xA3\xBA",                                  // punctuation
      "room 12", "No.7", "2026-01-15", "x"};
  static const char* const kPrefixes[] = {"130", "134", "139", "147", "150",
                                          "153", "158", "180", "186", "189"};
  uint64_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  Out out;
  char num[16];
  for (long i = 0; i < lines; ++i) {
    int words = 1 + static_cast<int>(next() % 5);
    for (int w = 0; w < words; ++w) {
      const char* s = kWords[next() % (sizeof kWords / sizeof *kWords)];
      out.Put(s, std::strlen(s));
    }
    if (i % 2 == 0) {
      uint64_t k = next() % static_cast<uint64_t>(pool);
      std::snprintf(num, sizeof num, "%s%08u", kPrefixes[k % 10], static_cast<unsigned>(k / 10 % 100000000));
      out.Put("\xA3\xBA", 2);
      out.Put(num, 11);
      const char* s = kWords[next() % 12];
      out.Put(s, std::strlen(s));
    }
    out.Put("\r\n", 2);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "mixed") == 0)
    return Mixed(std::atol(argv[2]), std::atol(argv[3]) < 1 ? 1 : std::atol(argv[3]),
                 static_cast<unsigned>(std::atol(argv[4])));
  if (argc != 3 || (std::strcmp(argv[1], "numbers") != 0 && std::strcmp(argv[1], "lines") != 0)) {
    std::fprintf(stderr, "usage: %s numbers|lines FILE | mixed LINES POOL SEED\n", argv[0]);
    return 2;
  }
  std::string_view text;
  if (!MapFile(argv[2], &text)) {
    std::perror(argv[2]);
    return 1;
  }
  Out out;
  if (argv[1][0] == 'n') {
    for (const std::string& s : ExtractMobileNumbers(text)) out.Line(s);
  } else {
    for (std::string_view s : SplitUniqueNonEmpty(text, "\n")) out.Line(s);
  }
  return 0;
}
