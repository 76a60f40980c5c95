#include "notice_check.h"

#include "fun_common.h"

namespace noticecheck {

const char kDefaultVersion[] = "6.8";
const char kDefaultRate[] = "5";

namespace {

template <typename F, typename... A>
auto Call(const F& f, A&&... a) -> decltype(f(std::forward<A>(a)...)) {
  if (f) return f(std::forward<A>(a)...);
  return decltype(f(std::forward<A>(a)...))();
}

// The store and the hooks of one check; a failed save is told once.
struct Check {
  notice::NoticeStore& store;
  const Hooks& h;
  bool saveFailureTold = false;
};

void Save(Check& c) {
  std::string err;
  if (!c.store.Save(&err) && !c.saveFailureTold) {
    c.saveFailureTold = true;
    Call(c.h.saveFailed, err);
  }
}

// Notice step: store the pairs unless the user hid this very notice, then show it.
void NoticeStep(Check& c, const notice::ReleaseNotice& n, bool declined) {
  notice::NoticeStore& store = c.store;
  const Hooks& h = c.h;
  if (store.Has("Notice") &&
      notice::Trim(store.Read("Notice")) == notice::Trim(n.Value("Notice")) &&
      Call(h.hideBoxChecked)) {
    return;
  }
  store.StorePairs(n, declined ? std::function<bool(const std::string&)>(notice::KeptWhenDeclined)
                               : std::function<bool(const std::string&)>());
  Save(c);
  if (!n.HasText()) return;  // no notice text: no window
  Call(h.showNotice, NoticeLines(n.Text()));
}

// Rate step; a notice without "mmstosms" keeps the stored value.
void RateStep(Check& c, const notice::ReleaseNotice& n) {
  notice::NoticeStore& store = c.store;
  const Hooks& h = c.h;
  try {
    if (store.Has("mmstosms")) {
      std::string stored = notice::Trim(store.Read("mmstosms"));
      std::string offered = notice::Trim(n.Value("mmstosms"));
      if (n.Has("mmstosms") && offered != stored) {
        Call(h.setRate, offered);
        store.Write("mmstosms", offered);
        Save(c);
      } else {
        Call(h.setRate, stored);
      }
    } else {
      Call(h.setRate, std::string(kDefaultRate));
      store.Write("mmstosms", kDefaultRate);
      Save(c);
    }
  } catch (...) {
  }
}

}  // namespace

std::vector<std::string> NoticeLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& piece : SplitByDelimiter(text, "|")) {
    lines.push_back("    " + piece + "\n\r\n\r");
  }
  return lines;
}

Outcome Run(notice::NoticeStore& store, const Hooks& h) {
  if (store.Unreadable()) {
    Call(h.storeUnreadable);
    return Outcome::kStoreUnreadable;
  }
  Check c{store, h};
  std::string body;
  bool fetched = Call(h.fetch, &body);
  notice::ReleaseNotice n = notice::ReleaseNotice::Parse(fetched ? body : std::string());
  // An empty notice or one without a version is a failed fetch, never a new version.
  if (!fetched || !n.Usable()) {
    Call(h.fetchFailed);
    return Outcome::kFetchFailed;
  }
  if (!store.Has("Version")) {
    store.Write("Version", kDefaultVersion);
    Save(c);
  }
  bool due = notice::UpgradeDue(store.Read("Version"), n.Value("Version"));
  if (due && Call(h.askUpgrade)) {
    if (Call(h.startUpdater)) {
      Call(h.endClient);
      return Outcome::kUpgradeStarted;
    }
    // The updater cannot run: say so and go on as if the offer had been declined.
    Call(h.updaterNotStarted);
  }
  Call(h.setVersionLabel, notice::Trim(store.Read("Version")));
  NoticeStep(c, n, due);
  RateStep(c, n);
  return due ? Outcome::kDeclined : Outcome::kCurrent;
}

}  // namespace noticecheck
