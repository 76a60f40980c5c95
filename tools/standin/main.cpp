// standin: the local stand-in of the messaging service, for tests and local runs.
//   standin [--port N] [--seed FILE] [--notice FILE] [--release FILE] [--mms-dir DIR] [--delay MS]
// Prints "port N" as its first line once it listens on 127.0.0.1; ends on SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "standin_server.h"
#include "standin_store.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "standin: %s\nusage: standin [--port N] [--seed FILE] [--notice FILE] "
                       "[--release FILE] [--mms-dir DIR] [--delay MS]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The signals are taken by one waiting thread, never by a handler inside the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  int port = 8808;
  std::string seed, mmsDir;
  standin::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || p < 0 || p > 65535) return Usage("bad port");
      port = static_cast<int>(p);
    } else if (arg == "--seed") {
      seed = value;
    } else if (arg == "--notice") {
      options.noticeFile = value;
    } else if (arg == "--release") {
      options.releaseFile = value;
    } else if (arg == "--mms-dir") {
      mmsDir = value;
    } else if (arg == "--delay") {
      char* end = nullptr;
      long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || ms < 0 || ms > 600000) return Usage("bad delay");
      options.replyDelayMs = static_cast<int>(ms);
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  standin::Store store;
  std::string error;
  if (!seed.empty() && !store.LoadSeedFile(seed, &error)) {
    std::fprintf(stderr, "standin: %s: %s\n", seed.c_str(), error.c_str());
    return 1;
  }
  store.SetMmsDir(mmsDir);

  standin::Server server(&store, options);
  int bound = server.Bind(port);
  if (bound < 0) {
    std::fprintf(stderr, "standin: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("port %d\n", bound);
  std::fflush(stdout);

  std::thread waiter([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  });
  bool ok = server.Run();
  if (!ok) {
    // Serving ended without a signal: wake the waiter so it can be joined.
    kill(getpid(), SIGTERM);
  }
  waiter.join();
  return ok ? 0 : 1;
}
