// The updater's transfers keep their caps: a notice over the notice cap is no notice.
#include <gtest/gtest.h>

#include <string>

#include "../platform/http_capture_server.h"
#include "release_notice.h"
#include "updater_core.h"

namespace {

// At the cap, the body is "Version=7.0\r\n" (13 bytes), then "Noticecontent=" (14 bytes) and
// kMaxNoticeBytes - 27 more: kMaxNoticeBytes in all.
TEST(UpdaterCaps, NoticeOverItsCapIsAFailedFetch) {
  struct Case {
    const char* what;
    std::string body;
    bool fetched;
  } cases[] = {
      {"small", "Version=7.0\r\n", true},
      {"at the cap", "Version=7.0\r\nNoticecontent=" + std::string(notice::kMaxNoticeBytes - 27, 'n'), true},
      {"5 MB content", "Version=7.0\r\nNoticecontent=" + std::string(5 << 20, 'n'), false},
  };
  updater::Deps deps = updater::RealDeps();
  for (const Case& c : cases) {
    // Each case gets its own server, which answers with that case's body.
    testhttp::CaptureServer server(testhttp::Answer("200 OK", c.body));
    std::string body;
    EXPECT_EQ(deps.fetchNotice(server.base() + "softweb/message.txt", &body), c.fetched) << c.what;
    // The body is compared only when the fetch succeeds.
    if (c.fetched) { EXPECT_EQ(body, c.body) << c.what; }
  }
}

}  // namespace
