/*
 * Supplies the updater's settings reads and its real operations. The base address and caption come
 * from the company store, and the base address is kept only when it parses as an address with a
 * host and ends in "/". RealDeps builds three lambdas; each fills an http or extract options
 * struct and reduces the result to a bool, so any failure below them shows only as false. The
 * download's progress callback stops the transfer on cancellation or when a size passes the
 * download limit.
 */
#include "updater_core.h"

#include "http_client.h"
#include "release_notice.h"
#include "rar_extract.h"

namespace updater {
namespace {

bool IsBaseAddress(const std::string& v) {
  http::Address a;
  return !v.empty() && v.back() == '/' && http::ParseAddress(v, &a) && !a.host.empty();
}

}  // namespace

std::string ServiceHostFrom(const IniStore& company) {
  int line = -1;
  std::string first;
  if (company.ValueAt("Create_Line", 0, &first)) {
    int v = 0;
    // The first value is trimmed before parsing, and a non-integer leaves line at -1, which
    // selects Line1.
    if (IniStore::ParseInteger(IniStore::Trim(first), &v)) line = v;
  }
  std::string host = company.ReadString("Service_Host", (line == -1 || line == 0) ? "Line1" : "Line2", "");
  host = IniStore::Trim(host);
  return IsBaseAddress(host) ? host : std::string();
}

bool BrandCaption(const IniStore& company, std::string* caption) {
  return company.ValueAt("Create_Form_Caption", 0, caption);
}

const std::vector<std::string>& SuitePrograms() {
  static const std::vector<std::string> programs = {"smsdesk", "sheetreader", "Aptrove", "Vexmora/Vexorin",
                                                    "Vexmora/wta", "Vexmora/midirender"};
  return programs;
}

std::vector<std::pair<std::string, std::string>> NoticeHeaders(const std::string& url) {
  http::Headers h;
  http::Address a;
  if (http::ParseAddress(url, &a)) h.emplace_back("Host", http::HostHeader(a));
  h.emplace_back("Accept", "text/html, */*");
  h.emplace_back("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
  return h;
}

Deps RealDeps() {
  Deps d;
  d.fetchNotice = [](const std::string& url, std::string* body) {
    http::Request r;
    r.url = url;
    r.headers = NoticeHeaders(url);
    r.connect_timeout_ms = 6000;
    r.read_timeout_ms = 6000;
    r.max_body_bytes = notice::kMaxNoticeBytes;
    http::Result res = http::Perform(r);
    if (res.outcome != http::Outcome::kOk) return false;
    *body = res.body;
    return true;
  };
  d.downloadFile = [](const std::string& url, const std::string& file,
                      const std::function<bool()>& cancelled) {
    http::Request r;
    r.url = url;
    http::Address a;
    if (http::ParseAddress(url, &a)) r.headers.emplace_back("Host", http::HostHeader(a));
    r.connect_timeout_ms = 15000;
    r.read_timeout_ms = 30000;
    r.max_body_bytes = kMaxDownloadBytes;
    r.deadline_ms = kDownloadDeadlineMs;
    http::Result res = http::GetToFile(r, file, [&](std::int64_t received, std::int64_t total) {
      if (cancelled && cancelled()) return false;
      // Returning false aborts the transfer. With the limit at 268435456 bytes (256 << 20), a
      // received count or reported total of 268435457 stops it.
      return received <= kMaxDownloadBytes && total <= kMaxDownloadBytes;
    });
    return res.outcome == http::Outcome::kOk;
  };
  d.extractArchive = [](const std::string& archive, const std::string& dest, const Files& alongside,
                        std::string* error, const std::function<bool()>& cancelled) {
    extract::Options o;
    o.alongside = alongside;
    o.cancelled = cancelled;
    o.limits.maxArchiveBytes = static_cast<std::uint64_t>(kMaxDownloadBytes);
    o.programs = SuitePrograms();
    extract::Result r = extract::ExtractRar(archive, dest, o);
    // error is written only on failure, and only when a pointer was given.
    if (!r.ok && error) *error = r.error;
    return r.ok;
  };
  return d;
}

}  // namespace updater
