/*
 * Runs a pool of worker threads that take owned requests from a vector queue read through a moving
 * index. AddRequest appends a request, raises the request count under waitLock_ and wakes the
 * waiters, then calls GrowIfNeeded, which reserves slots with marker pointers and starts workers
 * with no lock held. Each worker loops in Execute on WaitForWork: on a request it takes one
 * through TakeRequest, runs the process event, deletes the item and calls CheckProcessingFinished;
 * on the check timer it runs CheckPoolDown. Where several locks are held together they are taken
 * as FQueueLock, then FThreadsLock, then FItemLock or waitLock_.
 */
#include "uThreadPool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <typeinfo>

// The default log routine; it ignores all three arguments.
void SilentLog(const std::string&, uint32_t, int32_t) {}
TThreadPoolLogProc ThreadPoolLog = SilentLog;

namespace {

// The pool whose OnQueueEmpty(ekQueueEmpty) handler runs on this thread, if any.
thread_local const TThreadsPool* tlQueueEmptyPool = nullptr;

// Slots held for workers that are starting: a worker starts with no pool lock held, so
// that its initialization and finalization events may call back into the pool.
char growingMark, replacingMark;
// The addresses of two distinct statics give non-null pointers that never equal a real worker, so
// a slot holding one is told apart from both an empty slot and a live worker.
TProcessorThread* const kGrowing = reinterpret_cast<TProcessorThread*>(&growingMark);
TProcessorThread* const kReplacing = reinterpret_cast<TProcessorThread*>(&replacingMark);

// A slot that holds a worker (not empty, not held for one that is starting).
bool Live(const TProcessorThread* w) { return w && w != kGrowing && w != kReplacing; }

// typeid(e).name() is implementation-defined text; the line is logged at level 9 by NewWorker.
std::string Failure(const std::exception& e) {
  return std::string("TProcessorThread.Create raise: ") + typeid(e).name() + "\r\n\tMessage: " + e.what();
}

}  // namespace

// By default no request duplicates another, so CheckDuplicates refuses nothing unless a subclass
// overrides this.
bool TWorkItem::IsDuplicateOf(const TWorkItem&) const { return false; }
std::string TWorkItem::DescribeForLog() const { return "Request"; }

// ---- the worker ----

TProcessorThread::TProcessorThread(TThreadsPool* Pool) : FPool(Pool) {
  WriteLog("创建工作线程", 5);
  FWaitingStart = FPool->Now();
  WriteLog("TProcessorThread.Create::Resume", 3);
  // The thread body may already be running before this returns; a failed start surfaces as
  // std::runtime_error, the type the header promises.
  try {
    thread_ = std::thread([this] { Execute(); });
  } catch (const std::system_error& e) {
    throw std::runtime_error(e.what());
  }
  {
    // Execute sets initDone_ only after the initializing event has run and FInitError is final, so
    // reading FInitError after this wait needs no lock.
    std::unique_lock<std::mutex> lk(initLock_);
    initCv_.wait(lk, [this] { return initDone_; });
  }
  if (!FInitError.empty()) {
    // A joinable std::thread must not be destroyed, and the destructor will not run for an object
    // whose constructor throws.
    thread_.join();  // it ends without entering its loop
    throw std::runtime_error(FInitError);
  }
  WriteLog("TProcessorThread.Create::Finished", 3);
}

TProcessorThread::~TProcessorThread() {
  WriteLog("工作线程销毁", 5);
  // join waits for Execute to return, which includes running the finalizing event.
  if (thread_.joinable()) {
    Terminate();
    thread_.join();
  }
}

void TProcessorThread::WriteLog(const std::string& text, int32_t level) const {
  ThreadPoolLog(text, ThreadID(), level);
}

