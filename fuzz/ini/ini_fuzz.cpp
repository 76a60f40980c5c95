// libFuzzer target for the INI store (Company_Info.ini, Notice_info.ini).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ini_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = ini_fuzz::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "INI store promise broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
