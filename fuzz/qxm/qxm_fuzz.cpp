// libFuzzer target for the QXM resource-file reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qxm_fuzz_body.h"

// The fuzz build links the document without the composer's settings.
PictureRule PictureRuleFromSettings() { return PictureRule(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = [] {
    const char* base = std::getenv("FUZZ_SCRATCH");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qxm-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  const std::string broken = qxm_fuzz::Check(data, size, scratch);
  if (!broken.empty()) {
    std::fprintf(stderr, "QXM reader promise broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
