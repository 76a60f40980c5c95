#pragma once
// The download worker: fetches the release archive into a file and publishes the
// outcome. It touches no window; the window's timer polls the outcome.
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

enum class DownloadState { kRunning, kSucceeded, kFailed };

class TMyThread : public QThread {
 public:
  using Download = std::function<bool(const std::string& url, const std::string& file,
                                      const std::function<bool()>& cancelled)>;

  TMyThread(Download download, std::string url, std::string file);
  ~TMyThread() override;  // asks the download to stop and waits for it

  DownloadState State() const { return state_.load(std::memory_order_acquire); }
  void Cancel() { cancelled_.store(true); }

 protected:
  void run() override;  // Execute

 private:
  Download download_;
  const std::string url_, file_;
  std::atomic<DownloadState> state_{DownloadState::kRunning};
  std::atomic<bool> cancelled_{false};
};