void TProcessorThread::Terminate() {
  WriteLog("TProcessorThread.Terminate", 5);
  {
    // Storing the flag under waitLock_ means a worker that tested Terminated inside WaitForWork is
    // either already waiting or will see the flag, so the wake below is not lost.
    std::lock_guard<std::mutex> lk(FPool->waitLock_);
    terminated_.store(true, std::memory_order_release);
  }
  // All waiters share one condition variable, so every one is woken and each rechecks its own
  // condition.
  FPool->WakeAll();
}

uint32_t TProcessorThread::AverageWaitingTime() const {
  const TThreadState s = State();
  // While waiting, the current wait is blended in; e.g. average 1000 and 400 ms waited so far
  // gives (2000 + 400) / 3 = 800.
  if (s == tcsWaiting || s == tcsCheckingDown) return Blend(FAverageWaitingTime, FPool->Now() - FWaitingStart);
  return FAverageWaitingTime;
}

uint32_t TProcessorThread::AverageProcessingTime() const {
  if (State() == tcsProcessing) return Blend(FAverageProcessingTime, FPool->Now() - FProcessingStart);
  return FAverageProcessingTime;
}

bool TProcessorThread::IsIdle() const {
  const TThreadState s = State();
  if (s != tcsWaiting && s != tcsCheckingDown) return false;
  const uint32_t wait = AverageWaitingTime();
  // Idle needs an average wait above 100 ms and processing under twice that; a new worker (wait
  // 1000, processing 5000) is not idle because 5000 is not below 2000.
  return wait > 100 && AverageProcessingTime() < 2ull * wait;
}

bool TProcessorThread::IsDead() const {
  const uint32_t timeout = FPool->ThreadDeadTimeout;
  // Unsigned subtraction keeps the elapsed time right across a wrap of the 32-bit tick. A timeout
  // of 0 turns off the stuck test; a terminated worker always counts as dead.
  const bool dead = Terminated() || (timeout > 0 && State() == tcsProcessing &&
                                     static_cast<uint32_t>(FPool->Now() - FProcessingStart) > timeout);
  if (dead) WriteLog("Thread dead", 5);
  return dead;
}

bool TProcessorThread::ProcessesDuplicateOf(const TWorkItem& WorkItem) {
  // Execute deletes FCurrentItem under the same lock, so the item cannot vanish during the
  // comparison.
  std::lock_guard<TCriticalSection> lk(FItemLock);
  return FCurrentItem && WorkItem.IsDuplicateOf(*FCurrentItem);
}

