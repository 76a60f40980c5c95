#pragma once
// The client's service requests: the HTTP client every request uses, the form line and
// the multipart body, and the four request builders of the main window. Every builder
// returns the service's reply (the answer's body as GBK bytes) or, on any failure, the
// error reply; a redirect gives an empty reply. None of them throws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http_client.h"

namespace requests {

// "error|连接服务器超时，请检查网络！" in GBK.
extern const char kErrorReply[];

// Largest reply bodies taken; a longer reply is a failed request (the error reply).
constexpr size_t kCodedReplyCap = 64 * 1024;   // login, password change, SMS and MMS submission
constexpr size_t kRecordReplyCap = 4 << 20;    // record lists and plain GETs

// Local date and time as the multipart boundary takes it.
struct LocalStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using LocalClock = std::function<LocalStamp()>;
LocalStamp LocalNow();
// Replaces the clock of the boundary (tests); an empty function restores the real one.
void SetRequestClock(LocalClock clock);

// Field list of a form or multipart body, in order.
using Fields = std::vector<std::pair<std::string, std::string>>;

// The HTTP client of one request. Made fresh for every request and dropped after it;
// it holds no connection, cookie or header of an earlier request.
class HttpClient {
 public:
  long timeout_ms = 15000;  // connect time-out and read time-out
  // Longest reply body; the whole request is bounded by the HTTP layer's deadline rule.
  size_t max_reply = kRecordReplyCap;
  std::string referer;      // "" sends no Referer
  std::string content_type = "application/x-www-form-urlencoded";

  // The request headers in their order; Content-Length only with a body.
  http::Headers HeaderList(const http::Address& address, bool has_body, size_t body_length) const;
  http::Result Post(const std::string& url, const std::string& body) const;
  http::Result Get(const std::string& url) const;

 private:
  http::Result Send(const std::string& method, const std::string& url, bool has_body,
                    const std::string& body) const;
};

std::unique_ptr<HttpClient> CreateHttpClient();

// A form value with "%", "&", "=", "+" and bytes below 0x21 percent-encoded; every other
// byte stays raw GBK.
std::string EncodeFormValue(const std::string& value);
// "name=value&name=value..." with encoded values, trimmed of bytes up to the space.
std::string FormLine(const Fields& fields);

// "--------" + month day year(2) hour minute second (2 digits each) + millisecond (3).
std::string MultipartBoundary(const LocalStamp& stamp);

struct MultipartFile {
  std::string field;         // field name
  std::string filename;      // as sent (GBK)
  std::string content_type;  // the value written after "Content-Type: "
  std::string data;
};
// The body with the given boundary.
std::string MultipartBodyWith(const std::string& boundary, const Fields& fields,
                              const MultipartFile* file);
// A boundary from the clock that occurs nowhere in the fields or the file (the next
// one is tried while it does).
std::string ChooseBoundary(const LocalStamp& stamp, const Fields& fields, const MultipartFile* file);

// Base address of the current line choice ("" when none is chosen or it is not set up).
std::string ServiceHost();

// Plain requests beneath the builders, for the record queries and the notice fetch.
// PostForm returns the reply or kErrorReply; an empty base address sends nothing. With
// too_large, it tells whether the reply was kErrorReply for an answer over max_reply.
std::string PostForm(const std::string& base, const std::string& path, const Fields& fields,
                     long timeout_ms, bool with_referer, size_t max_reply = kRecordReplyCap,
                     bool* too_large = nullptr);
// GET into memory; false on failure (a redirect gives true and an empty body), also for
// a body over max_bytes.
bool GetBytes(const std::string& url, long timeout_ms, const std::string& referer, std::string* body,
              size_t max_bytes = kRecordReplyCap);

// The four builders of the main window.
std::string Get_balance(const std::string& user, const std::string& password);
std::string ChangePassword(const std::string& user, const std::string& old_password,
                           const std::string& new_password);
std::string SendMessage(const std::string& user, const std::string& password,
                        const std::string& numbers, const std::string& content);
// mms_path is a local file path (UTF-8); only its base name goes on the wire, in GBK.
std::string SendMms(const std::string& user, const std::string& password,
                    const std::string& numbers, const std::string& title,
                    const std::string& mms_path);
// The same with the file's bytes already read; mms_path only names the file on the wire.
std::string SendMmsData(const std::string& user, const std::string& password,
                        const std::string& numbers, const std::string& title,
                        const std::string& mms_path, const std::string& data);

}  // namespace requests
