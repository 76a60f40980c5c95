// libFuzzer target for the address book's XML reader with the book over it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "book_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/book-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  const std::string broken = book_fuzz::Check(data, size, scratch);
  if (!broken.empty()) {
    std::fprintf(stderr, "address book promise broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
