#pragma once
// The stand-in service's accounts and history, and the answer to each request.
// All text is GBK bytes; every answer is a reply text "code|rest".
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

using Fields = std::map<std::string, std::string>;

struct Account {
  std::string name;
  std::string password;
  bool enabled = true;
  long long balance = 0;
};

struct SendRecord {
  int id = 0;
  std::string user;
  bool mms = false;
  std::string time;    // "YYYY-MM-DD HH:MM:SS"
  std::string status;  // GBK
  std::vector<std::string> numbers;
  std::string mmsFile;  // stored name, MMS only
  std::string text;     // SMS text or MMS title
};

struct ReceivedSms {
  std::string user;
  std::string number;
  std::string time;  // "YYYY-MM-DD HH:MM:SS"
  std::string content;
};

// An uploaded file of a multipart body.
struct Upload {
  bool present = false;
  std::string fileName;  // as sent, possibly a full client path
  std::string bytes;
};

// Limits the service enforces.
constexpr size_t kMaxNumbers = 30000;
constexpr size_t kMaxTextChars = 70;
constexpr size_t kMaxMmsBytes = 45 * 1024;
constexpr size_t kMaxLogRecords = 500;

class Store {
 public:
  // Reads the seed (GBK or ASCII INI). False with *error on a malformed line.
  bool LoadSeedFile(const std::string& path, std::string* error);
  bool LoadSeed(const std::string& text, std::string* error);

  // Where sent MMS files are written (empty: kept in memory only).
  void SetMmsDir(const std::string& dir);

  std::string Login(const Fields& f);
  std::string ChangePassword(const Fields& f);
  std::string SendSms(const Fields& f);
  std::string SendMms(const Fields& f, const Upload& file);
  std::string Received(const Fields& f);
  std::string ConsumerLog(const Fields& f);
  std::string NumberList(const Fields& f);

  // Bytes of a sent MMS file by its stored name; false for an unknown or unsafe name.
  bool MmsFile(const std::string& name, std::string* bytes);

  // For tests and inspection.
  bool FindAccount(const std::string& name, Account* out) const;
  std::vector<SendRecord> Records() const;

 private:
  // "" when the credentials are good, else the failure reply ("1|" or "2|").
  std::string CheckLogin(const Fields& f, Account** acc);
  // CheckLogin, then the record queries' own refusals ("3|" without balance, RecordsCode).
  std::string CheckRecords(const Fields& f, Account** acc);
  int AddRecord(SendRecord rec);

  mutable std::mutex mu_;
  std::vector<Account> accounts_;
  std::vector<std::string> keywords_;
  std::vector<ReceivedSms> received_;
  std::vector<SendRecord> sent_;
  std::map<std::string, std::string> mmsFiles_;
  std::string mmsDir_;
  bool mmsOpen_ = true;
  std::string recordsCode_;  // when set, the record queries answer only this code
  long long mmsCost_ = 5;
  int nextId_ = 1001;
};

// Standard form decoding of one body ("a=1&b=%26"); '+' is a space, bytes stay raw.
Fields DecodeForm(const std::string& body);

// Number of characters of GBK text.
size_t CharCount(const std::string& gbkText);

// The entries of a number field: each ended by "|" or "*"; a last entry without one counts too.
struct NumberEntry {
  std::string number;
  bool verification = false;  // ended by "*"
};
std::vector<NumberEntry> ParseNumberField(const std::string& field);

// Whether a name may be served as a downloaded MMS file: letters, digits, "._-", no leading dot.
bool IsSafeFileName(const std::string& name);

}  // namespace standin
