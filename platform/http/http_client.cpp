/*
 * Runs each HTTP request through one libcurl easy handle driven by its own multi handle, so the
 * loop here can enforce the idle time-out, the overall deadline and the progress callback between
 * polls. Run is the shared core: it loads libcurl lazily through GlobalInit, builds the header
 * list, sets the options, loops on curl_multi_perform and maps the ending onto a Result. OnBody
 * and OnHeader fill a Sink that Run reads once the loop ends. Perform and the Get/Post helpers
 * point the Sink at a string, and GetToFile points it at a temporary file that is renamed over the
 * target only on a 2xx answer.
 */
#include "http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dyn_lib.h"

namespace http {

// libcurl is opened, with every function below, on the first request (a worker thread's),
// not at the program's start.
DYNLIB_FUNCTION(CURL_SONAME, curl_global_init);
DYNLIB_FUNCTION(CURL_SONAME, curl_easy_init);
DYNLIB_FUNCTION(CURL_SONAME, curl_easy_cleanup);
DYNLIB_FUNCTION(CURL_SONAME, curl_easy_setopt);
DYNLIB_FUNCTION(CURL_SONAME, curl_easy_getinfo);
DYNLIB_FUNCTION(CURL_SONAME, curl_easy_strerror);
DYNLIB_FUNCTION(CURL_SONAME, curl_free);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_init);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_cleanup);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_add_handle);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_remove_handle);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_perform);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_poll);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_info_read);
DYNLIB_FUNCTION(CURL_SONAME, curl_multi_strerror);
DYNLIB_FUNCTION(CURL_SONAME, curl_slist_append);
DYNLIB_FUNCTION(CURL_SONAME, curl_slist_free_all);
DYNLIB_FUNCTION(CURL_SONAME, curl_url);
DYNLIB_FUNCTION(CURL_SONAME, curl_url_cleanup);
DYNLIB_FUNCTION(CURL_SONAME, curl_url_get);
DYNLIB_FUNCTION(CURL_SONAME, curl_url_set);

namespace {

// Loads libcurl with every function above and sets it up once; false (with *error) when
// the library or one of them is missing, before any call.
bool GlobalInit(std::string* error = nullptr) {
  // dynlib::Load is called on every request, but only curl_global_init sits behind the once flag.
  // It therefore runs at most once per process, even when several worker threads start requests at
  // the same moment.
  if (!dynlib::Load(CURL_SONAME, error)) return false;
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return true;
}

// Header lines from libcurl are not NUL-terminated, so the size check keeps the comparison within
// the n bytes passed. For example, "location: /x" matches the prefix "Location:".
bool StartsWithNoCase(const char* data, size_t size, const char* prefix) {
  size_t n = std::strlen(prefix);
  return size >= n && strncasecmp(data, prefix, n) == 0;
}

// Matches the whole name without regard to case, so "host" matches "Host" but "Host-X" does not.
// Run uses it to decide which of libcurl's default headers to blank out.
bool HasHeader(const Headers& headers, const char* name) {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name) == 0) return true;
  return false;
}

// Where the answer's body goes.
struct Sink {
  // Only one destination is used. When memory is set, OnBody appends to it and fd is ignored;
  // otherwise the bytes are written to fd.
  std::string* memory = nullptr;
  int fd = -1;
  // Set when write() fails with anything but EINTR. Run reports it only after the time-out, size
  // and abort checks.
  bool write_failed = false;
  bool location = false;  // the final answer carries a Location header
  // Running total of the body bytes accepted so far, compared against max_body before each chunk
  // is stored.
  int64_t received = 0;
  int64_t max_body = 0;
  bool too_large = false;
};

