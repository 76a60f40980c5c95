#pragma once
// The client's release-notice check, run once about a second after start: fetch the
// notice, offer the upgrade when the version differs, otherwise show the installed
// version, store the notice, show the notice window and set the MMS rate text.
// Everything that touches a window or the outside goes through the hooks.
#include <functional>
#include <string>
#include <vector>

#include "release_notice.h"

namespace noticecheck {

// The client's version until the store says otherwise.
extern const char kDefaultVersion[];  // "6.8"
// SMS per MMS when neither the store nor the notice gives a number.
extern const char kDefaultRate[];     // "5"

struct Hooks {
  // GET of the notice (GBK bytes); false on any failure.
  std::function<bool(std::string* body)> fetch;
  std::function<void()> fetchFailed;
  // The upgrade question; true for OK.
  std::function<bool()> askUpgrade;
  // Starts the updater beside the client; false when it cannot be started.
  std::function<bool()> startUpdater;
  std::function<void()> updaterNotStarted;
  // Ends the client and its other running copies (does not return in the program).
  std::function<void()> endClient;
  std::function<void(const std::string& version)> setVersionLabel;  // trimmed stored version
  // State of the notice window's "以后不再显示" box.
  std::function<bool()> hideBoxChecked;
  // Lines for the notice window's memo; the window unchecks its box and shows modally.
  std::function<void(const std::vector<std::string>& lines)> showNotice;
  std::function<void(const std::string& smsPerMms)> setRate;
  // Called at most once a check, for the first save that fails.
  std::function<void(const std::string& error)> saveFailed;
  // "Notice_info.ini" exists but could not be read: the check stops before the fetch.
  std::function<void()> storeUnreadable;
};

enum class Outcome {
  kFetchFailed,       // nothing stored or shown
  kUpgradeStarted,    // the updater runs and the client ends
  kDeclined,          // versions differ, the offer was declined (or the updater did not start)
  kCurrent,           // versions equal
  kStoreUnreadable,   // nothing fetched, stored or shown but the one message
};

Outcome Run(notice::NoticeStore& store, const Hooks& hooks);

// The memo lines of a notice text: split at "|" with empty pieces kept, each piece as
// four blanks, the piece and LF CR LF CR. An empty text gives no lines.
std::vector<std::string> NoticeLines(const std::string& text);

}  // namespace noticecheck
