// libFuzzer target for the decoders of the record-query replies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = records_fuzz::Check(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "record reply decoded unlike the reference: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
