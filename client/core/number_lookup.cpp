#include "number_lookup.h"

#include <sys/stat.h>

#include <QList>
#include <QString>

#include "fun_common.h"
#include "gbk.h"
#include "ini_store.h"
#include "number_db.h"
#include "safe_file.h"

namespace lookup {

namespace {

// Statements on table hd; the compared value is always bound.
const char* const kBySegment = "SELECT * FROM hd WHERE [号段] = ? ORDER BY rowid";
const char* const kByAreaCode = "SELECT * FROM hd WHERE [区号] = ? ORDER BY rowid LIMIT 1";
const char* const kByCity = "SELECT [号段] FROM hd WHERE [城市] = ? ORDER BY rowid";

// By position: 3rd province, 4th city, 5th card type, 6th area code.
constexpr size_t kProvinceColumn = 2;
constexpr size_t kCityColumn = 3;
constexpr size_t kAreaColumn = 5;

std::string G(const char* utf8) {
  std::string out;
  gbk::FromUtf8(utf8, &out);
  return out;
}

// A database value in GBK.
std::string FromDb(const std::string& utf8) {
  std::string out;
  if (gbk::FromUtf8(utf8, &out)) return out;
  return GbkOrQuestionMarks(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace

std::vector<Province> ParseCityInfo(const std::string& text) {
  std::vector<Province> out;
  for (const std::string& block : SplitByDelimiter(text, "][")) {
    std::vector<std::string> names = SplitByDelimiter(block, "]#");
    Province p;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string name = StripBrackets(names[i]);
      if (i == 0)
        p.name = std::move(name);
      else
        p.cities.push_back(std::move(name));
    }
    out.push_back(std::move(p));
  }
  return out;
}

bool ReadCityInfo(const std::string& path, std::vector<Province>* out) {
  // Checked before opening, so that a FIFO never makes the open wait for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string text;
  if (!safefile::ReadRegularFile(path, kCityInfoCap, true, &text)) return false;
  *out = ParseCityInfo(text);
  return true;
}

MobileResult LookupMobile(NumberDb& db, const std::string& typed) {
  MobileResult r;
  if (typed.empty()) return r;
  if (!IsDigitString(IniStore::Trim(typed))) {
    r.outcome = MobileResult::NotANumber;
    return r;
  }
  r.outcome = MobileResult::NotFound;
  if (!db.IsOpen()) return r;
  const std::string segment = typed.substr(0, 7);  // the trimmed text is digits: bytes are characters
  std::vector<std::vector<std::string>> rows;
  if (!db.Query(kBySegment, {gbk::ToUtf8(segment)}, &rows)) return r;
  std::vector<std::string> values;
  for (const auto& row : rows)
    for (size_t c = kProvinceColumn; c < row.size(); ++c) values.push_back(FromDb(row[c]));
  if (values.size() != 4) return r;
  r.outcome = MobileResult::Found;
  r.province = values[0];
  r.city = values[1];
  r.cardType = values[2];
  r.areaCode = values[3];
  return r;
}

AreaResult LookupAreaCode(NumberDb& db, const std::string& typed) {
  AreaResult r;
  if (typed.empty()) return r;
  r.outcome = AreaResult::NotFound;
  if (!db.IsOpen()) return r;
  std::vector<std::vector<std::string>> rows;
  if (!db.Query(kByAreaCode, {gbk::ToUtf8(typed)}, &rows) || rows.empty() || rows[0].size() <= kAreaColumn)
    return r;
  r.outcome = AreaResult::Found;
  r.province = FromDb(rows[0][kProvinceColumn]);
  r.city = FromDb(rows[0][kCityColumn]);
  r.areaCode = FromDb(rows[0][kAreaColumn]);
  return r;
}

CityResult CitySegments(NumberDb& db, const std::string& city, Carrier carrier) {
  CityResult r;
  if (!db.IsOpen()) return r;
  std::vector<std::vector<std::string>> rows;
  if (!db.Query(kByCity, {gbk::ToUtf8(IniStore::Trim(city))}, &rows)) {
    r.outcome = CityResult::Failed;
    return r;
  }
  r.outcome = CityResult::Listed;
  static const std::string kStars = "****";
  for (const auto& row : rows) {
    if (row.empty()) continue;
    const std::string s = IniStore::Trim(FromDb(row[0]));
    bool keep = carrier == Carrier::All || (carrier == Carrier::Mobile && IsChinaMobileSegment(s)) ||
                (carrier == Carrier::Unicom && IsChinaUnicomSegment(s)) ||
                (carrier == Carrier::Telecom && IsChinaTelecomSegment(s));
    if (keep) r.entries.push_back(s + kStars);
  }
  return r;
}

std::string GbkOrQuestionMarks(const QString& text) {
  std::string out;
  if (gbk::FromUnicode(text, &out)) return out;
  out.clear();
  for (uint c : text.toUcs4()) {
    std::string one;
    out += gbk::FromUnicode(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1), &one) ? one : std::string("?");
  }
  return out;
}

std::string TotalsText(size_t segments) {
  static const std::string kSegments = G("个号码段    ");
  static const std::string kNumbers = G("0000个号码");
  const std::string n = std::to_string(segments);
  return n + kSegments + n + kNumbers;
}

}  // namespace lookup