void TProcessorThread::Execute() {
  threadId_.store(static_cast<uint32_t>(::gettid()), std::memory_order_release);
  WriteLog("工作线程进常运行", 3);
  SetState(tcsInitializing);
  try {
    FPool->DoThreadInitializing(this);
  } catch (const std::exception& e) {
    // A non-empty FInitError is what marks failure, so an exception with an empty message is given
    // fixed text.
    FInitError = *e.what() ? e.what() : "OnThreadInitializing raised";
  } catch (...) {
    FInitError = "OnThreadInitializing raised";
  }
  const bool started = FInitError.empty();
  {
    std::lock_guard<std::mutex> lk(initLock_);
    initDone_ = true;
  }
  initCv_.notify_all();  // FInitError is not touched from here on
  WriteLog("TProcessorThread.Execute::Initialized", 3);

  if (started) {
    // Waits are measured from the end of initialization, not from construction.
    FWaitingStart = FPool->Now();
    while (!Terminated()) {
      SetState(tcsWaiting);
      const TThreadsPool::Wake wake = FPool->WaitForWork(this);
      if (wake == TThreadsPool::Wake::Terminate) {
        WriteLog("TProcessorThread.Execute:: Terminate event signaled ", 5);
        break;
      }
      if (wake == TThreadsPool::Wake::Check) {
        WriteLog("TProcessorThread.Execute:: CheckPoolDown timer signaled ", 4);
        SetState(tcsCheckingDown);
        FPool->CheckPoolDown();
        continue;
      }
      WriteLog("TProcessorThread.Execute:: Request semaphore signaled ", 3);
      // FWaitingStart is not reset on a check wake, so this spans any checks run during the wait.
      const uint32_t waited = FPool->Now() - FWaitingStart;
      FAverageWaitingTime = Blend(FAverageWaitingTime, waited);
      SetState(tcsGetting);
      // A wait under 5 ms means the request was already waiting or came at once; then the pool
      // tries to add a worker.
      if (waited < 5) FPool->GrowIfNeeded();
      // TakeRequest may run the OnQueueEmpty(ekQueueEmpty) handler on this thread.
      TWorkItem* item = FPool->TakeRequest();
      if (!item) {  // the semaphore counts queued requests, so this does not happen
        FWaitingStart = FPool->Now();
        continue;
      }
      {
        // Publishing under FItemLock lets ProcessesDuplicateOf see either null or an item still
        // alive.
        std::lock_guard<TCriticalSection> lk(FItemLock);
        FCurrentItem = item;
      }
      FProcessingStart = FPool->Now();
      SetState(tcsProcessing);
      const std::string description = item->DescribeForLog();
      WriteLog("Processing: " + description, 2);
      try {
        FPool->DoProcessRequest(item, this);
      } catch (const std::exception& e) {
        WriteLog("OnProcessRequest for " + description + "\r\nraise Exception: " + e.what(), 8);
      } catch (...) {
        WriteLog("OnProcessRequest for " + description + "\r\nraise Exception: unknown", 8);
      }
      {
        std::lock_guard<TCriticalSection> lk(FItemLock);
        // The worker owns the taken item and deletes it even when the handler threw.
        delete FCurrentItem;
        FCurrentItem = nullptr;
      }
      FAverageProcessingTime = Blend(FAverageProcessingTime, FPool->Now() - FProcessingStart);
      // The state leaves tcsProcessing first, so this worker does not count itself as busy in
      // CheckProcessingFinished.
      SetState(tcsProcessed);
      FPool->CheckProcessingFinished();
      FWaitingStart = FPool->Now();
    }
  }
  SetState(tcsTerminating);
  try {
    FPool->DoThreadFinalizing(this);
  } catch (...) {
    WriteLog("OnThreadFinalizing raised", 8);
  }
  {
    // Set under waitLock_ so the destructor's wait predicate cannot miss it; WakeAll then wakes
    // that wait.
    std::lock_guard<std::mutex> lk(FPool->waitLock_);
    finished_.store(true, std::memory_order_release);
  }
  FPool->WakeAll();
}

// ---- the pool ----

TThreadsPool::TThreadsPool(TPoolTiming Timing)
    : checkPeriod_(Timing.CheckPeriod), clock_(std::move(Timing.Clock)) {
  WriteLog("创建线程池", 5);
  // A period of 0 or less disables the timer; checkSignalled_ starts true, so one check still runs
  // on the first wait.
  nextCheck_ = checkPeriod_.count() > 0 ? std::chrono::steady_clock::now() + checkPeriod_
                                        : std::chrono::steady_clock::time_point::max();
}

TThreadsPool::~TThreadsPool() {
  WriteLog("线程池销毁", 5);
  // Set first so GrowIfNeeded, ReplaceDeadThreads and FillSlots stop adding workers.
  destroying_ = true;
  std::vector<TProcessorThread*> workers, retired;
  {
    std::lock_guard<TCriticalSection> lk(FThreadsLock);
    // Marker slots are skipped; a worker still starting for them finds no slot in FillSlots and is
    // ended there.
    for (TProcessorThread* w : FThreads)
      if (Live(w)) workers.push_back(w);
    for (TProcessorThread* w : workers) w->Terminate();
    FThreads.clear();
    retired.swap(FRetiredThreads);
  }
  // Wait for them, 30 s at most in all; the threads lock stays free meanwhile.
  {
    std::unique_lock<std::mutex> lk(waitLock_);
    // Returns after 30 s even when some workers have not finished; their deletion below then joins
    // and waits on.
    waitCv_.wait_for(lk, std::chrono::milliseconds(30000), [&] {
      return std::all_of(workers.begin(), workers.end(), [](const TProcessorThread* w) { return w->IsFinished(); });
    });
  }
  for (TProcessorThread* w : workers) delete w;
  for (TProcessorThread* w : retired) delete w;
  std::lock_guard<TCriticalSection> lk(FQueueLock);
  // Taken entries are null and deleting null does nothing.
  for (auto it = FQueue.rbegin(); it != FQueue.rend(); ++it) delete *it;
  FQueue.clear();
}

