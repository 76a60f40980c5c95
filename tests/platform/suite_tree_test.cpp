// The test tree keeps to the clone and the build folder: nothing reads fixtures from
// outside the repository, and no test writes to a fixed path that runs of other clones
// on the same machine would share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Patterns built in pieces, so that this file does not match itself.
const std::string kOutsideFixtures[] = {std::string("../") + "shared", std::string("shared/") + "fixtures"};
const std::string kFixedTmp = std::string("\"/") + "tmp/";
const char* const kWrites[] = {"save(", "ofstream", "Write", "fopen", "open("};

std::vector<fs::path> SourceFiles() {
  const fs::path root = SUITE_SOURCE_DIR;
  std::vector<fs::path> files = {root / "CMakeLists.txt"};
  for (const char* dir : {"tests", "tools", "bench", "fuzz", "cmake", "scripts", ".ci"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (auto it = fs::recursive_directory_iterator(root / dir); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename() == "fixtures") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files.push_back(it->path());
    }
  }
  return files;
}

TEST(SuiteTree, TestsStayInsideTheCloneAndTheBuildFolder) {
  std::vector<std::string> found;
  for (const fs::path& file : SourceFiles()) {
    const std::string ext = file.extension().string();
    const bool code = ext == ".cpp" || ext == ".h";
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const std::string where = file.string() + ":" + std::to_string(n);
      for (const std::string& p : kOutsideFixtures)
        if (line.find(p) != std::string::npos) found.push_back(where + " reads outside the clone");
      if (!code || line.find(kFixedTmp) == std::string::npos || line.find("XXXXXX") != std::string::npos)
        continue;
      for (const char* w : kWrites)
        if (line.find(w) != std::string::npos) {
          found.push_back(where + " writes a fixed /tmp path");
          break;
        }
    }
  }
  for (const std::string& f : found) ADD_FAILURE() << f;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run command builds the programs and the stand-in only, in a build folder of its own,
// and says that it needs a display, as the README does.
TEST(SuiteTree, RunCommandBuildsOnlyTheProgramsAndNeedsADisplay) {
  const fs::path root = SUITE_SOURCE_DIR;
  const std::string run = Slurp(root / "scripts" / "run");
  for (const char* option : {"-DSUITE_BUILD_TESTS=OFF", "-DSUITE_BUILD_BENCH=OFF", "-DSUITE_BUILD_FUZZ=OFF"})
    EXPECT_NE(run.find(option), std::string::npos) << option;
  EXPECT_NE(run.find("build-run"), std::string::npos) << "a build folder apart from the tests'";
  EXPECT_NE(run.find("DISPLAY"), std::string::npos);
  const std::string readme = Slurp(root / "README.md");
  const size_t at = readme.find("scripts/run");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(readme.substr(0, readme.find("scripts/test", at)).find("needs a display"), std::string::npos);
}

}  // namespace
