#pragma once
// The stand-in service over HTTP, on the loopback address only.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "standin_store.h"

namespace httplib {
class Server;
}

namespace standin {

struct ServerOptions {
  std::string noticeFile;   // served as softweb/message.txt; empty: a built-in notice
  std::string releaseFile;  // served as softweb/update/zq.rar; empty: not found
  int replyDelayMs = 0;     // every request waits this long before it is handled (a slow service)
};

class Server {
 public:
  Server(Store* store, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port). Returns the port, or -1.
  int Bind(int port);
  // Serves until Stop(). Call after Bind().
  bool Run();
  // Safe from any thread, also before Run() has started serving.
  void Stop();

  // Bind and serve on a thread of its own (tests). Returns the port, or -1.
  int Start(int port);

  // The notice served when no notice file is given (GBK).
  static std::string DefaultNotice();

 private:
  void Routes();

  Store* store_;
  ServerOptions options_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> inRun_{false};
  std::atomic<bool> stopRequested_{false};
};

}  // namespace standin
