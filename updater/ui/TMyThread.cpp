/*
 * Runs the job with a cancel check and publishes its outcome; exceptions count as failure;
 * destruction cancels, then waits.
 */
#include "TMyThread.h"

TMyThread::TMyThread(Job job) : job_(std::move(job)) {}

TMyThread::~TMyThread() {
  Cancel();
  wait();
}

void TMyThread::run() {
  bool ok = false;
  try {
    ok = job_ && job_([this] { return cancelled_.load(); });
  } catch (...) {
    ok = false;
  }
  state_.store(ok ? DownloadState::kSucceeded : DownloadState::kFailed, std::memory_order_release);
}
