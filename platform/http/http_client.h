#pragma once
// Plain HTTP over libcurl: one easy handle per request, nothing reused (no connection,
// cookie or header outlives a request). No proxy is taken from the environment, bodies
// are not decompressed, redirects are never followed, no user name or password is sent.
// The request headers are exactly those the caller gives, in its order; libcurl adds
// none of its own. https:// addresses are verified against the system's certificates.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // http:// or https:// with a host
  // Sent as given, in order; skip empty values yourself. libcurl adds nothing but Host and
  // Content-Length, and only when they are not given.
  Headers headers;
  bool has_body = false;
  std::string body;
  long connect_timeout_ms = 15000;
  // Longest wait for any data while the request is under way.
  long read_timeout_ms = 15000;
  // Longest the whole request may take, however the data trickles in; 0 gives
  // kDeadlineFactor times the longer of the two time-outs.
  long deadline_ms = 0;
  // Longest answer body taken (into memory or a file); a longer one fails the request.
  int64_t max_body_bytes = kDefaultMaxBody;

  static constexpr int64_t kDefaultMaxBody = 1 << 20;
  static constexpr long kDeadlineFactor = 4;
  // The deadline this request runs under.
  long Deadline() const;
};

enum class Outcome {
  kOk,          // 2xx answer: body holds the answer's bytes
  kRedirected,  // 3xx other than 304, or any answer with a Location header: body empty
  kFailed,      // no answer, time-out, deadline, a body over its cap, bad address, aborted,
                // or another status (304 too)
};

struct Result {
  Outcome outcome = Outcome::kFailed;
  long status = 0;    // HTTP status when an answer came
  std::string body;   // empty unless kOk
  std::string error;  // why, when kFailed
  bool too_large = false;  // kFailed because the body was longer than max_body_bytes
  bool ok() const { return outcome != Outcome::kFailed; }
};

// Sends one request and waits for its answer.
Result Perform(const Request& request);

// Called while a download runs with the bytes received so far and the announced total
// (-1 when unknown). Returning false aborts the download.
using Progress = std::function<bool(int64_t received, int64_t total)>;

// GET into a file. The answer goes to a temporary file beside `path` that replaces
// `path` only when the whole answer arrived with a 2xx status; otherwise `path` is
// untouched and the result is kFailed (a redirect counts as failure here).
Result GetToFile(const Request& request, const std::string& path, const Progress& progress);

// Convenience: GET to memory / POST a body. True for a 2xx answer (its body) and for a
// redirect (empty body); false for every failure.
bool Get(const std::string& url, const Headers& headers, long timeout_ms, std::string* body,
         std::string* error = nullptr);
bool Post(const std::string& url, const Headers& headers, const std::string& body,
          long timeout_ms, std::string* reply, std::string* error = nullptr);

// Parts of an address: scheme ("http"/"https", lower case), host, port (the scheme's
// default when absent), path with its query ("/" when absent). False when the address is
// not http(s) or has no host.
struct Address {
  std::string scheme, host, path;
  int port = 0;
  bool default_port = true;
};
bool ParseAddress(const std::string& url, Address* out);
// "host" or "host:port" when the port is not the scheme's default, as sent in Host.
std::string HostHeader(const Address& address);

}  // namespace http