uint32_t TThreadsPool::Now() const {
  if (clock_) return clock_();
  // The milliseconds are cut to 32 bits, so the tick wraps about every 49.7 days; all tick
  // differences use unsigned subtraction.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void TThreadsPool::WriteLog(const std::string& text, int32_t level) const { ThreadPoolLog(text, 0, level); }

void TThreadsPool::DoProcessRequest(TWorkItem* WorkItem, TProcessorThread* aThread) {
  if (OnProcessRequest) OnProcessRequest(this, WorkItem, aThread);
}
void TThreadsPool::DoQueueEmpty(TEmptyKind EmptyKind) {
  if (OnQueueEmpty) OnQueueEmpty(this, EmptyKind);
}
void TThreadsPool::DoThreadFinalizing(TProcessorThread* aThread) {
  if (OnThreadFinalizing) OnThreadFinalizing(this, aThread);
}
void TThreadsPool::DoThreadInitializing(TProcessorThread* aThread) {
  if (OnThreadInitializing) OnThreadInitializing(this, aThread);
}

void TThreadsPool::WakeAll() { waitCv_.notify_all(); }

TThreadsPool::Wake TThreadsPool::WaitForWork(const TProcessorThread* worker) {
  std::unique_lock<std::mutex> lk(waitLock_);
  for (;;) {
    // Termination is tested first, so a terminated worker leaves even while requests wait.
    if (worker->Terminated()) return Wake::Terminate;
    if (requestCount_ > 0) {
      // requestCount_ works as a semaphore count: each request wake consumes one queued request.
      --requestCount_;
      return Wake::Request;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextCheck_) {
      checkSignalled_ = true;
      while (nextCheck_ <= now) nextCheck_ += checkPeriod_;
    }
    if (checkSignalled_) {
      // The flag is consumed by one waiter, so each signal gives one check.
      checkSignalled_ = false;
      return Wake::Check;
    }
    if (nextCheck_ == std::chrono::steady_clock::time_point::max())
      waitCv_.wait(lk);
    else
      waitCv_.wait_until(lk, nextCheck_);
  }
}

void TThreadsPool::SignalCheck() {
  {
    std::lock_guard<std::mutex> lk(waitLock_);
    checkSignalled_ = true;
  }
  waitCv_.notify_one();
}

bool TThreadsPool::QueuedDuplicate(const TWorkItem& WorkItem) {
  std::lock_guard<TCriticalSection> queueLock(FQueueLock);
  // Scans the whole vector, skipping the null entries of taken requests; AddRequest calls it with
  // FQueueLock already held, which the recursive lock allows.
  for (const TWorkItem* queued : FQueue)
    if (queued && WorkItem.IsDuplicateOf(*queued)) return true;
  return false;
}

bool TThreadsPool::AddRequest(std::unique_ptr<TWorkItem>& WorkItem, bool CheckDuplicates) {
  if (!WorkItem) return false;
  const std::string description = WorkItem->DescribeForLog();
  WriteLog("AddRequest(" + description + ")", 2);
  // This handler runs under FQueueLock right before FQueue.clear(), which would drop a request
  // added here.
  if (tlQueueEmptyPool == this) {
    WriteLog("AddRequest refused inside OnQueueEmpty(ekQueueEmpty)", 8);
    return false;
  }
  TWorkItem* item = nullptr;
  {
    std::lock_guard<TCriticalSection> queueLock(FQueueLock);
    // The duplicate tests and the append share one hold of FQueueLock, so two concurrent
    // duplicates cannot both be accepted.
    if (CheckDuplicates && QueuedDuplicate(*WorkItem)) return false;
    if (CheckDuplicates) {
      std::lock_guard<TCriticalSection> threadsLock(FThreadsLock);
      for (TProcessorThread* w : FThreads)
        if (Live(w) && w->ProcessesDuplicateOf(*WorkItem)) return false;
    }
    // Ownership passes to the queue here; the caller's pointer is left empty.
    item = WorkItem.release();
    FQueue.push_back(item);
    {
      std::lock_guard<std::mutex> lk(waitLock_);
      ++requestCount_;
    }
    waitCv_.notify_all();
    WriteLog("释放一个同步信号量)", 1);
  }
  // Growth holds no lock while a worker starts, so that the worker's events may call back
  // into the pool; a worker it starts finds the request queued.
  if (!GrowIfNeeded() && Withdraw(item)) {
    // Ownership goes back to the caller.
    WorkItem.reset(item);
    WriteLog("AddRequest: no worker could be started", 9);
    return false;
  }
  WriteLog("增加一个任务(" + description + ")", 1);
  return true;
}

bool TThreadsPool::Withdraw(TWorkItem* item) {
  std::lock_guard<TCriticalSection> queueLock(FQueueLock);
  {
    // A worker that is still starting counts: it will take the request.
    std::lock_guard<TCriticalSection> threadsLock(FThreadsLock);
    // A marker counts as a worker, but an empty slot left by a failed replacement does not.
    if (std::any_of(FThreads.begin(), FThreads.end(), [](const TProcessorThread* w) { return w; })) return false;
  }
  // Entries before FQueueIndex are already taken, so the search starts there.
  auto it = std::find(FQueue.begin() + static_cast<std::ptrdiff_t>(std::min(FQueueIndex, FQueue.size())),
                      FQueue.end(), item);
  if (it == FQueue.end()) return false;  // taken meanwhile
  FQueue.erase(it);
  std::lock_guard<std::mutex> lk(waitLock_);
  // The count of the withdrawn request is removed, never going below zero.
  if (requestCount_ > 0) --requestCount_;
  return true;
}

TProcessorThread* TThreadsPool::NewWorker() {
  try {
    return new TProcessorThread(this);
  } catch (const std::exception& e) {
    WriteLog(Failure(e), 9);
    return nullptr;
  }
}

std::vector<TProcessorThread*> TThreadsPool::StartWorkers(size_t n) {
  std::vector<TProcessorThread*> made;
  // Each construction waits for that worker's initializing event before the next starts.
  for (size_t i = 0; i < n; ++i) made.push_back(NewWorker());
  return made;
}

void TThreadsPool::FillSlots(TProcessorThread* mark, const std::vector<TProcessorThread*>& made) {
  std::vector<TProcessorThread*> unused;
  {
    std::lock_guard<TCriticalSection> lk(FThreadsLock);
    for (TProcessorThread* w : made) {
      // Each worker takes the first slot still holding MARK; concurrent callers of the same mark
      // may fill each other's slots, but the counts still balance.
      auto slot = std::find(FThreads.begin(), FThreads.end(), mark);
      if (slot == FThreads.end() || destroying_) {  // the pool is being destroyed
        if (w) unused.push_back(w);
        continue;
      }
      if (w)
        *slot = w;
      else if (mark == kReplacing)
        *slot = nullptr;  // a replacement that failed leaves its slot empty
      else
        FThreads.erase(slot);  // a worker that could not be added
    }
  }
  // Deleted after the lock is left, since each destructor joins its thread and runs the finalizing
  // event.
  for (TProcessorThread* w : unused) delete w;
}

bool TThreadsPool::GrowIfNeeded() {
  // True during destruction so AddRequest does not withdraw; the destructor frees what is queued.
  if (destroying_) return true;
  ReplaceDeadThreads();
  size_t wanted = 0;
  {
    std::lock_guard<TCriticalSection> lk(FThreadsLock);
    if (destroying_) return true;
    // Slots held for starting workers count, so that growth from several threads (or from
    // inside a starting worker's events) never goes past the limits.
    const int count = static_cast<int>(FThreads.size());
    // E.g. ThreadsMin 3 with 1 slot: two workers are wanted.
    if (count < ThreadsMin) {
      WriteLog("工作线程数小于最小线程数", 4);
      // One attempt per missing worker: a worker that cannot start never makes this loop.
      wanted = static_cast<size_t>(ThreadsMin - count);
    } else if (count < ThreadsMax) {
      WriteLog("工作线程数小于最大线程数 and 线程池平均等待时间 < 100ms", 3);
      const uint32_t average = AverageWaitTime();
      char line[96];
      std::snprintf(line, sizeof line, "FThreads.Count (%d)<FThreadsMax(%d), AvgWait=%u", count,
                    static_cast<int>(ThreadsMax), average);
      WriteLog(line, 4);
      // E.g. averages 40 and 120 give 80, under 100, so one worker is added.
      if (average < 100) wanted = 1;
    }
    // Reserved slots are counted from here on; with wanted 0 nothing is inserted.
    FThreads.insert(FThreads.end(), wanted, kGrowing);
  }
  const std::vector<TProcessorThread*> made = StartWorkers(wanted);
  FillSlots(kGrowing, made);
  // all_of over an empty list is true, so needing no worker counts as success.
  return std::all_of(made.begin(), made.end(), [](const TProcessorThread* w) { return w; });
}

uint32_t TThreadsPool::AverageWaitTime() {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  uint64_t sum = 0;
  uint64_t n = 0;
  for (const TProcessorThread* w : FThreads) {
    if (!w) continue;
    // A worker that is still starting has waited for nothing yet.
    sum += Live(w) ? w->AverageWaitingTime() : TProcessorThread::kInitialWaitingTime;
    ++n;
  }
  // With no workers the result is 1, under 100, so growth toward ThreadsMax proceeds.
  return n ? static_cast<uint32_t>(sum / n) : 1;
}

TWorkItem* TThreadsPool::TakeRequest() {
  std::lock_guard<TCriticalSection> lk(FQueueLock);
  WriteLog("申请任务", 2);
  while (FQueueIndex < FQueue.size() && !FQueue[FQueueIndex]) ++FQueueIndex;
  if (FQueueIndex >= FQueue.size()) {
    WriteLog("TakeRequest: the queue holds no request", 9);
    return nullptr;
  }
  // E.g. 200 entries with the index at 150: 150 reaches 3/4, the 150 taken nulls are removed and
  // the index restarts at 0.
  if (FQueue.size() > 127 && FQueueIndex >= (3 * FQueue.size()) / 4) {
    WriteLog("FQueue.Pack", 1);
    FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), nullptr), FQueue.end());
    FQueueIndex = 0;
  }
  TWorkItem* item = FQueue[FQueueIndex];
  FQueue[FQueueIndex++] = nullptr;
  // The last waiting request was taken, so every entry is now null and the clear below loses
  // nothing.
  if (FQueueIndex == FQueue.size()) {
    tlQueueEmptyPool = this;
    try {
      DoQueueEmpty(ekQueueEmpty);
    } catch (const std::exception& e) {
      WriteLog(std::string("OnQueueEmpty raise Exception: ") + e.what(), 8);
    } catch (...) {
      WriteLog("OnQueueEmpty raise Exception: unknown", 8);
    }
    tlQueueEmptyPool = nullptr;
    FQueue.clear();
    FQueueIndex = 0;
  }
  return item;
}

