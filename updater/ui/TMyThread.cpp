#include "TMyThread.h"

TMyThread::TMyThread(Download download, std::string url, std::string file)
    : download_(std::move(download)), url_(std::move(url)), file_(std::move(file)) {}

TMyThread::~TMyThread() {
  Cancel();
  wait();
}

void TMyThread::run() {
  bool ok = false;
  try {
    ok = download_ && download_(url_, file_, [this] { return cancelled_.load(); });
  } catch (...) {
    ok = false;
  }
  state_.store(ok ? DownloadState::kSucceeded : DownloadState::kFailed, std::memory_order_release);
}
