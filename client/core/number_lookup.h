#pragma once
// Number search: the province and city list "CityInfo.dat" and the three look-ups on the
// number database (segment, area code, the segments of a city). Texts are GBK; the
// database keeps UTF-8, converted here where the two meet.
#include <cstdint>
#include <string>
#include <vector>

class NumberDb;
class QString;

namespace lookup {

constexpr const char* kCityInfoFile = "CityInfo.dat";
// More than this is no city list: the country's provinces and cities take a few KB, and
// even every county would take about 30 KB and 3,300 names.
constexpr int64_t kCityInfoCap = 1024 * 1024;
constexpr size_t kMaxCityNames = 20000;  // provinces and cities together

// A city's segments listed at most; a large city has a few ten thousand.
constexpr size_t kMaxListedSegments = 100000;
// Rows of one city read at most: more than every 7-digit segment that begins with 1.
constexpr size_t kMaxCityRows = 1000000;

struct Province {
  std::string name;
  std::vector<std::string> cities;
};

// Blocks cut at every "][", names cut at every "]#", brackets removed from each name;
// the first name of a block is the province. An empty text gives no provinces.
std::vector<Province> ParseCityInfo(const std::string& text);
// Parses TEXT when it keeps within the caps (kCityInfoCap bytes, kMaxCityNames names);
// false (OUT unchanged) otherwise.
bool CityInfoWithinCaps(const std::string& text, std::vector<Province>* out);
// Reads the file (a regular file) and parses it within the caps; false when it cannot be
// read or passes a cap.
bool ReadCityInfo(const std::string& path, std::vector<Province>* out);
// The provinces and cities together.
size_t NameCount(const std::vector<Province>& provinces);

// Mobile-number look-up of the typed text (GBK).
struct MobileResult {
  enum Outcome { Empty, NotANumber, NotFound, Found, Damaged } outcome = Empty;
  std::string province, city, cardType, areaCode;
};
// Empty text; trimmed text not 1 to 12 digits; otherwise the first 7 characters as
// typed are the segment, found only when exactly one row holds it. Damaged: the database
// could not be opened, or the query failed (a damaged file, or one past the database's
// caps); a failure is never "not found".
MobileResult LookupMobile(NumberDb& db, const std::string& typed);

// Area-code look-up of the typed text (GBK), compared as typed.
struct AreaResult {
  enum Outcome { Empty, NotFound, Found, Damaged } outcome = Empty;
  std::string province, city, areaCode;  // of the first row
};
AreaResult LookupAreaCode(NumberDb& db, const std::string& typed);

enum class Carrier { All, Mobile, Unicom, Telecom };

// The segments of a city, each listed as S + "****".
struct CityResult {
  enum Outcome { Damaged, Listed } outcome = Damaged;
  std::vector<std::string> entries;  // at most kMaxListedSegments
  bool cut = false;  // the city has more than were listed (or more rows than kMaxCityRows)
};
// CITY is the tree node's text; it is trimmed before the look-up. Damaged as above.
CityResult CitySegments(NumberDb& db, const std::string& city, Carrier carrier);

// A database value in GBK, each character GBK cannot hold given as "?" (shown only).
std::string GbkOrQuestionMarks(const QString& text);

// n + "个号码段    " + n + "0000个号码".
std::string TotalsText(size_t segments);

}  // namespace lookup