void TThreadsPool::CheckProcessingFinished() {
  {
    std::lock_guard<TCriticalSection> queueLock(FQueueLock);
    // Requests still wait, so processing is not finished.
    if (FQueueIndex < FQueue.size()) return;
    std::lock_guard<TCriticalSection> threadsLock(FThreadsLock);
    for (const TProcessorThread* w : FThreads) {
      // A worker that has taken a request but not yet begun it counts as processing.
      if (Live(w) && (w->State() == tcsProcessing || w->State() == tcsGetting)) return;
    }
  }
  // Runs after both locks are left; several workers finishing together may each fire it.
  try {
    DoQueueEmpty(ekProcessingFinished);
  } catch (const std::exception& e) {
    WriteLog(std::string("OnQueueEmpty raise Exception: ") + e.what(), 8);
  } catch (...) {
    WriteLog("OnQueueEmpty raise Exception: unknown", 8);
  }
}

void TThreadsPool::ReplaceDeadThreads() {
  size_t dead = 0;
  {
    // When another thread holds the lock this round is skipped rather than waiting; adopt_lock
    // makes the guard release the hold TryEnter took.
    if (!FThreadsLock.TryEnter()) return;
    std::lock_guard<TCriticalSection> lk(FThreadsLock, std::adopt_lock);
    if (destroying_) return;
    for (TProcessorThread*& w : FThreads) {
      if (!Live(w) || !w->IsDead()) continue;
      // Retired workers are freed by FreeFinishedThreads only once their thread has ended, so a
      // stuck one stays until its handler returns.
      w->Terminate();
      FRetiredThreads.push_back(w);
      w = kReplacing;  // its new worker starts below, with the lock left
      ++dead;
    }
  }
  if (dead) FillSlots(kReplacing, StartWorkers(dead));
}