// Returning fewer bytes than n makes libcurl end the transfer, and Run then explains why through
// too_large or write_failed. The cap is checked before anything is stored: with max_body 100 and
// received 90, a 20-byte chunk is refused whole and the stored body stays at 90 bytes.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (static_cast<int64_t>(n) > sink->max_body - sink->received) {
    sink->too_large = true;
    return 0;  // ends the transfer
  }
  sink->received += static_cast<int64_t>(n);
  if (sink->memory) {
    sink->memory->append(data, n);
    return n;
  }
  size_t done = 0;
  // write() may store fewer bytes than asked, so the loop carries on from done until the whole
  // chunk is written. An interrupted call is simply tried again.
  while (done < n) {
    ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      sink->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

// Sees the header lines of every answer, interim 1xx ones included. A status line clears the flag
// and a Location line sets it, so the flag ends up describing only the last answer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (StartsWithNoCase(data, n, "HTTP/"))
    sink->location = false;  // a new answer (after 1xx) starts
  else if (StartsWithNoCase(data, n, "Location:"))
    sink->location = true;
  return n;
}

// Owns one request's handles. The easy handle is detached from the multi handle before either is
// cleaned up. The header list is freed last, because the easy handle refers to it until then.
struct Easy {
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  CURLM* multi = nullptr;
  ~Easy() {
    if (multi && handle) curl_multi_remove_handle(multi, handle);
    if (handle) curl_easy_cleanup(handle);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
};

// Every early return leaves the outcome at kFailed with error set; only a completed transfer with
// a 2xx or redirect status changes it. Easy's destructor releases the handles on each exit path.
// The sink's max_body is overwritten here from the request.
Result Run(const Request& request, Sink* sink, const Progress& progress) {
  Result result;
  if (!GlobalInit(&result.error)) return result;
  Address address;
  if (!ParseAddress(request.url, &address)) {
    result.error = "bad address";
    return result;
  }
  // Only GET and POST are set up below; any other method is refused before a handle is made.
  if (request.method != "GET" && request.method != "POST") {
    result.error = "unsupported method";
    return result;
  }

  Easy easy;
  easy.handle = curl_easy_init();
  easy.multi = curl_multi_init();
  // Both handles are checked together, and Easy frees whichever one was created.
  if (!easy.handle || !easy.multi) {
    result.error = "out of memory";
    return result;
  }
  CURL* h = easy.handle;
  // libcurl writes a given Host first; a clearing "Host:" ahead of it keeps it in its place.
  if (HasHeader(request.headers, "Host")) easy.headers = curl_slist_append(easy.headers, "Host:");
  for (const auto& header : request.headers) {
    // Pairs are sent in the caller's order; their values are neither checked nor trimmed here.
    std::string line = header.first + ": " + header.second;
    easy.headers = curl_slist_append(easy.headers, line.c_str());
  }
  // Keep libcurl's own defaults off the wire.
  if (!HasHeader(request.headers, "Accept")) easy.headers = curl_slist_append(easy.headers, "Accept:");
  if (request.has_body) {
    // A blank Expect stops libcurl from sending "Expect: 100-continue" with a POST body. The blank
    // Content-Type drops libcurl's default form type unless the caller gave one.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    if (!HasHeader(request.headers, "Content-Type"))
      easy.headers = curl_slist_append(easy.headers, "Content-Type:");
  }

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Only the http and https protocols may be used.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty proxy string turns proxies off, including any named in environment variables.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // Redirects are reported to the caller as kRedirected and never followed.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // No signals are used, since requests run on worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A new connection is opened for each request and none is kept afterwards, so nothing carries
  // over between requests.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  // An announced length over the cap is refused before any of the body is read.
  sink->max_body = request.max_body_bytes > 0 ? request.max_body_bytes : 0;
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink->max_body));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
  // Both callbacks share the one Sink, so header flags and body counts land in the same place.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, sink);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets a body that contains zero bytes go out whole instead of being cut at
    // the first one. POSTFIELDS points at request.body rather than copying it, and the body stays
    // alive because Run holds the request for the whole transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_multi_add_handle(easy.multi, h);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  Clock::time_point last_activity = started;
  // Starting at -1 means the first measured total, even 0, counts as activity and sets
  // last_activity.
  curl_off_t last_total = -1;
  bool connected = false;
  const std::chrono::milliseconds deadline(request.Deadline());
  bool idle_expired = false, deadline_expired = false, aborted = false;
  CURLcode code = CURLE_OK;
  // Each pass drives libcurl, checks for completion, then applies the deadline, the idle time-out
  // and the progress callback before waiting for socket activity.
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(easy.multi, &running);
    if (mc != CURLM_OK) {
      result.error = curl_multi_strerror(mc);
      return result;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(easy.multi, &left);
      // A finished transfer without a DONE message is treated as a receive error rather than a
      // success.
      code = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
      // A final progress call reports the complete totals. Returning false here still marks the
      // request aborted, even though every byte arrived.
      if (code == CURLE_OK && progress) {
        curl_off_t down = 0, length = -1;
        curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        aborted = !progress(static_cast<int64_t>(down), static_cast<int64_t>(length));
      }
      break;
    }
    // The read time-out counts from the connection on: any byte in either direction
    // restarts it. The connect time-out is libcurl's.
    curl_off_t up = 0, down = 0, connect_us = 0, length = -1;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connect_us);
    Clock::time_point now = Clock::now();
    // The deadline counts from the start, so the time spent connecting is included.
    if (now - started > deadline) {
      deadline_expired = true;
      break;
    }
    // Past the connect time-out without a connect time libcurl is no longer connecting.
    if (!connected && (connect_us > 0 || up + down > 0 ||
                       now - started > std::chrono::milliseconds(request.connect_timeout_ms))) {
      // The idle clock starts when a connection is first seen: a connect time, any byte moved, or
      // the connect time-out passing. Slow connecting therefore never counts against
      // read_timeout_ms.
      connected = true;
      last_activity = now;
    }
    if (connected) {
      // Any change in bytes up plus down restarts the idle clock. With read_timeout_ms at 15000, a
      // transfer that stalls at 4096 bytes fails 15 s after its last byte, however long it ran
      // before.
      if (up + down != last_total) {
        last_total = up + down;
        last_activity = now;
      } else if (now - last_activity > std::chrono::milliseconds(request.read_timeout_ms)) {
        idle_expired = true;
        break;
      }
    }
    if (progress) {
      // The announced length stays -1 when the answer gives none.
      curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (!progress(static_cast<int64_t>(down), static_cast<int64_t>(length))) {
        aborted = true;
        break;
      }
    }
    // Waits at most 20 ms, so the time-outs and progress are checked even while the socket stays
    // quiet.
    curl_multi_poll(easy.multi, nullptr, 0, 20, nullptr);
  }
  // Reasons are checked in a fixed order: time-outs, size, abort, local write failure, and last
  // libcurl's own code. A transfer cut short by OnBody therefore reports why it was cut rather
  // than libcurl's generic write error.
  if (idle_expired) {
    result.error = "read time-out";
    return result;
  }
  if (deadline_expired) {
    result.error = "deadline passed";
    return result;
  }
  // Covers both the cap being hit inside OnBody and libcurl refusing an announced length above
  // CURLOPT_MAXFILESIZE_LARGE.
  if (sink->too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "answer larger than " + std::to_string(sink->max_body) + " bytes";
    result.too_large = true;
    return result;
  }
  if (aborted) {
    result.error = "aborted";
    return result;
  }
  if (sink->write_failed) {
    result.error = "cannot write the answer";
    return result;
  }
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  // Any Location header makes the answer a redirect, even with a 2xx status. 304 is left out and
  // falls through to the status error. For example, 201 with Location gives kRedirected, and 304
  // gives "status 304".
  if (sink->location || (result.status >= 300 && result.status < 400 && result.status != 304)) {
    result.outcome = Outcome::kRedirected;
  } else if (result.status >= 200 && result.status < 300) {
    result.outcome = Outcome::kOk;
  } else {
    result.error = "status " + std::to_string(result.status);
  }
  return result;
}

}  // namespace

