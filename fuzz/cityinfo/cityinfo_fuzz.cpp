// libFuzzer target for the province and city list "CityInfo.dat".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cityinfo_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = cityinfo_fuzz::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "city list promise broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
