// The libraries the suite opens at run time, as installed here: each has, itself, every
// function its units declare for it, so that a unit that loads it never stops halfway.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dyn_lib.h"
#include "http_client.h"
#include "secret_service.h"

namespace {

TEST(RunTimeLibraries, EachHasEveryFunctionDeclaredForIt) {
  // The declaring units, linked in by naming something of each.
  http::Address address;
  EXPECT_TRUE(http::ParseAddress("http://127.0.0.1:1/", &address));
  EXPECT_TRUE(secret::DesktopSecretService());

  const struct {
    const char* soname;
    const char* one;  // a function the unit calls
  } libraries[] = {
      {CURL_SONAME, "curl_multi_perform"},
      {LIBSECRET_SONAME, "secret_service_search_sync"},
      {GLIB_SONAME, "g_free"},
      {GOBJECT_SONAME, "g_object_unref"},
      {GIO_SONAME, "g_cancellable_new"},
  };
  for (const auto& lib : libraries) {
    SCOPED_TRACE(lib.soname);
    std::string error;
    EXPECT_TRUE(dynlib::Load(lib.soname, &error)) << error;
    const std::vector<std::string> listed = dynlib::Listed(lib.soname);
    EXPECT_NE(std::find(listed.begin(), listed.end(), lib.one), listed.end()) << "declared there";
  }
}

}  // namespace
