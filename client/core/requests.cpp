/*
 * Builds and sends the client's form and multipart requests to the service host. Every request
 * makes a fresh HttpClient, sets its time-out, reply cap and optional Referer, and goes through
 * Send, which builds the fixed header list and hands the request to http::Perform. The form and
 * multipart posts turn a failed result into kErrorReply through ReplyOf. Multipart bodies take a
 * boundary from the local clock, which ChooseBoundary steps past any occurrence in the fields or
 * file. That clock is process-wide, guarded by a mutex, and replaceable through SetRequestClock.
 */
#include "requests.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "company_ini.h"
#include "gbk.h"
#include "safe_file.h"
#include "session.h"

namespace requests {

const char kErrorReply[] =
    "error|\xc1\xac\xbd\xd3\xb7\xfe\xce\xf1\xc6\xf7\xb3\xac\xca\xb1\xa3\xac"
    "\xc7\xeb\xbc\xec\xb2\xe9\xcd\xf8\xc2\xe7\xa3\xa1";

namespace {

const char kAccept[] =
    "image/gif, image/jpeg, image/pjpeg, image/pjpeg,application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
    "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
    "application/xaml+xml, application/QVOD, application/QVOD, */*";
const char kUserAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322; "
    ".NET CLR 2.0.50727)";

// Guards g_clock for both SetRequestClock and Now.
std::mutex g_clock_mutex;
LocalClock g_clock;

LocalStamp Now() {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  // The lock is held while a replacement clock runs, so that clock must not call SetRequestClock.
  return g_clock ? g_clock() : LocalNow();
}

std::string TrimSpaces(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string Digits(int v, int width) {
  // Negative values become 0 and extra digits are cut from the left: Digits(7, 3) is "007", and
  // Digits(12345, 2) is "45".
  std::string s = std::to_string(v < 0 ? 0 : v);
  if (static_cast<int>(s.size()) > width) s = s.substr(s.size() - static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

bool Occurs(const std::string& boundary, const Fields& fields, const MultipartFile* file) {
  for (const auto& f : fields)
    if (f.first.find(boundary) != std::string::npos || f.second.find(boundary) != std::string::npos)
      return true;
  return file && (file->data.find(boundary) != std::string::npos ||
                  file->filename.find(boundary) != std::string::npos);
}

// Adds one to the decimal digits at the end of the boundary (wrapping at all nines).
void NextBoundary(std::string* boundary) {
  // i stops at 8, leaving the eight leading dashes alone; "...199" becomes "...200", and all nines
  // turn into all zeros.
  for (size_t i = boundary->size(); i-- > 8;) {
    char& c = (*boundary)[i];
    if (c == '9') {
      c = '0';
    } else {
      ++c;
      return;
    }
  }
}

std::string ReplyOf(const http::Result& result) {
  // A successful result is passed through even with an empty body.
  return result.ok() ? result.body : std::string(kErrorReply);
}

// The base name of a local path, in GBK; false when it has no GBK form.
bool WireFileName(const std::string& path, std::string* out) {
  // Only "/" is taken as a separator; the base name is converted from UTF-8 before the characters
  // are replaced.
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || !gbk::FromUtf8(base, out)) return false;
  // Quotes and line breaks would end the header line early.
  for (char& c : *out)
    if (c == '"' || c == '\r' || c == '\n') c = '_';
  return true;
}

std::string PostMultipart(const std::string& base, const std::string& path, const Fields& fields,
                          const MultipartFile* file, bool with_referer) {
  // An empty base sends nothing and gives kErrorReply at once.
  if (base.empty()) return kErrorReply;
  std::unique_ptr<HttpClient> client = CreateHttpClient();
  client->timeout_ms = 15000;
  // Multipart sends use the smaller cap for coded replies and a fixed 15-second time-out.
  client->max_reply = kCodedReplyCap;
  if (with_referer) client->referer = base;
  // The one boundary string goes into both the header and the body, so they always name the same
  // boundary.
  std::string boundary = ChooseBoundary(Now(), fields, file);
  client->content_type = "multipart/form-data; boundary=" + boundary;
  return ReplyOf(client->Post(base + path, MultipartBodyWith(boundary, fields, file)));
}

}  // namespace

LocalStamp LocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // localtime_r fills tm from the local time zone; tm_year counts from 1900 and tm_mon from 0,
  // hence the offsets below.
  localtime_r(&t, &tm);
  LocalStamp s;
  s.year = tm.tm_year + 1900;
  s.month = tm.tm_mon + 1;
  s.day = tm.tm_mday;
  s.hour = tm.tm_hour;
  s.minute = tm.tm_min;
  s.second = tm.tm_sec;
  // The millisecond comes from the same time point as the seconds: the remainder of the epoch
  // milliseconds by 1000.
  s.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return s;
}

void SetRequestClock(LocalClock clock) {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  g_clock = std::move(clock);
}

http::Headers HttpClient::HeaderList(const http::Address& address, bool has_body,
                                     size_t body_length) const {
  http::Headers h;
  auto add = [&h](const char* name, const std::string& value) {
    // Empty values are skipped, so an empty referer or content_type sends no such header at all.
    if (!value.empty()) h.emplace_back(name, value);
  };
  add("Connection", "keep-alive");
  add("Content-Type", content_type);
  // Content-Length appears only with a body; an empty body still sends "0".
  if (has_body) add("Content-Length", std::to_string(body_length));
  add("Host", http::HostHeader(address));
  add("Accept", kAccept);
  add("Accept-Charset", "gb2312;q=0.7,*;q=0.7");
  add("Accept-Encoding", "gzip,deflate");
  add("Referer", referer);
  add("User-Agent", kUserAgent);
  return h;
}

http::Result HttpClient::Send(const std::string& method, const std::string& url, bool has_body,
                              const std::string& body) const {
  http::Address address;
  // An address that does not parse returns a result with only error set, and nothing is sent.
  if (!http::ParseAddress(url, &address)) {
    http::Result r;
    r.error = "bad address";
    return r;
  }
  http::Request request;
  request.method = method;
  request.url = url;
  request.has_body = has_body;
  request.body = body;
  request.headers = HeaderList(address, has_body, body.size());
  // The same value bounds both connecting and reading.
  request.connect_timeout_ms = request.read_timeout_ms = timeout_ms;
  request.max_body_bytes = static_cast<int64_t>(max_reply);
  return http::Perform(request);
}

http::Result HttpClient::Post(const std::string& url, const std::string& body) const {
  return Send("POST", url, true, body);
}

http::Result HttpClient::Get(const std::string& url) const { return Send("GET", url, false, ""); }

std::unique_ptr<HttpClient> CreateHttpClient() { return std::make_unique<HttpClient>(); }

std::string EncodeFormValue(const std::string& value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Examples: "a b" gives "a%20b", "50%" gives "50%25", and GBK bytes from 0x81 up pass
    // unchanged.
    if (c < 0x21 || c == '%' || c == '&' || c == '=' || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string FormLine(const Fields& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '&';
    // Names are written as given and only values are encoded: {{"u","a b"},{"p","x"}} gives
    // "u=a%20b&p=x".
    line += fields[i].first + "=" + EncodeFormValue(fields[i].second);
  }
  return TrimSpaces(line);
}

std::string MultipartBoundary(const LocalStamp& s) {
  // The result is eight dashes and fifteen digits, with month 3 giving "03" and millisecond 7
  // giving "007"; NextBoundary counts on there being exactly eight dashes.
  return "--------" + Digits(s.month, 2) + Digits(s.day, 2) + Digits(s.year % 100, 2) +
         Digits(s.hour, 2) + Digits(s.minute, 2) + Digits(s.second, 2) + Digits(s.millisecond, 3);
}

std::string MultipartBodyWith(const std::string& boundary, const Fields& fields,
                              const MultipartFile* file) {
  // Values and file bytes go in raw, which is why the boundary must occur in none of them.
  std::string body;
  for (const auto& f : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + f.first + "\"\r\n";
    body += "\r\n";
    body += f.second + "\r\n";
  }
  if (file) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + file->field + "\"; filename=\"" +
            file->filename + "\"\r\n";
    body += "Content-Type: " + file->content_type + "\r\n";
    body += "Content-Transfer-Encoding: binary\r\n";
    body += "\r\n";
    body += file->data + "\r\n";
  }
  // The closing delimiter adds "--" after the boundary.
  body += "--" + boundary + "--\r\n";
  return body;
}

std::string ChooseBoundary(const LocalStamp& stamp, const Fields& fields, const MultipartFile* file) {
  std::string boundary = MultipartBoundary(stamp);
  // At most as many tries as there are places the boundary could start at.
  size_t total = 0;
  for (const auto& f : fields) total += f.first.size() + f.second.size();
  if (file) total += file->data.size() + file->filename.size();
  // Stops as soon as a boundary occurs nowhere; the first try is the clock's own boundary.
  for (size_t tries = 0; tries <= total && Occurs(boundary, fields, file); ++tries)
    NextBoundary(&boundary);
  return boundary;
}

std::string ServiceHost() {
  SessionSource* session = CurrentSession();
  CompanyIni* ini = CurrentCompanyIni();
  // Without a session or company settings there is no host, and every builder then returns
  // kErrorReply.
  if (!session || !ini) return std::string();
  return ini->ServiceHost(session->LineIndex());
}

std::string PostForm(const std::string& base, const std::string& path, const Fields& fields,
                     long timeout_ms, bool with_referer, size_t max_reply, bool* too_large) {
  // Cleared first so it reads false on every early return too.
  if (too_large) *too_large = false;
  if (base.empty()) return kErrorReply;
  std::unique_ptr<HttpClient> client = CreateHttpClient();
  client->timeout_ms = timeout_ms;
  client->max_reply = max_reply;
  if (with_referer) client->referer = base;
  const http::Result result = client->Post(base + path, FormLine(fields));
  if (too_large) *too_large = result.too_large;
  return ReplyOf(result);
}

bool GetBytes(const std::string& url, long timeout_ms, const std::string& referer, std::string* body,
              size_t max_bytes) {
  std::unique_ptr<HttpClient> client = CreateHttpClient();
  client->timeout_ms = timeout_ms;
  client->max_reply = max_bytes;
  client->referer = referer;
  http::Result r = client->Get(url);
  // On failure, body is left as it was.
  if (!r.ok()) return false;
  *body = std::move(r.body);
  return true;
}

std::string Get_balance(const std::string& user, const std::string& password) {
  // Uses a 6-second time-out and the coded-reply cap, with the base address as Referer.
  return PostForm(ServiceHost(), "softweb/login.asp", {{"username", user}, {"password", password}},
                  6000, true, kCodedReplyCap);
}

std::string ChangePassword(const std::string& user, const std::string& old_password,
                           const std::string& new_password) {
  // Like Get_balance but with a 5-second time-out.
  return PostForm(ServiceHost(), "softweb/changepassword.asp",
                  {{"username", user}, {"password", old_password}, {"newpassword", new_password}},
                  5000, true, kCodedReplyCap);
}

std::string SendMessage(const std::string& user, const std::string& password,
                        const std::string& numbers, const std::string& content) {
  // Sends a multipart body with no file part, with the base address as Referer.
  return PostMultipart(ServiceHost(), "softweb/send1.asp",
                       {{"username", user}, {"password", password}, {"smsnumber", numbers},
                        {"smscontent", content}},
                       nullptr, true);
}

std::string SendMms(const std::string& user, const std::string& password,
                    const std::string& numbers, const std::string& title,
                    const std::string& mms_path) {
  std::string data;
  // With no host, the file is not read at all.
  if (ServiceHost().empty() || !safefile::ReadFile(mms_path, &data)) return kErrorReply;
  return SendMmsData(user, password, numbers, title, mms_path, data);
}

std::string SendMmsData(const std::string& user, const std::string& password,
                        const std::string& numbers, const std::string& title,
                        const std::string& mms_path, const std::string& data) {
  std::string base = ServiceHost();
  // Checked again because SendMmsData can be called directly.
  if (base.empty()) return kErrorReply;
  MultipartFile file;
  file.field = "mmsfile";
  file.content_type = "Content-Type: application/octet-stream";
  // A path with no GBK base name sends nothing.
  if (!WireFileName(mms_path, &file.filename)) return kErrorReply;
  file.data = data;
  // MMS uploads carry no Referer.
  return PostMultipart(base, "softweb/mms_send.asp",
                       {{"username", user}, {"password", password}, {"mms_num", numbers},
                        {"mmstitle", title}},
                       &file, false);
}

}  // namespace requests
