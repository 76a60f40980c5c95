/*
 * Serves the number search. From hd it finds the place and card type of a mobile number's first
 * seven digits, the place of an area code, and a city's segments filtered by carrier. Statements
 * are built from hd's quoted column names and bind the typed text as UTF-8; results are converted
 * back to GBK. Each look-up reports Damaged when the database is closed, a needed column is
 * missing or computed, or the query fails. It also reads the city list file into provinces and
 * their cities, within a byte cap and a name-count cap.
 */
#include "number_lookup.h"

#include <sys/stat.h>

#include <initializer_list>

#include <QList>
#include <QString>

#include "fun_common.h"
#include "gbk.h"
#include "ini_store.h"
#include "number_db.h"
#include "safe_file.h"

namespace lookup {

namespace {

// By position: 3rd province, 4th city, 5th card type, 6th area code. The statements name
// these columns (never "SELECT *", which would also read any other column) and bind the
// compared value.
constexpr size_t kProvinceColumn = 2;
constexpr size_t kCityColumn = 3;
constexpr size_t kCardColumn = 4;
constexpr size_t kAreaColumn = 5;

// "SELECT" the columns at POSITIONS of hd "FROM hd WHERE" the column named BY "= ?" + TAIL;
// empty when hd lacks one of them (or computes it).
std::string Select(const NumberDb& db, std::initializer_list<size_t> positions, const char* by, const std::string& tail) {
  std::string columns;
  for (size_t p : positions) {
    const std::string name = db.ColumnAt(p);
    if (name.empty()) return std::string();
    // The names are joined with ", " in the order the positions are given. Any missing or computed
    // column aborts the whole statement with an empty string.
    columns += (columns.empty() ? "" : ", ") + name;
  }
  const std::string where = db.Column(by);
  if (where.empty()) return std::string();
  // Example: the mobile look-up yields SELECT four quoted columns FROM hd WHERE the quoted "号段" =
  // ? ORDER BY rowid LIMIT 2.
  return "SELECT " + columns + " FROM hd WHERE " + where + " = ? ORDER BY rowid " + tail;
}

std::string G(const char* utf8) {
  std::string out;
  // The conversion's result flag is ignored, so whatever was written to out is returned.
  gbk::FromUtf8(utf8, &out);
  return out;
}

// A database value in GBK.
std::string FromDb(const std::string& utf8) {
  std::string out;
  if (gbk::FromUtf8(utf8, &out)) return out;
  // When the whole value cannot be converted, it is converted one character at a time instead.
  return GbkOrQuestionMarks(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace

std::vector<Province> ParseCityInfo(const std::string& text) {
  std::vector<Province> out;
  // Blocks are split at "][" and names at "]#". Each block's first name becomes the province and
  // the remaining names its cities.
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

size_t NameCount(const std::vector<Province>& provinces) {
  size_t n = 0;
  // Each province counts as one name plus its cities: provinces with 3 and 0 cities give 5.
  for (const Province& p : provinces) n += 1 + p.cities.size();
  return n;
}

bool ReadCityInfo(const std::string& path, std::vector<Province>* out) {
  // Checked before opening, so that a FIFO never makes the open wait for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string text;
  // The byte cap is passed to the reader and checked again in CityInfoWithinCaps.
  return safefile::ReadRegularFile(path, kCityInfoCap, true, &text) && CityInfoWithinCaps(text, out);
}

bool CityInfoWithinCaps(const std::string& text, std::vector<Province>* out) {
  if (static_cast<int64_t>(text.size()) > kCityInfoCap) return false;
  std::vector<Province> provinces = ParseCityInfo(text);
  // Out is assigned only after both caps pass, so a rejected file leaves the caller's list
  // unchanged.
  if (NameCount(provinces) > kMaxCityNames) return false;
  *out = std::move(provinces);
  return true;
}

MobileResult LookupMobile(NumberDb& db, const std::string& typed) {
  MobileResult r;
  // Empty input returns the default-constructed result untouched.
  if (typed.empty()) return r;
  if (!IsDigitString(IniStore::Trim(typed))) {
    r.outcome = MobileResult::NotANumber;
    return r;
  }
  // The outcome is advanced before each check, so every early return carries the state reached so
  // far.
  r.outcome = MobileResult::Damaged;
  if (!db.IsOpen()) return r;
  r.outcome = MobileResult::NotFound;
  const std::string segment = typed.substr(0, 7);  // the trimmed text is digits: bytes are characters
  // Two rows are enough to tell "exactly one".
  const std::string sql =
      Select(db, {kProvinceColumn, kCityColumn, kCardColumn, kAreaColumn}, "号段", "LIMIT 2");
  std::vector<std::vector<std::string>> rows;
  if (sql.empty() || !db.Query(sql, {gbk::ToUtf8(segment)}, &rows)) {
    r.outcome = MobileResult::Damaged;
    return r;
  }
  // Zero rows, or two rows for the same segment, count as NotFound; only exactly one match is
  // reported.
  if (rows.size() != 1 || rows[0].size() != 4) return r;
  r.outcome = MobileResult::Found;
  r.province = FromDb(rows[0][0]);
  r.city = FromDb(rows[0][1]);
  r.cardType = FromDb(rows[0][2]);
  r.areaCode = FromDb(rows[0][3]);
  return r;
}

AreaResult LookupAreaCode(NumberDb& db, const std::string& typed) {
  AreaResult r;
  if (typed.empty()) return r;
  r.outcome = AreaResult::Damaged;
  if (!db.IsOpen()) return r;
  r.outcome = AreaResult::NotFound;
  const std::string sql = Select(db, {kProvinceColumn, kCityColumn, kAreaColumn}, "区号", "LIMIT 1");
  std::vector<std::vector<std::string>> rows;
  if (sql.empty() || !db.Query(sql, {gbk::ToUtf8(typed)}, &rows)) {
    r.outcome = AreaResult::Damaged;
    return r;
  }
  // Duplicate area codes are allowed here; the first row by rowid wins.
  if (rows.empty() || rows[0].size() != 3) return r;
  r.outcome = AreaResult::Found;
  r.province = FromDb(rows[0][0]);
  r.city = FromDb(rows[0][1]);
  r.areaCode = FromDb(rows[0][2]);
  return r;
}

CityResult CitySegments(NumberDb& db, const std::string& city, Carrier carrier) {
  CityResult r;
  if (!db.IsOpen()) return r;
  static const std::string kStars = "****";
  const std::string segment = db.Column("号段"), byCity = db.Column("城市");
  // One row past kMaxCityRows is requested, so the handler can see that the city has too many rows
  // and mark the list cut.
  const std::string sql = "SELECT " + segment + " FROM hd WHERE " + byCity + " = ? ORDER BY rowid LIMIT " +
                          std::to_string(kMaxCityRows + 1);
  size_t read = 0;
  const bool ok = !segment.empty() && !byCity.empty() &&
                  db.ForEachRow(sql, {gbk::ToUtf8(IniStore::Trim(city))},
                                [&](const std::vector<std::string>& row) {
                                  if (++read > kMaxCityRows) {
                                    r.cut = true;
                                    return false;
                                  }
                                  // An empty row is skipped but still counts toward the row cap.
                                  if (row.empty()) return true;
                                  const std::string s = IniStore::Trim(FromDb(row[0]));
                                  const bool keep = carrier == Carrier::All ||
                                                    (carrier == Carrier::Mobile && IsChinaMobileSegment(s)) ||
                                                    (carrier == Carrier::Unicom && IsChinaUnicomSegment(s)) ||
                                                    (carrier == Carrier::Telecom && IsChinaTelecomSegment(s));
                                  if (!keep) return true;
                                  // The list is marked cut only when another matching segment
                                  // arrives after it is full; exactly kMaxListedSegments matches
                                  // leave cut false.
                                  if (r.entries.size() == kMaxListedSegments) {
                                    r.cut = true;
                                    return false;
                                  }
                                  r.entries.push_back(s + kStars);
                                  return true;
                                });
  if (!ok) {
    // On failure any partial list is dropped, so callers never show a half-read list as Damaged.
    r.entries.clear();
    r.cut = false;
    r.outcome = CityResult::Damaged;
    return r;
  }
  r.outcome = CityResult::Listed;
  return r;
}

std::string GbkOrQuestionMarks(const QString& text) {
  std::string out;
  if (gbk::FromUnicode(text, &out)) return out;
  out.clear();
  for (uint c : text.toUcs4()) {
    std::string one;
    // A character with no GBK form becomes "?", so the output keeps one mark for each such
    // character.
    out += gbk::FromUnicode(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1), &one) ? one : std::string("?");
  }
  return out;
}

std::string TotalsText(size_t segments) {
  static const std::string kSegments = G("个号码段    ");
  static const std::string kNumbers = G("0000个号码");
  const std::string n = std::to_string(segments);
  // The count is written twice. The second copy gets the four zeros, so 12 segments read as 120000
  // numbers, one per filled "****".
  return n + kSegments + n + kNumbers;
}

}  // namespace lookup
