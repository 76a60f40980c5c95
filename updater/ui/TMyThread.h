#pragma once
// The updater's worker: runs one job off the window thread (the download of the release
// archive, or its check and extraction) and publishes the outcome. It touches no window;
// the window's timer polls the outcome.
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

enum class DownloadState { kRunning, kSucceeded, kFailed };

class TMyThread : public QThread {
 public:
  // The job returns true on success; cancelled() turns true when the window is closing.
  using Job = std::function<bool(const std::function<bool()>& cancelled)>;

  explicit TMyThread(Job job);
  ~TMyThread() override;  // asks the job to stop and waits for it

  DownloadState State() const { return state_.load(std::memory_order_acquire); }
  void Cancel() { cancelled_.store(true); }

 protected:
  void run() override;  // Execute

 private:
  Job job_;
  std::atomic<DownloadState> state_{DownloadState::kRunning};
  std::atomic<bool> cancelled_{false};
};
