// sheetreader: reads the first sheet of the workbook on its standard input and writes its
// cells, framed, to its standard output. Started by the client with its limits as arguments;
// it puts them on itself before it reads a byte, so that a workbook that crashes the parser
// or asks for gigabytes ends this process and never the client.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>

#include "alloc_watch.h"
#include "sheet_frames.h"
#include "sheet_parse.h"

namespace {

std::string g_out;

bool Flush() {
  size_t done = 0;
  while (done < g_out.size()) {
    const ssize_t n = ::write(1, g_out.data() + done, g_out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  g_out.clear();
  return true;
}

bool Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit r{soft, hard};
  return ::setrlimit(resource, &r) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the client went away: so does its reader
  sheet::Limits limits;
  if (!sheet::ParseLimitArguments(argc, argv, &limits)) return 2;
  if (!Limit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes) ||
      !Limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) || !Limit(RLIMIT_CORE, 0, 0) ||
      !Limit(RLIMIT_FSIZE, 0, 0))
    return 3;

  sheet::ParseError error;
  bool ok = false;
  try {
    g_out.reserve(1 << 17);
    ok = sheet::ParseFirstSheet(
        0,
        [](uint32_t row, uint32_t col, const std::string& text) {
          sheet::AppendCell(&g_out, row, col, text);
          if (g_out.size() >= (1u << 16) && !Flush()) _exit(4);  // the client stopped reading
          return true;
        },
        &error, limits);
  } catch (const std::bad_alloc&) {
    error = {sheet::Failure::TooLarge, "out of memory"};
    g_out.clear();
    g_out.shrink_to_fit();
  }
  // A parser that met a failed allocation may have read less than the file holds, or taken
  // that failure for damage: either way the workbook needs more memory than the limit.
  if (sheet::AllocationFailed()) {
    ok = false;
    error = {sheet::Failure::TooLarge, "out of memory"};
  }
  if (!ok && error.kind == sheet::Failure::None) error = {sheet::Failure::NotSheet, "the workbook cannot be read"};
  sheet::AppendEnd(&g_out, ok ? sheet::Failure::None : error.kind, ok ? std::string() : error.text);
  return Flush() ? 0 : 4;
}
