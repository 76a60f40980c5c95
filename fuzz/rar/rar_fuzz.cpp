// libFuzzer target for the release-archive check: the header walk and the unpacking with
// its CRC comparisons must neither crash nor accept an archive without a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rar_extract.h"
#include "rar_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rar-fuzz-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return tmpl;
  }();
  int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);

  extract::Options options;
  options.limits.maxTotalBytes = 64u << 20;  // the fuzzer's memory, not the updater's
  const extract::Result r = extract::CheckRar(file, options);
  if (!r.ok && r.error.empty()) {
    std::fprintf(stderr, "a refusal without a reason\n");
    std::abort();
  }
  if (r.ok) {
    // What the check accepts, the header walk accepts, with at least one header.
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    extract::RarHeaders headers;
    std::string error;
    const bool walked = extract::ReadRarHeaders(fd, size, options.limits.maxEntries, &headers, &error);
    ::close(fd);
    if (!walked || headers.files.empty()) {
      std::fprintf(stderr, "accepted an archive its headers refuse: %s\n", error.c_str());
      std::abort();
    }
  }
  return 0;
}
