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
// More than this is no city list.
constexpr int64_t kCityInfoCap = 16 * 1024 * 1024;

struct Province {
  std::string name;
  std::vector<std::string> cities;
};

// Blocks cut at every "][", names cut at every "]#", brackets removed from each name;
// the first name of a block is the province. An empty text gives no provinces.
std::vector<Province> ParseCityInfo(const std::string& text);
// Reads and parses the file (a regular file of at most kCityInfoCap bytes); false when
// it cannot be read.
bool ReadCityInfo(const std::string& path, std::vector<Province>* out);

// Mobile-number look-up of the typed text.
struct MobileResult {
  enum Outcome { Empty, NotANumber, NotFound, Found } outcome = Empty;
  std::string province, city, cardType, areaCode;
};
// Empty text; trimmed text not 1 to 12 digits; otherwise the first 7 characters as
// typed are the segment, found only when exactly one row holds it. DB may be closed.
MobileResult LookupMobile(NumberDb& db, const std::string& typed);

// Area-code look-up of the typed text, compared as typed.
struct AreaResult {
  enum Outcome { Empty, NotFound, Found } outcome = Empty;
  std::string province, city, areaCode;  // of the first row
};
AreaResult LookupAreaCode(NumberDb& db, const std::string& typed);

enum class Carrier { All, Mobile, Unicom, Telecom };

// The segments of a city, each listed as S + "****".
struct CityResult {
  enum Outcome { NoConnection, Failed, Listed } outcome = NoConnection;
  std::vector<std::string> entries;
};
// CITY is the tree node's text; it is trimmed before the look-up.
CityResult CitySegments(NumberDb& db, const std::string& city, Carrier carrier);

// The text in GBK, each character GBK cannot hold given as "?".
std::string GbkOrQuestionMarks(const QString& text);

// n + "个号码段    " + n + "0000个号码".
std::string TotalsText(size_t segments);

}  // namespace lookup