// With deadline_ms unset and both time-outs at 15000, the deadline is 4 * 15000 = 60000 ms. The
// max with 1 keeps the result positive when both time-outs are zero or negative.
long Request::Deadline() const {
  if (deadline_ms > 0) return deadline_ms;
  return kDeadlineFactor * std::max(std::max(connect_timeout_ms, read_timeout_ms), 1L);
}

// Uses libcurl's URL parser, so libcurl must be loaded first. Every string libcurl handed out is
// freed at the end, whether or not parsing succeeded; curl_free accepts the ones still null.
bool ParseAddress(const std::string& url, Address* out) {
  if (!GlobalInit()) return false;
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
    std::string s = scheme;
    if (s == "http" || s == "https") {
      out->scheme = s;
      out->host = host;
      out->port = std::atoi(port);
      out->default_port = out->port == (s == "http" ? 80 : 443);
      out->path = path && *path ? path : "/";
      // The query is appended after "?", so path is exactly what goes on the request line, for
      // example "/a?b=1".
      if (curl_url_get(u, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query)
        out->path += std::string("?") + query;
      ok = true;
    }
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(u);
  return ok;
}

std::string HostHeader(const Address& address) {
  // For example, host "h" on port 8080 gives "h:8080", while port 80 with http gives "h".
  return address.default_port ? address.host : address.host + ":" + std::to_string(address.port);
}

Result Perform(const Request& request) {
  std::string body;
  Sink sink;
  sink.memory = &body;
  Result result = Run(request, &sink, Progress());
  // The body is moved into the result only for kOk, so a redirect's body is dropped and Result
  // keeps kRedirected empty.
  if (result.outcome == Outcome::kOk) result.body = std::move(body);
  return result;
}

// The temporary file sits in the target's folder so the final rename stays on one file system and
// replaces path in a single step. For "a/b.zip" the template is "a/.download-XXXXXX"; for "b.zip"
// it is "./.download-XXXXXX".
Result GetToFile(const Request& request, const std::string& path, const Progress& progress) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string temp = (slash == std::string::npos ? std::string("./") : folder) + ".download-XXXXXX";
  // mkstemp replaces the X's in temp in place, so temp then names the file it created.
  int fd = ::mkstemp(&temp[0]);
  Result result;
  if (fd < 0) {
    result.error = std::string("cannot create a file beside ") + path + ": " + std::strerror(errno);
    return result;
  }
  Sink sink;
  sink.fd = fd;
  result = Run(request, &sink, progress);
  if (result.outcome == Outcome::kRedirected) {
    result.outcome = Outcome::kFailed;
    result.error = "redirected";
  }
  bool ok = result.outcome == Outcome::kOk;
  // fsync runs before close, so a success means the bytes were flushed to disk before the rename
  // makes them visible under path.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    result.error = std::string("cannot flush: ") + std::strerror(errno);
  }
  // The file is always closed, but a close error is recorded only when nothing failed before it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    result.error = std::string("cannot close: ") + std::strerror(errno);
  }
  if (ok) {
    struct stat st;
    ::chmod(temp.c_str(), ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      result.error = std::string("cannot rename: ") + std::strerror(errno);
    }
  }
  // Any failure removes the temporary file and leaves path as it was.
  if (!ok) {
    ::unlink(temp.c_str());
    result.outcome = Outcome::kFailed;
  }
  result.body.clear();
  return result;
}

bool Get(const std::string& url, const Headers& headers, long timeout_ms, std::string* body,
         std::string* error) {
  Request r;
  r.url = url;
  r.headers = headers;
  // One time-out serves both connecting and idle reading, which makes the deadline four times it.
  // A redirect also returns true, with an empty body.
  r.connect_timeout_ms = r.read_timeout_ms = timeout_ms;
  Result res = Perform(r);
  if (error) *error = res.error;
  if (!res.ok()) return false;
  *body = std::move(res.body);
  return true;
}

bool Post(const std::string& url, const Headers& headers, const std::string& body,
          long timeout_ms, std::string* reply, std::string* error) {
  Request r;
  r.method = "POST";
  r.url = url;
  r.headers = headers;
  r.has_body = true;
  r.body = body;
  r.connect_timeout_ms = r.read_timeout_ms = timeout_ms;
  Result res = Perform(r);
  if (error) *error = res.error;
  if (!res.ok()) return false;
  *reply = std::move(res.body);
  return true;
}

}  // namespace http