void TThreadsPool::FreeFinishedThreads() {
  if (!FThreadsLock.TryEnter()) return;
  std::lock_guard<TCriticalSection> lk(FThreadsLock, std::adopt_lock);
  // Walking backward keeps the unvisited indexes valid across erase.
  for (size_t i = FRetiredThreads.size(); i-- > 0;) {
    if (!FRetiredThreads[i]->IsFinished()) continue;
    delete FRetiredThreads[i];
    FRetiredThreads.erase(FRetiredThreads.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TThreadsPool::CheckPoolDown() {
  WriteLog("TThreadsPool.CheckPoolDown", 1);
  {
    std::lock_guard<TCriticalSection> lk(FThreadsLock);
    // InfoText runs under the threads lock so an override may read the worker list.
    WriteLog(InfoText(), 2);
  }
  // Replacements start their workers with the threads lock left (see ReplaceDeadThreads).
  ReplaceDeadThreads();
  FreeFinishedThreads();
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  // A negative ThreadsMin is treated as 0.
  const int floor = std::max<int>(ThreadsMin, 0);
  // Scans from the end down to index floor, so the first ThreadsMin slots are never retired; e.g.
  // ThreadsMin 1 with 3 slots tests indexes 2 and 1, retiring at most one.
  for (int i = static_cast<int>(FThreads.size()) - 1; i >= floor; --i) {
    TProcessorThread* w = FThreads[static_cast<size_t>(i)];
    if (!Live(w) || !w->IsIdle()) continue;
    w->Terminate();
    FRetiredThreads.push_back(w);
    FThreads.erase(FThreads.begin() + i);
    break;
  }
}

int TThreadsPool::ThreadCount() {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  return static_cast<int>(FThreads.size());
}

int TThreadsPool::RetiredCount() {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  return static_cast<int>(FRetiredThreads.size());
}

TProcessorThread* TThreadsPool::ThreadAt(int I) {
  std::lock_guard<TCriticalSection> lk(FThreadsLock);
  if (I < 0 || I >= static_cast<int>(FThreads.size())) return nullptr;
  TProcessorThread* w = FThreads[static_cast<size_t>(I)];
  // Markers and empty slots both give null.
  return Live(w) ? w : nullptr;
}
