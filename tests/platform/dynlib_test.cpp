// Libraries opened on first use: calls reach the library's function with its own
// signature, and a missing library or function is an error, never a crash.
#include <gtest/gtest.h>
#include <math.h>
#include <zlib.h>

#include <string>

#include "dyn_lib.h"
#include "test_support.h"

extern "C" int suite_no_such_function(int);

namespace lazyz {
DYNLIB_FUNCTION("libz.so.1", zlibVersion);
DYNLIB_FUNCTION("libz.so.1", crc32);
DYNLIB_FUNCTION("libz.so.1", suite_no_such_function);
}  // namespace lazyz

namespace lazym {
DYNLIB_FUNCTION("libm.so.6", cbrtf);
}  // namespace lazym

namespace nolib {
DYNLIB_FUNCTION("libsuite-no-such-library.so.7", crc32);
}  // namespace nolib

// cbrtf is libm's, which libstdc++ depends on: found through it, yet not its own.
namespace viadependency {
DYNLIB_FUNCTION("libstdc++.so.6", cbrtf);
}  // namespace viadependency

namespace {

TEST(DynLib, CallsReachTheLibraryOpenedOnFirstUse) {
  EXPECT_STREQ(lazyz::zlibVersion(), ZLIB_VERSION);
  const unsigned char text[] = "123456789";
  EXPECT_EQ(lazyz::crc32(0L, text, 9), 0xCBF43926u) << "the check value of CRC-32";
  EXPECT_TRUE(testsupport::Mapped("libz.so.1"));
}

TEST(DynLib, AMissingLibraryOrFunctionIsAnError) {
  EXPECT_THROW(nolib::crc32(0L, nullptr, 0), dynlib::Missing);
  try {
    lazyz::suite_no_such_function(1);
    ADD_FAILURE() << "a missing function was called";
  } catch (const dynlib::Missing& e) {
    EXPECT_NE(std::string(e.what()).find("suite_no_such_function"), std::string::npos) << e.what();
  }
  EXPECT_THROW(viadependency::cbrtf(27.0f), dynlib::Missing);
}

TEST(DynLib, LoadAnswersForEveryFunctionDeclaredForTheLibrary) {
  std::string error;
  EXPECT_TRUE(dynlib::Load("libm.so.6", &error)) << error;
  EXPECT_FLOAT_EQ(lazym::cbrtf(27.0f), 3.0f);
  EXPECT_FALSE(dynlib::Load("libz.so.1", &error)) << "one function declared for it is not in it";
  EXPECT_NE(error.find("suite_no_such_function"), std::string::npos) << error;
  EXPECT_FALSE(dynlib::Load("libsuite-no-such-library.so.7", &error));
  EXPECT_NE(error.find("libsuite-no-such-library.so.7"), std::string::npos) << error;
  EXPECT_FALSE(dynlib::Load("libstdc++.so.6", &error)) << "a function of a library it depends on";
  EXPECT_NE(error.find("cbrtf"), std::string::npos) << error;
}

}  // namespace
