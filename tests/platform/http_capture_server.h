#pragma once
// A raw HTTP capture server on 127.0.0.1 for tests: records the bytes of every request it
// receives and answers each with one canned response (or never answers, when stalled).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

inline int ListenLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A loopback port on which nothing listens.
inline int RefusingPort() {
  int port = 0;
  int fd = ListenLoopback(&port);
  ::close(fd);
  return port;
}

// A full HTTP/1.1 answer with a body and Content-Length.
inline std::string Answer(const std::string& status_line, const std::string& body,
                          const std::string& extra_headers = "") {
  return "HTTP/1.1 " + status_line + "\r\n" + extra_headers + "Content-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads one request: headers up to the empty line, then Content-Length bytes.
inline bool ReadRequest(int fd, std::string* data, const std::atomic<bool>& stop) {
  size_t need = std::string::npos;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    if (need == std::string::npos) {
      size_t end = data->find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = 0;
        std::string head = data->substr(0, end + 2);
        for (size_t pos = head.find("\r\n"); pos != std::string::npos;
             pos = head.find("\r\n", pos + 2)) {
          if (strncasecmp(head.c_str() + pos + 2, "Content-Length:", 15) == 0)
            length = std::strtoul(head.c_str() + pos + 17, nullptr, 10);
        }
        need = end + 4 + length;
      }
    }
    if (need != std::string::npos && data->size() >= need) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return !data->empty();
    data->append(buf, static_cast<size_t>(n));
  }
  return false;
}

// One connection at a time on 127.0.0.1. A subclass answers each in Serve(), calls
// Start() at the end of its constructor and Stop() first in its destructor.
class LoopbackServer {
 public:
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  size_t connections() const { return connections_; }

 protected:
  LoopbackServer() { listen_fd_ = ListenLoopback(&port_); }
  virtual ~LoopbackServer() { ::close(listen_fd_); }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  virtual void Serve(int fd) = 0;
  // Sends all of bytes; false when the client went away.
  static bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  std::atomic<bool> stop_{false};

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      Serve(fd);
      ::close(fd);
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<size_t> connections_{0};
  std::thread thread_;
};

class CaptureServer : public LoopbackServer {
 public:
  explicit CaptureServer(std::string response = Answer("200 OK", "3|100"), bool stall = false)
      : response_(std::move(response)), stall_(stall) {
    Start();
  }
  ~CaptureServer() override { Stop(); }

  void set_response(const std::string& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    response_ = r;
  }
  // Raw bytes of each request received so far (request line, headers and body).
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string last() const {
    auto r = requests();
    return r.empty() ? std::string() : r.back();
  }

 private:
  void Serve(int fd) override {
    std::string data;
    bool complete = ReadRequest(fd, &data, stop_);
    std::string response;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(data);
      response = response_;
    }
    if (stall_) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    if (!complete) return;
    SendAll(fd, response);
    ::shutdown(fd, SHUT_WR);
    // Let the client read the answer before the socket goes away.
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) > 0) (void)::recv(fd, buf, sizeof buf, 0);
  }

  std::string response_;
  bool stall_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Answers every request with a head and then a body that never stops or comes slowly:
// `piece` is sent every interval_ms until the client goes away (or `pieces` were sent,
// when pieces >= 0).
class StreamServer : public LoopbackServer {
 public:
  StreamServer(std::string head, std::string piece, int interval_ms, long pieces = -1)
      : head_(std::move(head)), piece_(std::move(piece)), interval_ms_(interval_ms), pieces_(pieces) {
    Start();
  }
  ~StreamServer() override { Stop(); }

  // Body bytes sent on the last connection before the client went away.
  size_t sent() const { return sent_; }

 private:
  void Serve(int fd) override {
    std::string request;
    sent_ = 0;
    if (!ReadRequest(fd, &request, stop_) || !SendAll(fd, head_)) return;
    for (long i = 0; !stop_ && (pieces_ < 0 || i < pieces_); ++i) {
      if (!SendAll(fd, piece_)) break;
      sent_ += piece_.size();
      if (interval_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms_));
    }
  }

  std::string head_, piece_;
  int interval_ms_;
  long pieces_;
  std::atomic<size_t> sent_{0};
};

}  // namespace testhttp
