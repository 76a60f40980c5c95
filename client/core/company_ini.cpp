/*
 * Keeps the company settings file in an IniStore and saves each change to disk at once. Reads use
 * the in-memory store. Writes change a copy, save it, and keep it only if the save succeeds. The
 * Service_Host readers return a value only when it is a usable base address. The module-level
 * pointer holds whichever instance was last given to SetCurrentCompanyIni.
 */
#include "company_ini.h"

#include <strings.h>

#include "http_client.h"
#include "suite_app.h"

namespace {
CompanyIni* g_company_ini = nullptr;
}

CompanyIni* CurrentCompanyIni() { return g_company_ini; }
void SetCurrentCompanyIni(CompanyIni* ini) { g_company_ini = ini; }

CompanyIni::CompanyIni(std::string path) : path_(std::move(path)) { Reload(&readError_); }

std::string CompanyIni::DefaultPath() { return ui::ExecutableFolder().toStdString() + "/Company_Info.ini"; }

// The current store is replaced even on failure, so keys from an earlier read never survive a
// reload.
bool CompanyIni::Reload(std::string* err) {
  IniStore fresh;
  bool ok = fresh.LoadFile(path_, err);
  store_ = std::move(fresh);  // empty and marked unreadable when the read failed
  return ok;
}

bool CompanyIni::WriteString(const std::string& section, const std::string& name,
                             const std::string& value, std::string* err) {
  return WriteValues(section, {{name, value}}, err);
}

bool CompanyIni::WriteValues(const std::string& section,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             std::string* err) {
  // Working on a copy keeps store_ untouched when SaveFile fails; the move afterwards commits
  // every key of the call together.
  IniStore changed = store_;
  for (const auto& v : values) changed.WriteString(section, v.first, v.second);
  if (!changed.SaveFile(path_, err)) return false;
  store_ = std::move(changed);
  return true;
}

bool CompanyIni::IsBaseAddress(const std::string& value) {
  if (value.empty() || value.back() != '/') return false;
  if (strncasecmp(value.c_str(), "http://", 7) != 0 && strncasecmp(value.c_str(), "https://", 8) != 0)
    return false;
  http::Address a;
  return http::ParseAddress(value, &a);
}

std::string CompanyIni::HostValue(const char* key) const {
  std::string v = IniStore::Trim(store_.ReadString("Service_Host", key, std::string()));
  return IsBaseAddress(v) ? v : std::string();
}

std::string CompanyIni::Line1() const { return HostValue("Line1"); }
std::string CompanyIni::Line2() const { return HostValue("Line2"); }
std::string CompanyIni::Download() const { return HostValue("Download"); }

std::string CompanyIni::ServiceHost(int lineIndex) const {
  if (lineIndex == 0) return Line1();
  if (lineIndex == 1) return Line2();
  return std::string();
}
