// The INI fuzz target's seeds, replayed with the same checks on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/ini/ini_fuzz_body.h"
#include "test_support.h"

namespace {

TEST(IniFuzzCorpus, StoreKeepsItsPromisesOnEverySeed) {
  const std::filesystem::path corpus = SUITE_SOURCE_DIR "/fuzz/ini/corpus";
  int seeds = 0;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = testsupport::ReadBytes(e.path());
    EXPECT_EQ(ini_fuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << e.path().filename();
    ++seeds;
  }
  EXPECT_GE(seeds, 5);
}

}  // namespace
